/*
 * Turns image files held in memory (DDS, PNG, BMP, TGA and formats registered at run time) into
 * textures. A loader is a set of functions: a probe picks it, its info step checks the header and
 * states size and format, and its decode step fills a cGpuDecodedImage with stored blocks, ARGB
 * texels or a buffer adopted from the decoder. Texture creation first tries to decode straight
 * into the new texture and otherwise goes through that image and converts it. The registered
 * loaders are the only state kept between calls, and a mutex guards them.
 */
#include "platform/gpu/image_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/gpu/gpu_device.h"
#include "platform/gpu/pixel_format.h"
#include "platform/gpu/png_file.h"
#include "platform/gpu/stb_bridge.h"

namespace {

// Nothing larger becomes a texture, so the header alone refuses it: decoding first would fill
// a buffer of up to a gigabyte from a small file.
constexpr uint32_t kMaxImageSize = GPU_MAX_TEXTURE_SIZE;

// Assembles the value byte by byte, so it works at unaligned addresses and on hosts of either byte
// order. The caller has checked that four bytes are there.
uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// --- DDS -------------------------------------------------------------------------------------
// Layout: "DDS " then a 124-byte header; the pixel format block starts 72 bytes into it.

enum : uint32_t {
  // The 4-byte magic plus the 124-byte header: pixel data starts at byte 128.
  kDdsHeader = 4 + 124,
  kDdpfAlphaPixels = 0x1,
  kDdpfAlpha = 0x2,
  kDdpfFourCC = 0x4,
  kDdpfRgb = 0x40,
  kDdpfLuminance = 0x20000,
  kDdsCaps2Cubemap = 0x200,
  kDdsCaps2Volume = 0x200000,
};

struct cDdsHeader {
  uint32_t width, height, mips, pfFlags, fourCC, bits, rMask, gMask, bMask, aMask, caps2;
};

// Checks the length first, so each fixed offset read below lies inside the buffer. Offsets count
// from after the magic. Cube maps and volumes are refused because the rest of the reader handles a
// single 2D image. `h` may be partly filled when this returns false.
bool ParseDds(const uint8_t* data, size_t size, cDdsHeader* h) {
  if (size < kDdsHeader || std::memcmp(data, "DDS ", 4) != 0) return false;
  const uint8_t* p = data + 4;
  // Both structures state their own size, 124 for the header and 32 for the pixel format block;
  // other values mean the fixed offsets below would not hold.
  if (Read32(p) != 124 || Read32(p + 72) != 32) return false;
  h->height = Read32(p + 8);
  h->width = Read32(p + 12);
  h->mips = Read32(p + 24);
  h->pfFlags = Read32(p + 76);
  h->fourCC = Read32(p + 80);
  h->bits = Read32(p + 84);
  h->rMask = Read32(p + 88);
  h->gMask = Read32(p + 92);
  h->bMask = Read32(p + 96);
  h->aMask = Read32(p + 100);
  h->caps2 = Read32(p + 108);
  if (h->width == 0 || h->height == 0 || h->width > kMaxImageSize || h->height > kMaxImageSize) return false;
  if (h->caps2 & (kDdsCaps2Cubemap | kDdsCaps2Volume)) return false;
  return true;
}

// The format a dds file stores; 0 for layouts this reader cannot decode.
uint32_t DdsFormat(const cDdsHeader& h) {
  // The stored code already has the numeric value of the matching GPUFMT_ constant, so it is
  // returned as it is.
  if (h.pfFlags & kDdpfFourCC) {
    switch (h.fourCC) {
      case GPUFMT_DXT1: case GPUFMT_DXT2: case GPUFMT_DXT3: case GPUFMT_DXT4: case GPUFMT_DXT5: return h.fourCC;
      default: return 0;
    }
  }
  if (h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32) return 0;
  // Alpha counts only when a flag announces it and its mask is not zero. The same test is made in
  // DdsDecode, and the two have to agree.
  const bool alpha = (h.pfFlags & (kDdpfAlphaPixels | kDdpfAlpha)) && h.aMask;
  const uint32_t a = alpha ? h.aMask : 0;
  struct cKnown {
    uint32_t bits, r, g, b, a, format;
  };
  // Layouts matching a device format exactly, alpha mask included: 16 bits with 0x7C00, 0x3E0,
  // 0x1F is A1R5G5B5 with alpha mask 0x8000 and X1R5G5B5 with none.
  static const cKnown known[] = {
      {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, GPUFMT_A8R8G8B8}, {32, 0xFF0000, 0xFF00, 0xFF, 0, GPUFMT_X8R8G8B8},
      {24, 0xFF0000, 0xFF00, 0xFF, 0, GPUFMT_R8G8B8},           {16, 0xF800, 0x7E0, 0x1F, 0, GPUFMT_R5G6B5},
      {16, 0x7C00, 0x3E0, 0x1F, 0x8000, GPUFMT_A1R5G5B5},       {16, 0x7C00, 0x3E0, 0x1F, 0, GPUFMT_X1R5G5B5},
      {16, 0xF00, 0xF0, 0xF, 0xF000, GPUFMT_A4R4G4B4},
  };
  if (h.pfFlags & kDdpfRgb) {
    for (const cKnown& k : known)
      if (k.bits == h.bits && k.r == h.rMask && k.g == h.gMask && k.b == h.bMask && k.a == a) return k.format;
  }
  // Anything else with channel masks (L8, A8, A8L8, A8B8G8R8, ...) is decoded through the masks.
  if (h.pfFlags & (kDdpfRgb | kDdpfLuminance | kDdpfAlpha)) return GPUFMT_A8R8G8B8;
  return 0;
}

bool DdsProbe(const uint8_t* data, size_t size) { return size >= 4 && std::memcmp(data, "DDS ", 4) == 0; }

bool DdsInfo(const uint8_t* data, size_t size, cGpuImageInfo* info) {
  cDdsHeader h;
  if (!ParseDds(data, size, &h)) return false;
  uint32_t format = DdsFormat(h);
  if (!format) return false;
  // A format that cannot be a texture is reported as A8R8G8B8, the layout its decoded texels have.
  // A header with 0 mip levels is reported as having 1.
  cGpuFormatInfo fi = GpuGetFormatInfo(format);
  *info = {h.width, h.height, 1, std::max(1u, h.mips), fi.texture ? format : GPUFMT_A8R8G8B8, GPURTYPE_TEXTURE,
           GPUIFF_DDS};
  return true;
}

// Scales a channel of any width to 0..255 with rounding. For mask 0xF800 and v 0x8000 the channel
// is 16 of 31: (16 * 255 + 15) / 31 = 132. An absent channel gives 0, and has to return early
// because counting the trailing zeros of 0 is undefined. The product is 64-bit, as a wide mask
// times 255 overflows 32 bits.
uint32_t MaskChannel(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  int shift = __builtin_ctz(mask);
  uint32_t max = mask >> shift;
  return static_cast<uint32_t>((static_cast<uint64_t>((v & mask) >> shift) * 255 + max / 2) / max);
}

// Yields stored blocks for compressed formats the device can use as textures, and ARGB texels for
// everything else. Only the first, largest level is read; data after it is ignored.
bool DdsDecode(const uint8_t* data, size_t size, cGpuDecodedImage* image) {
  cDdsHeader h;
  if (!ParseDds(data, size, &h) || !DdsInfo(data, size, &image->info)) return false;
  const uint32_t format = DdsFormat(h);
  const uint8_t* bits = data + kDdsHeader;
  const size_t left = size - kDdsHeader;
  if (h.pfFlags & kDdpfFourCC) {
    uint32_t rowBytes, rows;
    GpuFormatRowSize(format, h.width, h.height, &rowBytes, &rows);
    // Compared in 64 bits and before allocating, so a truncated file is refused before its pixels
    // are read.
    if (static_cast<uint64_t>(rowBytes) * rows > left) return false;
    if (GpuGetFormatInfo(format).texture) {
      image->blocks.assign(bits, bits + static_cast<size_t>(rowBytes) * rows);
      image->blockPitch = rowBytes;
    } else {  // premultiplied DXT2/DXT4: decoded like DXT3/DXT5
      image->texels.resize(static_cast<size_t>(h.width) * h.height);
      GpuDecodeTexels(format, bits, rowBytes, h.width, h.height, image->texels.data(), h.width);
    }
    // Set for every block format, without examining the blocks for transparent texels.
    image->hasAlpha = true;
    return true;
  }
  // DdsFormat has limited the bit count to 8, 16, 24 or 32, so this is 1 to 4 whole bytes. Rows
  // are read as tightly packed.
  const uint32_t bytes = h.bits / 8;
  const uint64_t pitch = static_cast<uint64_t>(h.width) * bytes;
  if (pitch * h.height > left) return false;
  const bool alpha = (h.pfFlags & (kDdpfAlphaPixels | kDdpfAlpha)) && h.aMask;
  const bool luminance = (h.pfFlags & kDdpfLuminance) != 0;
  image->texels.resize(static_cast<size_t>(h.width) * h.height);
  for (uint32_t y = 0; y < h.height; ++y) {
    const uint8_t* row = bits + pitch * y;
    for (uint32_t x = 0; x < h.width; ++x) {
      uint32_t v = 0;
      for (uint32_t b = 0; b < bytes; ++b) v |= static_cast<uint32_t>(row[x * bytes + b]) << (8 * b);
      // Without an alpha channel the texel becomes opaque, not 0 as MaskChannel would give for an
      // empty mask.
      uint32_t a = alpha ? MaskChannel(v, h.aMask) : 255;
      uint32_t r, g, bl;
      // Luminance files describe their single channel in the red mask; it is copied to all three
      // colours to give grey.
      if (luminance) r = g = bl = MaskChannel(v, h.rMask);
      else {
        r = MaskChannel(v, h.rMask);
        g = MaskChannel(v, h.gMask);
        bl = MaskChannel(v, h.bMask);
      }
      image->texels[static_cast<size_t>(y) * h.width + x] = (a << 24) | (r << 16) | (g << 8) | bl;
    }
  }
  image->hasAlpha = alpha;
  return true;
}

// --- header checks shared by png, bmp and tga ------------------------------------------------

// The most pixels one byte of a file can stand for: 1-bit rows in bmp, runs of 128 one-byte
// pixels in tga, deflate's 1032:1 over 1-bit rows in png. A header claiming more is damaged,
// and decoding it would fill a huge image from a few bytes.
uint64_t MaxPixelsPerByte(uint32_t fileFormat) {
  switch (fileFormat) {
    case GPUIFF_BMP: return 8;
    // Eight 1-bit pixels per byte, times deflate's best ratio: 8256 pixels. A 100-byte file can
    // thus claim at most 825,600 pixels, and a 1000 x 1000 header on it is refused.
    case GPUIFF_TGA: return 64;
    default: return 8 * 1032;
  }
}

// The size a header states, checked before anything is decoded or allocated for it.
bool ImageSizeFits(uint64_t width, uint64_t height, size_t size, uint32_t fileFormat) {
  // The limits come first so that the product below stays at or under 8192 * 8192 and cannot
  // overflow.
  if (width == 0 || height == 0 || width > kMaxImageSize || height > kMaxImageSize) return false;
  return width * height <= size * MaxPixelsPerByte(fileFormat);
}

// Bytes red, green, blue, alpha as 0xAARRGGBB (little-endian: bytes blue, green, red, alpha).
inline uint32_t SwapRedBlue(uint32_t v) { return (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu); }

// Bytes red, green, blue, alpha into the texture's blue, green, red, alpha, in place.
void SwapRedBlueRow(uint8_t* row, uint32_t count) {
  for (uint32_t x = 0; x < count; ++x) {
    uint32_t v;
    std::memcpy(&v, row + static_cast<size_t>(x) * 4, 4);
    v = SwapRedBlue(v);
    std::memcpy(row + static_cast<size_t>(x) * 4, &v, 4);
  }
}

// --- png by our own decoder --------------------------------------------------------------------

bool PngProbe(const uint8_t* data, size_t size) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return size >= 8 && std::memcmp(data, sig, 8) == 0;
}

