#include "platform/gpu/rasteriser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The pixel loops are written plainly for the vectoriser. They are inlined into ShadeChunk,
// which is built twice (baseline and AVX2) and picked at load time for the processor.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define GPU_HOT inline __attribute__((always_inline))
#define GPU_CLONES __attribute__((target_clones("default", "avx2")))
#else
#define GPU_HOT inline
#define GPU_CLONES
#endif

namespace {

constexpr int kBandRows = 16;
constexpr int kChunk = 128;
constexpr int64_t kSub = 256;  // subpixel steps per pixel

int64_t FloorDiv(int64_t n, int64_t d) {  // d > 0
  int64_t q = n / d;
  if ((n % d) != 0 && n < 0) --q;
  return q;
}
int64_t CeilDiv(int64_t n, int64_t d) { return -FloorDiv(-n, d); }

// Branch-free so the loops around it vectorise; values are clamped to +-2^30 first.
inline int32_t FloorToInt(float x) {
  x = x == x ? x : 0.0f;  // NaN from degenerate input
  x = x < -1073741824.0f ? -1073741824.0f : x;
  x = x > 1073741824.0f ? 1073741824.0f : x;
  int32_t t = static_cast<int32_t>(x);
  return t - (x < static_cast<float>(t) ? 1 : 0);
}

inline uint32_t ToByte(float v) {
  v = v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f;  // NaN reads as 0
  return static_cast<uint32_t>(v + 0.5f);
}

// Exact round(a * b / 255) for 8-bit a and b.
inline uint32_t Mul255(uint32_t a, uint32_t b) {
  uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

const uint32_t* WhiteRow() {
  static const struct cWhite {
    uint32_t v[kChunk];
    cWhite() { std::fill(v, v + kChunk, 0xFFFFFFFFu); }
  } white;
  return white.v;
}
const uint32_t* ZeroRow() {
  static const uint32_t zero[kChunk] = {};
  return zero;
}

// A comparison function as three bits: pass when less (1), equal (2), greater (4). The
// platform's values NEVER(1) .. ALWAYS(8) are exactly these bits plus one.
inline uint32_t CompareBits(uint32_t func) { return func >= 1 && func <= 8 ? func - 1 : 7; }

inline uint8_t Compare(uint32_t bits, uint32_t a, uint32_t b) {
  return static_cast<uint8_t>(((a < b) & bits) | (((a == b) << 1) & bits) | (((a > b) << 2) & bits)) != 0;
}

int Address(int i, int size, uint32_t mode, bool* border) {
  switch (mode) {
    case GPUTADDRESS_CLAMP: return i < 0 ? 0 : (i >= size ? size - 1 : i);
    case GPUTADDRESS_BORDER:
      if (i < 0 || i >= size) *border = true;
      return 0;
    case GPUTADDRESS_MIRROR: {
      int period = size * 2;
      int m = ((i % period) + period) % period;
      return m < size ? m : period - 1 - m;
    }
    case GPUTADDRESS_MIRRORONCE: {
      int m = i < 0 ? -(i + 1) : i;
      return m >= size ? size - 1 : m;
    }
    default: return ((i % size) + size) % size;
  }
}

inline uint32_t Fetch(const cGpuSampler& s, int x, int y) {
  bool border = false;
  int ax = Address(x, static_cast<int>(s.view.width), s.addressU, &border);
  int ay = Address(y, static_cast<int>(s.view.height), s.addressV, &border);
  if (border) return s.border;
  return s.view.texels[static_cast<size_t>(ay) * s.view.pitch + ax] | s.view.alphaOr;
}

inline uint32_t Bilerp(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t fx, uint32_t fy) {
  uint32_t r = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t top = ((c00 >> shift) & 255) * (256 - fx) + ((c10 >> shift) & 255) * fx;
    uint32_t bot = ((c01 >> shift) & 255) * (256 - fx) + ((c11 >> shift) & 255) * fx;
    r |= ((top * (256 - fy) + bot * fy + 32768) >> 16) << shift;
  }
  return r;
}

// Texel coordinates come in 1/256 texel units; the texel centre of texel i is at i + 0.5.
// `affine`: the coordinates step by a constant, so a row range of exactly n texels means one
// texel per pixel in order.
GPU_HOT void Sample(const cGpuSampler& s, const int32_t* fu, const int32_t* fv, int n, bool affine, uint32_t* out) {
  const int w = static_cast<int>(s.view.width), h = static_cast<int>(s.view.height);
  const uint32_t* texels = s.view.texels;
  const uint32_t pitch = s.view.pitch, alphaOr = s.view.alphaOr;
  if (!s.linear) {
    int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    for (int j = 0; j < n; ++j) {
      minX = std::min(minX, fu[j] >> 8);
      maxX = std::max(maxX, fu[j] >> 8);
      minY = std::min(minY, fv[j] >> 8);
      maxY = std::max(maxY, fv[j] >> 8);
    }
    if (minX >= 0 && maxX < w && minY >= 0 && maxY < h) {
      if (minY == maxY) {  // one texel row: the common screen-aligned case
        const uint32_t* row = texels + static_cast<size_t>(minY) * pitch;
        if (affine && maxX - minX == n - 1 && (fu[0] >> 8) == minX) {
          row += minX;
          for (int j = 0; j < n; ++j) out[j] = row[j] | alphaOr;
        } else {
          for (int j = 0; j < n; ++j) out[j] = row[fu[j] >> 8] | alphaOr;
        }
      } else {
        for (int j = 0; j < n; ++j)
          out[j] = texels[static_cast<size_t>(fv[j] >> 8) * pitch + (fu[j] >> 8)] | alphaOr;
      }
    } else {
      for (int j = 0; j < n; ++j) out[j] = Fetch(s, fu[j] >> 8, fv[j] >> 8);
    }
    return;
  }
  for (int j = 0; j < n; ++j) {
    int32_t x = fu[j] - 128, y = fv[j] - 128;
    int x0 = x >> 8, y0 = y >> 8;
    uint32_t fx = static_cast<uint32_t>(x & 255), fy = static_cast<uint32_t>(y & 255);
    uint32_t c00, c10, c01, c11;
    if (x0 >= 0 && x0 + 1 < w && y0 >= 0 && y0 + 1 < h) {
      const uint32_t* p = texels + static_cast<size_t>(y0) * pitch + x0;
      c00 = p[0] | alphaOr;
      c10 = p[1] | alphaOr;
      c01 = p[pitch] | alphaOr;
      c11 = p[pitch + 1] | alphaOr;
    } else {
      c00 = Fetch(s, x0, y0);
      c10 = Fetch(s, x0 + 1, y0);
      c01 = Fetch(s, x0, y0 + 1);
      c11 = Fetch(s, x0 + 1, y0 + 1);
    }
    out[j] = Bilerp(c00, c10, c01, c11, fx, fy);
  }
}

// Byte-wise operations over n packed texels; plain loops over bytes so the compiler vectorises.
GPU_HOT void OpModulate(const uint32_t* a, const uint32_t* b, uint32_t* o, int n, int shift) {
  const uint8_t* A = reinterpret_cast<const uint8_t*>(a);
  const uint8_t* B = reinterpret_cast<const uint8_t*>(b);
  uint8_t* O = reinterpret_cast<uint8_t*>(o);
  if (shift == 0) {
    for (int k = 0; k < n * 4; ++k) {
      uint16_t t = static_cast<uint16_t>(A[k] * B[k] + 128);
      O[k] = static_cast<uint8_t>((t + (t >> 8)) >> 8);
    }
  } else {
    // Scale before rounding so 2x and 4x stay within one step of the exact product.
    for (int k = 0; k < n * 4; ++k) {
      uint32_t t = ((static_cast<uint32_t>(A[k]) * B[k]) << shift) + 128;
      O[k] = static_cast<uint8_t>(std::min<uint32_t>(255, (t + (t >> 8)) >> 8));
    }
  }
}

GPU_HOT void OpAdd(const uint32_t* a, const uint32_t* b, uint32_t* o, int n) {
  const uint8_t* A = reinterpret_cast<const uint8_t*>(a);
  const uint8_t* B = reinterpret_cast<const uint8_t*>(b);
  uint8_t* O = reinterpret_cast<uint8_t*>(o);
  for (int k = 0; k < n * 4; ++k) O[k] = static_cast<uint8_t>(std::min<uint32_t>(255, A[k] + B[k]));
}

// Result of one texture operation; may return an input array instead of writing `o`.
GPU_HOT const uint32_t* TextureOp(uint32_t op, const uint32_t* a1, const uint32_t* a2, uint32_t* o, int n) {
  switch (op) {
    case GPUTOP_SELECTARG2: return a2;
    case GPUTOP_MODULATE:
    case GPUTOP_MODULATE2X:
    case GPUTOP_MODULATE4X:
      if (a1 == WhiteRow() && op == GPUTOP_MODULATE) return a2;
      if (a2 == WhiteRow() && op == GPUTOP_MODULATE) return a1;
      OpModulate(a1, a2, o, n, op == GPUTOP_MODULATE ? 0 : (op == GPUTOP_MODULATE2X ? 1 : 2));
      return o;
    case GPUTOP_ADD: OpAdd(a1, a2, o, n); return o;
    default: return a1;  // SELECTARG1, and operations this device does not offer
  }
}

// Blend factors per texel. Only the bytes in `lanes` are written, so the alpha factor of a
// separate alpha blend can be merged into the colour factors.
GPU_HOT void FillFactor(uint32_t f, const uint32_t* src, const uint32_t* dst, uint32_t blendFactor, uint32_t* o, int n,
                uint32_t lanes = 0xFFFFFFFFu) {
  const uint32_t keep = ~lanes;
#define GPU_FACTOR_LOOP(expr)                                             \
  if (lanes == 0xFFFFFFFFu) {                                             \
    for (int j = 0; j < n; ++j) o[j] = (expr);                            \
  } else {                                                                \
    for (int j = 0; j < n; ++j) o[j] = (o[j] & keep) | ((expr) & lanes); \
  }                                                                       \
  break
  switch (f) {
    case GPUBLEND_ZERO: GPU_FACTOR_LOOP(0u);
    case GPUBLEND_ONE: GPU_FACTOR_LOOP(0xFFFFFFFFu);
    case GPUBLEND_SRCCOLOR: GPU_FACTOR_LOOP(src[j]);
    case GPUBLEND_INVSRCCOLOR: GPU_FACTOR_LOOP(~src[j]);
    case GPUBLEND_SRCALPHA: GPU_FACTOR_LOOP((src[j] >> 24) * 0x01010101u);
    case GPUBLEND_INVSRCALPHA: GPU_FACTOR_LOOP((255 - (src[j] >> 24)) * 0x01010101u);
    case GPUBLEND_DESTALPHA: GPU_FACTOR_LOOP((dst[j] >> 24) * 0x01010101u);
    case GPUBLEND_INVDESTALPHA: GPU_FACTOR_LOOP((255 - (dst[j] >> 24)) * 0x01010101u);
    case GPUBLEND_DESTCOLOR: GPU_FACTOR_LOOP(dst[j]);
    case GPUBLEND_INVDESTCOLOR: GPU_FACTOR_LOOP(~dst[j]);
    case GPUBLEND_SRCALPHASAT:
      GPU_FACTOR_LOOP((std::min(src[j] >> 24, 255 - (dst[j] >> 24)) * 0x010101u) | 0xFF000000u);
    case GPUBLEND_BLENDFACTOR: GPU_FACTOR_LOOP(blendFactor);
    case GPUBLEND_INVBLENDFACTOR: GPU_FACTOR_LOOP(~blendFactor);
    default: GPU_FACTOR_LOOP(0u);
  }
#undef GPU_FACTOR_LOOP
}

// The two obsolete "both" factors set the source and the destination factor together.
void ResolveBoth(uint32_t* src, uint32_t* dst) {
  if (*src == GPUBLEND_BOTHSRCALPHA) {
    *src = GPUBLEND_SRCALPHA;
    *dst = GPUBLEND_INVSRCALPHA;
  } else if (*src == GPUBLEND_BOTHINVSRCALPHA) {
    *src = GPUBLEND_INVSRCALPHA;
    *dst = GPUBLEND_SRCALPHA;
  }
}

GPU_HOT void BlendBytes(uint32_t op, const uint32_t* s, const uint32_t* sf, const uint32_t* d, const uint32_t* df,
                uint32_t* o, int n) {
  const uint8_t* S = reinterpret_cast<const uint8_t*>(s);
  const uint8_t* SF = reinterpret_cast<const uint8_t*>(sf);
  const uint8_t* D = reinterpret_cast<const uint8_t*>(d);
  const uint8_t* DF = reinterpret_cast<const uint8_t*>(df);
  uint8_t* O = reinterpret_cast<uint8_t*>(o);
  switch (op) {
    case GPUBLENDOP_SUBTRACT:
      for (int k = 0; k < n * 4; ++k) {
        int v = static_cast<int>(Mul255(S[k], SF[k])) - static_cast<int>(Mul255(D[k], DF[k]));
        O[k] = static_cast<uint8_t>(std::max(v, 0));
      }
      break;
    case GPUBLENDOP_REVSUBTRACT:
      for (int k = 0; k < n * 4; ++k) {
        int v = static_cast<int>(Mul255(D[k], DF[k])) - static_cast<int>(Mul255(S[k], SF[k]));
        O[k] = static_cast<uint8_t>(std::max(v, 0));
      }
      break;
    case GPUBLENDOP_MIN:
      for (int k = 0; k < n * 4; ++k) O[k] = std::min(S[k], D[k]);
      break;
    case GPUBLENDOP_MAX:
      for (int k = 0; k < n * 4; ++k) O[k] = std::max(S[k], D[k]);
      break;
    default:
      // 16-bit temporaries (every product fits) let the vectoriser use twice the lanes.
      for (int k = 0; k < n * 4; ++k) {
        uint16_t a = static_cast<uint16_t>(S[k] * SF[k] + 128);
        uint16_t b = static_cast<uint16_t>(D[k] * DF[k] + 128);
        a = static_cast<uint16_t>((a + (a >> 8)) >> 8);
        b = static_cast<uint16_t>((b + (b >> 8)) >> 8);
        uint16_t sum = static_cast<uint16_t>(a + b);
        O[k] = static_cast<uint8_t>(sum > 255 ? 255 : sum);
      }
      break;
  }
}

// Texel coordinates of one sampler slot for n pixels, in 1/256 texel units.
GPU_HOT void TexCoords(const float* start, const float* step, int k0, int n, int slot, const float* w, bool perspective,
                      float su, float sv, int32_t* fu, int32_t* fv) {
  const int iu = kGpuAttrTex + slot * 2, iv = iu + 1;
  if (perspective) {
    for (int j = 0; j < n; ++j) {
      float t = static_cast<float>(k0 + j);
      fu[j] = FloorToInt((start[iu] + t * step[iu]) * w[j] * su);
      fv[j] = FloorToInt((start[iv] + t * step[iv]) * w[j] * sv);
    }
  } else {
    // Fixed-point stepping in 1/65536 texel, restarted exactly at every chunk, while the values
    // fit 32 bits; the float loop otherwise.
    const double u0 = (static_cast<double>(start[iu]) + static_cast<double>(k0) * step[iu]) * su * 256.0;
    const double du = static_cast<double>(step[iu]) * su * 256.0;
    const double v0 = (static_cast<double>(start[iv]) + static_cast<double>(k0) * step[iv]) * sv * 256.0;
    const double dv = static_cast<double>(step[iv]) * sv * 256.0;
    const double limit = 1073741824.0;  // keeps j * step inside 32 bits as well
    if (std::fabs(u0) < limit && std::fabs(u0 + du * n) < limit && std::fabs(v0) < limit &&
        std::fabs(v0 + dv * n) < limit) {
      const int32_t a = static_cast<int32_t>(std::floor(u0)), da = static_cast<int32_t>(std::llround(du));
      const int32_t b = static_cast<int32_t>(std::floor(v0)), db = static_cast<int32_t>(std::llround(dv));
      for (int j = 0; j < n; ++j) {
        fu[j] = (a + j * da) >> 8;
        fv[j] = (b + j * db) >> 8;
      }
    } else {
      const float fu0 = start[iu] * su, fdu = step[iu] * su, fv0 = start[iv] * sv, fdv = step[iv] * sv;
      for (int j = 0; j < n; ++j) {
        float t = static_cast<float>(k0 + j);
        fu[j] = FloorToInt(fu0 + t * fdu);
        fv[j] = FloorToInt(fv0 + t * fdv);
      }
    }
  }
}

GPU_CLONES void ShadeChunk(const cGpuPixelState& s, const float* start, const float* step, int k0, bool perspective,
                bool flat, uint32_t flatColor, int px, int py, int n) {
  alignas(64) float w[kChunk];
  alignas(64) uint32_t diffuse[kChunk];
  alignas(64) uint32_t tex[kGpuMaxStages][kChunk];
  alignas(64) uint32_t bufs[4][kChunk];
  alignas(64) uint32_t tfactor[kChunk];
  alignas(64) int32_t fu[kChunk], fv[kChunk];
  alignas(64) uint8_t mask[kChunk];

  if (perspective) {
    for (int j = 0; j < n; ++j) w[j] = 1.0f / (start[kGpuAttrRhw] + static_cast<float>(k0 + j) * step[kGpuAttrRhw]);
  }

  // The vertex colour, made only when a stage reads it.
  bool diffuseReady = false;
  auto makeDiffuse = [&]() -> const uint32_t* {
    if (diffuseReady) return diffuse;
    diffuseReady = true;
    if (flat) {
      if (flatColor == 0xFFFFFFFFu) return WhiteRow();
      std::fill(diffuse, diffuse + n, flatColor);
      return diffuse;
    }
    std::fill(diffuse, diffuse + n, 0u);
    static const int shifts[4] = {16, 8, 0, 24};  // r, g, b, a
    for (int c = 0; c < 4; ++c) {
      float a0 = start[kGpuAttrColor + c], da = step[kGpuAttrColor + c];
      for (int j = 0; j < n; ++j) {
        float v = a0 + static_cast<float>(k0 + j) * da;
        if (perspective) v *= w[j];
        diffuse[j] |= ToByte(v) << shifts[c];
      }
    }
    return diffuse;
  };
  const uint32_t* diffuseRow = nullptr;

  for (int slot = 0; slot < s.slotCount; ++slot) {
    const cGpuSampler& sm = s.samplers[slot];
    const float su = static_cast<float>(sm.view.width) * 256.0f;
    const float sv = static_cast<float>(sm.view.height) * 256.0f;
    TexCoords(start, step, k0, n, slot, w, perspective, su, sv, fu, fv);
    Sample(sm, fu, fv, n, !perspective, tex[slot]);
  }

  // Texture stages.
  const uint32_t* cur = nullptr;  // null: the diffuse colour, not made yet
  bool tfactorFilled = false;
  for (int st = 0; st < s.stageCount; ++st) {
    const cGpuStage& g = s.stages[st];
    uint32_t* free[3];
    int nf = 0;
    for (int b = 0; b < 4 && nf < 3; ++b)
      if (bufs[b] != cur) free[nf++] = bufs[b];
    auto arg = [&](uint32_t a) -> const uint32_t* {
      switch (a & GPUTA_SELECTMASK) {
        case GPUTA_TEXTURE: return g.slot >= 0 ? tex[g.slot] : WhiteRow();
        case GPUTA_TFACTOR:
          if (s.textureFactor == 0xFFFFFFFFu) return WhiteRow();
          if (!tfactorFilled) {
            std::fill(tfactor, tfactor + n, s.textureFactor);
            tfactorFilled = true;
          }
          return tfactor;
        case GPUTA_SPECULAR: return WhiteRow();
        case GPUTA_TEMP: return ZeroRow();
        case GPUTA_CURRENT:
          if (cur) return cur;
          [[fallthrough]];
        default:  // DIFFUSE; CURRENT at the first stage
          if (!diffuseRow) diffuseRow = makeDiffuse();
          return diffuseRow;
      }
    };
    const uint32_t* colour = TextureOp(g.colorOp, arg(g.colorArg1), arg(g.colorArg2), free[0], n);
    const uint32_t* alpha;
    if (g.alphaOp == GPUTOP_DISABLE) alpha = arg(GPUTA_CURRENT);
    else if (g.alphaOp == g.colorOp && g.alphaArg1 == g.colorArg1 && g.alphaArg2 == g.colorArg2) alpha = colour;
    else alpha = TextureOp(g.alphaOp, arg(g.alphaArg1), arg(g.alphaArg2), free[1], n);
    if (alpha == colour) {
      cur = colour;
    } else {
      uint32_t* o = free[2];
      for (int j = 0; j < n; ++j) o[j] = (colour[j] & 0x00FFFFFFu) | (alpha[j] & 0xFF000000u);
      cur = o;
    }
  }
  if (!cur) cur = diffuseRow ? diffuseRow : makeDiffuse();

  // Pixels that pass so far; no mask at all while nothing can fail.
  bool masked = false;
  if (s.alphaTest) {
    const uint32_t ref = s.alphaRef & 255, bits = CompareBits(s.alphaFunc);
    uint32_t any = 0;
    for (int j = 0; j < n; ++j) {
      mask[j] = Compare(bits, cur[j] >> 24, ref);
      any |= mask[j];
    }
    if (!any) return;
    masked = true;
  }

  if (s.zTest && s.depth && py < s.depthHeight && px < s.depthWidth) {
    if (!masked) std::fill(mask, mask + n, uint8_t{1});
    masked = true;
    const int dn = std::min(n, s.depthWidth - px);
    uint32_t* drow = s.depth + static_cast<size_t>(py) * s.depthPitch + px;
    alignas(64) uint32_t z[kChunk];
    for (int j = 0; j < dn; ++j) {
      float v = start[kGpuAttrZ] + static_cast<float>(k0 + j) * step[kGpuAttrZ];
      v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
      // Float cannot hold 16777215.5: clamp, or depth 1.0 would wrap to 0.
      z[j] = std::min(static_cast<uint32_t>(v * 16777215.0f + 0.5f), 0xFFFFFFu);
    }
    const uint32_t bits = CompareBits(s.zFunc);
    for (int j = 0; j < dn; ++j) mask[j] &= Compare(bits, z[j], drow[j] >> 8);
    if (s.zWrite) {
      for (int j = 0; j < dn; ++j)
        if (mask[j]) drow[j] = (z[j] << 8) | (drow[j] & 255);
    }
  }

  uint32_t* row = s.color + static_cast<size_t>(py) * s.colorPitch + px;
  const uint32_t* out = cur;
  if (s.blend) {
    uint32_t srcF = s.srcBlend, dstF = s.dstBlend;
    ResolveBoth(&srcF, &dstF);
    uint32_t srcA = s.srcBlendAlpha, dstA = s.dstBlendAlpha, opA = s.blendOpAlpha;
    ResolveBoth(&srcA, &dstA);
    if (!s.separateAlpha) {
      srcA = srcF;
      dstA = dstF;
      opA = s.blendOp;
    }
    bool passColour = s.blendOp == GPUBLENDOP_ADD && srcF == GPUBLEND_ONE && dstF == GPUBLEND_ZERO;
    bool passAlpha = opA == GPUBLENDOP_ADD && srcA == GPUBLEND_ONE && dstA == GPUBLEND_ZERO;
    if (!(passColour && passAlpha)) {
      alignas(64) uint32_t sf[kChunk], df[kChunk], lane[kChunk];
      uint32_t* res = bufs[0] == cur ? bufs[1] : bufs[0];
      FillFactor(srcF, cur, row, s.blendFactor, sf, n);
      FillFactor(dstF, cur, row, s.blendFactor, df, n);
      if (opA == s.blendOp) {
        // One pass: the alpha lane of each factor comes from the alpha factors.
        if (srcA != srcF) FillFactor(srcA, cur, row, s.blendFactor, sf, n, 0xFF000000u);
        if (dstA != dstF) FillFactor(dstA, cur, row, s.blendFactor, df, n, 0xFF000000u);
        BlendBytes(s.blendOp, cur, sf, row, df, res, n);
      } else {
        BlendBytes(s.blendOp, cur, sf, row, df, res, n);
        alignas(64) uint32_t sfa[kChunk], dfa[kChunk];
        FillFactor(srcA, cur, row, s.blendFactor, sfa, n);
        FillFactor(dstA, cur, row, s.blendFactor, dfa, n);
        BlendBytes(opA, cur, sfa, row, dfa, lane, n);
        for (int j = 0; j < n; ++j) res[j] = (res[j] & 0x00FFFFFFu) | (lane[j] & 0xFF000000u);
      }
      out = res;
    }
  }

  const uint32_t forceAlpha = s.colorHasAlpha ? 0u : 0xFF000000u;
  const uint32_t wm = s.writeMask;
  if (!masked && wm == 0xFFFFFFFFu) {
    for (int j = 0; j < n; ++j) row[j] = out[j] | forceAlpha;
  } else if (!masked) {
    for (int j = 0; j < n; ++j) row[j] = ((out[j] | forceAlpha) & wm) | (row[j] & ~wm);
  } else {
    for (int j = 0; j < n; ++j) {
      uint32_t v = ((out[j] | forceAlpha) & wm) | (row[j] & ~wm);
      row[j] = mask[j] ? v : row[j];
    }
  }
}

}  // namespace

