#pragma once
// GIM pictures (the PSP tool chain's chunked picture format): the first image of the first
// picture, with its optional palette, decoded into a power-of-two A8R8G8B8 texture.

#include <cstdint>
#include <vector>

class cDirectXTexture;
class cGpuDevice;
class cGpuTexture;

// The 48-byte header at the start of an image or palette block's data.
struct cGimImageHeader {
    uint16_t headerSize = 0;
    uint16_t reference = 0;
    uint16_t pixelFormat = 0;
    uint16_t pixelOrder = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t bitsPerPixel = 0;
    uint16_t rowAlignment = 0;
    uint16_t heightAlignment = 0;
    uint16_t dimensionCount = 0;
    uint32_t levelTable = 0;
    uint32_t pixelStart = 0;
    uint32_t pixelEnd = 0;
    uint32_t channelMask = 0;
    uint16_t levelType = 0;
    uint16_t levelCount = 0;
    uint16_t frameType = 0;
    uint16_t frameCount = 0;
};

// A copy of one image or palette block's data; `levels` holds the level/frame table as
// offsets into `data`, each checked to lie inside it.
struct cGimBlock {
    std::vector<uint8_t> data;
    cGimImageHeader header;
    std::vector<uint32_t> levels;
    bool present = false;
};

struct cGimImage {
    cGimBlock image;
    cGimBlock palette;
    // Palette index rule: entry = ((value >> shift) & mask) | offset.
    uint32_t paletteShift = 0;
    uint32_t paletteMask = 255;
    uint32_t paletteOffset = 0;
};

// At least 32 bytes starting "MIG.", "00.1", "PSP\0".
bool IsGimHeader(const uint8_t* data, uint32_t size);

// Finds the first picture and copies its first image and palette blocks. False, with an error
// line for structural damage, when the magic is wrong, there is no picture or image, or a block
// or table offset lies outside its block.
bool LoadGimImage(cGimImage& image, const uint8_t* data, uint32_t size);

// A managed A8R8G8B8 texture of the picture's size rounded up to powers of two, filled from
// level 0 of frame 0 and its border texels. Null (logged) when the pixel data are short, an
// alignment is 0, a palette index lies past the converted entries, or the device refuses.
// The caller owns the returned reference.
cGpuTexture* CreateGimTexture(cGimImage& image, cGpuDevice* device);

// The image reader for the texture object's generic loader: false when the bytes are not a
// usable GIM picture.
bool ReadGimTexture(cDirectXTexture& texture, const uint8_t* data, uint32_t size, uint32_t pool);