bool PngInfo(const uint8_t* data, size_t size, cGpuImageInfo* info) {
  cGpuPngHeader h;
  if (!GpuReadPngHeader(data, size, &h) || !ImageSizeFits(h.width, h.height, size, GPUIFF_PNG)) return false;
  *info = {h.width, h.height, 1, 1, h.HasAlpha() ? GPUFMT_A8R8G8B8 : GPUFMT_R8G8B8, GPURTYPE_TEXTURE, GPUIFF_PNG};
  return true;
}

// Reads the header again and insists on the size in `info`, because the caller sized `rows` from
// it; a different size would write outside that memory.
bool PngDecodeInto(const uint8_t* data, size_t size, const cGpuImageInfo& info, uint8_t* rows, uint32_t pitch) {
  cGpuPngHeader h;
  return GpuReadPngHeader(data, size, &h) && h.width == info.Width && h.height == info.Height &&
         GpuDecodePng(data, size, h, rows, pitch);
}

bool PngDecode(const uint8_t* data, size_t size, cGpuDecodedImage* image) {
  if (!PngInfo(data, size, &image->info)) return false;
  const cGpuImageInfo& info = image->info;
  // The buffer comes from malloc, so its deleter calls free. If decoding fails the buffer stays in
  // `image`, and GpuDecodeImageFile drops it when it resets the image.
  image->adopted = {static_cast<uint32_t*>(std::malloc(static_cast<size_t>(info.Width) * info.Height * 4)),
                    [](uint32_t* p) { std::free(p); }};
  if (!image->adopted ||
      !PngDecodeInto(data, size, info, reinterpret_cast<uint8_t*>(image->adopted.get()), info.Width * 4))
    return false;
  image->hasAlpha = info.Format == GPUFMT_A8R8G8B8;
  return true;
}

