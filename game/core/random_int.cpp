/*
 * Draws from a half-open range by remainder: 5 and 8 give 5, 6 or 7.
 */
#include "game/core/random_int.h"

#include "engine/core/math.h"

uint32_t RandomInt(uint32_t a, uint32_t b)
{
    if (b <= a)
        return a;
    return a + static_cast<uint32_t>(Rand()) % (b - a);
}
