#pragma once
// PowerVR texture files with the legacy 44- or 52-byte header: uncompressed 16-, 24- and 32-bit
// texels, or PVRTC at 2 or 4 bits per pixel, which is decompressed here to 32-bit texels.

#include <cstdint>
#include <vector>

class cDirectXTexture;

enum : uint32_t {
    kPvrTypeArgb4444 = 0x10,
    kPvrTypeArgb1555 = 0x11,
    kPvrTypeArgb8888 = 0x12,
    kPvrTypeRgb565 = 0x13,
    kPvrTypeRgb888 = 0x15,
    kPvrTypePvrtc2 = 0x18,
    kPvrTypePvrtc4 = 0x19,
    kPvrFlagMipmaps = 0x100,
    kPvrFlagTwiddled = 0x200,
    kPvrFlagCubeMap = 0x1000,
};

// What LoadPvrImage found.
enum : int {
    kPvrNotPvr = 0,    // not a PVR file, or one of a refused kind: other readers may try it
    kPvrLoaded = 1,
    kPvrDamaged = -1,  // a PVR file whose data is short or whose size is 0 (logged)
};

// The reader's record: level 0 of surface 0.
struct cPvrImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pixelType = 0;
    int32_t formatCode = 0;           // engine pixel-format code of the texture to make
    const uint8_t* pixels = nullptr;  // the file's texels, or `buffer` when decompressed
    bool decompressed = false;        // PVRTC: `buffer` holds width x height RGBA texels
    std::vector<uint8_t> buffer;      // owned by the record
};

// Checks and interprets the header at data[0]; decompresses PVRTC. `pixels` points into `data`
// for uncompressed files, so `data` must outlive the record's use.
int LoadPvrImage(const uint8_t* data, uint32_t size, cPvrImage& image);

// Bytes of PVRTC data for an image: whole blocks, at least two in each direction, and the block
// counts rounded up to powers of two as the twiddled block order needs.
uint64_t PvrtcDataSize(bool twoBit, uint32_t width, uint32_t height);

// PVRTC to 8-bit RGBA (bytes red, green, blue, alpha), rows top to bottom. `data` must hold
// PvrtcDataSize bytes and `output` width x height x 4. With `wrap`, blocks past an edge come
// from the opposite edge; without it the edge block is repeated.
void DecodePvrtc(const uint8_t* data, bool twoBit, uint32_t width, uint32_t height, bool wrap, uint8_t* output);

// The image reader that the texture object's generic loader tries for bytes no image file kind
// takes: false when the bytes are not a (supported) PVR file.
bool ReadPvrTexture(cDirectXTexture& texture, const uint8_t* data, uint32_t size, uint32_t pool);