// --- bmp, tga through stb_image --------------------------------------------------------------

bool BmpProbe(const uint8_t* data, size_t size) { return size >= 2 && data[0] == 'B' && data[1] == 'M'; }
// Accepts anything, since tga has no signature at its start. Its loader must therefore stay last
// in the list, or it would claim files meant for others.
bool AnyProbe(const uint8_t*, size_t) { return true; }

bool StbInfo(const uint8_t* data, size_t size, cGpuImageInfo* info, uint32_t fileFormat) {
  int w = 0, h = 0, comp = 0;
  // The stb calls take the length as an int, so a larger size would turn negative in the cast.
  if (size > 0x7FFFFFFF) return false;
  if (!GpuStbInfo(data, static_cast<int>(size), &w, &h, &comp)) return false;
  if (w < 0 || h < 0 || !ImageSizeFits(static_cast<uint32_t>(w), static_cast<uint32_t>(h), size, fileFormat))
    return false;
  // Two channels are grey with alpha and four are colour with alpha; one and three have none.
  uint32_t format = (comp == 2 || comp == 4) ? GPUFMT_A8R8G8B8 : GPUFMT_R8G8B8;
  *info = {static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1, 1, format, GPURTYPE_TEXTURE, fileFormat};
  return true;
}

bool StbDecode(const uint8_t* data, size_t size, cGpuDecodedImage* image, uint32_t fileFormat) {
  if (!StbInfo(data, size, &image->info, fileFormat)) return false;
  int w = 0, h = 0, comp = 0;
  unsigned char* rgba = GpuStbLoad(data, static_cast<int>(size), &w, &h, &comp);
  if (!rgba) return false;
  // The header check covered the size in image->info, and later code walks the buffer by that
  // size, so a decoder that reports another one is refused and its buffer freed here.
  if (static_cast<uint32_t>(w) != image->info.Width || static_cast<uint32_t>(h) != image->info.Height) {
    GpuStbFree(rgba);
    return false;
  }
  // Kept as stb made it; the texture upload swaps red and blue on the way.
  image->adopted = {reinterpret_cast<uint32_t*>(rgba),
                    [](uint32_t* p) { GpuStbFree(reinterpret_cast<unsigned char*>(p)); }};
  image->adoptedRgba = true;
  image->hasAlpha = comp == 2 || comp == 4;
  return true;
}