void GpuShadeSpan(const cGpuPixelState& s, const float* start, const float* step, int attrCount,
                  bool perspective, bool flat, uint32_t flatColor, int px, int py, int n) {
  (void)attrCount;
  for (int k = 0; k < n; k += kChunk)
    ShadeChunk(s, start, step, k, perspective, flat, flatColor, px + k, py, std::min(kChunk, n - k));
}

cGpuRasteriser::cGpuRasteriser(int workers) : m_pool(workers) {}

cGpuRasteriser::~cGpuRasteriser() { Flush(); }

int cGpuRasteriser::AddState(const cGpuPixelState& state) {
  m_states.push_back(state);
  return static_cast<int>(m_states.size()) - 1;
}

void cGpuRasteriser::HoldUntilFlush(cGpuObject* object) {
  if (object) m_held.push_back(object);
}

void cGpuRasteriser::Bin(uint32_t prim, int ymin, int ymax) {
  const cGpuPixelState& s = m_states[m_prims[prim].state];
  ymin = std::max(ymin, s.clip.top);
  ymax = std::min(ymax, s.clip.bottom - 1);
  if (ymax < ymin) return;
  int b0 = ymin / kBandRows, b1 = ymax / kBandRows;
  if (b1 >= static_cast<int>(m_bands.size())) m_bands.resize(static_cast<size_t>(b1) + 1);
  for (int b = b0; b <= b1; ++b) m_bands[b].push_back(prim);
  m_bandCount = std::max(m_bandCount, b1 + 1);
}

