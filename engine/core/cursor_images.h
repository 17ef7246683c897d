#pragma once
// The program's own cursor images, drawn in code: 32 x 32 pixels of 0xAARRGGBB with a hot spot.

#include <cstdint>
#include <vector>

struct cCursorImage {
    static constexpr int kSize = 32;
    std::vector<uint32_t> pixels;  // kSize x kSize, row by row
    int hotX = 0;
    int hotY = 0;
};

// Ids 101 to 109; false for any other.
bool DrawCursorImage(int id, cCursorImage& out);