bool BmpInfo(const uint8_t* d, size_t s, cGpuImageInfo* i) { return StbInfo(d, s, i, GPUIFF_BMP); }
bool BmpDecode(const uint8_t* d, size_t s, cGpuDecodedImage* i) { return StbDecode(d, s, i, GPUIFF_BMP); }
bool TgaInfo(const uint8_t* d, size_t s, cGpuImageInfo* i) { return StbInfo(d, s, i, GPUIFF_TGA); }
bool TgaDecode(const uint8_t* d, size_t s, cGpuDecodedImage* i) { return StbDecode(d, s, i, GPUIFF_TGA); }

struct cRegistry {
  std::mutex mutex;
  std::vector<cGpuImageLoader> extra;
};

// Built on first use, so a loader can be registered from a static initialiser in another source
// file without depending on initialisation order.
cRegistry& Registry() {
  static cRegistry registry;
  return registry;
}

// Loaders in the order they are tried: those with a signature first, tga last.
std::vector<cGpuImageLoader> Loaders() {
  std::vector<cGpuImageLoader> list = {
      {GPUIFF_DDS, DdsProbe, DdsInfo, DdsDecode},
      {GPUIFF_PNG, PngProbe, PngInfo, PngDecode, PngDecodeInto},
      {GPUIFF_BMP, BmpProbe, BmpInfo, BmpDecode},
  };
  {
    // Held only while the entries are copied. Probing and decoding then run on the copy without
    // the lock, so slow decodes do not block each other or a registration.
    std::lock_guard<std::mutex> lock(Registry().mutex);
    list.insert(list.end(), Registry().extra.begin(), Registry().extra.end());
  }
  list.push_back({GPUIFF_TGA, AnyProbe, TgaInfo, TgaDecode});
  return list;
}