void cGpuRasteriser::AddTriangle(int state, const cGpuScreenVertex& v0, const cGpuScreenVertex& v1,
                                 const cGpuScreenVertex& v2, int attrCount, uint32_t cull) {
  const cGpuScreenVertex* v[3] = {&v0, &v1, &v2};
  for (const cGpuScreenVertex* p : v)
    if (!(std::fabs(p->x) < 1e6f) || !(std::fabs(p->y) < 1e6f)) return;  // NaN or far outside any guard band
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    X[i] = std::llround(static_cast<double>(v[i]->x) * kSub);
    Y[i] = std::llround(static_cast<double>(v[i]->y) * kSub);
  }
  int64_t cross = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (cross == 0) return;
  // Screen y points down, so a positive cross product is clockwise as seen on screen.
  if ((cull == GPUCULL_CW && cross > 0) || (cull == GPUCULL_CCW && cross < 0)) return;
  if (cross < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
  }
  const cGpuPixelState& s = m_states[state];
  int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
  int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  int ymin = static_cast<int>(CeilDiv(minY, kSub)), ymax = static_cast<int>(FloorDiv(maxY, kSub));
  int xmin = static_cast<int>(CeilDiv(minX, kSub)), xmax = static_cast<int>(FloorDiv(maxX, kSub));
  if (ymax < ymin || ymax < s.clip.top || ymin >= s.clip.bottom || xmax < s.clip.left || xmin >= s.clip.right)
    return;

  cTriangle t;
  for (int e = 0; e < 3; ++e) {
    int a = e, b = (e + 1) % 3;
    cEdge& ed = t.edges[e];
    ed.dx = X[b] - X[a];
    ed.dy = Y[b] - Y[a];
    ed.x0 = X[a];
    ed.y0 = Y[a];
    bool topLeft = (ed.dy == 0 && ed.dx > 0) || ed.dy < 0;
    ed.bias = topLeft ? 0 : -1;
  }
  t.ymin = ymin;
  t.ymax = ymax;
  t.attrCount = attrCount;
  t.perspective = !(v[0]->attr[kGpuAttrRhw] == v[1]->attr[kGpuAttrRhw] &&
                    v[1]->attr[kGpuAttrRhw] == v[2]->attr[kGpuAttrRhw]);
  t.flat = true;
  for (int c = kGpuAttrColor; c < kGpuAttrColor + 4; ++c)
    t.flat = t.flat && v[0]->attr[c] == v[1]->attr[c] && v[1]->attr[c] == v[2]->attr[c];
  t.flatColor = (ToByte(v[0]->attr[kGpuAttrColor + 3]) << 24) | (ToByte(v[0]->attr[kGpuAttrColor]) << 16) |
                (ToByte(v[0]->attr[kGpuAttrColor + 1]) << 8) | ToByte(v[0]->attr[kGpuAttrColor + 2]);

  const double x0 = static_cast<double>(X[0]) / kSub, y0 = static_cast<double>(Y[0]) / kSub;
  const double ax = static_cast<double>(X[1] - X[0]) / kSub, ay = static_cast<double>(Y[1] - Y[0]) / kSub;
  const double bx = static_cast<double>(X[2] - X[0]) / kSub, by = static_cast<double>(Y[2] - Y[0]) / kSub;
  const double area = ax * by - bx * ay;
  t.x0 = static_cast<float>(x0);
  t.y0 = static_cast<float>(y0);
  for (int i = 0; i < attrCount; ++i) {
    double q[3];
    for (int k = 0; k < 3; ++k) {
      q[k] = v[k]->attr[i];
      if (t.perspective && i >= kGpuAttrColor) q[k] *= v[k]->attr[kGpuAttrRhw];
    }
    t.a[i] = static_cast<float>(q[0]);
    t.dadx[i] = static_cast<float>(((q[1] - q[0]) * by - (q[2] - q[0]) * ay) / area);
    t.dady[i] = static_cast<float>(((q[2] - q[0]) * ax - (q[1] - q[0]) * bx) / area);
  }
  m_triangles.push_back(t);
  m_prims.push_back({kTriangle, static_cast<uint32_t>(state), static_cast<uint32_t>(m_triangles.size() - 1)});
  Bin(static_cast<uint32_t>(m_prims.size() - 1), ymin, ymax);
}

