#pragma once
// The game's integer draw, from the engine's per-thread generator (the main thread's is seeded
// at start-up).

#include <cstdint>

// A value from a up to b - 1 when b is greater than a; otherwise a, drawing nothing.
uint32_t RandomInt(uint32_t a, uint32_t b);