// The first match wins, so registered loaders cannot replace dds, png or bmp. The result points
// into `list`, which has to outlive it.
const cGpuImageLoader* FindLoader(const std::vector<cGpuImageLoader>& list, const uint8_t* data, size_t size) {
  for (const cGpuImageLoader& l : list)
    if (l.probe(data, size)) return &l;
  return nullptr;
}

// Rounds up: 300 gives 512, 256 stays 256, 0 gives 1. It stops at 0x80000000, because one more
// shift would make p zero and the loop endless.
uint32_t NextPow2(uint32_t v) {
  uint32_t p = 1;
  while (p < v && p < 0x80000000u) p <<= 1;
  return p;
}

// Default or 0 rounds the image size up to a power of two; the two other special values keep it
// exactly. Any other number is taken literally, even when smaller than the image, which then gets
// cropped.
uint32_t PickSize(uint32_t asked, uint32_t image) {
  if (asked == GPUX_DEFAULT || asked == 0) return NextPow2(image);
  if (asked == GPUX_DEFAULT_NONPOW2 || asked == GPUX_FROM_FILE) return image;
  return asked;
}

// The way that skips the decoded image: a loader that can decode into texel rows fills the new
// texture itself, when nothing needs converting (plain 32-bit texels, no colour key, no crop).
// False when this way does not apply, and the file is to be decoded first; otherwise `result`
// is the outcome.
bool CreateTextureDecodingInto(cGpuDevice* device, const void* data, uint32_t size, uint32_t width, uint32_t height,
                               uint32_t usage, uint32_t format, uint32_t pool, uint32_t colorKey, cGpuImageInfo* info,
                               cGpuTexture** texture, cGpuResult* result) {
  // Missing data is left to the ordinary way too, where GpuDecodeImageFile answers it with
  // GPUERR_INVALIDCALL.
  if (!data || size == 0 || colorKey != 0) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  std::vector<cGpuImageLoader> list = Loaders();
  const cGpuImageLoader* loader = FindLoader(list, bytes, size);
  if (!loader || !loader->decodeInto) return false;
  cGpuImageInfo fi{};
  // A header its own loader rejects would fail in the ordinary way as well, so the error is final
  // here.
  if (!loader->info(bytes, size, &fi)) {
    *result = GPUERR_INVALIDDATA;
    return true;
  }
  const bool alpha = fi.Format == GPUFMT_A8R8G8B8;
  if (format == GPUFMT_UNKNOWN) format = alpha ? GPUFMT_A8R8G8B8 : GPUFMT_X8R8G8B8;
  const uint32_t w = PickSize(width, fi.Width), h = PickSize(height, fi.Height);
  // X8R8G8B8 is accepted only for pictures without alpha, since rows with alpha would need
  // converting. A texture larger than the image is fine: rows are written at the texture's pitch,
  // so the image lands at the top-left.
  if (!(format == GPUFMT_A8R8G8B8 || (format == GPUFMT_X8R8G8B8 && !alpha)) || w < fi.Width || h < fi.Height)
    return false;

  cGpuTexture* t = nullptr;
  *result = device->CreateTexture(w, h, 1, usage, format, pool, &t);
  if (GpuFailed(*result)) return true;
  // A new texture is all transparent black, the area around the image included.
  uint32_t pitch = 0;
  uint8_t* bits = t->UnsharedBits(&pitch);
  // On failure the half-filled texture is released and the caller's pointer stays null, as set
  // before the call.
  if (!loader->decodeInto(bytes, size, fi, bits, pitch)) {
    t->Release();
    *result = GPUERR_INVALIDDATA;
    return true;
  }
  if (info) *info = fi;
  *texture = t;
  return true;
}

}  // namespace