void cGpuRasteriser::AddLine(int state, const cGpuScreenVertex& v0, const cGpuScreenVertex& v1, int attrCount) {
  for (const cGpuScreenVertex* p : {&v0, &v1})
    if (!(std::fabs(p->x) < 1e6f) || !(std::fabs(p->y) < 1e6f)) return;
  cLine l;
  l.v0 = v0;
  l.v1 = v1;
  l.attrCount = attrCount;
  l.perspective = v0.attr[kGpuAttrRhw] != v1.attr[kGpuAttrRhw];
  if (l.perspective) {
    for (int i = kGpuAttrColor; i < attrCount; ++i) {
      l.v0.attr[i] *= v0.attr[kGpuAttrRhw];
      l.v1.attr[i] *= v1.attr[kGpuAttrRhw];
    }
  }
  l.ymin = static_cast<int>(std::floor(std::min(v0.y, v1.y) + 0.5f));
  l.ymax = static_cast<int>(std::floor(std::max(v0.y, v1.y) + 0.5f));
  m_lines.push_back(l);
  m_prims.push_back({kLine, static_cast<uint32_t>(state), static_cast<uint32_t>(m_lines.size() - 1)});
  Bin(static_cast<uint32_t>(m_prims.size() - 1), l.ymin, l.ymax);
}

