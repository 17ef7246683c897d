/*
 * Serialises GPU images into byte vectors, a texture's top level as DDS and a surface's pixels as
 * BMP. Both writers empty the output first, do every check that can fail, then append header
 * fields and rows strictly in file order, so a failed call leaves an empty vector. The header
 * fields go through two little-endian helpers, which keeps the result independent of struct
 * packing. The texture path copies stored bytes from a locked level without conversion, while the
 * surface path takes 32-bit pixels read back by the device and repacks them.
 */
#include "platform/gpu/image_save.h"

#include <algorithm>
#include <cstring>

#include "platform/gpu/gpu_device.h"
#include "platform/gpu/gpu_resources.h"
#include "platform/gpu/image_file.h"
#include "platform/gpu/pixel_format.h"

namespace {

// Low byte first, whatever the host's byte order; bits above the low 16 are dropped. 0x1234 is
// appended as 34 12.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// What the DDS pixel format block says about one texture format. The channel masks apply to the
// texel read as a little-endian number, so 0xFF0000 for red means the third byte in memory.
struct cDdsLayout {
  uint32_t format, flags, fourCC, bits, r, g, b, a;
};

enum : uint32_t {
  kDdpfAlphaPixels = 0x1,
  kDdpfFourCC = 0x4,
  kDdpfRgb = 0x40,
  kDdsdCaps = 0x1,
  kDdsdHeight = 0x2,
  kDdsdWidth = 0x4,
  kDdsdPitch = 0x8,
  kDdsdPixelFormat = 0x1000,
  kDdsdLinearSize = 0x80000,
  kDdsCapsTexture = 0x1000,
};

// The formats that can be saved; one without a row here is refused. Block formats carry a
// four-character code, which is the format value itself, and leave bit count and masks at zero.
const cDdsLayout kLayouts[] = {
    {GPUFMT_A8R8G8B8, kDdpfRgb | kDdpfAlphaPixels, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {GPUFMT_X8R8G8B8, kDdpfRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {GPUFMT_R8G8B8, kDdpfRgb, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {GPUFMT_R5G6B5, kDdpfRgb, 0, 16, 0xF800, 0x7E0, 0x1F, 0},
    {GPUFMT_X1R5G5B5, kDdpfRgb, 0, 16, 0x7C00, 0x3E0, 0x1F, 0},
    {GPUFMT_A1R5G5B5, kDdpfRgb | kDdpfAlphaPixels, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {GPUFMT_A4R4G4B4, kDdpfRgb | kDdpfAlphaPixels, 0, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {GPUFMT_DXT1, kDdpfFourCC, GPUFMT_DXT1, 0, 0, 0, 0, 0},
    {GPUFMT_DXT3, kDdpfFourCC, GPUFMT_DXT3, 0, 0, 0, 0, 0},
    {GPUFMT_DXT5, kDdpfFourCC, GPUFMT_DXT5, 0, 0, 0, 0, 0},
};

}  // namespace

cGpuResult GpuSaveTextureToFileInMemory(cGpuTexture* texture, uint32_t fileFormat, std::vector<uint8_t>* out) {
  if (!out) return GPUERR_INVALIDCALL;
  out->clear();
  if (!texture || fileFormat != GPUIFF_DDS) return GPUERR_INVALIDCALL;
  cGpuSurfaceDesc d{};
  texture->GetLevelDesc(0, &d);
  const cDdsLayout* layout = nullptr;
  for (const cDdsLayout& l : kLayouts)
    if (l.format == d.Format) layout = &l;
  if (!layout) return GPUERR_INVALIDCALL;
  uint32_t rowBytes = 0, rows = 0;
  // Sizes without padding, in blocks for DXT: a 64x64 DXT1 level gives 128 bytes a row and 16
  // rows.
  GpuFormatRowSize(d.Format, d.Width, d.Height, &rowBytes, &rows);

  cGpuLockedRect locked{};
  // Last step that can fail. Nothing has been appended yet, so the output is still empty on
  // return.
  if (GpuFailed(texture->LockRect(0, &locked, nullptr, GPULOCK_READONLY)) || !locked.pBits) return GPUERR_INVALIDCALL;
  const bool block = layout->flags & kDdpfFourCC;
  // 128 is the 4-byte signature plus the 124-byte header written below.
  out->reserve(128 + static_cast<size_t>(rowBytes) * rows);
  out->insert(out->end(), {'D', 'D', 'S', ' '});
  Put32(*out, 124);
  Put32(*out, kDdsdCaps | kDdsdHeight | kDdsdWidth | kDdsdPixelFormat | (block ? kDdsdLinearSize : kDdsdPitch));
  Put32(*out, d.Height);
  Put32(*out, d.Width);
  // Block formats store the size of the whole level, others the bytes of one row, matching the
  // flag chosen above: 2048 for 64x64 DXT1, 256 for a 64 texel wide A8R8G8B8.
  Put32(*out, block ? rowBytes * rows : rowBytes);
  Put32(*out, 0);  // depth
  Put32(*out, 1);  // mip levels
  // Reserved words. Their number matters: the fields must add up to 124 bytes or the texel data
  // would start at the wrong offset.
  for (int i = 0; i < 11; ++i) Put32(*out, 0);
  Put32(*out, 32);  // pixel format block
  Put32(*out, layout->flags);
  Put32(*out, layout->fourCC);
  Put32(*out, layout->bits);
  Put32(*out, layout->r);
  Put32(*out, layout->g);
  Put32(*out, layout->b);
  Put32(*out, layout->a);
  Put32(*out, kDdsCapsTexture);
  for (int i = 0; i < 4; ++i) Put32(*out, 0);  // caps2..4, reserved
  const uint8_t* bits = static_cast<const uint8_t*>(locked.pBits);
  for (uint32_t y = 0; y < rows; ++y) {
    // The source steps by the lock's pitch, which may be larger than a row; copying only rowBytes
    // leaves the padding out of the file.
    const uint8_t* row = bits + static_cast<size_t>(y) * static_cast<uint32_t>(locked.Pitch);
    out->insert(out->end(), row, row + rowBytes);
  }
  texture->UnlockRect(0);
  return GPU_OK;
}

cGpuResult GpuSaveSurfaceToFileInMemory(cGpuDevice* device, uint32_t fileFormat, cGpuSurface* surface,
                                        const cGpuRect* rect, std::vector<uint8_t>* out) {
  if (!out) return GPUERR_INVALIDCALL;
  out->clear();
  if (!device || !surface || fileFormat != GPUIFF_BMP) return GPUERR_INVALIDCALL;
  std::vector<uint32_t> pixels;
  uint32_t width = 0, height = 0;
  if (!device->ReadPixels(surface, &pixels, &width, &height)) return GPUERR_INVALIDCALL;
  int32_t left = 0, top = 0, right = static_cast<int32_t>(width), bottom = static_cast<int32_t>(height);
  // Clips the rectangle to the surface, so the row pointers below stay inside the pixels read. On
  // a 16 pixel wide surface, left -5 and right 20 become 0 and 16.
  if (rect) {
    left = std::max(rect->left, 0);
    top = std::max(rect->top, 0);
    right = std::min(rect->right, right);
    bottom = std::min(rect->bottom, bottom);
  }
  // Also catches a rectangle wholly outside the surface, which clipping turns into an empty or
  // inverted one.
  if (left >= right || top >= bottom) return GPUERR_INVALIDCALL;
  const uint32_t w = static_cast<uint32_t>(right - left), h = static_cast<uint32_t>(bottom - top);
  // BMP rows are padded to a multiple of four bytes: 5 pixels need 15 bytes and take 16.
  const uint32_t rowBytes = (w * 3 + 3) & ~3u;
  const uint32_t imageBytes = rowBytes * h;
  out->reserve(54 + imageBytes);
  out->insert(out->end(), {'B', 'M'});
  // 54 is the 14-byte file header plus the 40-byte info header; it is also the offset of the pixel
  // data.
  Put32(*out, 54 + imageBytes);
  Put32(*out, 0);
  Put32(*out, 54);
  Put32(*out, 40);  // BITMAPINFOHEADER
  Put32(*out, w);
  Put32(*out, h);   // positive: bottom-up rows
  Put16(*out, 1);
  Put16(*out, 24);
  Put32(*out, 0);   // no compression
  Put32(*out, imageBytes);
  Put32(*out, 2835);  // 72 dpi
  Put32(*out, 2835);
  Put32(*out, 0);
  Put32(*out, 0);
  // Last row first, as the positive height demands. The test comes before the decrement, so the
  // unsigned counter runs from h - 1 down to 0 and stops.
  for (uint32_t y = h; y-- > 0;) {
    const uint32_t* row = pixels.data() + static_cast<size_t>(top + static_cast<int32_t>(y)) * width + left;
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t c = row[x];
      // Blue, green, red; alpha is dropped.
      out->push_back(static_cast<uint8_t>(c));
      out->push_back(static_cast<uint8_t>(c >> 8));
      out->push_back(static_cast<uint8_t>(c >> 16));
    }
    for (uint32_t pad = w * 3; pad < rowBytes; ++pad) out->push_back(0);
  }
  return GPU_OK;
}
