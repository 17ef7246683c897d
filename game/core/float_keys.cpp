/*
 * Evaluates a piecewise-linear curve by scanning for the first key beyond x and interpolating from
 * the key before it.
 */
#include "game/core/float_keys.h"

#include <cstddef>

float EvaluateFloatKeys(const tFloatKeys& keys, float x)
{
    if (keys.empty())
        return 0.0f;
    if (x <= 0.0f)
        return keys.front().second;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].first <= x)
            continue;
        if (i == 0)  // a curve not starting at 0
            return keys.front().second;
        const auto& [x0, y0] = keys[i - 1];
        const auto& [x1, y1] = keys[i];
        // The divisor is positive, since x0 <= x < x1. Keys (0, 1) and (2, 5) at x = 0.5 give 1 +
        // 0.25 * 4 = 2.
        return y0 + (x - x0) / (x1 - x0) * (y1 - y0);
    }
    return keys.back().second;
}
