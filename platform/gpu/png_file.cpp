#include "platform/gpu/png_file.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Larger than any texture, small enough that every size below stays within 64 bits.
constexpr uint32_t kMaxSide = 1u << 24;

// The most bytes deflate codes in one byte: a 258-byte copy in two bits.
constexpr uint64_t kMaxInflation = 1032;

// Bytes behind the inflated rows and the zero row: pixels of 3 and 6 bytes are read 4 and 8 wide.
constexpr size_t kRowSlack = 16;

uint32_t ReadBig32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

uint16_t ReadBig16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

bool IsType(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

uint32_t Channels(uint8_t colourType) {
  switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

struct cPass {
  uint32_t x0, y0, dx, dy;
};
constexpr cPass kWhole[1] = {{0, 0, 1, 1}};
constexpr cPass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// A pass's size in pixels; 0 by 0 when it has none (it then has no rows, not even filter bytes).
void PassSize(const cPass& p, uint32_t width, uint32_t height, uint32_t* w, uint32_t* h) {
  *w = width > p.x0 ? (width - p.x0 + p.dx - 1) / p.dx : 0;
  *h = height > p.y0 ? (height - p.y0 + p.dy - 1) / p.dy : 0;
  if (*w == 0 || *h == 0) *w = *h = 0;
}

size_t RowBytes(uint32_t pixels, uint32_t bitsPerPixel) {
  return static_cast<size_t>((static_cast<uint64_t>(pixels) * bitsPerPixel + 7) / 8);
}

libdeflate_decompressor* Decompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decompressor{
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor};
  return decompressor.get();
}

// The first `outSize` bytes of a zlib stream that holds more: zlib streams, so nothing but its
// window is allocated for the rest, which is never inflated.
bool InflateFirstBytes(const uint8_t* stream, size_t size, uint8_t* out, size_t outSize) {
  if (size > UINT_MAX || outSize > UINT_MAX) return false;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(stream);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out;
  z.avail_out = static_cast<uInt>(outSize);
  const int result = inflate(&z, Z_NO_FLUSH);
  const bool full = z.avail_out == 0 && (result == Z_OK || result == Z_STREAM_END);
  inflateEnd(&z);
  return full;
}

// Inflates the zlib stream into exactly `outSize` bytes: false when it holds fewer or is damaged.
// The header is checked here and the stream inflated raw, so the Adler-32 at its end is not.
bool InflateImageData(const uint8_t* stream, size_t size, uint8_t* out, size_t outSize) {
  if (size < 2) return false;
  const uint32_t cmf = stream[0], flg = stream[1];
  if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || ((cmf << 8) | flg) % 31 != 0 || (flg & 0x20) != 0) return false;
  libdeflate_decompressor* decompressor = Decompressor();
  if (!decompressor) return false;
  switch (libdeflate_deflate_decompress(decompressor, stream + 2, size - 2, out, outSize, nullptr)) {
    case LIBDEFLATE_SUCCESS: return true;
    case LIBDEFLATE_INSUFFICIENT_SPACE: return InflateFirstBytes(stream, size, out, outSize);
    default: return false;
  }
}

// --- filters ---------------------------------------------------------------------------------
// Each undoes a row's filter in place; `prev` is the row above, already unfiltered (zeros for a
// pass's first row). Both may be read up to 8 bytes past their `n` bytes.

#if defined(__SSE2__)
// Sub, average and Paeth chain each pixel to the one on its left, so these go a pixel at a time,
// all its bytes at once (lanes past the pixel compute nothing that is kept).
template <uint32_t kBpp>
__m128i LoadPixel(const uint8_t* p) {
  if constexpr (kBpp <= 4) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
  } else {
    int64_t v;
    std::memcpy(&v, p, 8);
    return _mm_cvtsi64_si128(v);
  }
}

template <uint32_t kBpp>
void StorePixel(uint8_t* p, __m128i v) {
  if constexpr (kBpp <= 4) {
    const int32_t x = _mm_cvtsi128_si32(v);
    std::memcpy(p, &x, kBpp);
  } else {
    const int64_t x = _mm_cvtsi128_si64(v);
    std::memcpy(p, &x, kBpp);
  }
}

inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

template <uint32_t kBpp>
void UnfilterPixels(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t n) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero;
  switch (filter) {
    case 1:
      for (size_t i = 0; i < n; i += kBpp) {
        a = _mm_add_epi8(a, LoadPixel<kBpp>(row + i));
        StorePixel<kBpp>(row + i, a);
      }
      break;
    case 3: {
      const __m128i ones = _mm_set1_epi8(1);
      for (size_t i = 0; i < n; i += kBpp) {
        const __m128i b = LoadPixel<kBpp>(prev + i);
        // _mm_avg_epu8 rounds up; the filter rounds down.
        const __m128i average = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), ones));
        a = _mm_add_epi8(LoadPixel<kBpp>(row + i), average);
        StorePixel<kBpp>(row + i, a);
      }
      break;
    }
    case 4: {
      // In 16-bit lanes: a left, b above, c above-left; p = a + b - c, so |p - a| = |b - c|,
      // |p - b| = |a - c|, |p - c| = |(b - c) + (a - c)|. What needs no `a` is off the chain
      // that runs from pixel to pixel.
      const __m128i low = _mm_set1_epi16(0xFF);
      __m128i c = zero;
      for (size_t i = 0; i < n; i += kBpp) {
        const __m128i b = _mm_unpacklo_epi8(LoadPixel<kBpp>(prev + i), zero);
        const __m128i filtered = _mm_unpacklo_epi8(LoadPixel<kBpp>(row + i), zero);
        const __m128i bc = _mm_sub_epi16(b, c), pa = Abs16(bc), bXorC = _mm_xor_si128(b, c);
        const __m128i ac = _mm_sub_epi16(a, c);
        const __m128i pb = Abs16(ac), pc = Abs16(_mm_add_epi16(bc, ac));
        const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        const __m128i bOrC = _mm_xor_si128(b, _mm_and_si128(bXorC, _mm_cmpgt_epi16(pb, pc)));
        const __m128i predictor = _mm_xor_si128(a, _mm_and_si128(_mm_xor_si128(a, bOrC), notA));
        a = _mm_and_si128(_mm_add_epi16(predictor, filtered), low);
        StorePixel<kBpp>(row + i, _mm_packus_epi16(a, a));
        c = b;
      }
      break;
    }
    default: break;
  }
}
#else
inline uint8_t Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Any pixel size, byte by byte.
void UnfilterBytes(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t n, uint32_t bpp) {
  switch (filter) {
    case 1:
      for (size_t i = bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
      break;
    case 3:
      for (size_t i = 0; i < bpp && i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + (prev[i] >> 1));
      for (size_t i = bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + ((row[i - bpp] + prev[i]) >> 1));
      break;
    case 4:
      for (size_t i = 0; i < bpp && i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
      for (size_t i = bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + Paeth(row[i - bpp], prev[i], prev[i - bpp]));
      break;
    default: break;
  }
}
#endif

// False for a filter type PNG does not have.
bool UnfilterRow(uint8_t filter, uint8_t* __restrict row, const uint8_t* __restrict prev, size_t n, uint32_t bpp) {
  if (filter > 4) return false;
  if (filter == 0) return true;
  if (filter == 2) {
    for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
    return true;
  }
#if defined(__SSE2__)
  switch (bpp) {
    case 1: UnfilterPixels<1>(filter, row, prev, n); break;
    case 2: UnfilterPixels<2>(filter, row, prev, n); break;
    case 3: UnfilterPixels<3>(filter, row, prev, n); break;
    case 4: UnfilterPixels<4>(filter, row, prev, n); break;
    case 6: UnfilterPixels<6>(filter, row, prev, n); break;
    default: UnfilterPixels<8>(filter, row, prev, n); break;
  }
#else
  UnfilterBytes(filter, row, prev, n, bpp);
#endif
  return true;
}

// --- samples to texels -----------------------------------------------------------------------
// As stb_image, which decoded this content before, reads them: 16-bit samples keep their high byte; grey of fewer
// bits is scaled to 0..255; a tRNS colour key makes equal pixels transparent (alpha 0, colour
// kept), compared in 16 bits for 16-bit samples and by its low byte otherwise.

struct cTexelMaker {
  uint8_t colourType = 0, bitDepth = 0;
  bool keyed = false;
  uint16_t key[3] = {};
  uint32_t table[256] = {};  // palette, and grey of up to 8 bits: each sample value's texel
};

cTexelMaker MakeTexelMaker(const cGpuPngHeader& h) {
  cTexelMaker m;
  m.colourType = h.colourType;
  m.bitDepth = h.bitDepth;
  if (h.hasTransparency && (h.colourType == 0 || h.colourType == 2)) {
    m.keyed = true;
    for (uint32_t c = 0; c < Channels(h.colourType); ++c) m.key[c] = ReadBig16(h.transparency + 2 * c);
  }
  if (h.colourType == 3) {
    // Indices past the palette, which a damaged file may hold, are opaque black.
    for (uint32_t i = 0; i < 256; ++i) {
      if (i >= h.paletteEntries) {
        m.table[i] = 0xFF000000u;
        continue;
      }
      const uint8_t* rgb = h.palette + 3 * i;
      const uint32_t alpha = i < h.transparencySize ? h.transparency[i] : 255;
      m.table[i] = (alpha << 24) | (static_cast<uint32_t>(rgb[0]) << 16) | (static_cast<uint32_t>(rgb[1]) << 8) | rgb[2];
    }
  } else if (h.colourType == 0 && h.bitDepth <= 8) {
    const uint32_t top = (1u << h.bitDepth) - 1, scale = 255 / top;
    const uint8_t key = static_cast<uint8_t>((m.key[0] & 0xFF) * scale);
    for (uint32_t v = 0; v <= top; ++v) {
      const uint32_t grey = v * scale;
      const uint32_t alpha = m.keyed && grey == key ? 0 : 255;
      m.table[v] = (alpha << 24) | (grey * 0x010101u);
    }
  }
  return m;
}

inline void PutTexel(uint8_t* out, size_t i, uint32_t texel) { std::memcpy(out + 4 * i, &texel, 4); }

inline uint32_t Texel(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return (a << 24) | (r << 16) | (g << 8) | b; }

template <uint32_t kDepth>
void LookUpPackedRow(const uint32_t* table, const uint8_t* __restrict in, size_t count, uint8_t* __restrict out) {
  constexpr uint32_t kPerByte = 8 / kDepth, kMask = (1u << kDepth) - 1;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t shift = 8 - kDepth - static_cast<uint32_t>(i % kPerByte) * kDepth;
    PutTexel(out, i, table[(in[i / kPerByte] >> shift) & kMask]);
  }
}

// One unfiltered row of `count` pixels into `count` texels.
void MakeTexels(const cTexelMaker& m, const uint8_t* __restrict in, size_t count, uint8_t* __restrict out) {
  const bool wide = m.bitDepth == 16;
  switch (m.colourType) {
    case 0:
    case 3:
      if (wide) {
        for (size_t i = 0; i < count; ++i) {
          const uint8_t* p = in + 2 * i;
          const uint32_t alpha = m.keyed && ReadBig16(p) == m.key[0] ? 0 : 255;
          PutTexel(out, i, (alpha << 24) | (p[0] * 0x010101u));
        }
      } else if (m.bitDepth == 8) {
        for (size_t i = 0; i < count; ++i) PutTexel(out, i, m.table[in[i]]);
      } else if (m.bitDepth == 4) {
        LookUpPackedRow<4>(m.table, in, count, out);
      } else if (m.bitDepth == 2) {
        LookUpPackedRow<2>(m.table, in, count, out);
      } else {
        LookUpPackedRow<1>(m.table, in, count, out);
      }
      break;
    case 2:
      if (wide) {
        for (size_t i = 0; i < count; ++i) {
          const uint8_t* p = in + 6 * i;
          const bool key = m.keyed && ReadBig16(p) == m.key[0] && ReadBig16(p + 2) == m.key[1] &&
                           ReadBig16(p + 4) == m.key[2];
          PutTexel(out, i, Texel(p[0], p[2], p[4], key ? 0 : 255));
        }
      } else if (m.keyed) {
        const uint32_t r = m.key[0] & 0xFF, g = m.key[1] & 0xFF, b = m.key[2] & 0xFF;
        for (size_t i = 0; i < count; ++i) {
          const uint8_t* p = in + 3 * i;
          const bool key = p[0] == r && p[1] == g && p[2] == b;
          PutTexel(out, i, Texel(p[0], p[1], p[2], key ? 0 : 255));
        }
      } else {
        for (size_t i = 0; i < count; ++i) {
          const uint8_t* p = in + 3 * i;
          PutTexel(out, i, Texel(p[0], p[1], p[2], 255));
        }
      }
      break;
    case 4:
      for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = in + (wide ? 4 : 2) * i;
        PutTexel(out, i, (static_cast<uint32_t>(p[wide ? 2 : 1]) << 24) | (p[0] * 0x010101u));
      }
      break;
    default:
      if (wide) {
        for (size_t i = 0; i < count; ++i) {
          const uint8_t* p = in + 8 * i;
          PutTexel(out, i, Texel(p[0], p[2], p[4], p[6]));
        }
      } else {
        // Bytes red, green, blue, alpha to the texel's blue, green, red, alpha.
        for (size_t i = 0; i < count; ++i) {
          uint32_t v;
          std::memcpy(&v, in + 4 * i, 4);
          PutTexel(out, i, (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu));
        }
      }
      break;
  }
}

}  // namespace

