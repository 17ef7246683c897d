/*
 * Converts texels between the stored GPU formats and 32-bit 0xAARRGGBB values, and describes how
 * large each format is. One format table drives everything: its flags decide whether the decoder
 * or encoder accepts a format and whether it walks single texels or 4x4 blocks. Plain formats go
 * through a per-texel switch in each direction; DXT blocks are decoded here and compressed through
 * the stb bridge. Pitches on the stored side are in bytes, and in block rows for DXT, while those
 * on the 32-bit side count texels. There is no shared state.
 */
#include "platform/gpu/pixel_format.h"

#include <cstring>

#include "platform/gpu/gpu_types.h"
#include "platform/gpu/stb_bridge.h"

namespace {

// Does not mask, so each channel must already be within 0 to 255 or it spills into its neighbour.
inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}
// Repeats the top bits at the bottom so that the full range is reached: 31 becomes 255 and 16
// becomes 132, where a plain shift would stop at 248.
inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
// The same for six bits: 63 becomes 255, 32 becomes 130.
inline uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }
// Assembled from bytes, so the pointer needs no alignment.
inline uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void Write16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline uint32_t Decode565(uint32_t v) {
  return Pack(255, Expand5((v >> 11) & 31), Expand6((v >> 5) & 63), Expand5(v & 31));
}

// One texel of a non-block format. Formats without alpha come out opaque, and a format with no
// case here reads as opaque white.
uint32_t DecodeOne(uint32_t format, const uint8_t* p) {
  switch (format) {
    case GPUFMT_R8G8B8: return Pack(255, p[2], p[1], p[0]);
    case GPUFMT_A8R8G8B8: return Pack(p[3], p[2], p[1], p[0]);
    case GPUFMT_X8R8G8B8: return Pack(255, p[2], p[1], p[0]);
    case GPUFMT_A8B8G8R8: return Pack(p[3], p[0], p[1], p[2]);
    case GPUFMT_X8B8G8R8: return Pack(255, p[0], p[1], p[2]);
    case GPUFMT_R5G6B5: return Decode565(Read16(p));
    case GPUFMT_X1R5G5B5:
    case GPUFMT_A1R5G5B5: {
      uint32_t v = Read16(p);
      uint32_t a = (format == GPUFMT_X1R5G5B5 || (v & 0x8000)) ? 255 : 0;
      return Pack(a, Expand5((v >> 10) & 31), Expand5((v >> 5) & 31), Expand5(v & 31));
    }
    case GPUFMT_X4R4G4B4:
    case GPUFMT_A4R4G4B4: {
      uint32_t v = Read16(p);
      // Times 17 spreads four bits over eight: 15 gives 255, 8 gives 136.
      uint32_t a = format == GPUFMT_X4R4G4B4 ? 255 : ((v >> 12) & 15) * 17;
      return Pack(a, ((v >> 8) & 15) * 17, ((v >> 4) & 15) * 17, (v & 15) * 17);
    }
    case GPUFMT_A8: return Pack(p[0], 0, 0, 0);
    case GPUFMT_L8: return Pack(255, p[0], p[0], p[0]);
    case GPUFMT_A8L8: return Pack(p[1], p[0], p[0], p[0]);
    default: return 0xFFFFFFFFu;
  }
}

// The reverse of DecodeOne for the plain formats that can be textures. Low bits are cut off, not
// rounded; since decoding puts the original bits on top, a decoded 5, 6 or 4-bit channel encodes
// back to the same value. Other formats leave the destination untouched.
void EncodeOne(uint32_t format, uint32_t c, uint8_t* p) {
  uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  switch (format) {
    case GPUFMT_R8G8B8:
      p[0] = static_cast<uint8_t>(b);
      p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(r);
      break;
    case GPUFMT_A8R8G8B8:
    case GPUFMT_X8R8G8B8: {
      // The unused byte is stored as 255, whatever alpha the source texel had.
      uint32_t v = format == GPUFMT_X8R8G8B8 ? (c | 0xFF000000u) : c;
      std::memcpy(p, &v, 4);
      break;
    }
    case GPUFMT_R5G6B5: Write16(p, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); break;
    case GPUFMT_X1R5G5B5:
    case GPUFMT_A1R5G5B5: {
      // One bit of alpha: 128 and above is opaque, 127 and below transparent.
      uint32_t top = (format == GPUFMT_A1R5G5B5 && a >= 128) ? 0x8000 : 0;
      Write16(p, top | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
      break;
    }
    case GPUFMT_A4R4G4B4: Write16(p, ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4)); break;
    default: break;
  }
}

