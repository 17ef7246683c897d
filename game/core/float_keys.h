#pragma once
// Piecewise-linear curves of (x, y) pairs with increasing x, the first at x = 0: the sub-location
// fade curve and the camera's zoom keys.

#include <utility>
#include <vector>

using tFloatKeys = std::vector<std::pair<float, float>>;

// x <= 0 gives the first y, x past the last key the last y, anything between the straight line
// through its two neighbours. An empty curve gives 0.
float EvaluateFloatKeys(const tFloatKeys& keys, float x);