void cGpuRasteriser::AddClear(int state, const cGpuRect& rect, uint32_t flags, uint32_t color, float z,
                              uint32_t stencil) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  cClear c;
  c.rect = rect;
  c.flags = flags;
  c.color = color;
  float zc = std::min(std::max(z, 0.0f), 1.0f);
  c.depthStencil = (static_cast<uint32_t>(static_cast<double>(zc) * 16777215.0 + 0.5) << 8) | (stencil & 255);
  c.stencil = stencil & 255;
  m_clears.push_back(c);
  m_prims.push_back({kClear, static_cast<uint32_t>(state), static_cast<uint32_t>(m_clears.size() - 1)});
  Bin(static_cast<uint32_t>(m_prims.size() - 1), rect.top, rect.bottom - 1);
}

void cGpuRasteriser::RasterTriangle(const cGpuPixelState& s, const cTriangle& t, int y0, int y1) {
  int ya = std::max({t.ymin, y0, s.clip.top});
  int yb = std::min({t.ymax, y1 - 1, s.clip.bottom - 1});
  float start[kGpuMaxAttrs];
  for (int py = ya; py <= yb; ++py) {
    int64_t xl = s.clip.left, xr = s.clip.right - 1;
    const int64_t Py = static_cast<int64_t>(py) * kSub;
    bool empty = false;
    for (const cEdge& e : t.edges) {
      // Inside: dx * (Py - y0) - dy * (Px - x0) + bias >= 0 with Px = 256 * px.
      int64_t k = e.dx * (Py - e.y0) + e.dy * e.x0 + e.bias;
      if (e.dy < 0) xl = std::max(xl, CeilDiv(-k, -e.dy * kSub));
      else if (e.dy > 0) xr = std::min(xr, FloorDiv(k, e.dy * kSub));
      else if (k < 0) empty = true;
    }
    if (empty || xl > xr) continue;
    const double ox = static_cast<double>(xl) - t.x0, oy = static_cast<double>(py) - t.y0;
    for (int i = 0; i < t.attrCount; ++i)
      start[i] = static_cast<float>(t.a[i] + t.dadx[i] * ox + t.dady[i] * oy);
    GpuShadeSpan(s, start, t.dadx, t.attrCount, t.perspective, t.flat, t.flatColor, static_cast<int>(xl), py,
                 static_cast<int>(xr - xl + 1));
  }
}