bool GpuReadPngHeader(const uint8_t* data, size_t size, cGpuPngHeader* header) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  cGpuPngHeader& h = *header;
  h = cGpuPngHeader{};
  if (size < 8 + 12 + 13 || std::memcmp(data, kSignature, 8) != 0 || ReadBig32(data + 8) != 13 ||
      !IsType(data + 12, "IHDR"))
    return false;
  const uint8_t* ihdr = data + 16;
  h.width = ReadBig32(ihdr);
  h.height = ReadBig32(ihdr + 4);
  h.bitDepth = ihdr[8];
  h.colourType = ihdr[9];
  h.interlaced = ihdr[12] == 1;
  const uint8_t depth = h.bitDepth;
  bool kindOk = false;
  switch (h.colourType) {
    case 0: kindOk = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16; break;
    case 3: kindOk = depth == 1 || depth == 2 || depth == 4 || depth == 8; break;
    case 2: case 4: case 6: kindOk = depth == 8 || depth == 16; break;
    default: break;
  }
  if (!kindOk || ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] > 1) return false;
  if (h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide) return false;

  // Every chunk up to IEND lies inside the file; only the last one's CRC may be cut off
  // (decoders size their buffers by the lengths chunks claim).
  for (size_t at = 8 + 12 + 13; at + 8 <= size;) {
    const uint32_t length = ReadBig32(data + at);
    if (length > size - at - 8) return false;
    const uint8_t* type = data + at + 4;
    const uint8_t* body = data + at + 8;
    if (IsType(type, "IEND")) break;
    if (IsType(type, "IDAT")) {
      if (h.colourType == 3 && !h.palette) return false;
      if (h.dataChunks++ == 0) {
        h.firstData = body;
        h.firstDataSize = length;
      }
      h.dataSize += length;
    } else if (IsType(type, "PLTE")) {
      if (length == 0 || length % 3 != 0 || length > 3 * 256) return false;
      if (!h.firstData) {
        h.palette = body;
        h.paletteEntries = length / 3;
      }
    } else if (IsType(type, "tRNS")) {
      if (!h.firstData) {
        // One 16-bit key per channel for grey and RGB, at most an alpha per palette entry.
        const bool sizeOk = h.colourType == 0   ? length == 2
                            : h.colourType == 2 ? length == 6
                            : h.colourType == 3 ? h.palette && length <= h.paletteEntries
                                                : false;
        if (!sizeOk) return false;
        h.transparency = body;
        h.transparencySize = length;
        h.hasTransparency = true;
      }
    } else if ((type[0] & 0x20) == 0) {
      return false;  // IHDR again, or a critical chunk this decoder does not know
    }
    at += 12 + static_cast<size_t>(length);
  }
  if (h.dataChunks == 0) return false;

  const uint32_t bits = Channels(h.colourType) * h.bitDepth;
  const cPass* passes = h.interlaced ? kAdam7 : kWhole;
  for (uint32_t p = 0; p < (h.interlaced ? 7u : 1u); ++p) {
    uint32_t w, rows;
    PassSize(passes[p], h.width, h.height, &w, &rows);
    if (w > 0) h.rawSize += static_cast<uint64_t>(rows) * (1 + RowBytes(w, bits));
  }
  return h.rawSize <= h.dataSize * kMaxInflation;
}

