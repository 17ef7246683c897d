/*
 * Splits a particle range into fixed blocks and runs them on a thread pool that is built on first
 * need. The helper count is looked up again for each run of two blocks or more, and the pool is
 * rebuilt when that count has changed.
 */
#include "engine/particles/particle_workers.h"

#include <algorithm>
#include <memory>

#include "engine/render/graphics.h"
#include "platform/gpu/gpu_device.h"
#include "platform/gpu/thread_pool.h"

namespace {

// Beyond a few helpers the wait for the last one to wake (on a busy machine, to be scheduled at
// all) costs more than the blocks they would take.
constexpr int kMostHelpers = 4;

int g_wanted = -1;
std::unique_ptr<cGpuThreadPool> g_pool;
int g_poolWorkers = 0;

int WantedWorkers()
{
    if (g_wanted >= 0)
        return g_wanted;
    cGpuDevice* device = cGraphics::IsCreated() ? GetGraphics()->GetDevice() : nullptr;
    return device != nullptr ? std::clamp(device->WorkerThreadCount(), 0, kMostHelpers) : 0;
}

cGpuThreadPool* Pool()
{
    const int workers = WantedWorkers();
    if (workers == 0)
        return nullptr;
    if (!g_pool || g_poolWorkers != workers) {
        // Destroys the old pool before the new one is constructed; assignment alone would have
        // both alive for a moment.
        g_pool.reset();
        g_pool = std::make_unique<cGpuThreadPool>(workers);
        g_poolWorkers = workers;
    }
    return g_pool.get();
}

} // namespace

void SetParticleWorkers(int workers) { g_wanted = workers < 0 ? -1 : workers; }

int ParticleWorkerCount() { return WantedWorkers(); }

void RunParticleBlocks(size_t count, const std::function<void(size_t first, size_t end)>& work)
{
    // Rounds up: 513 particles make two blocks, the second being [512, 513), while 512 make one
    // and stay on the caller.
    const size_t blocks = (count + kParticleBlock - 1) / kParticleBlock;
    cGpuThreadPool* pool = blocks >= 2 ? Pool() : nullptr;
    if (pool == nullptr) {
        if (count > 0)
            work(0, count);
        return;
    }
    const std::function<void(int)> task = [&](int b) {
        const size_t first = static_cast<size_t>(b) * kParticleBlock;
        work(first, std::min(count, first + kParticleBlock));
    };
    pool->Run(static_cast<int>(blocks), task);
}