void cGpuRasteriser::RasterLine(const cGpuPixelState& s, const cLine& l, int y0, int y1) {
  const float dx = l.v1.x - l.v0.x, dy = l.v1.y - l.v0.y;
  if (dx == 0.0f && dy == 0.0f) return;
  const bool xMajor = std::fabs(dx) >= std::fabs(dy);
  const float a0 = xMajor ? l.v0.x : l.v0.y, a1 = xMajor ? l.v1.x : l.v1.y;
  const int is = static_cast<int>(std::floor(a0 + 0.5f)), ie = static_cast<int>(std::floor(a1 + 0.5f));
  const int dir = ie >= is ? 1 : -1;
  const int count = std::abs(ie - is) + (s.lastPixel ? 1 : 0);
  float value[kGpuMaxAttrs], zero[kGpuMaxAttrs] = {};
  for (int k = 0; k < count; ++k) {
    int major = is + dir * k;
    float t = (static_cast<float>(major) - a0) / (a1 - a0);
    t = std::min(std::max(t, 0.0f), 1.0f);
    int px, py;
    if (xMajor) {
      px = major;
      py = static_cast<int>(std::floor(l.v0.y + t * dy + 0.5f));
    } else {
      py = major;
      px = static_cast<int>(std::floor(l.v0.x + t * dx + 0.5f));
    }
    if (py < y0 || py >= y1 || py < s.clip.top || py >= s.clip.bottom || px < s.clip.left || px >= s.clip.right)
      continue;
    for (int i = 0; i < l.attrCount; ++i) value[i] = l.v0.attr[i] + t * (l.v1.attr[i] - l.v0.attr[i]);
    GpuShadeSpan(s, value, zero, l.attrCount, l.perspective, false, 0, px, py, 1);
  }
}