bool GpuDecodePng(const uint8_t* data, size_t size, const cGpuPngHeader& h, uint8_t* rows, uint32_t pitch) {
  if (h.rawSize == 0 || h.rawSize > SIZE_MAX - kRowSlack) return false;
  // The zlib stream: the one IDAT's data where it lies, or all of them joined.
  const uint8_t* stream = h.firstData;
  size_t streamSize = h.firstDataSize;
  std::vector<uint8_t> joined;
  if (h.dataChunks > 1) {
    joined.reserve(static_cast<size_t>(h.dataSize));
    for (size_t at = static_cast<size_t>(h.firstData - data) - 8; at + 8 <= size;) {
      const uint32_t length = ReadBig32(data + at);
      if (length > size - at - 8) return false;
      if (IsType(data + at + 4, "IEND")) break;
      if (IsType(data + at + 4, "IDAT")) joined.insert(joined.end(), data + at + 8, data + at + 8 + length);
      at += 12 + static_cast<size_t>(length);
    }
    stream = joined.data();
    streamSize = joined.size();
  }

  const size_t rawSize = static_cast<size_t>(h.rawSize);
  std::unique_ptr<uint8_t[], void (*)(uint8_t*)> raw(static_cast<uint8_t*>(std::malloc(rawSize + kRowSlack)),
                                                     [](uint8_t* p) { std::free(p); });
  if (!raw || !InflateImageData(stream, streamSize, raw.get(), rawSize)) return false;
  std::memset(raw.get() + rawSize, 0, kRowSlack);

  const uint32_t bits = Channels(h.colourType) * h.bitDepth;
  const uint32_t bpp = std::max(1u, bits / 8);  // the filters' pixel: at least a byte
  const std::vector<uint8_t> zeros(RowBytes(h.width, bits) + kRowSlack, 0);
  const cTexelMaker maker = MakeTexelMaker(h);
  std::vector<uint8_t> passRow(h.interlaced ? static_cast<size_t>(h.width) * 4 : 0);
  uint8_t* at = raw.get();
  const cPass* passes = h.interlaced ? kAdam7 : kWhole;
  for (uint32_t p = 0; p < (h.interlaced ? 7u : 1u); ++p) {
    const cPass& pass = passes[p];
    uint32_t w, passRows;
    PassSize(pass, h.width, h.height, &w, &passRows);
    const size_t rowBytes = RowBytes(w, bits);
    const uint8_t* prev = zeros.data();
    for (uint32_t r = 0; r < passRows; ++r) {
      uint8_t* row = at + 1;
      if (!UnfilterRow(at[0], row, prev, rowBytes, bpp)) return false;
      uint8_t* out = rows + static_cast<size_t>(pass.y0 + r * pass.dy) * pitch;
      if (!h.interlaced) {
        MakeTexels(maker, row, w, out);
      } else {
        MakeTexels(maker, row, w, passRow.data());
        for (uint32_t i = 0; i < w; ++i)
          std::memcpy(out + static_cast<size_t>(pass.x0 + i * pass.dx) * 4, passRow.data() + 4 * static_cast<size_t>(i), 4);
      }
      prev = row;
      at += 1 + rowBytes;
    }
  }
  return true;
}
