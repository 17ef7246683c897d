#pragma once
// The particle update's helpers: blocks of particles handed out to threads beside the caller, as
// many as the graphics device's rasteriser has up to a few (none without a device); the
// rasteriser's own sit idle while the scene updates. Each block's work must depend on nothing but its own particles, so results
// are the same on any number of threads. Main thread only.

#include <cstddef>
#include <functional>

// Particles handed out together: enough to outweigh handing them out, few enough to spread.
constexpr size_t kParticleBlock = 512;

// Runs `work`(first, end) over [0, count) in blocks of kParticleBlock, on the caller and the
// helpers, and returns when every block is done. Fewer than two blocks run on the caller alone.
void RunParticleBlocks(size_t count, const std::function<void(size_t first, size_t end)>& work);

// Helper threads beside the caller: -1 (the default) follows the device, 0 keeps every block on
// the caller, n > 0 uses n. For tests and benches comparing the two.
void SetParticleWorkers(int workers);
int ParticleWorkerCount();