void cGpuRasteriser::RunClear(const cGpuPixelState& s, const cClear& c, int y0, int y1) {
  int ya = std::max(c.rect.top, y0), yb = std::min(c.rect.bottom, y1);
  if (c.flags & GPUCLEAR_TARGET) {
    uint32_t color = s.colorHasAlpha ? c.color : (c.color | 0xFF000000u);
    for (int y = ya; y < yb; ++y) {
      uint32_t* row = s.color + static_cast<size_t>(y) * s.colorPitch;
      std::fill(row + c.rect.left, row + c.rect.right, color);
    }
  }
  uint32_t keep = 0xFFFFFFFFu;
  if (c.flags & GPUCLEAR_ZBUFFER) keep &= 0x000000FFu;
  if (c.flags & GPUCLEAR_STENCIL) keep &= 0xFFFFFF00u;
  if (s.depth && keep != 0xFFFFFFFFu) {
    int xb = std::min(c.rect.right, s.depthWidth);
    int yd = std::min(yb, s.depthHeight);
    for (int y = ya; y < yd; ++y) {
      uint32_t* row = s.depth + static_cast<size_t>(y) * s.depthPitch;
      for (int x = c.rect.left; x < xb; ++x) row[x] = (row[x] & keep) | (c.depthStencil & ~keep);
    }
  }
}

void cGpuRasteriser::RunBand(int band) {
  const int y0 = band * kBandRows, y1 = y0 + kBandRows;
  for (uint32_t index : m_bands[band]) {
    const cPrim& p = m_prims[index];
    const cGpuPixelState& s = m_states[p.state];
    switch (p.kind) {
      case kTriangle: RasterTriangle(s, m_triangles[p.index], y0, y1); break;
      case kLine: RasterLine(s, m_lines[p.index], y0, y1); break;
      default: RunClear(s, m_clears[p.index], y0, y1); break;
    }
  }
}

void cGpuRasteriser::Flush() {
  if (!m_prims.empty()) {
    std::function<void(int)> task = [this](int band) { RunBand(band); };
    m_pool.Run(m_bandCount, task);
  }
  for (auto& band : m_bands) band.clear();
  m_bandCount = 0;
  m_prims.clear();
  m_triangles.clear();
  m_lines.clear();
  m_clears.clear();
  m_states.clear();
  for (cGpuObject* o : m_held) o->Release();
  m_held.clear();
  ++m_generation;
}
