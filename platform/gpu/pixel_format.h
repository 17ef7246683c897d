#pragma once

// Texel formats: sizes, and conversion between a format's stored texels and 32-bit BGRA
// (bytes blue, green, red, alpha; as a uint32 0xAARRGGBB).

#include <cstdint>

struct cGpuFormatInfo {
  uint32_t bytes = 0;       // per texel, or per 4x4 block for block formats
  bool block = false;       // DXT: rows of 4x4 blocks
  bool hasAlpha = false;
  bool sampled = false;     // the device can read it when bound to a stage
  bool texture = false;     // CreateTexture accepts it
};

// Zeroed info (texture false) for a format the device does not know.
cGpuFormatInfo GpuGetFormatInfo(uint32_t format);

// Bytes of one row (one block row for block formats) without padding, and the number of rows.
void GpuFormatRowSize(uint32_t format, uint32_t width, uint32_t height, uint32_t* rowBytes,
                      uint32_t* rows);

// Decodes a width x height image stored in `format` into 32-bit texels. False when the format is
// not one the device samples; `dst` is then untouched.
bool GpuDecodeTexels(uint32_t format, const uint8_t* src, uint32_t srcPitch, uint32_t width,
                     uint32_t height, uint32_t* dst, uint32_t dstPitchTexels);

// Encodes 32-bit texels into `format` (DXT formats are compressed). False when the format
// cannot be written from colour data (V8U8, YUY2, depth).
bool GpuEncodeTexels(uint32_t format, const uint32_t* src, uint32_t srcPitchTexels, uint32_t width,
                     uint32_t height, uint8_t* dst, uint32_t dstPitch);

// One 4x4 block into 16 texels in row order. DXT1 blocks use the three-colour mode when the
// first colour is not above the second; DXT3 and DXT5 colour blocks always use four colours.
void GpuDecodeDxtBlock(uint32_t format, const uint8_t* block, uint32_t out[16]);
