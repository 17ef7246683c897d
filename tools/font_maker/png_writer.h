#pragma once
// PNG encoding for the font maker's atlases (stb_image_write, compiled here alone).

#include <cstdint>
#include <vector>

// 8-bit RGBA rows, tightly packed, into the bytes of a PNG file. False when encoding failed.
bool EncodePng(const uint8_t* rgba, int width, int height, std::vector<uint8_t>& png);
