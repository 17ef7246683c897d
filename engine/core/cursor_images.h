#pragma once
// Cursor pictures: pixels of 0xAARRGGBB, row by row from the top, with a hot spot; and the
// program's own cursor images, drawn in code at 32 x 32.

#include <cstdint>
#include <vector>

struct cCursorImage {
    static constexpr int kSize = 32;
    std::vector<uint32_t> pixels;  // width x height
    int width = kSize;
    int height = kSize;
    int hotX = 0;
    int hotY = 0;
};

// Ids 101 to 109; false for any other.
bool DrawCursorImage(int id, cCursorImage& out);