// Takes a full block of 16 texels in row order and writes 8 bytes for DXT1, 16 for the others. The
// texels are first reordered to bytes red, green, blue, alpha.
void EncodeDxtBlock(uint32_t format, const uint32_t texels[16], uint8_t* out) {
  uint8_t rgba[64];
  for (int i = 0; i < 16; ++i) {
    uint32_t c = texels[i];
    rgba[i * 4 + 0] = static_cast<uint8_t>(c >> 16);
    rgba[i * 4 + 1] = static_cast<uint8_t>(c >> 8);
    rgba[i * 4 + 2] = static_cast<uint8_t>(c);
    rgba[i * 4 + 3] = static_cast<uint8_t>(c >> 24);
  }
  if (format == GPUFMT_DXT1) {
    GpuStbCompressDxtBlock(out, rgba, false);
  } else if (format == GPUFMT_DXT5) {
    GpuStbCompressDxtBlock(out, rgba, true);
  } else {  // DXT3: explicit 4-bit alpha, then a colour block
    for (int i = 0; i < 8; ++i) {
      // Rounds to the nearest of 16 levels: alpha 128 gives 2047 / 255 = 8, alpha 255 gives 15.
      // The even texel goes into the low nibble, the order GpuDecodeDxtBlock reads.
      uint32_t a0 = (rgba[(i * 2) * 4 + 3] * 15u + 127u) / 255u;
      uint32_t a1 = (rgba[(i * 2 + 1) * 4 + 3] * 15u + 127u) / 255u;
      out[i] = static_cast<uint8_t>(a0 | (a1 << 4));
    }
    GpuStbCompressDxtBlock(out + 8, rgba, false);
  }
}

}  // namespace

// The initialisers follow the field order of cGpuFormatInfo: bytes, block, hasAlpha, sampled,
// texture. A new format needs its row here as well as cases in DecodeOne and EncodeOne, or block
// handling, to match the flags it sets.
cGpuFormatInfo GpuGetFormatInfo(uint32_t format) {
  cGpuFormatInfo i;
  switch (format) {
    case GPUFMT_A8R8G8B8: i = {4, false, true, true, true}; break;
    case GPUFMT_X8R8G8B8: i = {4, false, false, true, true}; break;
    case GPUFMT_R8G8B8: i = {3, false, false, true, true}; break;
    case GPUFMT_R5G6B5: i = {2, false, false, true, true}; break;
    case GPUFMT_A1R5G5B5: i = {2, false, true, true, true}; break;
    case GPUFMT_X1R5G5B5: i = {2, false, false, true, true}; break;
    case GPUFMT_A4R4G4B4: i = {2, false, true, true, true}; break;
    case GPUFMT_DXT1: i = {8, true, true, true, true}; break;
    case GPUFMT_DXT3: i = {16, true, true, true, true}; break;
    case GPUFMT_DXT5: i = {16, true, true, true, true}; break;
    // Can be created but not sampled, so both GpuDecodeTexels and GpuEncodeTexels refuse these
    // two.
    case GPUFMT_V8U8: i = {2, false, false, false, true}; break;
    case GPUFMT_YUY2: i = {2, false, false, false, true}; break;
    // Decodable (DDS sources) but never created as textures.
    case GPUFMT_X4R4G4B4: i = {2, false, false, true, false}; break;
    // `texture` false also keeps these formats out of GpuEncodeTexels, whose helpers have no
    // encoding for them.
    case GPUFMT_A8B8G8R8: i = {4, false, true, true, false}; break;
    case GPUFMT_X8B8G8R8: i = {4, false, false, true, false}; break;
    case GPUFMT_A8: i = {1, false, true, true, false}; break;
    case GPUFMT_L8: i = {1, false, false, true, false}; break;
    case GPUFMT_A8L8: i = {2, false, true, true, false}; break;
    case GPUFMT_DXT2: i = {16, true, true, true, false}; break;
    case GPUFMT_DXT4: i = {16, true, true, true, false}; break;
    default: break;
  }
  return i;
}

