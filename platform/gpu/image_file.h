#pragma once

// Texture helpers of the device layer: texture creation with size and format fix-ups, image
// information and textures from image files in memory (png and dds by our own readers; tga, bmp
// through stb_image). Further file kinds plug in through GpuRegisterImageLoader.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gpu/gpu_types.h"

class cGpuDevice;
class cGpuTexture;

enum cGpuImageFileFormat : uint32_t {
  GPUIFF_BMP = 0,
  GPUIFF_JPG = 1,
  GPUIFF_TGA = 2,
  GPUIFF_PNG = 3,
  GPUIFF_DDS = 4,
};

enum : uint32_t {
  GPUX_DEFAULT = 0xFFFFFFFF,          // size: the image's, rounded up to a power of two
  GPUX_DEFAULT_NONPOW2 = 0xFFFFFFFE,  // size: the image's exactly
  GPUX_FROM_FILE = 0xFFFFFFFD,
  GPUX_FILTER_NONE = 1,
  GPUX_FILTER_POINT = 2,
  GPUX_FILTER_LINEAR = 3,
  GPUX_FILTER_TRIANGLE = 4,
  GPUX_FILTER_BOX = 5,
};

struct cGpuImageInfo {
  uint32_t Width;
  uint32_t Height;
  uint32_t Depth;
  uint32_t MipLevels;
  uint32_t Format;  // the file's format; formats the device cannot sample read as A8R8G8B8
  uint32_t ResourceType;
  uint32_t ImageFileFormat;
};

// A decoded image: 32-bit texels (0xAARRGGBB, read them through Texels()), or for block-
// compressed files the blocks as stored (`blocks` non-empty, rows `blockPitch` bytes apart) in
// `format`.
struct cGpuDecodedImage {
  cGpuImageInfo info{};
  std::vector<uint32_t> texels;
  // Instead of `texels`: a decoder's own buffer, freed by its deleter (saves a copy of a large
  // image). While `adoptedRgba` is set it still holds bytes red, green, blue, alpha.
  std::unique_ptr<uint32_t[], void (*)(uint32_t*)> adopted{nullptr, nullptr};
  bool adoptedRgba = false;
  std::vector<uint8_t> blocks;
  uint32_t blockPitch = 0;
  bool hasAlpha = true;

  // The texels, turning an adopted RGBA buffer into them in place on first use.
  const uint32_t* Texels();
};

// A file kind. `probe` looks at the first bytes only; `info` checks the header (every size check
// belongs there, before anything is decoded); `info`, `decode` and `decodeInto` return false for
// a damaged file and must never read outside [data, data + size).
struct cGpuImageLoader {
  uint32_t fileFormat;
  bool (*probe)(const uint8_t* data, size_t size);
  bool (*info)(const uint8_t* data, size_t size, cGpuImageInfo* info);
  bool (*decode)(const uint8_t* data, size_t size, cGpuDecodedImage* image);
  // Optional: decodes, after `info` passed with `info`, straight into 0xAARRGGBB rows `pitch`
  // bytes apart and at least the image's size, leaving the texels beyond it as they are. Rows may
  // hold partial texels when it fails.
  bool (*decodeInto)(const uint8_t* data, size_t size, const cGpuImageInfo& info, uint8_t* rows,
                     uint32_t pitch) = nullptr;
};

// Adds a loader, tried after dds, png and bmp and before tga (whose file has no signature).
void GpuRegisterImageLoader(const cGpuImageLoader& loader);

// INVALIDDATA for bytes no loader recognises or a damaged file.
cGpuResult GpuGetImageInfoFromFileInMemory(const void* data, uint32_t size, cGpuImageInfo* info);

// Width or height 0 becomes 1; format UNKNOWN becomes A8R8G8B8; only one level is made.
cGpuResult GpuCreateTexture(cGpuDevice* device, uint32_t width, uint32_t height, uint32_t mipLevels, uint32_t usage,
                            uint32_t format, uint32_t pool, cGpuTexture** texture);

// Decodes an image file and makes a one-level texture of it.
// - width, height: GPUX_DEFAULT (or 0) rounds the image size up to a power of two,
//   GPUX_DEFAULT_NONPOW2 / GPUX_FROM_FILE keep it, other values are taken as given. The image is
//   never scaled: it sits at the top-left, the rest is transparent black, overhang is cut off.
// - format UNKNOWN keeps a dds file's own format (formats the device cannot create become
//   A8R8G8B8) and gives A8R8G8B8, or X8R8G8B8 for images without alpha, otherwise; other
//   formats are converted to, DXT ones compressed.
// - colorKey non-zero: texels equal to it become transparent black.
// `info` (may be null) receives the file's information. INVALIDDATA for a damaged file; the
// texture creation's own error otherwise. `filter` and `mipFilter` are accepted and ignored.
cGpuResult GpuCreateTextureFromFileInMemoryEx(cGpuDevice* device, const void* data, uint32_t size, uint32_t width,
                                              uint32_t height, uint32_t mipLevels, uint32_t usage, uint32_t format,
                                              uint32_t pool, uint32_t filter, uint32_t mipFilter, uint32_t colorKey,
                                              cGpuImageInfo* info, cGpuTexture** texture);

// Decodes without making a texture (also used by the loaders of later file kinds' tests).
cGpuResult GpuDecodeImageFile(const void* data, uint32_t size, cGpuDecodedImage* image);