// Gives the texels as 0xAARRGGBB whichever way they are held. An RGBA buffer is swapped in place
// on the first call and the flag cleared, so later calls return it unchanged. The pointer stays
// owned by the image.
const uint32_t* cGpuDecodedImage::Texels() {
  if (!adopted) return texels.data();
  if (adoptedRgba) {
    // Through memcpy: the buffer was written as bytes.
    SwapRedBlueRow(reinterpret_cast<uint8_t*>(adopted.get()), info.Width * info.Height);
    adoptedRgba = false;
  }
  return adopted.get();
}

// The entry is copied and stays for the life of the program. Calls that have already built their
// list do not see it.
void GpuRegisterImageLoader(const cGpuImageLoader& loader) {
  std::lock_guard<std::mutex> lock(Registry().mutex);
  Registry().extra.push_back(loader);
}

cGpuResult GpuGetImageInfoFromFileInMemory(const void* data, uint32_t size, cGpuImageInfo* info) {
  if (!data || !info || size == 0) return GPUERR_INVALIDCALL;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  std::vector<cGpuImageLoader> list = Loaders();
  const cGpuImageLoader* loader = FindLoader(list, bytes, size);
  if (!loader || !loader->info(bytes, size, info)) return GPUERR_INVALIDDATA;
  return GPU_OK;
}

cGpuResult GpuDecodeImageFile(const void* data, uint32_t size, cGpuDecodedImage* image) {
  if (!data || !image || size == 0) return GPUERR_INVALIDCALL;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  std::vector<cGpuImageLoader> list = Loaders();
  const cGpuImageLoader* loader = FindLoader(list, bytes, size);
  *image = cGpuDecodedImage{};
  if (!loader || !loader->decode(bytes, size, image)) {
    *image = cGpuDecodedImage{};
    return GPUERR_INVALIDDATA;
  }
  return GPU_OK;
}

cGpuResult GpuCreateTexture(cGpuDevice* device, uint32_t width, uint32_t height, uint32_t mipLevels, uint32_t usage,
                            uint32_t format, uint32_t pool, cGpuTexture** texture) {
  (void)mipLevels;  // one level is all the device offers
  if (!device || !texture) return GPUERR_INVALIDCALL;
  // Unknown formats and those the device cannot use as textures become A8R8G8B8, and a zero width
  // or height becomes 1, rather than failing the call.
  if (format == GPUFMT_UNKNOWN || !GpuGetFormatInfo(format).texture) format = GPUFMT_A8R8G8B8;
  return device->CreateTexture(std::max(width, 1u), std::max(height, 1u), 1, usage, format, pool, texture);
}