// Partial blocks count as whole ones: a 10x6 DXT5 image has rows of 3 x 16 = 48 bytes, and 2 of
// them. A format missing from the table gives a row size of 0 but still `height` rows.
void GpuFormatRowSize(uint32_t format, uint32_t width, uint32_t height, uint32_t* rowBytes,
                      uint32_t* rows) {
  cGpuFormatInfo info = GpuGetFormatInfo(format);
  if (info.block) {
    *rowBytes = ((width + 3) / 4) * info.bytes;
    *rows = (height + 3) / 4;
  } else if (format == GPUFMT_YUY2) {
    *rowBytes = ((width + 1) / 2) * 4;  // two texels share one 4-byte group
    *rows = height;
  } else {
    *rowBytes = width * info.bytes;
    *rows = height;
  }
}

void GpuDecodeDxtBlock(uint32_t format, const uint8_t* block, uint32_t out[16]) {
  // DXT1 blocks are just the 8 colour bytes; the other formats put 8 bytes of alpha in front.
  const uint8_t* colour = format == GPUFMT_DXT1 ? block : block + 8;
  uint32_t c0 = Read16(colour), c1 = Read16(colour + 2);
  uint32_t p0 = Decode565(c0), p1 = Decode565(c1);
  uint32_t palette[4];
  palette[0] = p0;
  palette[1] = p1;
  // Blends the two end colours channel by channel, with opaque alpha. Between 255 and 0, weights 2
  // and 1 over 3 give 170, and 1 and 1 over 2 give 127.
  auto mix = [&](int w0, int w1, int div) {
    uint32_t r = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      uint32_t v = (((p0 >> shift) & 255) * w0 + ((p1 >> shift) & 255) * w1) / div;
      r |= v << shift;
    }
    return r | 0xFF000000u;
  };
  // Compares the stored 16-bit values, not the expanded colours: their order is how a DXT1 block
  // signals its mode.
  if (format != GPUFMT_DXT1 || c0 > c1) {
    palette[2] = mix(2, 1, 3);
    palette[3] = mix(1, 2, 3);
  } else {
    palette[2] = mix(1, 1, 2);
    palette[3] = 0;  // transparent black
  }
  // Two bits per texel, the first texel in the lowest bits.
  uint32_t indices = colour[4] | (colour[5] << 8) | (colour[6] << 16) | (static_cast<uint32_t>(colour[7]) << 24);
  for (int i = 0; i < 16; ++i) out[i] = palette[(indices >> (i * 2)) & 3];

  if (format == GPUFMT_DXT2 || format == GPUFMT_DXT3) {
    for (int i = 0; i < 16; ++i) {
      // Four bits per texel, low nibble first: texel 5 is the high nibble of byte 2. This replaces
      // the opaque alpha set by the palette.
      uint32_t a = (block[i / 2] >> ((i & 1) * 4)) & 15;
      out[i] = (out[i] & 0x00FFFFFFu) | ((a * 17) << 24);
    }
  } else if (format == GPUFMT_DXT4 || format == GPUFMT_DXT5) {
    uint32_t a0 = block[0], a1 = block[1];
    uint32_t alphas[8] = {a0, a1, 0, 0, 0, 0, 0, 255};
    // The order of the end values selects the mode. With 255 and 0 there are six steps between
    // them, starting 218, 182; with 0 and 255 there are four, 51, 102, 153 and 204, and the last
    // two entries are fixed at 0 and 255.
    if (a0 > a1) {
      for (int k = 1; k < 7; ++k) alphas[k + 1] = ((7 - k) * a0 + k * a1) / 7;
    } else {
      for (int k = 1; k < 5; ++k) alphas[k + 1] = ((5 - k) * a0 + k * a1) / 5;
      alphas[6] = 0;
      alphas[7] = 255;
    }
    // The 16 indices of three bits fill 48 bits and cross byte borders, texel 10 using bits 30 to
    // 32, so they are gathered in one 64-bit value first.
    uint64_t bits = 0;
    for (int k = 0; k < 6; ++k) bits |= static_cast<uint64_t>(block[2 + k]) << (8 * k);
    for (int i = 0; i < 16; ++i) {
      uint32_t a = alphas[(bits >> (3 * i)) & 7];
      out[i] = (out[i] & 0x00FFFFFFu) | (a << 24);
    }
  }
}

