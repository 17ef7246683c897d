#pragma once
#include <cstdint>

// One character of a bitmap font: its rectangle in a font texture and its spacing.
// 28 bytes in the binary font form.
struct cFontGlyph {
    int32_t left_x = 0;
    int32_t top_y = 0;
    int32_t right_x = 0;  // exclusive: width = right_x - left_x
    int32_t bottom_y = 0; // height = bottom_y - top_y
    int32_t tex_id = 0;
    float left = 0.0f;  // space before the glyph, layout units
    float right = 0.0f; // space after the glyph
};