cGpuResult GpuCreateTextureFromFileInMemoryEx(cGpuDevice* device, const void* data, uint32_t size, uint32_t width,
                                              uint32_t height, uint32_t mipLevels, uint32_t usage, uint32_t format,
                                              uint32_t pool, uint32_t filter, uint32_t mipFilter, uint32_t colorKey,
                                              cGpuImageInfo* info, cGpuTexture** texture) {
  (void)mipLevels;
  (void)filter;
  (void)mipFilter;
  // The output is cleared right after this check, so every later error return leaves the caller
  // with a null texture.
  if (!device || !texture) return GPUERR_INVALIDCALL;
  *texture = nullptr;
  cGpuResult r = GPU_OK;
  if (CreateTextureDecodingInto(device, data, size, width, height, usage, format, pool, colorKey, info, texture, &r))
    return r;
  cGpuDecodedImage image;
  r = GpuDecodeImageFile(data, size, &image);
  if (GpuFailed(r)) return r;
  const cGpuImageInfo& fi = image.info;
  if (format == GPUFMT_UNKNOWN) {
    // A DDS texture keeps the format of its file, while other files get 32-bit texels, with alpha
    // only if the picture has it.
    if (fi.ImageFileFormat == GPUIFF_DDS) format = fi.Format;
    else format = image.hasAlpha ? GPUFMT_A8R8G8B8 : GPUFMT_X8R8G8B8;
  }
  cGpuFormatInfo target = GpuGetFormatInfo(format);
  if (!target.texture || !target.sampled) format = GPUFMT_A8R8G8B8;  // nothing to convert colour into
  const uint32_t w = PickSize(width, fi.Width), h = PickSize(height, fi.Height);

  cGpuTexture* t = nullptr;
  r = device->CreateTexture(w, h, 1, usage, format, pool, &t);
  if (GpuFailed(r)) return r;

  uint32_t pitch = 0;
  // The memory is written only between BeginUpload and EndUpload, and no path in between returns
  // early, so the pair stays matched.
  uint8_t* bits = t->BeginUpload(&pitch);
  if (!image.blocks.empty() && format == fi.Format && w == fi.Width && h == fi.Height && colorKey == 0) {
    // Same block format and size: the blocks go in as stored.
    uint32_t rowBytes, rows;
    GpuFormatRowSize(format, w, h, &rowBytes, &rows);
    // Copied row by row because the texture's pitch may differ from the file's. Rows here are rows
    // of blocks: a 256 x 256 DXT1 image has 64 of 512 bytes.
    for (uint32_t y = 0; y < rows; ++y)
      std::memcpy(bits + static_cast<size_t>(y) * pitch, image.blocks.data() + static_cast<size_t>(y) * image.blockPitch,
                  rowBytes);
  } else {
    // Blocks that need another format, another size or a colour key are first expanded to texels,
    // so the branches below handle only pixels.
    if (!image.blocks.empty()) {
      image.texels.resize(static_cast<size_t>(fi.Width) * fi.Height);
      GpuDecodeTexels(fi.Format, image.blocks.data(), image.blockPitch, fi.Width, fi.Height, image.texels.data(),
                      fi.Width);
    }
    // Reads the adopted buffer directly instead of through Texels(), which would swap it first and
    // make the swap here undo it.
    if (image.adoptedRgba && format == GPUFMT_A8R8G8B8 && w == fi.Width && h == fi.Height && colorKey == 0) {
      // The common case in one pass: stb's RGBA rows straight into the texture's BGRA rows.
      const uint8_t* source = reinterpret_cast<const uint8_t*>(image.adopted.get());
      for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* in = source + static_cast<size_t>(y) * w * 4;
        uint8_t* row = bits + static_cast<size_t>(y) * pitch;
        for (uint32_t x = 0; x < w; ++x) {
          uint32_t v;
          std::memcpy(&v, in + static_cast<size_t>(x) * 4, 4);
          v = SwapRedBlue(v);
          std::memcpy(row + static_cast<size_t>(x) * 4, &v, 4);
        }
      }
    } else if (w == fi.Width && h == fi.Height && colorKey == 0) {
      GpuEncodeTexels(format, image.Texels(), w, w, h, bits, pitch);
    } else {
      // No scaling: the image at the top-left, transparent black around it.
      std::vector<uint32_t> canvas(static_cast<size_t>(w) * h, 0u);
      // The overlap of image and texture, so neither is overrun. A 300 x 200 picture with default
      // sizes fills the corner of a 512 x 256 texture.
      const uint32_t cw = std::min(w, fi.Width), ch = std::min(h, fi.Height);
      for (uint32_t y = 0; y < ch; ++y)
        for (uint32_t x = 0; x < cw; ++x) {
          uint32_t c = image.Texels()[static_cast<size_t>(y) * fi.Width + x];
          // The key is compared with the whole texel, alpha included: 0xFFFF00FF removes only
          // fully opaque magenta. A key of 0 means no keying.
          canvas[static_cast<size_t>(y) * w + x] = (colorKey != 0 && c == colorKey) ? 0u : c;
        }
      GpuEncodeTexels(format, canvas.data(), w, w, h, bits, pitch);
    }
  }
  t->EndUpload();
  // Describes the picture in the file, not the texture, whose size and format may differ.
  if (info) *info = fi;
  *texture = t;
  return GPU_OK;
}