bool GpuDecodeTexels(uint32_t format, const uint8_t* src, uint32_t srcPitch, uint32_t width,
                     uint32_t height, uint32_t* dst, uint32_t dstPitchTexels) {
  cGpuFormatInfo info = GpuGetFormatInfo(format);
  if (!info.sampled) return false;
  if (info.block) {
    // Each block is decoded whole into this buffer and only the part inside the image is copied.
    // For a 6x6 image the second block of a row supplies just two columns, and nothing is written
    // past the width or height in `dst`.
    uint32_t texels[16];
    for (uint32_t by = 0; by < (height + 3) / 4; ++by) {
      const uint8_t* row = src + static_cast<size_t>(by) * srcPitch;
      for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
        GpuDecodeDxtBlock(format, row + bx * info.bytes, texels);
        for (uint32_t y = 0; y < 4 && by * 4 + y < height; ++y)
          for (uint32_t x = 0; x < 4 && bx * 4 + x < width; ++x)
            dst[static_cast<size_t>(by * 4 + y) * dstPitchTexels + bx * 4 + x] = texels[y * 4 + x];
      }
    }
    return true;
  }
  // Each side advances by its own pitch, so any padding after a row in `dst` keeps its contents.
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = src + static_cast<size_t>(y) * srcPitch;
    uint32_t* out = dst + static_cast<size_t>(y) * dstPitchTexels;
    for (uint32_t x = 0; x < width; ++x) out[x] = DecodeOne(format, row + x * info.bytes);
  }
  return true;
}

bool GpuEncodeTexels(uint32_t format, const uint32_t* src, uint32_t srcPitchTexels, uint32_t width,
                     uint32_t height, uint8_t* dst, uint32_t dstPitch) {
  cGpuFormatInfo info = GpuGetFormatInfo(format);
  // Needs both flags: `texture` rules out formats that are only decoded, `sampled` those without
  // colour texels.
  if (!info.texture || !info.sampled) return false;
  // An empty image counts as success and touches neither buffer.
  if (width == 0 || height == 0) return true;
  if (info.block) {
    uint32_t texels[16];
    for (uint32_t by = 0; by < (height + 3) / 4; ++by) {
      uint8_t* row = dst + static_cast<size_t>(by) * dstPitch;
      for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
        // Pad partial blocks by repeating the edge texels so they do not skew the endpoints.
        for (uint32_t y = 0; y < 4; ++y) {
          // Clamps to the last row, and `sx` below to the last column. In an image 5 texels wide
          // the second block reads column 4 four times, which also keeps the reads inside `src`.
          uint32_t sy = by * 4 + y < height ? by * 4 + y : height - 1;
          for (uint32_t x = 0; x < 4; ++x) {
            uint32_t sx = bx * 4 + x < width ? bx * 4 + x : width - 1;
            texels[y * 4 + x] = src[static_cast<size_t>(sy) * srcPitchTexels + sx];
          }
        }
        EncodeDxtBlock(format, texels, row + bx * info.bytes);
      }
    }
    return true;
  }
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t* in = src + static_cast<size_t>(y) * srcPitchTexels;
    uint8_t* row = dst + static_cast<size_t>(y) * dstPitch;
    // A whole-row copy gives the same bytes as EncodeOne would for this format, without a call per
    // texel.
    if (format == GPUFMT_A8R8G8B8) {  // the texels' own layout
      std::memcpy(row, in, static_cast<size_t>(width) * 4);
      continue;
    }
    for (uint32_t x = 0; x < width; ++x) EncodeOne(format, in[x], row + x * info.bytes);
  }
  return true;
}
