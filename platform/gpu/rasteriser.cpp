#include "platform/gpu/rasteriser.h"

#include "platform/gpu/gpu_frame_capture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define GPU_AVX2_FILTER 1
#endif

// The pixel loops are written plainly for the vectoriser. They are inlined into ShadeRun,
// which is built twice (baseline and AVX2) and picked at load time for the processor.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define GPU_HOT inline __attribute__((always_inline))
#define GPU_CLONES __attribute__((target_clones("default", "avx2")))
#else
#define GPU_HOT inline
#define GPU_CLONES
#endif

namespace {

// Texels read and written as two 16-bit lanes each (two channels per lane), which only a type
// that may alias others allows.
#if defined(__GNUC__)
typedef uint16_t cLane16 __attribute__((may_alias));
#else
typedef uint16_t cLane16;
#endif

// Texture coordinates step in fixed point from anchors every kChunk pixels of a span; a call
// shades up to kRun pixels, widened to whole aligned vectors of 8 lanes.
constexpr int kChunk = 128;
constexpr int kRun = 512;
constexpr int kLanes = kRun + 8;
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

// std::llround for |x| < 2^62, inline: the conversion truncates, and the difference of x and its
// truncation is exact.
inline int64_t RoundHalfAway(double x) {
  const int64_t t = static_cast<int64_t>(x);
  const double f = x - static_cast<double>(t);
  return t + (f >= 0.5 ? 1 : 0) - (f <= -0.5 ? 1 : 0);
}

// Exact round(a * b / 255) for 8-bit a and b.
inline uint32_t Mul255(uint32_t a, uint32_t b) {
  uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

// The same in a 16-bit lane, as vector loops want it: (t + (t >> 8)) >> 8 equals (t * 257) >> 16
// for every 16-bit t, which is one high multiply.
inline uint16_t Mul255Lane(uint32_t a, uint32_t b) {
  return static_cast<uint16_t>((static_cast<uint32_t>(static_cast<uint16_t>(a * b + 128)) * 257u) >> 16);
}

// Names of what a tile holds (cGpuRasteriser::SetReuse): 64-bit hashes, 0 meaning unknown.
inline uint64_t Mix(uint64_t h, uint64_t v) {
  uint64_t x = (h * 0x9E3779B97F4A7C15ull) ^ v;
  x ^= x >> 32;
  x *= 0xD6E8FEB86659FD93ull;
  x ^= x >> 32;
  x *= 0xD6E8FEB86659FD93ull;
  x ^= x >> 32;
  return x != 0 ? x : 1;
}

// One multiply a word while words go in; Done mixes the whole.
class cHasher {
 public:
  void Add(uint64_t v) { m_h = ((m_h << 23 | m_h >> 41) ^ v) * 0x9E3779B97F4A7C15ull; }
  void Add2(uint32_t a, uint32_t b) { Add(static_cast<uint64_t>(a) << 32 | b); }
  static uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
  }
  void AddFloats(const float* f, int n) {
    int i = 0;
    for (; i + 2 <= n; i += 2) Add2(Bits(f[i]), Bits(f[i + 1]));
    if (i < n) Add(Bits(f[i]));
  }
  void AddPointer(const void* p) { Add(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p))); }
  uint64_t Done() const { return Mix(m_h, 0x2545F4914F6CDD1Dull); }

 private:
  uint64_t m_h = 0x243F6A8885A308D3ull;
};

// Constant-initialised, so reading them needs no guard.
struct cWhite {
  uint32_t v[kLanes];
  constexpr cWhite() : v() {
    for (uint32_t& c : v) c = 0xFFFFFFFFu;
  }
};
constexpr cWhite kWhite;
const uint32_t* WhiteRow() { return kWhite.v; }
const uint32_t* ZeroRow() {
  static const uint32_t zero[kLanes] = {};
  return zero;
}

// A comparison function as three bits: pass when less (1), equal (2), greater (4). The
// platform's values NEVER(1) .. ALWAYS(8) are exactly these bits plus one.
inline uint32_t CompareBits(uint32_t func) { return func >= 1 && func <= 8 ? func - 1 : 7; }


int Address(int i, int size, uint32_t mode, bool* border) {
  switch (mode) {
    case GPUTADDRESS_CLAMP: return i < 0 ? 0 : (i >= size ? size - 1 : i);
    case GPUTADDRESS_BORDER:
      if (i < 0 || i >= size) {
        *border = true;
        return 0;
      }
      return i;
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

// One bilinear texel at coordinates in 1/256 texel units.
GPU_HOT uint32_t BilinearTexel(const cGpuSampler& s, int32_t u, int32_t v) {
  const int w = static_cast<int>(s.view.width), h = static_cast<int>(s.view.height);
  const int32_t x = u - 128, y = v - 128;
  const int x0 = x >> 8, y0 = y >> 8;
  const uint32_t fx = static_cast<uint32_t>(x & 255), fy = static_cast<uint32_t>(y & 255);
  uint32_t c00, c10, c01, c11;
  if (x0 >= 0 && x0 + 1 < w && y0 >= 0 && y0 + 1 < h) {
    const uint32_t pitch = s.view.pitch, alphaOr = s.view.alphaOr;
    const uint32_t* p = s.view.texels + static_cast<size_t>(y0) * pitch + x0;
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
  return Bilerp(c00, c10, c01, c11, fx, fy);
}

#if GPU_AVX2_FILTER
// Chosen once at load time: the processor runs AVX2 or the texels are filtered one by one.
const bool g_avx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

// Bilerp for eight texels at once, with the same integers: two channels per 32-bit lane (red
// and blue, green and alpha, each in a 16-bit half). The horizontal sums c0 * (256 - fx) +
// c1 * fx fit 16 bits; the vertical sum does not, so each horizontal sum t = 256 * tH + tL is
// weighted in its two bytes, A = tH * (256 - fy) + bH * fy and B = tL * (256 - fy) + bL * fy, and
// (256 * A + B + 32768) >> 16 is (A + (B >> 8) + 128) >> 8, which stays below 65536.
#define GPU_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Channel pairs a and b (bytes in 16-bit halves) weighted across: a * w0 + b * w1.
GPU_AVX2 __m256i Across(__m256i a, __m256i b, __m256i w0, __m256i w1) {
  return _mm256_add_epi16(_mm256_mullo_epi16(a, w0), _mm256_mullo_epi16(b, w1));
}

// Sums across t (top) and b (bottom) weighted down and rounded to bytes.
GPU_AVX2 __m256i Down(__m256i t, __m256i b, __m256i w0, __m256i w1) {
  const __m256i low = _mm256_set1_epi16(255), round = _mm256_set1_epi16(128);
  const __m256i A = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(t, 8), w0),
                                     _mm256_mullo_epi16(_mm256_srli_epi16(b, 8), w1));
  const __m256i B = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(t, low), w0),
                                     _mm256_mullo_epi16(_mm256_and_si256(b, low), w1));
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(A, _mm256_srli_epi16(B, 8)), round), 8);
}

// Texel indices i within one texel of 0 .. size - 1 as Address makes them: wrapped, or clamped.
GPU_AVX2 __m256i EdgeAddress(__m256i i, bool wrap, __m256i size, __m256i last) {
  const __m256i zero = _mm256_setzero_si256();
  if (!wrap) return _mm256_max_epi32(zero, _mm256_min_epi32(i, last));
  return _mm256_sub_epi32(_mm256_add_epi32(i, _mm256_and_si256(_mm256_cmpgt_epi32(zero, i), size)),
                          _mm256_and_si256(_mm256_cmpgt_epi32(i, last), size));
}

__attribute__((target("avx2"), noinline)) void BilinearAvx2(const cGpuSampler& s, const int32_t* fu,
                                                             const int32_t* fv, int n, uint32_t* out) {
  const int w = static_cast<int>(s.view.width), h = static_cast<int>(s.view.height);
  const int* texels = reinterpret_cast<const int*>(s.view.texels);
  const int* below = texels + s.view.pitch;
  const __m256i pitch = _mm256_set1_epi32(static_cast<int>(s.view.pitch));
  const __m256i half = _mm256_set1_epi32(128), fraction = _mm256_set1_epi32(255);
  const __m256i lastX = _mm256_set1_epi32(w - 2), lastY = _mm256_set1_epi32(h - 2), zero = _mm256_setzero_si256();
  const __m256i bytes = _mm256_set1_epi32(0x00FF00FF), whole = _mm256_set1_epi32(0x01000100);
  const __m256i seven = _mm256_set1_epi32(7), ones = _mm256_set1_epi32(-1);
  const __m256i alphaOr = _mm256_set1_epi32(static_cast<int>(s.view.alphaOr));
  // Texels within one of the edges (a sprite's own border, sampled clamped or wrapped): their
  // addresses as Address gives them there. Clamp, mirror and mirror-once all clamp one texel
  // out; border and other modes wrap, except border, which the texel loop takes.
  const bool wrapU = s.addressU != GPUTADDRESS_CLAMP && s.addressU != GPUTADDRESS_MIRROR &&
                     s.addressU != GPUTADDRESS_MIRRORONCE;
  const bool wrapV = s.addressV != GPUTADDRESS_CLAMP && s.addressV != GPUTADDRESS_MIRROR &&
                     s.addressV != GPUTADDRESS_MIRRORONCE;
  const bool edges = s.addressU != GPUTADDRESS_BORDER && s.addressV != GPUTADDRESS_BORDER;
  const __m256i minus = _mm256_set1_epi32(-1), width = _mm256_set1_epi32(w), height = _mm256_set1_epi32(h);
  const __m256i lastU = _mm256_set1_epi32(w - 1), lastV = _mm256_set1_epi32(h - 1);
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m256i x = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(fu + j)), half);
    const __m256i y = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(fv + j)), half);
    const __m256i x0 = _mm256_srai_epi32(x, 8), y0 = _mm256_srai_epi32(y, 8);
    const __m256i outside = _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi32(zero, x0), _mm256_cmpgt_epi32(x0, lastX)),
                                            _mm256_or_si256(_mm256_cmpgt_epi32(zero, y0), _mm256_cmpgt_epi32(y0, lastY)));
    const __m256i fx = _mm256_and_si256(x, fraction), fy = _mm256_and_si256(y, fraction);
    const __m256i wx1 = _mm256_or_si256(fx, _mm256_slli_epi32(fx, 16)), wx0 = _mm256_sub_epi16(whole, wx1);
    const __m256i wy1 = _mm256_or_si256(fy, _mm256_slli_epi32(fy, 16)), wy0 = _mm256_sub_epi16(whole, wy1);
    __m256i c00, c10, c01, c11;
    if (!_mm256_testz_si256(outside, outside)) {
      const __m256i far = _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi32(minus, x0), _mm256_cmpgt_epi32(x0, lastU)),
                                          _mm256_or_si256(_mm256_cmpgt_epi32(minus, y0), _mm256_cmpgt_epi32(y0, lastV)));
      if (!edges || !_mm256_testz_si256(far, far)) {
        for (int k = j; k < j + 8; ++k) out[k] = BilinearTexel(s, fu[k], fv[k]);
        continue;
      }
      const __m256i ax0 = EdgeAddress(x0, wrapU, width, lastU);
      const __m256i ax1 = EdgeAddress(_mm256_add_epi32(x0, _mm256_set1_epi32(1)), wrapU, width, lastU);
      const __m256i ay0 = _mm256_mullo_epi32(EdgeAddress(y0, wrapV, height, lastV), pitch);
      const __m256i ay1 = _mm256_mullo_epi32(EdgeAddress(_mm256_add_epi32(y0, _mm256_set1_epi32(1)), wrapV, height, lastV), pitch);
      c00 = _mm256_i32gather_epi32(texels, _mm256_add_epi32(ay0, ax0), 4);
      c10 = _mm256_i32gather_epi32(texels, _mm256_add_epi32(ay0, ax1), 4);
      c01 = _mm256_i32gather_epi32(texels, _mm256_add_epi32(ay1, ax0), 4);
      c11 = _mm256_i32gather_epi32(texels, _mm256_add_epi32(ay1, ax1), 4);
    } else {
      // On one texel row, within eight columns of the first lane's (a screen-aligned quad, not
      // shrunk): the texels come from two loads a row, picked out in registers.
      const int row = _mm256_cvtsi256_si32(y0), column = _mm256_cvtsi256_si32(x0);
      const __m256i step = _mm256_sub_epi32(x0, _mm256_set1_epi32(column));
      const __m256i apart = _mm256_or_si256(_mm256_xor_si256(_mm256_cmpeq_epi32(y0, _mm256_set1_epi32(row)), ones),
                                            _mm256_or_si256(_mm256_cmpgt_epi32(zero, step), _mm256_cmpgt_epi32(step, seven)));
      if (_mm256_testz_si256(apart, apart) && column + 16 <= static_cast<int>(s.view.pitch)) {
        const int* top = texels + static_cast<size_t>(row) * s.view.pitch + column;
        const int* bottom = top + s.view.pitch;
        const __m256i t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top));
        const __m256i t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + 8));
        const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom));
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + 8));
        const __m256i next = _mm256_add_epi32(step, _mm256_set1_epi32(1));
        const __m256i second = _mm256_cmpgt_epi32(next, seven);  // the ninth column, from the second load
        c00 = _mm256_permutevar8x32_epi32(t0, step);
        c01 = _mm256_permutevar8x32_epi32(b0, step);
        c10 = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(t0, next), _mm256_permutevar8x32_epi32(t1, next), second);
        c11 = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(b0, next), _mm256_permutevar8x32_epi32(b1, next), second);
      } else {
        const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(y0, pitch), x0);
        c00 = _mm256_i32gather_epi32(texels, at, 4);
        c10 = _mm256_i32gather_epi32(texels + 1, at, 4);
        c01 = _mm256_i32gather_epi32(below, at, 4);
        c11 = _mm256_i32gather_epi32(below + 1, at, 4);
      }
    }
    c00 = _mm256_or_si256(c00, alphaOr);
    c10 = _mm256_or_si256(c10, alphaOr);
    c01 = _mm256_or_si256(c01, alphaOr);
    c11 = _mm256_or_si256(c11, alphaOr);
    const __m256i rb = Down(Across(_mm256_and_si256(c00, bytes), _mm256_and_si256(c10, bytes), wx0, wx1),
                            Across(_mm256_and_si256(c01, bytes), _mm256_and_si256(c11, bytes), wx0, wx1), wy0, wy1);
    const __m256i ga = Down(Across(_mm256_and_si256(_mm256_srli_epi32(c00, 8), bytes),
                                   _mm256_and_si256(_mm256_srli_epi32(c10, 8), bytes), wx0, wx1),
                            Across(_mm256_and_si256(_mm256_srli_epi32(c01, 8), bytes),
                                   _mm256_and_si256(_mm256_srli_epi32(c11, 8), bytes), wx0, wx1),
                            wy0, wy1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), _mm256_or_si256(rb, _mm256_slli_epi32(ga, 8)));
  }
  for (; j < n; ++j) out[j] = BilinearTexel(s, fu[j], fv[j]);
}

// The same bilinear texels for a run on one texel row pair (every lane's v alike: a screen-aligned
// quad), filtered down first: the two rows are weighted into one row of sums once per texel
// column the run reads, and each lane then weights the sums of its two columns across. The
// texel weights multiply out to the same sum before the one rounding (Down's split of the 16-bit
// sums is exact either way round), so the values are BilinearAvx2's. Groups of eight lanes that
// leave the texture or spread over more than eight columns are filtered as BilinearAvx2 does;
// false when the lanes' v differ or leave the texture's rows (then nothing is written).
__attribute__((target("avx2"), noinline)) bool BilinearRowAvx2(const cGpuSampler& s, const int32_t* fu,
                                                               const int32_t* fv, int n, uint32_t* out) {
  if (n <= 0 || n % 8 != 0 || n > kLanes || fv[n - 1] != fv[0]) return false;
  const int w = static_cast<int>(s.view.width), h = static_cast<int>(s.view.height);
  const __m256i v = _mm256_set1_epi32(fv[0]);
  for (int j = 0; j < n; j += 8) {
    const __m256i d = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(fv + j)), v);
    if (!_mm256_testz_si256(d, d)) return false;
  }
  const int32_t y = fv[0] - 128, y0 = y >> 8;
  if (y0 < 0 || y0 + 1 >= h) return false;
  const uint32_t fy = static_cast<uint32_t>(y & 255);
  // The groups that are filtered here, and the texel columns they read.
  const __m256i half = _mm256_set1_epi32(128), zero = _mm256_setzero_si256(), seven = _mm256_set1_epi32(7);
  const __m256i lastX = _mm256_set1_epi32(w - 2);
  uint8_t good[kLanes / 8];
  int lo = INT32_MAX, hi = INT32_MIN;
  for (int j = 0; j < n; j += 8) {
    const __m256i x0 = _mm256_srai_epi32(
        _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(fu + j)), half), 8);
    const int first = _mm256_cvtsi256_si32(x0);
    const __m256i step = _mm256_sub_epi32(x0, _mm256_set1_epi32(first));
    const __m256i bad = _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi32(zero, x0), _mm256_cmpgt_epi32(x0, lastX)),
                                        _mm256_or_si256(_mm256_cmpgt_epi32(zero, step), _mm256_cmpgt_epi32(step, seven)));
    good[j / 8] = _mm256_testz_si256(bad, bad);
    if (good[j / 8]) {
      lo = std::min(lo, first);
      hi = std::max(hi, first + 8);  // the window a group reads: its first column and 8 more
    }
  }
  // Down first over columns lo .. hi (rb and ga sums, as Across makes them), padded to whole
  // vectors; each group reads sixteen from its first column on.
  constexpr int kColumns = kLanes + 32;
  if (lo > hi || hi - lo + 16 > kColumns) {  // no group, or groups far apart
    BilinearAvx2(s, fu, fv, n, out);
    return true;
  }
  alignas(32) uint32_t rb[kColumns], ga[kColumns];
  const int count = hi - lo + 1, padded = (count + 7 + 8) & ~7;
  const uint32_t pitch = s.view.pitch;
  const uint32_t* top = s.view.texels + static_cast<size_t>(y0) * pitch;
  const uint32_t* bottom = top + pitch;
  const __m256i alphaOr = _mm256_set1_epi32(static_cast<int>(s.view.alphaOr));
  const __m256i bytes = _mm256_set1_epi32(0x00FF00FF), whole = _mm256_set1_epi32(0x01000100);
  const __m256i wy1 = _mm256_set1_epi32(static_cast<int>(fy | fy << 16)), wy0 = _mm256_sub_epi16(whole, wy1);
  for (int c = 0; c < padded; c += 8) {
    __m256i t, b;
    if (lo + c + 8 <= static_cast<int>(pitch)) {
      t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + lo + c));
      b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + lo + c));
    } else {  // the end of the rows: what lies past them is never read
      alignas(32) uint32_t tt[8] = {}, bb[8] = {};
      for (int k = 0; k < 8 && lo + c + k < static_cast<int>(pitch); ++k) {
        tt[k] = top[lo + c + k];
        bb[k] = bottom[lo + c + k];
      }
      t = _mm256_load_si256(reinterpret_cast<const __m256i*>(tt));
      b = _mm256_load_si256(reinterpret_cast<const __m256i*>(bb));
    }
    t = _mm256_or_si256(t, alphaOr);
    b = _mm256_or_si256(b, alphaOr);
    _mm256_store_si256(reinterpret_cast<__m256i*>(rb + c),
                       Across(_mm256_and_si256(t, bytes), _mm256_and_si256(b, bytes), wy0, wy1));
    _mm256_store_si256(reinterpret_cast<__m256i*>(ga + c),
                       Across(_mm256_and_si256(_mm256_srli_epi32(t, 8), bytes),
                              _mm256_and_si256(_mm256_srli_epi32(b, 8), bytes), wy0, wy1));
  }
  const __m256i fraction = _mm256_set1_epi32(255), one = _mm256_set1_epi32(1);
  for (int j = 0; j < n; j += 8) {
    if (!good[j / 8]) {
      BilinearAvx2(s, fu + j, fv + j, 8, out + j);
      continue;
    }
    const __m256i x = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(fu + j)), half);
    const __m256i x0 = _mm256_srai_epi32(x, 8);
    const int first = _mm256_cvtsi256_si32(x0);
    const __m256i step = _mm256_sub_epi32(x0, _mm256_set1_epi32(first));
    const __m256i next = _mm256_add_epi32(step, one);
    const __m256i second = _mm256_cmpgt_epi32(next, seven);  // the ninth column, from the second vector
    const __m256i fx = _mm256_and_si256(x, fraction);
    const __m256i wx1 = _mm256_or_si256(fx, _mm256_slli_epi32(fx, 16)), wx0 = _mm256_sub_epi16(whole, wx1);
    const int at = first - lo;
    const __m256i rb0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rb + at));
    const __m256i rb1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rb + at + 8));
    const __m256i ga0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ga + at));
    const __m256i ga1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ga + at + 8));
    const __m256i rbL = _mm256_permutevar8x32_epi32(rb0, step);
    const __m256i rbR = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(rb0, next), _mm256_permutevar8x32_epi32(rb1, next), second);
    const __m256i gaL = _mm256_permutevar8x32_epi32(ga0, step);
    const __m256i gaR = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(ga0, next), _mm256_permutevar8x32_epi32(ga1, next), second);
    const __m256i r = Down(rbL, rbR, wx0, wx1), g = Down(gaL, gaR, wx0, wx1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), _mm256_or_si256(r, _mm256_slli_epi32(g, 8)));
  }
  return true;
}
#endif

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
#if GPU_AVX2_FILTER
  if (s.vector && g_avx2) {
    if (!BilinearRowAvx2(s, fu, fv, n, out)) BilinearAvx2(s, fu, fv, n, out);
    return;
  }
#endif
  for (int j = 0; j < n; ++j) out[j] = BilinearTexel(s, fu[j], fv[j]);
}

// Byte-wise operations over n packed texels; plain loops over bytes so the compiler vectorises.
GPU_HOT void OpModulate(const uint32_t* a, const uint32_t* b, uint32_t* o, int n, int shift) {
  const uint8_t* A = reinterpret_cast<const uint8_t*>(a);
  const uint8_t* B = reinterpret_cast<const uint8_t*>(b);
  uint8_t* O = reinterpret_cast<uint8_t*>(o);
  if (shift == 0) {
    // Two channels per 16-bit lane, so the loop needs no widening.
    const cLane16* A16 = reinterpret_cast<const cLane16*>(a);
    const cLane16* B16 = reinterpret_cast<const cLane16*>(b);
    cLane16* O16 = reinterpret_cast<cLane16*>(o);
    for (int k = 0; k < n * 2; ++k)
      O16[k] = static_cast<uint16_t>(Mul255Lane(A16[k] & 255, B16[k] & 255) | (Mul255Lane(A16[k] >> 8, B16[k] >> 8) << 8));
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

// Fixed-point texel coordinates of one sampler slot, in 1/65536 texel: pixel j of the chunk
// (counted from its anchor) is at (a + j * da, b + j * db). Restarted exactly at every chunk;
// false when the values would not fit 32 bits, where the float loop is used.
struct cFixedCoords {
  int32_t a, da, b, db;
};

GPU_HOT bool FixedCoords(const float* start, const float* step, int anchor, int anchorLength, int slot, float su,
                         float sv, cFixedCoords* c) {
  const int iu = kGpuAttrTex + slot * 2, iv = iu + 1;
  const double u0 = (static_cast<double>(start[iu]) + static_cast<double>(anchor) * step[iu]) * su * 256.0;
  const double du = static_cast<double>(step[iu]) * su * 256.0;
  const double v0 = (static_cast<double>(start[iv]) + static_cast<double>(anchor) * step[iv]) * sv * 256.0;
  const double dv = static_cast<double>(step[iv]) * sv * 256.0;
  const double limit = 1073741824.0;  // keeps j * step inside 32 bits as well
  if (!(std::fabs(u0) < limit && std::fabs(u0 + du * anchorLength) < limit && std::fabs(v0) < limit &&
        std::fabs(v0 + dv * anchorLength) < limit))
    return false;
  c->a = static_cast<int32_t>(std::floor(u0));
  c->da = static_cast<int32_t>(RoundHalfAway(du));
  c->b = static_cast<int32_t>(std::floor(v0));
  c->db = static_cast<int32_t>(RoundHalfAway(dv));
  return true;
}

// FixedCoords' steps, worked out once for all the spans of a primitive whose chunks are anchored
// at their spans' first pixels. (There the anchor's term, 0 * step, only turns a start of -0 into
// +0, which floors alike, and makes the start NaN for a step that is not finite, where the step
// itself fails the range check: the start alone, times the scale, gives the same values.)
struct cFixedSteps {
  double du, dv;
  int32_t da, db;
};

GPU_HOT cFixedSteps FixedSteps(const float* step, int slot, float su, float sv) {
  const int iu = kGpuAttrTex + slot * 2, iv = iu + 1;
  cFixedSteps f;
  f.du = static_cast<double>(step[iu]) * su * 256.0;
  f.dv = static_cast<double>(step[iv]) * sv * 256.0;
  const bool finite = std::fabs(f.du) < 4294967296.0 && std::fabs(f.dv) < 4294967296.0;
  f.da = finite ? static_cast<int32_t>(RoundHalfAway(f.du)) : 0;
  f.db = finite ? static_cast<int32_t>(RoundHalfAway(f.dv)) : 0;
  return f;
}

// Texel coordinates of one sampler slot for pixels k0 .. k0 + n - 1 of the span, in 1/256
// texel units; `fixed` (or null) as FixedCoords gave it for the chunk anchored at k0 - first
// (`first` may be negative or past the chunk for lanes beside it).
GPU_HOT void TexCoords(const float* start, const float* step, int k0, int first, int n, int slot, const float* w,
                       bool perspective, const cFixedCoords* fixed, float su, float sv, int32_t* fu, int32_t* fv) {
  const int iu = kGpuAttrTex + slot * 2, iv = iu + 1;
  if (perspective) {
    for (int j = 0; j < n; ++j) {
      float t = static_cast<float>(k0 + j);
      fu[j] = FloorToInt((start[iu] + t * step[iu]) * w[j] * su);
      fv[j] = FloorToInt((start[iv] + t * step[iv]) * w[j] * sv);
    }
  } else if (fixed) {
    // Unsigned steps: lanes past the chunk may leave the checked range and must not overflow.
    const uint32_t da = static_cast<uint32_t>(fixed->da), db = static_cast<uint32_t>(fixed->db);
    const uint32_t a = static_cast<uint32_t>(fixed->a) + static_cast<uint32_t>(first) * da;
    const uint32_t b = static_cast<uint32_t>(fixed->b) + static_cast<uint32_t>(first) * db;
    for (int j = 0; j < n; ++j) {
      fu[j] = static_cast<int32_t>(a + static_cast<uint32_t>(j) * da) >> 8;
      fv[j] = static_cast<int32_t>(b + static_cast<uint32_t>(j) * db) >> 8;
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

// The texel row the pixels read when they step exactly one texel at a time along one texel row,
// all inside the texture (the screen-aligned one-to-one case), or null. Point and bilinear
// sampling agree there when the coordinates sit on texel centres.
// `column` receives the texel column of the first pixel.
GPU_HOT const uint32_t* DirectRow(const cGpuSampler& s, const cFixedCoords& c, int first, int n, int* column) {
  if (c.da != 65536 || c.db != 0) return nullptr;
  if (s.linear && ((((c.a >> 8) - 128) & 255) != 0 || (((c.b >> 8) - 128) & 255) != 0)) return nullptr;
  const int x = (c.a >> 16) + first, y = c.b >> 16;
  if (x < 0 || x + n > static_cast<int>(s.view.width) || y < 0 || y >= static_cast<int>(s.view.height))
    return nullptr;
  *column = x;
  return s.view.texels + static_cast<size_t>(y) * s.view.pitch + x;
}

}  // namespace

// How a state's pixels reach the target, decided once per state. The blend factors are
// per-texel masks: each factor byte is
//   ((src & src) | (srcA & srcAlpha) | (dst & dst) | (dstA & dstAlpha) | constant) ^ invert
// with srcA and dstA the texel's alpha byte repeated over all four bytes. That covers every
// factor but SRCALPHASAT, with the alpha byte of a separate alpha blend in the same masks.
struct cGpuOutputPlan {
  enum : uint8_t {
    kCopy,         // no blending, or one that passes the source through
    kSourceAlpha,  // add-like, factors from the source alpha and constants only
    kAdd,          // add-like, any maskable factors
    kGeneric       // the per-factor passes
  };
  struct cFactor {
    uint32_t src = 0, srcAlpha = 0, dst = 0, dstAlpha = 0, constant = 0, invert = 0;
  };
  uint8_t path = kCopy;
  // One stage modulating its texture by the texture factor (colour and alpha alike), the
  // renderer's screen setup: the stage loop reduces to one modulation.
  bool textureTimesFactor = false;
  cFactor srcFactor, dstFactor;
  // The alpha test as a range of passing alpha values, inverted for NOTEQUAL.
  int32_t alphaLow = 0, alphaHigh = 255;
  uint32_t alphaInvert = 0;
  uint32_t writeMask = 0xFFFFFFFFu, forceAlpha = 0;  // forceAlpha: targets without alpha store it opaque
  bool plainWrite = true;                           // every byte written
  uint32_t srcBlend = 0, dstBlend = 0, srcBlendAlpha = 0, dstBlendAlpha = 0, blendOpAlpha = 0;  // resolved
};

namespace {

// Adds factor `f` on the bytes in `lanes` to the masks; false for SRCALPHASAT.
bool FactorMasks(uint32_t f, uint32_t blendFactor, uint32_t lanes, cGpuOutputPlan::cFactor* m) {
  switch (f) {
    case GPUBLEND_ZERO: break;
    case GPUBLEND_ONE: m->constant |= lanes; break;
    case GPUBLEND_SRCCOLOR: m->src |= lanes; break;
    case GPUBLEND_INVSRCCOLOR: m->src |= lanes; m->invert |= lanes; break;
    case GPUBLEND_SRCALPHA: m->srcAlpha |= lanes; break;
    case GPUBLEND_INVSRCALPHA: m->srcAlpha |= lanes; m->invert |= lanes; break;
    case GPUBLEND_DESTALPHA: m->dstAlpha |= lanes; break;
    case GPUBLEND_INVDESTALPHA: m->dstAlpha |= lanes; m->invert |= lanes; break;
    case GPUBLEND_DESTCOLOR: m->dst |= lanes; break;
    case GPUBLEND_INVDESTCOLOR: m->dst |= lanes; m->invert |= lanes; break;
    case GPUBLEND_BLENDFACTOR: m->constant |= blendFactor & lanes; break;
    case GPUBLEND_INVBLENDFACTOR: m->constant |= ~blendFactor & lanes; break;
    case GPUBLEND_SRCALPHASAT: return false;
    default: break;  // reads as zero
  }
  return true;
}

// Operations the byte blend computes as a saturated sum (unknown values included).
bool AddLike(uint32_t op) {
  return op != GPUBLENDOP_SUBTRACT && op != GPUBLENDOP_REVSUBTRACT && op != GPUBLENDOP_MIN && op != GPUBLENDOP_MAX;
}

cGpuOutputPlan MakePlan(const cGpuPixelState& s) {
  cGpuOutputPlan p;
  const cGpuStage& g = s.stages[0];
  p.textureTimesFactor = s.stageCount == 1 && g.slot == 0 && g.colorOp == GPUTOP_MODULATE &&
                         (g.colorArg1 & GPUTA_SELECTMASK) == GPUTA_TEXTURE &&
                         (g.colorArg2 & GPUTA_SELECTMASK) == GPUTA_TFACTOR && g.alphaOp == g.colorOp &&
                         g.alphaArg1 == g.colorArg1 && g.alphaArg2 == g.colorArg2;
  const int32_t ref = static_cast<int32_t>(s.alphaRef & 255);
  switch (CompareBits(s.alphaFunc)) {
    case 0: p.alphaLow = 1, p.alphaHigh = 0; break;             // never
    case 1: p.alphaLow = 0, p.alphaHigh = ref - 1; break;       // less
    case 2: p.alphaLow = ref, p.alphaHigh = ref; break;         // equal
    case 3: p.alphaLow = 0, p.alphaHigh = ref; break;           // less or equal
    case 4: p.alphaLow = ref + 1, p.alphaHigh = 255; break;     // greater
    case 5: p.alphaLow = ref, p.alphaHigh = ref, p.alphaInvert = ~0u; break;  // not equal
    case 6: p.alphaLow = ref, p.alphaHigh = 255; break;         // greater or equal
    default: break;                                             // always
  }
  p.writeMask = s.writeMask;
  p.forceAlpha = s.colorHasAlpha ? 0u : 0xFF000000u;
  p.plainWrite = s.writeMask == 0xFFFFFFFFu;
  if (!s.blend) return p;
  uint32_t srcF = s.srcBlend, dstF = s.dstBlend;
  ResolveBoth(&srcF, &dstF);
  uint32_t srcA = s.srcBlendAlpha, dstA = s.dstBlendAlpha, opA = s.blendOpAlpha;
  ResolveBoth(&srcA, &dstA);
  if (!s.separateAlpha) {
    srcA = srcF;
    dstA = dstF;
    opA = s.blendOp;
  }
  p.srcBlend = srcF;
  p.dstBlend = dstF;
  p.srcBlendAlpha = srcA;
  p.dstBlendAlpha = dstA;
  p.blendOpAlpha = opA;
  const bool passColour = s.blendOp == GPUBLENDOP_ADD && srcF == GPUBLEND_ONE && dstF == GPUBLEND_ZERO;
  const bool passAlpha = opA == GPUBLENDOP_ADD && srcA == GPUBLEND_ONE && dstA == GPUBLEND_ZERO;
  if (passColour && passAlpha) return p;
  p.path = cGpuOutputPlan::kGeneric;
  if (!AddLike(s.blendOp) || !AddLike(opA)) return p;
  const uint32_t colour = 0x00FFFFFFu, alpha = 0xFF000000u;
  if (!FactorMasks(srcF, s.blendFactor, colour, &p.srcFactor) || !FactorMasks(dstF, s.blendFactor, colour, &p.dstFactor) ||
      !FactorMasks(srcA, s.blendFactor, alpha, &p.srcFactor) || !FactorMasks(dstA, s.blendFactor, alpha, &p.dstFactor))
    return p;
  const cGpuOutputPlan::cFactor& a = p.srcFactor;
  const cGpuOutputPlan::cFactor& b = p.dstFactor;
  const bool sourceAlphaOnly = (a.src | a.dst | a.dstAlpha | b.src | b.dst | b.dstAlpha) == 0;
  p.path = sourceAlphaOnly ? cGpuOutputPlan::kSourceAlpha : cGpuOutputPlan::kAdd;
  return p;
}

// The buffers of a state, all a clear depends on beside its own values; 0 when nothing drawn into
// them is kept.
uint64_t TargetHash(const cGpuPixelState& s) {
  if (!s.reuse) return 0;
  cHasher h;
  h.AddPointer(s.color);
  h.Add2(s.colorPitch, s.colorHasAlpha);
  h.Add2(static_cast<uint32_t>(s.width), static_cast<uint32_t>(s.height));
  h.AddPointer(s.depth);
  h.Add2(s.depthPitch, static_cast<uint32_t>(s.depthWidth));
  h.Add(static_cast<uint32_t>(s.depthHeight));
  return h.Done();
}

// Everything of a state its pixels depend on, 0 when its draws are never kept (a target not kept,
// or a texture whose contents have no name).
uint64_t StateHash(const cGpuPixelState& s) {
  if (!s.reuse) return 0;
  cHasher h;
  h.Add(TargetHash(s));
  h.Add(static_cast<uint32_t>(s.clip.left));
  h.Add2(static_cast<uint32_t>(s.clip.top), static_cast<uint32_t>(s.clip.right));
  h.Add2(static_cast<uint32_t>(s.clip.bottom), s.zTest | s.zWrite << 1 | s.alphaTest << 2 | s.blend << 3 |
                                                   s.separateAlpha << 4 | s.lastPixel << 5);
  h.Add2(s.zFunc, s.alphaRef);
  h.Add2(s.alphaFunc, s.blendOp);
  h.Add2(s.srcBlend, s.dstBlend);
  h.Add2(s.blendOpAlpha, s.srcBlendAlpha);
  h.Add2(s.dstBlendAlpha, s.blendFactor);
  h.Add2(s.writeMask, s.textureFactor);
  h.Add2(static_cast<uint32_t>(s.stageCount), static_cast<uint32_t>(s.slotCount));
  for (int i = 0; i < s.stageCount && i < kGpuMaxStages; ++i) {
    const cGpuStage& g = s.stages[i];
    h.Add2(g.colorOp, g.colorArg1);
    h.Add2(g.colorArg2, g.alphaOp);
    h.Add2(g.alphaArg1, g.alphaArg2);
    h.Add(static_cast<uint32_t>(g.slot));
  }
  for (int i = 0; i < s.slotCount && i < kGpuMaxStages; ++i) {
    const cGpuSampler& m = s.samplers[i];
    if (m.view.texels && m.version == 0) return 0;
    h.AddPointer(m.view.texels);
    h.Add2(m.view.pitch, m.view.width);
    h.Add2(m.view.height, m.view.alphaOr);
    h.Add(m.version);
    h.Add2(m.addressU, m.addressV);
    h.Add2(m.border, m.linear | m.vector << 1);
  }
  return h.Done();
}

// All ones when alpha `a` (0..255) passes the state's alpha test.
GPU_HOT uint32_t AlphaPasses(int32_t low, int32_t high, uint32_t invert, uint32_t a) {
  const int32_t v = static_cast<int32_t>(a);
  return ((0u - static_cast<uint32_t>(v >= low)) & (0u - static_cast<uint32_t>(v <= high))) ^ invert;
}

// Whether a primitive drawn with this state writes every pixel it covers with a colour that does
// not depend on what lay there, given that its texture is opaque wherever it is read: the
// renderer's screen setup (texture times factor) with an opaque factor, every byte written, an
// alpha test opaque pixels pass, and a blend whose destination factors vanish at source alpha 1.
bool ColourCoverState(const cGpuPixelState& s, const cGpuOutputPlan& p) {
  if (!p.textureTimesFactor || !p.plainWrite || (s.textureFactor >> 24) != 255) return false;
  if (s.alphaTest && AlphaPasses(p.alphaLow, p.alphaHigh, p.alphaInvert, 255) == 0) return false;
  if (!s.blend) return true;
  auto vanishes = [](uint32_t f) { return f == GPUBLEND_ZERO || f == GPUBLEND_INVSRCALPHA; };
  auto ownSource = [](uint32_t f) {
    return f == GPUBLEND_ZERO || f == GPUBLEND_ONE || f == GPUBLEND_SRCCOLOR || f == GPUBLEND_INVSRCCOLOR ||
           f == GPUBLEND_SRCALPHA || f == GPUBLEND_INVSRCALPHA || f == GPUBLEND_BLENDFACTOR ||
           f == GPUBLEND_INVBLENDFACTOR;
  };
  const uint32_t opAlpha = s.separateAlpha ? s.blendOpAlpha : s.blendOp;
  return s.blendOp == GPUBLENDOP_ADD && opAlpha == GPUBLENDOP_ADD && vanishes(p.dstBlend) &&
         vanishes(p.dstBlendAlpha) && ownSource(p.srcBlend) && ownSource(p.srcBlendAlpha);
}

// Every texel of the texture is opaque (what lies beyond its edges is the sampler's).
bool OpaqueTexels(const cGpuTexelView& v) {
  if (!v.texels || v.alphaOr == 0xFF000000u) return true;
  if (static_cast<uint64_t>(v.width) * v.height > (uint64_t{1} << 22)) return false;  // not worth the scan
  uint32_t all = 0xFF000000u;
  for (uint32_t y = 0; y < v.height && all == 0xFF000000u; ++y) {
    const uint32_t* row = v.texels + static_cast<size_t>(y) * v.pitch;
    for (uint32_t x = 0; x < v.width; ++x) all &= row[x];
  }
  return (all & 0xFF000000u) == 0xFF000000u;
}

// Copies n texels, in vectors of 8 with the last one overlapping the one before (so it never
// reaches past n), rather than through a call or a loop with a scalar tail.
GPU_HOT void CopyTexels(uint32_t* to, const uint32_t* from, int n) {
  if (n < 8) {  // a small primitive's row: two halves that may overlap, the same way
    if (n >= 4) {
      std::memcpy(to, from, 16);
      std::memcpy(to + n - 4, from + n - 4, 16);
    } else if (n >= 2) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 2, from + n - 2, 8);
    } else if (n == 1) {
      to[0] = from[0];
    }
    return;
  }
  for (int j = 0; j + 8 <= n; j += 8) std::memcpy(to + j, from + j, 32);
  if (n % 8) std::memcpy(to + n - 8, from + n - 8, 32);
}

// Copies n texels into `padded` (room for `lanes`, a multiple of 8), whose lanes past n become
// zero.
GPU_HOT void CopyPadded(const uint32_t* from, uint32_t* padded, int n, int lanes) {
  std::memset(padded + lanes - 8, 0, 32);
  CopyTexels(padded, from, n);
}

// Result texels of the merge: `out` through the colour-write mask over `dst`, and only where
// `pass` is all ones when `kMasked`. `result` may be `dst`.
template <bool kPlain, bool kMasked>
GPU_HOT void WriteLanes(const uint32_t* out, const uint32_t* dst, const uint32_t* pass, uint32_t force, uint32_t wm,
                        uint32_t* result, int lanes) {
  for (int j = 0; j < lanes; ++j) {
    const uint32_t d = dst[j];
    uint32_t v = out[j] | force;
    if constexpr (!kPlain) v = (v & wm) | (d & ~wm);
    if constexpr (kMasked) v = (v & pass[j]) | (d & ~pass[j]);
    result[j] = v;
  }
}

// Blends `src` over `dst` (the target's texels) into `result` (which may be `dst`), where
// `pass` (null: everywhere) is all ones. Every array holds `lanes` texels.
template <int kPath>
GPU_HOT void MergeLanes(const cGpuOutputPlan& p, const uint32_t* src, const uint32_t* dst, const uint32_t* pass,
                        uint32_t* result, int lanes) {
  alignas(64) uint32_t blended[kLanes];
  const uint32_t* out = src;
  if constexpr (kPath != cGpuOutputPlan::kCopy) {
    // The masks as locals, which no texel store can alias.
    const cGpuOutputPlan::cFactor a = p.srcFactor, b = p.dstFactor;
    alignas(64) uint32_t sf[kLanes], df[kLanes];
    for (int j = 0; j < lanes; ++j) {
      const uint32_t c = src[j], d = dst[j];
      const uint32_t ca = (c >> 24) * 0x01010101u, da = (d >> 24) * 0x01010101u;
      if constexpr (kPath == cGpuOutputPlan::kSourceAlpha) {
        sf[j] = ((ca & a.srcAlpha) | a.constant) ^ a.invert;
        df[j] = ((ca & b.srcAlpha) | b.constant) ^ b.invert;
      } else {
        sf[j] = ((c & a.src) | (ca & a.srcAlpha) | (d & a.dst) | (da & a.dstAlpha) | a.constant) ^ a.invert;
        df[j] = ((c & b.src) | (ca & b.srcAlpha) | (d & b.dst) | (da & b.dstAlpha) | b.constant) ^ b.invert;
      }
    }
    // Two channels per 16-bit lane, so the loop needs no widening. Each channel is the
    // saturated sum of two exactly rounded products, as BlendBytes computes it.
    const cLane16* __restrict S = reinterpret_cast<const cLane16*>(src);
    const cLane16* __restrict SF = reinterpret_cast<const cLane16*>(sf);
    const cLane16* D = reinterpret_cast<const cLane16*>(dst);
    const cLane16* __restrict DF = reinterpret_cast<const cLane16*>(df);
    cLane16* __restrict O = reinterpret_cast<cLane16*>(blended);
    for (int k = 0; k < lanes * 2; ++k) {
      const uint16_t c = S[k], f = SF[k], d = D[k], g = DF[k];
      const uint16_t lo = static_cast<uint16_t>(Mul255Lane(c & 255, f & 255) + Mul255Lane(d & 255, g & 255));
      const uint16_t hi = static_cast<uint16_t>(Mul255Lane(c >> 8, f >> 8) + Mul255Lane(d >> 8, g >> 8));
      O[k] = static_cast<uint16_t>((lo > 255 ? 255 : lo) | ((hi > 255 ? 255 : hi) << 8));
    }
    out = blended;
  }
  const uint32_t force = p.forceAlpha, wm = p.writeMask;
  if (p.plainWrite) {
    if (pass) WriteLanes<true, true>(out, dst, pass, force, wm, result, lanes);
    else WriteLanes<true, false>(out, dst, pass, force, wm, result, lanes);
  } else {
    if (pass) WriteLanes<false, true>(out, dst, pass, force, wm, result, lanes);
    else WriteLanes<false, false>(out, dst, pass, force, wm, result, lanes);
  }
}

// Fills `out` with the texels of one slot for the lanes of a run, or points `*row` straight at
// them. The run's pixels are k0 .. k0 + n - 1 of a span of `length`, after `lead` lanes.
GPU_HOT void SampleSlot(const cGpuSampler& sm, int slot, const float* start, const float* step, const float* w,
                        bool perspective, int k0, int n, int length, int lead, int lanes, uint32_t* out,
                        const uint32_t** row, int32_t* fu, int32_t* fv) {
  const float su = static_cast<float>(sm.view.width) * 256.0f;
  const float sv = static_cast<float>(sm.view.height) * 256.0f;
  *row = out;
  // The chunks the run crosses, each with its own fixed-point start.
  struct cPiece {
    int from, to;  // span offsets
    bool fixed;
    cFixedCoords coords;
  };
  cPiece pieces[kRun / kChunk + 1];
  int count = 0;
  for (int a = k0; a < k0 + n; a = pieces[count++].to) {
    const int anchor = a - a % kChunk, anchorLength = std::min(kChunk, length - anchor);
    cPiece& p = pieces[count];
    p.from = a;
    p.to = std::min(k0 + n, anchor + anchorLength);
    p.fixed = !perspective && FixedCoords(start, step, anchor, anchorLength, slot, su, sv, &p.coords);
  }
  // One texel per pixel along one texel row through every chunk: read the row itself.
  const uint32_t* direct = nullptr;
  int column = 0;
  for (int i = 0; i < count; ++i) {
    const cPiece& p = pieces[i];
    int c = 0;
    const uint32_t* d = p.fixed ? DirectRow(sm, p.coords, p.from % kChunk, p.to - p.from, &c) : nullptr;
    if (!d || (i > 0 && d != direct + (p.from - k0))) {
      direct = nullptr;
      break;
    }
    if (i == 0) {
      direct = d;
      column = c;
    }
  }
  if (direct) {
    // Lanes around the run read the texels beside it when the texel row holds them.
    const int tx = column - lead;
    if (tx >= 0 && tx + lanes <= static_cast<int>(sm.view.pitch)) {
      if (sm.view.alphaOr == 0) {
        *row = direct - lead;  // read in place
      } else {
        for (int j = 0; j < lanes; ++j) out[j] = direct[j - lead] | sm.view.alphaOr;
      }
    } else {
      std::memset(out, 0, 32);
      std::memset(out + lanes - 8, 0, 32);
      CopyTexels(out + lead, direct, n);
      if (sm.view.alphaOr != 0)
        for (int j = 0; j < lanes; ++j) out[j] |= sm.view.alphaOr;
    }
    return;
  }
  // Coordinates of lanes outside the run may fall anywhere; sampling wraps or clamps them like
  // any other. The first piece also takes the lanes before the run, the last those after it.
  for (int i = 0; i < count; ++i) {
    const cPiece& p = pieces[i];
    const int l0 = i == 0 ? 0 : lead + (p.from - k0), l1 = i == count - 1 ? lanes : lead + (p.to - k0);
    const int k = k0 - lead + l0;  // span offset of lane l0
    TexCoords(start, step, k, k - (p.from - p.from % kChunk), l1 - l0, slot, w + l0, perspective,
              p.fixed ? &p.coords : nullptr, su, sv, fu + l0, fv + l0);
  }
  Sample(sm, fu, fv, lanes, !perspective, out);
}

// The vertex colour of pixels k0 .. k0 + n - 1 of a span, from its colour attributes there
// (`a0`, red, green, blue, alpha) and their steps (`da`), divided by `w` with perspective, ORed
// into `out` (which starts at zero).
GPU_HOT void InterpolateColour(const float* a0, const float* da, int k0, int n, bool perspective, const float* w,
                               uint32_t* out) {
  static const int shifts[4] = {16, 8, 0, 24};  // r, g, b, a
  for (int c = 0; c < 4; ++c) {
    for (int j = 0; j < n; ++j) {
      float v = a0[c] + static_cast<float>(k0 + j) * da[c];
      if (perspective) v *= w[j];
      out[j] |= ToByte(v) << shifts[c];
    }
  }
}

// All ones in `mask` where the colour's alpha passes the state's alpha test, over n texels;
// false when none does.
GPU_HOT bool AlphaMask(const cGpuOutputPlan& plan, const uint32_t* colour, uint32_t* mask, int n) {
  uint32_t any = 0;
  for (int j = 0; j < n; ++j) {
    mask[j] = AlphaPasses(plan.alphaLow, plan.alphaHigh, plan.alphaInvert, colour[j] >> 24);
    any |= mask[j];
  }
  return any != 0;
}

// The stage chain over `lanes` texels: `texRow` holds each sampler slot's texels, `makeDiffuse`
// makes the vertex colour on first use, `bufs` and `tfactor` are scratch. Returns the colour the
// last stage leaves (one of the inputs or of `bufs`).
template <class cMakeDiffuse>
GPU_HOT const uint32_t* CombineStages(const cGpuPixelState& s, const cGpuOutputPlan& plan,
                                      const uint32_t* const* texRow, int lanes, cMakeDiffuse& makeDiffuse,
                                      uint32_t (*bufs)[kLanes], uint32_t* tfactor) {
  const uint32_t* diffuseRow = nullptr;
  const uint32_t* cur = nullptr;  // null: the diffuse colour, not made yet
  bool tfactorFilled = false;
  if (plan.textureTimesFactor) {
    cur = texRow[0];
    if (s.textureFactor != 0xFFFFFFFFu) {
      for (int j = 0; j < lanes; ++j) tfactor[j] = s.textureFactor;
      OpModulate(texRow[0], tfactor, bufs[0], lanes, 0);
      cur = bufs[0];
    }
  }
  for (int st = plan.textureTimesFactor ? s.stageCount : 0; st < s.stageCount; ++st) {
    const cGpuStage& g = s.stages[st];
    uint32_t* free[3];
    int nf = 0;
    for (int b = 0; b < 4 && nf < 3; ++b)
      if (bufs[b] != cur) free[nf++] = bufs[b];
    auto arg = [&](uint32_t a) -> const uint32_t* {
      switch (a & GPUTA_SELECTMASK) {
        case GPUTA_TEXTURE: return g.slot >= 0 ? texRow[g.slot] : WhiteRow();
        case GPUTA_TFACTOR:
          if (s.textureFactor == 0xFFFFFFFFu) return WhiteRow();
          if (!tfactorFilled) {
            std::fill(tfactor, tfactor + lanes, s.textureFactor);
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
    const uint32_t* colour = TextureOp(g.colorOp, arg(g.colorArg1), arg(g.colorArg2), free[0], lanes);
    const uint32_t* alpha;
    if (g.alphaOp == GPUTOP_DISABLE) alpha = arg(GPUTA_CURRENT);
    else if (g.alphaOp == g.colorOp && g.alphaArg1 == g.colorArg1 && g.alphaArg2 == g.colorArg2) alpha = colour;
    else alpha = TextureOp(g.alphaOp, arg(g.alphaArg1), arg(g.alphaArg2), free[1], lanes);
    if (alpha == colour) {
      cur = colour;
    } else {
      uint32_t* o = free[2];
      for (int j = 0; j < lanes; ++j) o[j] = (colour[j] & 0x00FFFFFFu) | (alpha[j] & 0xFF000000u);
      cur = o;
    }
  }
  if (!cur) cur = diffuseRow ? diffuseRow : makeDiffuse();
  return cur;
}

// Blends `cur` over `dst` in place, where `pass` (null: everywhere) is all ones; `bufs` holds the
// stage chain's results (one of which `cur` may be) and is scratch otherwise.
GPU_HOT void Merge(const cGpuPixelState& s, const cGpuOutputPlan& plan, const uint32_t* cur, uint32_t* dst,
                   const uint32_t* pass, int lanes, uint32_t (*bufs)[kLanes]) {
  switch (plan.path) {
    case cGpuOutputPlan::kSourceAlpha:
      MergeLanes<cGpuOutputPlan::kSourceAlpha>(plan, cur, dst, pass, dst, lanes);
      break;
    case cGpuOutputPlan::kAdd: MergeLanes<cGpuOutputPlan::kAdd>(plan, cur, dst, pass, dst, lanes); break;
    case cGpuOutputPlan::kGeneric: {
      // Subtract, reverse subtract, min and max, and the saturated source alpha factor.
      const uint32_t srcF = plan.srcBlend, dstF = plan.dstBlend;
      const uint32_t srcA = plan.srcBlendAlpha, dstA = plan.dstBlendAlpha, opA = plan.blendOpAlpha;
      alignas(64) uint32_t sf[kLanes], df[kLanes], lane[kLanes];
      uint32_t* res = bufs[0] == cur ? bufs[1] : bufs[0];
      FillFactor(srcF, cur, dst, s.blendFactor, sf, lanes);
      FillFactor(dstF, cur, dst, s.blendFactor, df, lanes);
      if (opA == s.blendOp) {
        // One pass: the alpha lane of each factor comes from the alpha factors.
        if (srcA != srcF) FillFactor(srcA, cur, dst, s.blendFactor, sf, lanes, 0xFF000000u);
        if (dstA != dstF) FillFactor(dstA, cur, dst, s.blendFactor, df, lanes, 0xFF000000u);
        BlendBytes(s.blendOp, cur, sf, dst, df, res, lanes);
      } else {
        BlendBytes(s.blendOp, cur, sf, dst, df, res, lanes);
        alignas(64) uint32_t sfa[kLanes], dfa[kLanes];
        FillFactor(srcA, cur, dst, s.blendFactor, sfa, lanes);
        FillFactor(dstA, cur, dst, s.blendFactor, dfa, lanes);
        BlendBytes(opA, cur, sfa, dst, dfa, lane, lanes);
        for (int j = 0; j < lanes; ++j) res[j] = (res[j] & 0x00FFFFFFu) | (lane[j] & 0xFF000000u);
      }
      MergeLanes<cGpuOutputPlan::kCopy>(plan, res, dst, pass, dst, lanes);
      break;
    }
    default: MergeLanes<cGpuOutputPlan::kCopy>(plan, cur, dst, pass, dst, lanes); break;
  }
}

// The 24-bit depth of pixels k0 .. k0 + n - 1 of a span from its depth there and its step,
// clamped to 0 .. 1. Float cannot hold 16777215.5, so the top value is clamped too (or depth 1.0
// would wrap to 0); below 2^24 the signed conversion, which vectorises, is exact.
GPU_HOT void DepthValues(float z0, float dz, int k0, int n, int32_t* z) {
  if (dz == 0.0f) {
    // A flat plane (a 2D layer): every pixel's value is the first one's, as the steps below make
    // it (k x 0 is a zero, which adds nothing that survives the clamp).
    float v = z0 + static_cast<float>(k0) * dz;
    v = v > 0.0f ? v : 0.0f;
    v = v < 1.0f ? v : 1.0f;
    const int32_t q = static_cast<int32_t>(v * 16777215.0f + 0.5f);
    std::fill(z, z + n, q < 0xFFFFFF ? q : 0xFFFFFF);
    return;
  }
  int j = 0;
#if defined(__GNUC__)
  // Eight at a time in vector types: the compiler does not turn the clamps of plain floats into
  // selects (they may trap), and these are the same operations lane by lane.
  typedef float cF8 __attribute__((vector_size(32)));
  typedef int32_t cI8 __attribute__((vector_size(32)));
  const cF8 zero = {}, one = zero + 1.0f;
  for (; j + 8 <= n; j += 8) {
    const int32_t k = k0 + j;
    const cI8 at = {k, k + 1, k + 2, k + 3, k + 4, k + 5, k + 6, k + 7};
    cF8 v = z0 + __builtin_convertvector(at, cF8) * dz;
    v = v > zero ? v : zero;
    v = v < one ? v : one;
    cI8 q = __builtin_convertvector(v * 16777215.0f + 0.5f, cI8);
    q = q < 0xFFFFFF ? q : 0xFFFFFF;
    std::memcpy(z + j, &q, sizeof q);
  }
#endif
  for (; j < n; ++j) {
    float v = z0 + static_cast<float>(k0 + j) * dz;
    v = v > 0.0f ? v : 0.0f;  // NaN reads as 0
    v = v < 1.0f ? v : 1.0f;
    const int32_t q = static_cast<int32_t>(v * 16777215.0f + 0.5f);
    z[j] = q < 0xFFFFFF ? q : 0xFFFFFF;
  }
}

// Narrows `mask` to the pixels whose depth `z` passes against the row's (24-bit values, so
// signed comparisons are exact), and writes their depth when `write`.
GPU_HOT void DepthTest(uint32_t bits, bool write, const int32_t* z, uint32_t* drow, uint32_t* mask, int n) {
  const uint32_t less = (bits & 1) ? ~0u : 0u, equal = (bits & 2) ? ~0u : 0u, greater = (bits & 4) ? ~0u : 0u;
  for (int j = 0; j < n; ++j) {
    const int32_t d = static_cast<int32_t>(drow[j] >> 8);
    const uint32_t pass = ((z[j] < d ? ~0u : 0u) & less) | ((z[j] == d ? ~0u : 0u) & equal) |
                          ((z[j] > d ? ~0u : 0u) & greater);
    mask[j] &= pass;
  }
  if (!write) return;
  for (int j = 0; j < n; ++j) {  // masks are all ones or zero
    const uint32_t old = drow[j], m = mask[j];
    drow[j] = (old & ~m) | (((static_cast<uint32_t>(z[j]) << 8) | (old & 255)) & m);
  }
}

// Shades pixels k0 .. k0 + n - 1 (n at most kRun) of a span of `length` pixels, starting at
// screen (px, py). Pixels from `lo` to `hi` of the row belong to this thread alone (its tile,
// within the row's storage).
//
// Every loop runs over whole vectors of 8 lanes. Where the row allows, the lanes are the
// 8-aligned pixels around the run and the merge works in place, writing back unchanged what
// lies outside it; otherwise the run is copied in and out of padded lanes.
GPU_CLONES void ShadeRun(const cGpuPixelState& s, const cGpuOutputPlan& plan, const float* start, const float* step,
                         int k0, int length, bool perspective, bool flat, uint32_t flatColor, int px, int py, int n,
                         int lo, int hi) {
  alignas(64) float w[kLanes];
  alignas(64) uint32_t diffuse[kLanes];
  alignas(64) uint32_t tex[kGpuMaxStages][kLanes];
  alignas(64) uint32_t bufs[4][kLanes];
  alignas(64) uint32_t tfactor[kLanes];
  alignas(64) int32_t fu[kLanes], fv[kLanes];
  alignas(64) uint32_t mask[kLanes];
  const uint32_t* texRow[kGpuMaxStages];

  const int x0 = px & ~7, x1 = (px + n + 7) & ~7;
  const bool inPlace = x0 >= lo && x1 <= hi;
  const int lead = inPlace ? px - x0 : 0;  // lanes before the first pixel
  const int lanes = inPlace ? x1 - x0 : (n + 7) & ~7;
  const int base = k0 - lead;  // span offset of lane 0

  if (perspective) {
    for (int j = 0; j < lanes; ++j)
      w[j] = 1.0f / (start[kGpuAttrRhw] + static_cast<float>(base + j) * step[kGpuAttrRhw]);
  }

  // The vertex colour, made only when a stage reads it.
  bool diffuseReady = false;
  auto makeDiffuse = [&]() -> const uint32_t* {
    if (diffuseReady) return diffuse;
    diffuseReady = true;
    if (flat) {
      if (flatColor == 0xFFFFFFFFu) return WhiteRow();
      std::fill(diffuse, diffuse + lanes, flatColor);
      return diffuse;
    }
    std::fill(diffuse, diffuse + lanes, 0u);
    InterpolateColour(start + kGpuAttrColor, step + kGpuAttrColor, base, lanes, perspective, w, diffuse);
    return diffuse;
  };

  for (int slot = 0; slot < s.slotCount; ++slot)
    SampleSlot(s.samplers[slot], slot, start, step, w, perspective, k0, n, length, lead, lanes, tex[slot],
               &texRow[slot], fu, fv);

  const uint32_t* cur = CombineStages(s, plan, texRow, lanes, makeDiffuse, bufs, tfactor);

  // Lanes that pass the alpha and depth tests; null while every lane does.
  uint32_t* pass = nullptr;
  if (s.alphaTest) {
    // A lane outside the span may keep this from returning early, never changes the result.
    if (!AlphaMask(plan, cur, mask, lanes)) return;
    pass = mask;
  }
  if (inPlace && (lead != 0 || lanes != n)) {
    // Lanes outside the span are written back unchanged.
    if (!pass) std::fill(mask, mask + lanes, ~0u);
    pass = mask;
    std::fill(mask, mask + lead, 0u);
    std::fill(mask + lead + n, mask + lanes, 0u);
  }
  if (s.zTest && s.depth && py < s.depthHeight && px < s.depthWidth) {
    if (!pass) std::fill(mask, mask + lanes, ~0u);
    pass = mask;
    const int dn = std::min(n, s.depthWidth - px);
    uint32_t* drow = s.depth + static_cast<size_t>(py) * s.depthPitch + px;
    uint32_t* dmask = mask + lead;
    alignas(64) int32_t z[kRun];
    DepthValues(start[kGpuAttrZ], step[kGpuAttrZ], k0, dn, z);
    DepthTest(CompareBits(s.zFunc), s.zWrite, z, drow, dmask, dn);
  }

  uint32_t* row = s.color + static_cast<size_t>(py) * s.colorPitch + px - lead;
  alignas(64) uint32_t copy[kLanes];
  uint32_t* dst = row;
  if (!inPlace) {
    CopyPadded(row, copy, n, lanes);
    dst = copy;
  }
  Merge(s, plan, cur, dst, pass, lanes, bufs);
  if (!inPlace) CopyTexels(row, copy, n);
}

// Shades pixels [from, to) of the span of `length` pixels that starts at (x, py), in runs of
// up to kRun. Every pixel gets the same values however the span is cut.
void ShadeSpan(const cGpuPixelState& s, const cGpuOutputPlan& plan, const float* start, const float* step,
               bool perspective, bool flat, uint32_t flatColor, int x, int py, int length, int from, int to,
               const cGpuRect& tile) {
  const int lo = tile.left, hi = std::min(tile.right, static_cast<int>(s.colorPitch));
  for (int a = from; a < to; a += kRun)
    ShadeRun(s, plan, start, step, a, length, perspective, flat, flatColor, x + a, py, std::min(kRun, to - a), lo, hi);
}

// What a lane batch needs of each of its primitives (at most two): its attribute planes (value
// at its first vertex, change per pixel in x and y) for the attributes it uses, and their steps
// in x by attribute.
struct cLanePrimitive {
  bool perspective, flat;
  uint32_t flatColor;
  int usedCount;
  uint8_t used[kGpuMaxAttrs];
  const float* planes;
  float step[kGpuMaxAttrs];
};

// Rows of small primitives in a tile that share a state and no pixel, shaded as one run of lanes:
// the rows of a small primitive are too short to fill vectors on their own, and the work of a run
// is paid once for all of them. Row i holds pixels x .. x + n - 1 of pixel row y, which are pixels
// k .. k + n - 1 of a span of `length` whose first pixel lies (ox, oy) from its primitive's first
// vertex; a primitive's rows follow each other.
constexpr int kLaneSpans = 160;      // two primitives of up to 64 rows, with room to spare
constexpr int kLanePrimitives = 48;  // primitives a batch takes
struct cLaneBatch {
  int count = 0, lanes = 0, primitives = 0;
  cLanePrimitive primitive[kLanePrimitives];
  int x[kLaneSpans], y[kLaneSpans], n[kLaneSpans], k[kLaneSpans], length[kLaneSpans];
  uint8_t of[kLaneSpans];
  alignas(64) double ox[kLaneSpans], oy[kLaneSpans];
};

// Shades a batch exactly as ShadeRun shades each span: every lane's attributes from its own
// span's start, then the same stages, tests and blend, on the target's texels gathered into
// lanes and written back. The spans' starts and fixed-point texel anchors are worked out for all
// of them together, with the same arithmetic as span by span.
GPU_CLONES void ShadeLanes(const cGpuPixelState& s, const cGpuOutputPlan& plan, const cLaneBatch& batch) {
  alignas(64) float w[kLanes];
  alignas(64) uint32_t diffuse[kLanes];
  alignas(64) uint32_t tex[kGpuMaxStages][kLanes];
  alignas(64) uint32_t bufs[4][kLanes];
  alignas(64) uint32_t tfactor[kLanes];
  alignas(64) int32_t fu[kLanes], fv[kLanes];
  alignas(64) uint32_t mask[kLanes];
  alignas(64) uint32_t dst[kLanes];
  alignas(64) float start[kGpuMaxAttrs][kLaneSpans];
  const uint32_t* texRow[kGpuMaxStages];
  const int count = batch.count, used = batch.lanes, lanes = (used + 7) & ~7;

  // The primitives' rows: firstOf[p] .. endOf[p] - 1.
  int firstOf[kLanePrimitives], endOf[kLanePrimitives];
  for (int p = 0; p < batch.primitives; ++p) firstOf[p] = endOf[p] = 0;
  for (int i = 0; i < count; ++i) {
    if (i == 0 || batch.of[i] != batch.of[i - 1]) firstOf[batch.of[i]] = i;
    endOf[batch.of[i]] = i + 1;
  }
  bool anyPerspective = false, allFlat = true;
  for (int p = 0; p < batch.primitives; ++p) {
    if (firstOf[p] == endOf[p]) continue;
    const cLanePrimitive& q = batch.primitive[p];
    anyPerspective = anyPerspective || q.perspective;
    allFlat = allFlat && q.flat && q.flatColor == batch.primitive[batch.of[0]].flatColor;
    for (int u = 0; u < q.usedCount; ++u) {
      const float* plane = q.planes + 3 * u;
      const double a = plane[0], dx = plane[1], dy = plane[2];
      float* st = start[q.used[u]];
      for (int i = firstOf[p]; i < endOf[p]; ++i) st[i] = static_cast<float>(a + dx * batch.ox[i] + dy * batch.oy[i]);
    }
  }
  auto prim = [&](int i) -> const cLanePrimitive& { return batch.primitive[batch.of[i]]; };

  if (anyPerspective) {
    for (int i = 0, l = 0; i < count; l += batch.n[i++]) {
      const cLanePrimitive& q = prim(i);
      if (!q.perspective) continue;
      for (int j = 0; j < batch.n[i]; ++j)
        w[l + j] = 1.0f / (start[kGpuAttrRhw][i] + static_cast<float>(batch.k[i] + j) * q.step[kGpuAttrRhw]);
    }
  }

  // The vertex colour, made only when a stage reads it.
  bool diffuseReady = false;
  auto makeDiffuse = [&]() -> const uint32_t* {
    if (diffuseReady) return diffuse;
    diffuseReady = true;
    const uint32_t flatColor = prim(0).flatColor;
    if (allFlat && flatColor == 0xFFFFFFFFu) return WhiteRow();
    std::fill(diffuse, diffuse + lanes, allFlat ? flatColor : 0u);
    if (allFlat) return diffuse;
    for (int i = 0, l = 0; i < count; l += batch.n[i++]) {
      const cLanePrimitive& q = prim(i);
      uint32_t* d = diffuse + l;
      if (q.flat) {
        std::fill(d, d + batch.n[i], q.flatColor);
        continue;
      }
      const float a0[4] = {start[kGpuAttrColor][i], start[kGpuAttrColor + 1][i], start[kGpuAttrColor + 2][i],
                           start[kGpuAttrColor + 3][i]};
      InterpolateColour(a0, q.step + kGpuAttrColor, batch.k[i], batch.n[i], q.perspective, w + l, d);
    }
    return diffuse;
  };

  // Texel coordinates as SampleSlot makes them for spans shorter than a chunk (anchored at their
  // first pixel); lanes past the batch repeat its last texel.
  for (int slot = 0; slot < s.slotCount; ++slot) {
    const cGpuSampler& sm = s.samplers[slot];
    const int iu = kGpuAttrTex + slot * 2, iv = iu + 1;
    const float su = static_cast<float>(sm.view.width) * 256.0f;
    const float sv = static_cast<float>(sm.view.height) * 256.0f;
    cFixedSteps steps[kLanePrimitives];
    for (int p = 0; p < batch.primitives; ++p)
      if (firstOf[p] != endOf[p]) steps[p] = FixedSteps(batch.primitive[p].step, slot, su, sv);
    alignas(64) int32_t au[kLaneSpans], av[kLaneSpans];
    alignas(64) uint8_t fixed[kLaneSpans];
    const double limit = 1073741824.0;
    for (int p = 0; p < batch.primitives; ++p) {
      if (firstOf[p] == endOf[p]) continue;
      const double du = steps[p].du, dv = steps[p].dv;
      const bool affine = !batch.primitive[p].perspective;
      for (int i = firstOf[p]; i < endOf[p]; ++i) {
        const double u0 = static_cast<double>(start[iu][i]) * su * 256.0;
        const double v0 = static_cast<double>(start[iv][i]) * sv * 256.0;
        const double anchorLength = batch.length[i] < kChunk ? batch.length[i] : kChunk;
        const bool ok = affine && std::fabs(u0) < limit && std::fabs(u0 + du * anchorLength) < limit &&
                        std::fabs(v0) < limit && std::fabs(v0 + dv * anchorLength) < limit;
        fixed[i] = ok;
        au[i] = static_cast<int32_t>(std::floor(ok ? u0 : 0.0));
        av[i] = static_cast<int32_t>(std::floor(ok ? v0 : 0.0));
      }
    }
    for (int i = 0, l = 0; i < count; l += batch.n[i++]) {
      const int p = batch.of[i];
      if (fixed[i]) {
        // Unsigned steps, as TexCoords takes them.
        const uint32_t da = static_cast<uint32_t>(steps[p].da), db = static_cast<uint32_t>(steps[p].db);
        const uint32_t a = static_cast<uint32_t>(au[i]) + static_cast<uint32_t>(batch.k[i]) * da;
        const uint32_t b = static_cast<uint32_t>(av[i]) + static_cast<uint32_t>(batch.k[i]) * db;
        for (int j = 0; j < batch.n[i]; ++j) {
          fu[l + j] = static_cast<int32_t>(a + static_cast<uint32_t>(j) * da) >> 8;
          fv[l + j] = static_cast<int32_t>(b + static_cast<uint32_t>(j) * db) >> 8;
        }
        continue;
      }
      float at[kGpuMaxAttrs];
      at[iu] = start[iu][i];
      at[iv] = start[iv][i];
      const cLanePrimitive& q = batch.primitive[p];
      TexCoords(at, q.step, batch.k[i], batch.k[i], batch.n[i], slot, w + l, q.perspective, nullptr, su, sv, fu + l,
                fv + l);
    }
    for (int j = used; j < lanes; ++j) {
      fu[j] = fu[used - 1];
      fv[j] = fv[used - 1];
    }
    Sample(sm, fu, fv, lanes, false, tex[slot]);
    texRow[slot] = tex[slot];
  }

  const uint32_t* cur = CombineStages(s, plan, texRow, lanes, makeDiffuse, bufs, tfactor);

  // Lanes that pass the alpha and depth tests; null while every lane does.
  uint32_t* pass = nullptr;
  if (s.alphaTest) {
    if (!AlphaMask(plan, cur, mask, used)) return;
    pass = mask;
  }
  if (s.zTest && s.depth) {
    const uint32_t bits = CompareBits(s.zFunc);
    for (int i = 0, l = 0; i < count; l += batch.n[i++]) {
      if (batch.y[i] >= s.depthHeight || batch.x[i] >= s.depthWidth) continue;
      if (!pass) {
        std::fill(mask, mask + used, ~0u);
        pass = mask;
      }
      const int dn = std::min(batch.n[i], s.depthWidth - batch.x[i]);
      uint32_t* drow = s.depth + static_cast<size_t>(batch.y[i]) * s.depthPitch + batch.x[i];
      uint32_t* dmask = mask + l;
      alignas(64) int32_t z[kRun];
      DepthValues(start[kGpuAttrZ][i], prim(i).step[kGpuAttrZ], batch.k[i], dn, z);
      DepthTest(bits, s.zWrite, z, drow, dmask, dn);
    }
  }

  for (int i = 0, l = 0; i < count; l += batch.n[i++])
    CopyTexels(dst + l, s.color + static_cast<size_t>(batch.y[i]) * s.colorPitch + batch.x[i], batch.n[i]);
  std::fill(dst + used, dst + lanes, 0u);
  if (pass) std::fill(mask + used, mask + lanes, 0u);
  Merge(s, plan, cur, dst, pass, lanes, bufs);
  for (int i = 0, l = 0; i < count; l += batch.n[i++])
    CopyTexels(s.color + static_cast<size_t>(batch.y[i]) * s.colorPitch + batch.x[i], dst + l, batch.n[i]);
}

// Inclusive pixel bounds `area` within `clip` (right and bottom exclusive).
cGpuRect Cut(const cGpuRect& area, const cGpuRect& clip) {
  return {std::max(area.left, clip.left), std::max(area.top, clip.top), std::min(area.right, clip.right - 1),
          std::min(area.bottom, clip.bottom - 1)};
}

struct cEdge {
  int64_t dx, dy, x0, y0, bias;
};

// Edge e of a triangle runs from vertex e to the next; pixels on an edge belong to the triangle
// when it is a top or left edge.
void Edges(const int32_t* X, const int32_t* Y, cEdge* edges) {
  for (int e = 0; e < 3; ++e) {
    const int a = e, b = (e + 1) % 3;
    cEdge& ed = edges[e];
    ed.dx = static_cast<int64_t>(X[b]) - X[a];
    ed.dy = static_cast<int64_t>(Y[b]) - Y[a];
    ed.x0 = X[a];
    ed.y0 = Y[a];
    const bool topLeft = (ed.dy == 0 && ed.dx > 0) || ed.dy < 0;
    ed.bias = topLeft ? 0 : -1;
  }
}

// True when no pixel centre of `rect` (inclusive bounds) lies inside all three edges.
bool Outside(const cEdge* edges, const cGpuRect& rect) {
  const int64_t left = static_cast<int64_t>(rect.left) * kSub, right = static_cast<int64_t>(rect.right) * kSub;
  const int64_t top = static_cast<int64_t>(rect.top) * kSub, bottom = static_cast<int64_t>(rect.bottom) * kSub;
  for (int e = 0; e < 3; ++e) {
    // The edge function at the corner where it is largest; below zero, no pixel is in.
    const cEdge& ed = edges[e];
    const int64_t px = ed.dy > 0 ? left : right, py = ed.dx > 0 ? bottom : top;
    if (ed.dx * (py - ed.y0) - ed.dy * (px - ed.x0) + ed.bias < 0) return true;
  }
  return false;
}

// The pixel rows of a triangle from `firstRow` on. Each edge bounds x on a row by floor(k / d),
// with k growing by a constant per row: the quotient and remainder step instead of dividing.
class cRowWalker {
 public:
  // No edges: rows of a rectangle, which never ask.
  cRowWalker(const cEdge* edges, int firstRow) {
    if (!edges) {
      for (cRowEdge& r : m_edges) r = {0, 0, 1, 0, 0, 0};
      return;
    }
    const int64_t firstY = static_cast<int64_t>(firstRow) * kSub;
    for (int i = 0; i < 3; ++i) {
      const cEdge& e = edges[i];
      // Inside: dx * (Py - y0) - dy * (Px - x0) + bias >= 0 with Px = 256 * px.
      const int64_t k = e.dx * (firstY - e.y0) + e.dy * e.x0 + e.bias, dk = e.dx * kSub;
      cRowEdge& r = m_edges[i];
      if (e.dy == 0) {
        r = {k, 0, 1, dk, 0, 0};
        continue;
      }
      r.d = (e.dy < 0 ? -e.dy : e.dy) * kSub;
      r.q = FloorDiv(k, r.d);
      r.r = k - r.q * r.d;
      r.dq = FloorDiv(dk, r.d);
      r.dr = dk - r.dq * r.d;
      r.side = e.dy < 0 ? -1 : 1;
    }
  }
  // Narrows [*xl, *xr] to the row's pixels and moves to the next row; false when the row holds
  // none (then the bounds are left as they came to be).
  bool Next(int64_t* xl, int64_t* xr) {
    bool empty = false;
    for (cRowEdge& r : m_edges) {
      if (r.side < 0) *xl = std::max(*xl, -r.q);
      else if (r.side > 0) *xr = std::min(*xr, r.q);
      else if (r.q < 0) empty = true;
      r.q += r.dq;
      r.r += r.dr;
      if (r.r >= r.d) {
        r.r -= r.d;
        ++r.q;
      }
    }
    return !empty && *xl <= *xr;
  }

 private:
  struct cRowEdge {
    int64_t q, r, d, dq, dr;  // quotient and remainder of k / d, and their change per row
    int side;                 // -1 bounds from the left, 1 from the right, 0 horizontal (k >= 0)
  };
  cRowEdge m_edges[3];
};

constexpr int kNarrowTiles = 16;  // primitives over more tiles are binned by their tile rectangle
constexpr int kSmallSize = 64;    // primitives within this many pixels each way are shaded in lanes
static_assert(kSmallSize < kChunk, "a small primitive's spans start their texel steps at their first pixel");

}  // namespace

// A triangle after set-up. Its attribute planes (value at the first vertex, change per pixel in
// x and in y) sit in the chunk's plane store, one triple per attribute the pixels read.
struct cGpuRasteriser::cTriangle {
  int32_t X[3], Y[3];          // vertices in 1/256 pixel, clockwise on screen
  int xmin, ymin, xmax, ymax;  // pixels it may cover, within the clip
  float x0, y0;                // the first vertex
  uint32_t flatColor;
  uint32_t planes;
  uint32_t used;  // bit i: attribute i has a plane
  uint8_t attrCount;
  bool perspective, flat;
  bool rect;  // covers exactly xmin .. xmax by ymin .. ymax (a quad drawn as one rectangle)
};

struct cGpuRasteriser::cLine {
  cGpuScreenVertex v0, v1;
  int attrCount;
  bool perspective;
  int ymin, ymax;
};

struct cGpuRasteriser::cClear {
  cGpuRect rect;
  uint32_t flags, color, depthStencil, stencil;
};

namespace {

enum : uint8_t { kTriangle, kLine, kClear };

// A set-up primitive in submission order; `pair` marks a triangle whose quad partner is the next
// record (the two cannot overlap, so they may be shaded together).
struct cRecord {
  uint8_t kind;
  bool pair;
  bool small = false;  // a triangle within kSmallSize pixels each way, known without reading it
  uint32_t state;
  uint32_t index;
};

// A primitive over many tiles: binned once with its tile rectangle.
struct cWide {
  uint32_t record;
  int tx0, ty0, tx1, ty1;
};

// The attributes the pixels of a triangle read: depth for a depth test, 1/w with perspective,
// the colour unless it is flat, and the texture coordinates.
int UsedAttributes(const cGpuPixelState& s, int attrCount, bool perspective, bool flat, int* used) {
  int n = 0;
  for (int i = 0; i < attrCount; ++i) {
    const bool needed = i == kGpuAttrZ     ? s.zTest && s.depth != nullptr
                        : i == kGpuAttrRhw ? perspective
                        : i < kGpuAttrTex  ? !flat
                                           : true;
    if (needed) used[n++] = i;
  }
  return n;
}

}  // namespace

// A stretch of the queue set up by one thread: whole ranges of draws, and what they made.
struct cGpuRasterChunk {
  struct cSegment {
    const cGpuGeometry* geometry;  // null: the clear `first` of `clears`
    uint32_t first, count;
    int state, attrCount;
    const cGpuPixelState* pixelState;
    uint32_t cull;
    uint64_t stateHash;
  };
  std::vector<cSegment> segments;
  uint32_t prims = 0;

  std::vector<cRecord> records;
  std::vector<uint64_t> hashes;  // by record: what it draws, 0 when it is never kept
  std::vector<cGpuRasteriser::cTriangle> triangles;
  std::vector<float> planes;
  std::vector<cGpuRasteriser::cLine> lines;
  std::vector<cGpuRasteriser::cClear> clears;  // as queued
  std::vector<uint64_t> binned;                // tile << 32 | record, in order
  // Records by tile for tiles lo .. hi: sorted[offsets[t - lo] .. offsets[t - lo + 1]).
  std::vector<uint32_t> sorted;
  std::vector<uint32_t> offsets;
  uint32_t lo = 0, hi = 0;
  uint32_t touchedLo = UINT32_MAX, touchedHi = 0;  // every tile it draws in, wide ones too
  std::vector<cWide> wide;
  std::vector<uint8_t> scratch;
  std::vector<cGpuCapturedPrimitive> captured;  // while a capture is set

  void Reset() {
    captured.clear();
    segments.clear();
    prims = 0;
    records.clear();
    hashes.clear();
    triangles.clear();
    planes.clear();
    lines.clear();
    clears.clear();
    binned.clear();
    sorted.clear();
    wide.clear();
    lo = hi = 0;
    touchedLo = UINT32_MAX;
    touchedHi = 0;
  }
};

namespace {

// What a record draws, given its state's hash (SetReuse).
uint64_t TriangleHash(const cGpuRasteriser::cTriangle& t, const float* planes, int planeCount, uint64_t state) {
  cHasher h;
  h.Add(state);
  h.Add2(static_cast<uint32_t>(t.X[0]), static_cast<uint32_t>(t.Y[0]));
  h.Add2(static_cast<uint32_t>(t.X[1]), static_cast<uint32_t>(t.Y[1]));
  h.Add2(static_cast<uint32_t>(t.X[2]), static_cast<uint32_t>(t.Y[2]));
  h.Add2(static_cast<uint32_t>(t.xmin), static_cast<uint32_t>(t.ymin));
  h.Add2(static_cast<uint32_t>(t.xmax), static_cast<uint32_t>(t.ymax));
  h.Add2(cHasher::Bits(t.x0), cHasher::Bits(t.y0));
  h.Add2(t.flatColor, t.used);
  h.Add(static_cast<uint64_t>(t.attrCount) | t.perspective << 8 | t.flat << 9 | t.rect << 10 | uint64_t{kTriangle} << 16);
  h.AddFloats(planes, 3 * planeCount);
  return h.Done();
}

uint64_t LineHash(const cGpuRasteriser::cLine& l, uint64_t state) {
  cHasher h;
  h.Add(state);
  h.Add2(cHasher::Bits(l.v0.x), cHasher::Bits(l.v0.y));
  h.Add2(cHasher::Bits(l.v1.x), cHasher::Bits(l.v1.y));
  h.AddFloats(l.v0.attr, l.attrCount);
  h.AddFloats(l.v1.attr, l.attrCount);
  h.Add2(static_cast<uint32_t>(l.attrCount), l.perspective);
  h.Add2(static_cast<uint32_t>(l.ymin), static_cast<uint32_t>(l.ymax));
  h.Add(uint64_t{kLine} << 16);
  return h.Done();
}

uint64_t ClearHash(const cGpuRasteriser::cClear& c, uint64_t state) {
  cHasher h;
  h.Add(state);
  h.Add2(static_cast<uint32_t>(c.rect.left), static_cast<uint32_t>(c.rect.top));
  h.Add2(static_cast<uint32_t>(c.rect.right), static_cast<uint32_t>(c.rect.bottom));
  h.Add2(c.flags, c.color);
  h.Add2(c.depthStencil, c.stencil);
  h.Add(uint64_t{kClear} << 16);
  return h.Done();
}

}  // namespace

std::vector<uint8_t>& cGpuPrimitiveSink::Scratch() { return m_chunk->scratch; }

void cGpuPrimitiveSink::Capture(uint8_t kind, std::initializer_list<const cGpuScreenVertex*> vertices) {
  cGpuCapturedPrimitive p;
  p.kind = kind;
  p.attrCount = static_cast<uint8_t>(m_attrCount);
  p.cull = m_cull;
  p.state = static_cast<uint32_t>(m_state);
  int i = 0;
  for (const cGpuScreenVertex* v : vertices) p.v[i++] = *v;
  m_chunk->captured.push_back(p);
}

void cGpuPrimitiveSink::Bin(uint32_t record, const cGpuRect& area, const int32_t* X, const int32_t* Y) {
  const int x0 = area.left, x1 = area.right, y0 = area.top, y1 = area.bottom;
  if (x1 < x0 || y1 < y0) return;
  const cGpuRasteriser& r = *m_raster;
  // The bounds are never negative; the device's tiles are powers of two.
  auto column = [&r](int x) { return r.m_shiftW >= 0 ? x >> r.m_shiftW : x / r.m_tileW; };
  auto row = [&r](int y) { return r.m_shiftH >= 0 ? y >> r.m_shiftH : y / r.m_tileH; };
  const int tx0 = column(x0), tx1 = column(x1), ty0 = row(y0), ty1 = row(y1);
  const int tiles = (tx1 - tx0 + 1) * (ty1 - ty0 + 1);
  m_chunk->touchedLo = std::min(m_chunk->touchedLo, static_cast<uint32_t>(ty0 * r.m_columns + tx0));
  m_chunk->touchedHi = std::max(m_chunk->touchedHi, static_cast<uint32_t>(ty1 * r.m_columns + tx1));
  if (tiles > kNarrowTiles) {
    m_chunk->wide.push_back({record, tx0, ty0, tx1, ty1});
    return;
  }
  cEdge edges[3];
  if (X && tiles > 1) Edges(X, Y, edges);
  for (int ty = ty0; ty <= ty1; ++ty) {
    for (int tx = tx0; tx <= tx1; ++tx) {
      if (X && tiles > 1) {
        const cGpuRect rect{std::max(tx * r.m_tileW, x0), std::max(ty * r.m_tileH, y0),
                            std::min(tx * r.m_tileW + r.m_tileW - 1, x1), std::min(ty * r.m_tileH + r.m_tileH - 1, y1)};
        if (Outside(edges, rect)) continue;
      }
      const uint64_t tile = static_cast<uint64_t>(ty) * r.m_columns + tx;
      m_chunk->binned.push_back(tile << 32 | record);
    }
  }
}

namespace {

// A vertex position in 1/256 pixel; false for NaN or a position far outside any guard band.
bool Snap(const cGpuScreenVertex& v, int32_t* x, int32_t* y) {
  if (!(std::fabs(v.x) < 1e6f) || !(std::fabs(v.y) < 1e6f)) return false;
  *x = static_cast<int32_t>(RoundHalfAway(static_cast<double>(v.x) * kSub));
  *y = static_cast<int32_t>(RoundHalfAway(static_cast<double>(v.y) * kSub));
  return true;
}

}  // namespace

void cGpuPrimitiveSink::Triangle(const cGpuScreenVertex& v0, const cGpuScreenVertex& v1,
                                 const cGpuScreenVertex& v2) {
  if (m_raster->m_capture) Capture(cGpuCapturedPrimitive::kTriangle, {&v0, &v1, &v2});
  const cGpuScreenVertex* v[3] = {&v0, &v1, &v2};
  int32_t X[3], Y[3];
  for (int i = 0; i < 3; ++i)
    if (!Snap(*v[i], &X[i], &Y[i])) return;
  SetUpTriangle(v, X, Y);
}

int cGpuPrimitiveSink::SetUpTriangle(const cGpuScreenVertex** v, int32_t* X, int32_t* Y, const cGpuRect* rect) {
  const int64_t cross = (static_cast<int64_t>(X[1]) - X[0]) * (static_cast<int64_t>(Y[2]) - Y[0]) -
                        (static_cast<int64_t>(Y[1]) - Y[0]) * (static_cast<int64_t>(X[2]) - X[0]);
  if (cross == 0) return 0;
  // Screen y points down, so a positive cross product is clockwise as seen on screen.
  if ((m_cull == GPUCULL_CW && cross > 0) || (m_cull == GPUCULL_CCW && cross < 0)) return 0;
  if (cross < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
  }
  const cGpuPixelState& s = *m_pixelState;
  const int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
  const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  int ymin = static_cast<int>(CeilDiv(minY, kSub)), ymax = static_cast<int>(FloorDiv(maxY, kSub));
  int xmin = static_cast<int>(CeilDiv(minX, kSub)), xmax = static_cast<int>(FloorDiv(maxX, kSub));
  if (rect) {
    xmin = rect->left;
    ymin = rect->top;
    xmax = rect->right;
    ymax = rect->bottom;
  }
  if (ymax < ymin || xmax < xmin || ymax < s.clip.top || ymin >= s.clip.bottom || xmax < s.clip.left ||
      xmin >= s.clip.right)
    return 0;

  cGpuRasterChunk& c = *m_chunk;
  cGpuRasteriser::cTriangle t;
  for (int i = 0; i < 3; ++i) {
    t.X[i] = X[i];
    t.Y[i] = Y[i];
  }
  const cGpuRect area = Cut({xmin, ymin, xmax, ymax}, s.clip);
  t.xmin = area.left;
  t.ymin = area.top;
  t.xmax = area.right;
  t.ymax = area.bottom;
  t.attrCount = static_cast<uint8_t>(m_attrCount);
  t.rect = rect != nullptr;
  t.perspective = !(v[0]->attr[kGpuAttrRhw] == v[1]->attr[kGpuAttrRhw] &&
                    v[1]->attr[kGpuAttrRhw] == v[2]->attr[kGpuAttrRhw]);
  t.flat = true;
  for (int k = kGpuAttrColor; k < kGpuAttrColor + 4; ++k)
    t.flat = t.flat && v[0]->attr[k] == v[1]->attr[k] && v[1]->attr[k] == v[2]->attr[k];
  t.flatColor = (ToByte(v[0]->attr[kGpuAttrColor + 3]) << 24) | (ToByte(v[0]->attr[kGpuAttrColor]) << 16) |
                (ToByte(v[0]->attr[kGpuAttrColor + 1]) << 8) | ToByte(v[0]->attr[kGpuAttrColor + 2]);

  const double x0 = static_cast<double>(X[0]) / kSub, y0 = static_cast<double>(Y[0]) / kSub;
  const double ax = static_cast<double>(static_cast<int64_t>(X[1]) - X[0]) / kSub;
  const double ay = static_cast<double>(static_cast<int64_t>(Y[1]) - Y[0]) / kSub;
  const double bx = static_cast<double>(static_cast<int64_t>(X[2]) - X[0]) / kSub;
  const double by = static_cast<double>(static_cast<int64_t>(Y[2]) - Y[0]) / kSub;
  const double area2 = ax * by - bx * ay;
  t.x0 = static_cast<float>(x0);
  t.y0 = static_cast<float>(y0);
  int used[kGpuMaxAttrs];
  const int usedCount = UsedAttributes(s, m_attrCount, t.perspective, t.flat, used);
  t.planes = static_cast<uint32_t>(c.planes.size());
  t.used = 0;
  c.planes.resize(c.planes.size() + 3 * static_cast<size_t>(usedCount));
  float* plane = c.planes.data() + t.planes;
  for (int u = 0; u < usedCount; ++u, plane += 3) {
    const int i = used[u];
    t.used |= 1u << i;
    double q[3];
    for (int k = 0; k < 3; ++k) {
      q[k] = v[k]->attr[i];
      if (t.perspective && i >= kGpuAttrColor) q[k] *= v[k]->attr[kGpuAttrRhw];
    }
    plane[0] = static_cast<float>(q[0]);
    plane[1] = static_cast<float>(((q[1] - q[0]) * by - (q[2] - q[0]) * ay) / area2);
    plane[2] = static_cast<float>(((q[2] - q[0]) * ax - (q[1] - q[0]) * bx) / area2);
  }
  const uint32_t record = static_cast<uint32_t>(c.records.size());
  c.records.push_back({kTriangle, false, t.xmax - t.xmin < kSmallSize && t.ymax - t.ymin < kSmallSize,
                       static_cast<uint32_t>(m_state), static_cast<uint32_t>(c.triangles.size())});
  c.hashes.push_back(m_stateHash ? TriangleHash(t, c.planes.data() + t.planes, usedCount, m_stateHash) : 0);
  c.triangles.push_back(t);
  if (rect) Bin(record, area, nullptr, nullptr);  // a rectangle fills every tile of its box
  else Bin(record, area, t.X, t.Y);
  return cross > 0 ? 1 : -1;
}

namespace {

// The pixels an axis-aligned rectangle of corners in 1/256 pixel covers, its edges taken as the
// fill rule takes a quad's outer edges (left and top in, right and bottom out), so exactly the
// union of its two triangles; false when the corners are not such a rectangle.
bool RectangleCover(const int32_t* X, const int32_t* Y, cGpuRect* rect) {
  const bool alongX = X[0] == X[3] && X[1] == X[2] && Y[0] == Y[1] && Y[2] == Y[3];
  const bool alongY = X[0] == X[1] && X[2] == X[3] && Y[1] == Y[2] && Y[0] == Y[3];
  if (!(alongX || alongY) || X[0] == X[2] || Y[0] == Y[2]) return false;
  const int64_t x0 = std::min(X[0], X[2]), x1 = std::max(X[0], X[2]);
  const int64_t y0 = std::min(Y[0], Y[2]), y1 = std::max(Y[0], Y[2]);
  *rect = {static_cast<int32_t>(CeilDiv(x0, kSub)), static_cast<int32_t>(CeilDiv(y0, kSub)),
           static_cast<int32_t>(CeilDiv(x1, kSub) - 1), static_cast<int32_t>(CeilDiv(y1, kSub) - 1)};
  return true;
}

// True when every attribute is linear over the quad (a parallelogram): a0 + a2 = a1 + a3, with
// one 1/w, so its first triangle's planes are the second's too.
bool Linear(const cGpuScreenVertex* const* v, int attrCount) {
  const float rhw = v[0]->attr[kGpuAttrRhw];
  if (!(v[1]->attr[kGpuAttrRhw] == rhw && v[2]->attr[kGpuAttrRhw] == rhw && v[3]->attr[kGpuAttrRhw] == rhw))
    return false;
  for (int i = 0; i < attrCount; ++i) {
    if (i == kGpuAttrRhw) continue;
    const double a = static_cast<double>(v[0]->attr[i]) + v[2]->attr[i];
    const double b = static_cast<double>(v[1]->attr[i]) + v[3]->attr[i];
    if (!(a == b)) return false;
  }
  return true;
}

}  // namespace

void cGpuPrimitiveSink::Quad(const cGpuScreenVertex& v0, const cGpuScreenVertex& v1, const cGpuScreenVertex& v2,
                             const cGpuScreenVertex& v3) {
  const cGpuScreenVertex* v[4] = {&v0, &v1, &v2, &v3};
  int32_t X[4], Y[4];
  for (int i = 0; i < 4; ++i) {
    if (!Snap(*v[i], &X[i], &Y[i])) {  // each triangle is dropped on its own
      Triangle(v0, v1, v2);
      Triangle(v2, v3, v0);
      return;
    }
  }
  if (m_raster->m_capture) {
    Capture(cGpuCapturedPrimitive::kTriangle, {&v0, &v1, &v2});
    Capture(cGpuCapturedPrimitive::kTriangle, {&v2, &v3, &v0});
  }
  cGpuRasterChunk& c = *m_chunk;
  const size_t first = c.records.size();
  const cGpuScreenVertex* va[3] = {v[0], v[1], v[2]};
  int32_t Xa[3] = {X[0], X[1], X[2]}, Ya[3] = {Y[0], Y[1], Y[2]};
  // An axis-aligned screen rectangle with linear attributes: one primitive with the first
  // triangle's planes over the pixels of both.
  cGpuRect rect;
  if (RectangleCover(X, Y, &rect) && Linear(v, m_attrCount)) {
    SetUpTriangle(va, Xa, Ya, &rect);
    return;
  }
  const cGpuScreenVertex* vb[3] = {v[2], v[3], v[0]};
  int32_t Xb[3] = {X[2], X[3], X[0]}, Yb[3] = {Y[2], Y[3], Y[0]};
  const int a = SetUpTriangle(va, Xa, Ya);
  const int b = SetUpTriangle(vb, Xb, Yb);
  // Both kept and wound alike: they lie on either side of their shared edge v2 v0, whose pixels
  // the fill rule gives to one of them, so no pixel is in both.
  if (a != 0 && a == b) c.records[first].pair = true;
}

void cGpuPrimitiveSink::Line(const cGpuScreenVertex& v0, const cGpuScreenVertex& v1) {
  if (m_raster->m_capture) Capture(cGpuCapturedPrimitive::kLine, {&v0, &v1});
  for (const cGpuScreenVertex* p : {&v0, &v1})
    if (!(std::fabs(p->x) < 1e6f) || !(std::fabs(p->y) < 1e6f)) return;
  cGpuRasterChunk& c = *m_chunk;
  cGpuRasteriser::cLine l;
  l.v0 = v0;
  l.v1 = v1;
  l.attrCount = m_attrCount;
  l.perspective = v0.attr[kGpuAttrRhw] != v1.attr[kGpuAttrRhw];
  if (l.perspective) {
    for (int i = kGpuAttrColor; i < m_attrCount; ++i) {
      l.v0.attr[i] *= v0.attr[kGpuAttrRhw];
      l.v1.attr[i] *= v1.attr[kGpuAttrRhw];
    }
  }
  l.ymin = static_cast<int>(std::floor(std::min(v0.y, v1.y) + 0.5f));
  l.ymax = static_cast<int>(std::floor(std::max(v0.y, v1.y) + 0.5f));
  // A pixel wider than the end points: the stepped minor coordinate may round past them.
  const int xmin = static_cast<int>(std::floor(std::min(v0.x, v1.x) + 0.5f)) - 1;
  const int xmax = static_cast<int>(std::floor(std::max(v0.x, v1.x) + 0.5f)) + 1;
  const uint32_t record = static_cast<uint32_t>(c.records.size());
  c.records.push_back({kLine, false, false, static_cast<uint32_t>(m_state), static_cast<uint32_t>(c.lines.size())});
  c.hashes.push_back(m_stateHash ? LineHash(l, m_stateHash) : 0);
  c.lines.push_back(l);
  Bin(record, Cut({xmin, l.ymin - 1, xmax, l.ymax + 1}, m_pixelState->clip), nullptr, nullptr);
}

namespace {

using cTriangle = cGpuRasteriser::cTriangle;

// A triangle's planes for its pixels: `dadx` holds the step per pixel of each attribute it uses,
// by attribute (the others are never read).
struct cPlanes {
  float dadx[kGpuMaxAttrs];
  uint8_t used[kGpuMaxAttrs];
  int count = 0;
  const float* planes;
  cPlanes(const cTriangle& t, const float* p) : planes(p) {
    for (uint32_t m = t.used; m != 0; m &= m - 1) {
      const int i = __builtin_ctz(m);
      used[count] = static_cast<uint8_t>(i);
      dadx[i] = planes[3 * count + 1];
      ++count;
    }
  }
  // The attributes at the first pixel (xl, py) of a span, from the plane alone, so every pixel's
  // values depend on the primitive and its row, never on the tile.
  void Start(const cTriangle& t, int64_t xl, int py, float* start) const {
    const double ox = static_cast<double>(xl) - t.x0, oy = static_cast<double>(py) - t.y0;
    for (int u = 0; u < count; ++u) {
      const float* q = planes + 3 * u;
      start[used[u]] = static_cast<float>(q[0] + q[1] * ox + q[2] * oy);
    }
  }
};

void RasterTriangle(const cGpuPixelState& s, const cGpuOutputPlan& plan, const cTriangle& t, const float* planes,
                    const cEdge* edges, const cGpuRect& tile) {
  const int ya = std::max(t.ymin, tile.top);
  const int yb = std::min(t.ymax, tile.bottom - 1);
  if (yb < ya) return;
  cRowWalker rows(t.rect ? nullptr : edges, ya);  // a rectangle's rows need no edges
  const cPlanes p(t, planes);
  float start[kGpuMaxAttrs] = {};
  for (int py = ya; py <= yb; ++py) {
    int64_t xl = s.clip.left, xr = s.clip.right - 1;
    if (t.rect) {
      xl = t.xmin;
      xr = t.xmax;
    } else if (!rows.Next(&xl, &xr)) {
      continue;
    }
    const int64_t from = std::max<int64_t>(xl, tile.left), to = std::min<int64_t>(xr, tile.right - 1);
    if (from > to) continue;
    p.Start(t, xl, py, start);
    ShadeSpan(s, plan, start, p.dadx, t.perspective, t.flat, t.flatColor, static_cast<int>(xl), py,
              static_cast<int>(xr - xl + 1), static_cast<int>(from - xl), static_cast<int>(to - xl + 1), tile);
  }
}

// Shades what the batch holds and empties it.
void ShadeBatch(const cGpuPixelState& s, const cGpuOutputPlan& plan, cLaneBatch* batch) {
  if (batch->count > 0) ShadeLanes(s, plan, *batch);
  batch->count = batch->lanes = batch->primitives = 0;
}

// Adds the rows of a small triangle within the tile to the batch, shading the batch whenever it
// fills.
void BatchTriangle(const cGpuPixelState& s, const cGpuOutputPlan& plan, const cTriangle& t, const float* planes,
                   const cGpuRect& tile, cLaneBatch* batch) {
  const int ya = std::max(t.ymin, tile.top);
  const int yb = std::min(t.ymax, tile.bottom - 1);
  if (yb < ya) return;
  if (batch->primitives == kLanePrimitives) ShadeBatch(s, plan, batch);
  int which = batch->primitives++;
  cLanePrimitive& q = batch->primitive[which];
  q.perspective = t.perspective;
  q.flat = t.flat;
  q.flatColor = t.flatColor;
  q.planes = planes;
  q.usedCount = 0;
  for (uint32_t m = t.used; m != 0; m &= m - 1) {
    const int i = __builtin_ctz(m);
    q.step[i] = planes[3 * q.usedCount + 1];
    q.used[q.usedCount++] = static_cast<uint8_t>(i);
  }
  cEdge edges[3];
  if (!t.rect) Edges(t.X, t.Y, edges);
  cRowWalker rows(t.rect ? nullptr : edges, ya);  // a rectangle's rows need no edges
  for (int py = ya; py <= yb; ++py) {
    int64_t xl = s.clip.left, xr = s.clip.right - 1;
    if (t.rect) {
      xl = t.xmin;
      xr = t.xmax;
    } else if (!rows.Next(&xl, &xr)) {
      continue;
    }
    const int64_t from = std::max<int64_t>(xl, tile.left), to = std::min<int64_t>(xr, tile.right - 1);
    if (from > to) continue;
    const int n = static_cast<int>(to - from + 1);
    if (batch->count == kLaneSpans || batch->lanes + n > kRun) {
      // Full: this primitive goes on as the first of the next batch.
      const cLanePrimitive kept = batch->primitive[which];
      ShadeBatch(s, plan, batch);
      batch->primitive[0] = kept;
      batch->primitives = 1;
      which = 0;
    }
    const int i = batch->count++;
    batch->x[i] = static_cast<int>(from);
    batch->y[i] = py;
    batch->n[i] = n;
    batch->k[i] = static_cast<int>(from - xl);
    batch->length[i] = static_cast<int>(xr - xl + 1);
    batch->of[i] = static_cast<uint8_t>(which);
    batch->ox[i] = static_cast<double>(xl) - t.x0;
    batch->oy[i] = static_cast<double>(py) - t.y0;
    batch->lanes += n;
  }
}

#if GPU_AVX2_FILTER
// Whether the small rectangles of a state may be shaded by ShadeSprite: one stage modulating the
// texture of slot 0, filtered bilinearly eight texels at a time, by the vertex colour (colour and
// alpha alike), no depth test, and a merge the blend masks cover. Particles are drawn so.
bool SpriteState(const cGpuPixelState& s, const cGpuOutputPlan& p) {
  if (!g_avx2 || s.stageCount != 1 || s.slotCount < 1 || (s.zTest && s.depth)) return false;
  const cGpuStage& g = s.stages[0];
  const uint32_t a1 = g.colorArg1 & GPUTA_SELECTMASK, a2 = g.colorArg2 & GPUTA_SELECTMASK;
  auto diffuse = [](uint32_t a) { return a == GPUTA_DIFFUSE || a == GPUTA_CURRENT; };  // CURRENT: diffuse at stage 0
  const cGpuSampler& m = s.samplers[0];
  return g.slot == 0 && g.colorOp == GPUTOP_MODULATE && g.alphaOp == g.colorOp && g.alphaArg1 == g.colorArg1 &&
         g.alphaArg2 == g.colorArg2 && ((a1 == GPUTA_TEXTURE && diffuse(a2)) || (diffuse(a1) && a2 == GPUTA_TEXTURE)) &&
         m.view.texels && m.linear && m.vector && p.path != cGpuOutputPlan::kGeneric;
}

// A rectangle of one colour with affine texel coordinates, as SpriteState's states draw it.
bool SpriteRecord(const cTriangle& t) {
  constexpr uint32_t uv = 3u << kGpuAttrTex;
  return t.rect && t.flat && !t.perspective && (t.used & uv) == uv;
}

// Round(a * b / 255) of the bytes in the low halves of 16-bit lanes, as Mul255Lane.
GPU_AVX2 __m256i Mul255Lanes(__m256i a, __m256i b) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
  return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

// Byte by byte round(a * b / 255) of packed texels, as OpModulate.
GPU_AVX2 __m256i ModulateTexels(__m256i a, __m256i b) {
  const __m256i bytes = _mm256_set1_epi32(0x00FF00FF);
  const __m256i lo = Mul255Lanes(_mm256_and_si256(a, bytes), _mm256_and_si256(b, bytes));
  const __m256i hi = Mul255Lanes(_mm256_and_si256(_mm256_srli_epi32(a, 8), bytes), _mm256_and_si256(_mm256_srli_epi32(b, 8), bytes));
  return _mm256_or_si256(lo, _mm256_slli_epi32(hi, 8));
}

// The bilinear texels of lanes on one texel row pair (every lane's v is `fv`) of a texture at most
// 16 texels wide, without gathers: the two rows are weighted down into one row of sums held in
// registers, and each lane weights the sums of its two columns across (BilinearRowAvx2's way, so
// BilinearAvx2's values). Lanes within one texel of the edges take the texels Address gives
// there; a group of eight reaching further is filtered by BilinearAvx2. False, writing nothing,
// when the rows or the addressing do not allow it.
GPU_AVX2 bool SpriteRowAvx2(const cGpuSampler& s, const int32_t* fu, int32_t fv, int lanes, uint32_t* out) {
  const int w = static_cast<int>(s.view.width), h = static_cast<int>(s.view.height);
  if (w > 16 || s.addressU == GPUTADDRESS_BORDER || s.addressV == GPUTADDRESS_BORDER) return false;
  const bool wrapU = s.addressU != GPUTADDRESS_CLAMP && s.addressU != GPUTADDRESS_MIRROR &&
                     s.addressU != GPUTADDRESS_MIRRORONCE;
  const bool wrapV = s.addressV != GPUTADDRESS_CLAMP && s.addressV != GPUTADDRESS_MIRROR &&
                     s.addressV != GPUTADDRESS_MIRRORONCE;
  const int32_t y = fv - 128, y0 = y >> 8;
  if (y0 < -1 || y0 > h - 1) return false;
  auto rowOf = [&](int i) { return i < 0 ? (wrapV ? h - 1 : 0) : (i >= h ? (wrapV ? 0 : h - 1) : i); };
  const uint32_t fy = static_cast<uint32_t>(y & 255);
  const uint32_t* top = s.view.texels + static_cast<size_t>(rowOf(y0)) * s.view.pitch;
  const uint32_t* bottom = s.view.texels + static_cast<size_t>(rowOf(y0 + 1)) * s.view.pitch;
  const __m256i order = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i m0 = _mm256_cmpgt_epi32(_mm256_set1_epi32(w), order), m1 = _mm256_cmpgt_epi32(_mm256_set1_epi32(w - 8), order);
  const __m256i alphaOr = _mm256_set1_epi32(static_cast<int>(s.view.alphaOr));
  const __m256i bytes = _mm256_set1_epi32(0x00FF00FF), whole = _mm256_set1_epi32(0x01000100);
  const __m256i wy1 = _mm256_set1_epi32(static_cast<int>(fy | fy << 16)), wy0 = _mm256_sub_epi16(whole, wy1);
  const int* t = reinterpret_cast<const int*>(top);
  const int* b = reinterpret_cast<const int*>(bottom);
  const __m256i t0 = _mm256_or_si256(_mm256_maskload_epi32(t, m0), alphaOr), t1 = _mm256_or_si256(_mm256_maskload_epi32(t + 8, m1), alphaOr);
  const __m256i b0 = _mm256_or_si256(_mm256_maskload_epi32(b, m0), alphaOr), b1 = _mm256_or_si256(_mm256_maskload_epi32(b + 8, m1), alphaOr);
  const __m256i rb0 = Across(_mm256_and_si256(t0, bytes), _mm256_and_si256(b0, bytes), wy0, wy1);
  const __m256i rb1 = Across(_mm256_and_si256(t1, bytes), _mm256_and_si256(b1, bytes), wy0, wy1);
  const __m256i ga0 = Across(_mm256_and_si256(_mm256_srli_epi32(t0, 8), bytes), _mm256_and_si256(_mm256_srli_epi32(b0, 8), bytes), wy0, wy1);
  const __m256i ga1 = Across(_mm256_and_si256(_mm256_srli_epi32(t1, 8), bytes), _mm256_and_si256(_mm256_srli_epi32(b1, 8), bytes), wy0, wy1);
  const __m256i half = _mm256_set1_epi32(128), fraction = _mm256_set1_epi32(255), one = _mm256_set1_epi32(1);
  const __m256i minus = _mm256_set1_epi32(-1), seven = _mm256_set1_epi32(7);
  const __m256i width = _mm256_set1_epi32(w), lastU = _mm256_set1_epi32(w - 1);
  for (int j = 0; j < lanes; j += 8) {
    const __m256i x = _mm256_sub_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(fu + j)), half);
    const __m256i x0 = _mm256_srai_epi32(x, 8);
    const __m256i far = _mm256_or_si256(_mm256_cmpgt_epi32(minus, x0), _mm256_cmpgt_epi32(x0, lastU));
    if (!_mm256_testz_si256(far, far)) {
      alignas(32) int32_t v[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(v), _mm256_set1_epi32(fv));
      BilinearAvx2(s, fu + j, v, 8, out + j);
      continue;
    }
    const __m256i c0 = EdgeAddress(x0, wrapU, width, lastU), c1 = EdgeAddress(_mm256_add_epi32(x0, one), wrapU, width, lastU);
    const __m256i high0 = _mm256_cmpgt_epi32(c0, seven), high1 = _mm256_cmpgt_epi32(c1, seven);
    const __m256i rbL = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(rb0, c0), _mm256_permutevar8x32_epi32(rb1, c0), high0);
    const __m256i rbR = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(rb0, c1), _mm256_permutevar8x32_epi32(rb1, c1), high1);
    const __m256i gaL = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(ga0, c0), _mm256_permutevar8x32_epi32(ga1, c0), high0);
    const __m256i gaR = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(ga0, c1), _mm256_permutevar8x32_epi32(ga1, c1), high1);
    const __m256i fx = _mm256_and_si256(x, fraction);
    const __m256i wx1 = _mm256_or_si256(fx, _mm256_slli_epi32(fx, 16)), wx0 = _mm256_sub_epi16(whole, wx1);
    const __m256i r = Down(rbL, rbR, wx0, wx1), g = Down(gaL, gaR, wx0, wx1);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + j), _mm256_or_si256(r, _mm256_slli_epi32(g, 8)));
  }
  return true;
}

// One byte of each 16-bit lane of the blend (the low one or, shifted by 8, the high one): the
// saturated sum of the source and destination times their factors, as MergeLanes makes it.
GPU_AVX2 __m256i BlendHalf(__m256i c, __m256i sf, __m256i d, __m256i df, int shift) {
  const __m256i bytes = _mm256_set1_epi32(0x00FF00FF);
  const __m256i sum = _mm256_add_epi16(
      Mul255Lanes(_mm256_and_si256(_mm256_srli_epi32(c, shift), bytes), _mm256_and_si256(_mm256_srli_epi32(sf, shift), bytes)),
      Mul255Lanes(_mm256_and_si256(_mm256_srli_epi32(d, shift), bytes), _mm256_and_si256(_mm256_srli_epi32(df, shift), bytes)));
  return _mm256_min_epu16(sum, _mm256_set1_epi16(255));
}

// A small rectangle shaded row by row straight in the target, eight pixels at a time: the pixels
// ShadeLanes gives it, from the same starts, texel coordinates, filter, stage, tests and blend,
// without gathering its rows into lanes. Pixels outside `area` are neither read nor written.
__attribute__((target("avx2"))) void ShadeSprite(const cGpuPixelState& s, const cGpuOutputPlan& plan,
                                                 const cTriangle& t, const float* planes, const cGpuRect& area) {
  const int ya = std::max(t.ymin, area.top), yb = std::min(t.ymax, area.bottom - 1);
  const int from = std::max(t.xmin, area.left), to = std::min(t.xmax, area.right - 1);
  if (yb < ya || from > to) return;
  constexpr int kMaxLanes = kSmallSize + 8;
  const int n = to - from + 1, k = from - t.xmin, length = t.xmax - t.xmin + 1;
  const int lanes = (n + 7) & ~7;
  const cGpuSampler& sm = s.samplers[0];
  constexpr int iu = kGpuAttrTex, iv = iu + 1;
  const float* qu = planes + 3 * __builtin_popcount(t.used & ((1u << iu) - 1));
  const float* qv = qu + 3;
  const float su = static_cast<float>(sm.view.width) * 256.0f, sv = static_cast<float>(sm.view.height) * 256.0f;
  float step[kGpuMaxAttrs];
  step[iu] = qu[1];
  step[iv] = qv[1];
  const cFixedSteps steps = FixedSteps(step, 0, su, sv);
  const double ox = static_cast<double>(t.xmin) - t.x0;
  const double anchorLength = length < kChunk ? length : kChunk, limit = 1073741824.0;
  const __m256i order = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  // Lanes past the row repeat its last texel, as ShadeLanes pads its lanes.
  const __m256i last = _mm256_set1_epi32(n - 1);
  const __m256i diffuse = _mm256_set1_epi32(static_cast<int>(t.flatColor));
  const __m256i low = _mm256_set1_epi32(plan.alphaLow - 1), high = _mm256_set1_epi32(plan.alphaHigh + 1);
  const __m256i invert = _mm256_set1_epi32(static_cast<int>(plan.alphaInvert));
  const __m256i force = _mm256_set1_epi32(static_cast<int>(plan.forceAlpha));
  const __m256i wm = _mm256_set1_epi32(static_cast<int>(plan.writeMask));
  const cGpuOutputPlan::cFactor& fa = plan.srcFactor;
  const cGpuOutputPlan::cFactor& fb = plan.dstFactor;
  const __m256i aSrc = _mm256_set1_epi32(static_cast<int>(fa.src)), aSrcA = _mm256_set1_epi32(static_cast<int>(fa.srcAlpha));
  const __m256i aDst = _mm256_set1_epi32(static_cast<int>(fa.dst)), aDstA = _mm256_set1_epi32(static_cast<int>(fa.dstAlpha));
  const __m256i aConst = _mm256_set1_epi32(static_cast<int>(fa.constant)), aInv = _mm256_set1_epi32(static_cast<int>(fa.invert));
  const __m256i bSrc = _mm256_set1_epi32(static_cast<int>(fb.src)), bSrcA = _mm256_set1_epi32(static_cast<int>(fb.srcAlpha));
  const __m256i bDst = _mm256_set1_epi32(static_cast<int>(fb.dst)), bDstA = _mm256_set1_epi32(static_cast<int>(fb.dstAlpha));
  const __m256i bConst = _mm256_set1_epi32(static_cast<int>(fb.constant)), bInv = _mm256_set1_epi32(static_cast<int>(fb.invert));
  const __m256i alphaBytes = _mm256_set1_epi32(0x01010101);
  alignas(32) int32_t fu[kMaxLanes], fv[kMaxLanes];
  alignas(32) uint32_t tex[kMaxLanes];
  for (int py = ya; py <= yb; ++py) {
    bool rowV = false;  // every lane's v the same
    const double oy = static_cast<double>(py) - t.y0;
    const float startU = static_cast<float>(static_cast<double>(qu[0]) + static_cast<double>(qu[1]) * ox +
                                            static_cast<double>(qu[2]) * oy);
    const float startV = static_cast<float>(static_cast<double>(qv[0]) + static_cast<double>(qv[1]) * ox +
                                            static_cast<double>(qv[2]) * oy);
    const double u0 = static_cast<double>(startU) * su * 256.0, v0 = static_cast<double>(startV) * sv * 256.0;
    if (std::fabs(u0) < limit && std::fabs(u0 + steps.du * anchorLength) < limit && std::fabs(v0) < limit &&
        std::fabs(v0 + steps.dv * anchorLength) < limit) {
      const uint32_t da = static_cast<uint32_t>(steps.da), db = static_cast<uint32_t>(steps.db);
      const __m256i a = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(static_cast<int32_t>(std::floor(u0))) +
                                                           static_cast<uint32_t>(k) * da));
      const __m256i b = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(static_cast<int32_t>(std::floor(v0))) +
                                                           static_cast<uint32_t>(k) * db));
      rowV = db == 0;
      const __m256i vda = _mm256_set1_epi32(static_cast<int>(da)), vdb = _mm256_set1_epi32(static_cast<int>(db));
      for (int j = 0; j < lanes; j += 8) {
        const __m256i at = _mm256_min_epi32(_mm256_add_epi32(order, _mm256_set1_epi32(j)), last);
        _mm256_store_si256(reinterpret_cast<__m256i*>(fu + j),
                           _mm256_srai_epi32(_mm256_add_epi32(a, _mm256_mullo_epi32(at, vda)), 8));
        _mm256_store_si256(reinterpret_cast<__m256i*>(fv + j),
                           _mm256_srai_epi32(_mm256_add_epi32(b, _mm256_mullo_epi32(at, vdb)), 8));
      }
    } else {
      float at[kGpuMaxAttrs];
      at[iu] = startU;
      at[iv] = startV;
      TexCoords(at, step, k, k, n, 0, nullptr, false, nullptr, su, sv, fu, fv);
      for (int j = n; j < lanes; ++j) {
        fu[j] = fu[n - 1];
        fv[j] = fv[n - 1];
      }
    }
    if (!rowV || !SpriteRowAvx2(sm, fu, fv[0], lanes, tex)) BilinearAvx2(sm, fu, fv, lanes, tex);
    uint32_t* row = s.color + static_cast<size_t>(py) * s.colorPitch + from;
    for (int j = 0; j < lanes; j += 8) {
      const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - j), order);
      const __m256i c = ModulateTexels(_mm256_load_si256(reinterpret_cast<const __m256i*>(tex + j)), diffuse);
      __m256i pass = inside;
      if (s.alphaTest) {
        const __m256i alpha = _mm256_srli_epi32(c, 24);
        const __m256i ok = _mm256_xor_si256(_mm256_and_si256(_mm256_cmpgt_epi32(alpha, low), _mm256_cmpgt_epi32(high, alpha)), invert);
        pass = _mm256_and_si256(pass, ok);
        if (_mm256_testz_si256(pass, pass)) continue;
      }
      int* at = reinterpret_cast<int*>(row + j);
      const __m256i d = _mm256_maskload_epi32(at, inside);
      __m256i out = c;
      if (plan.path != cGpuOutputPlan::kCopy) {
        const __m256i ca = _mm256_mullo_epi32(_mm256_srli_epi32(c, 24), alphaBytes);
        const __m256i dA = _mm256_mullo_epi32(_mm256_srli_epi32(d, 24), alphaBytes);
        const __m256i sf = _mm256_xor_si256(
            _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(_mm256_and_si256(c, aSrc), _mm256_and_si256(ca, aSrcA)),
                                            _mm256_or_si256(_mm256_and_si256(d, aDst), _mm256_and_si256(dA, aDstA))),
                            aConst),
            aInv);
        const __m256i df = _mm256_xor_si256(
            _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(_mm256_and_si256(c, bSrc), _mm256_and_si256(ca, bSrcA)),
                                            _mm256_or_si256(_mm256_and_si256(d, bDst), _mm256_and_si256(dA, bDstA))),
                            bConst),
            bInv);
        out = _mm256_or_si256(BlendHalf(c, sf, d, df, 0), _mm256_slli_epi32(BlendHalf(c, sf, d, df, 8), 8));
      }
      out = _mm256_or_si256(out, force);
      if (!plan.plainWrite) out = _mm256_or_si256(_mm256_and_si256(out, wm), _mm256_andnot_si256(wm, d));
      _mm256_maskstore_epi32(at, pass, out);
    }
  }
}
#else
bool SpriteState(const cGpuPixelState&, const cGpuOutputPlan&) { return false; }
bool SpriteRecord(const cTriangle&) { return false; }
void ShadeSprite(const cGpuPixelState&, const cGpuOutputPlan&, const cTriangle&, const float*, const cGpuRect&) {}
#endif

// The pixels of small primitives in one tile waiting to be shaded together: those of one state
// whose boxes do not meet. A primitive that would meet one of them, or comes with another state,
// has the batch shaded first, so every pixel still sees the primitives over it in their order.
class cSmallBatcher {
 public:
  cSmallBatcher(const cGpuRect& tile) : m_tile(tile) {}
  // The batch shaded; anything else drawn in the tile after this sees its pixels.
  void Flush() {
    if (m_state) ShadeBatch(*m_state, *m_plan, &m_batch);
    m_state = nullptr;
    m_boxes = 0;
  }
  // Adds one small triangle, or the two of a quad (which never overlap each other).
  void Add(const cGpuPixelState& s, const cGpuOutputPlan& plan, const cTriangle* const* t,
           const float* const* planes, int count) {
    cGpuRect box{std::max(m_tile.left, t[0]->xmin), std::max(m_tile.top, t[0]->ymin),
                 std::min(m_tile.right - 1, t[0]->xmax), std::min(m_tile.bottom - 1, t[0]->ymax)};
    for (int i = 1; i < count; ++i) {
      box.left = std::min(box.left, std::max(m_tile.left, t[i]->xmin));
      box.top = std::min(box.top, std::max(m_tile.top, t[i]->ymin));
      box.right = std::max(box.right, std::min(m_tile.right - 1, t[i]->xmax));
      box.bottom = std::max(box.bottom, std::min(m_tile.bottom - 1, t[i]->ymax));
    }
    if (m_state != &s || m_boxes == kLanePrimitives || Meets(box)) Flush();
    m_state = &s;
    m_plan = &plan;
    if (m_boxes == 0) m_union = box;
    m_union = {std::min(m_union.left, box.left), std::min(m_union.top, box.top),
               std::max(m_union.right, box.right), std::max(m_union.bottom, box.bottom)};
    m_box[m_boxes++] = box;
    for (int i = 0; i < count; ++i) BatchTriangle(s, plan, *t[i], planes[i], m_tile, &m_batch);
  }

 private:
  static bool Overlap(const cGpuRect& a, const cGpuRect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
  }
  bool Meets(const cGpuRect& box) const {
    if (m_boxes == 0 || !Overlap(m_union, box)) return false;
    for (int i = 0; i < m_boxes; ++i)
      if (Overlap(m_box[i], box)) return true;
    return false;
  }

  cGpuRect m_tile;
  const cGpuPixelState* m_state = nullptr;
  const cGpuOutputPlan* m_plan = nullptr;
  cLaneBatch m_batch;
  cGpuRect m_box[kLanePrimitives], m_union{};
  int m_boxes = 0;
};

void RasterLine(const cGpuPixelState& s, const cGpuOutputPlan& plan, const cGpuRasteriser::cLine& l,
                const cGpuRect& tile) {
  const float dx = l.v1.x - l.v0.x, dy = l.v1.y - l.v0.y;
  if (dx == 0.0f && dy == 0.0f) return;
  const bool xMajor = std::fabs(dx) >= std::fabs(dy);
  const float a0 = xMajor ? l.v0.x : l.v0.y, a1 = xMajor ? l.v1.x : l.v1.y;
  const int is = static_cast<int>(std::floor(a0 + 0.5f)), ie = static_cast<int>(std::floor(a1 + 0.5f));
  const int dir = ie >= is ? 1 : -1;
  const int count = std::abs(ie - is) + (s.lastPixel ? 1 : 0);
  // Only the steps whose major coordinate falls inside the tile.
  const int lo = xMajor ? tile.left : tile.top, hi = (xMajor ? tile.right : tile.bottom) - 1;
  int k0 = dir > 0 ? lo - is : is - hi, k1 = dir > 0 ? hi - is : is - lo;
  k0 = std::max(k0, 0);
  k1 = std::min(k1, count - 1);
  float value[kGpuMaxAttrs], zero[kGpuMaxAttrs] = {};
  for (int k = k0; k <= k1; ++k) {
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
    if (py < tile.top || py >= tile.bottom || px < tile.left || px >= tile.right || py < s.clip.top ||
        py >= s.clip.bottom || px < s.clip.left || px >= s.clip.right)
      continue;
    for (int i = 0; i < l.attrCount; ++i) value[i] = l.v0.attr[i] + t * (l.v1.attr[i] - l.v0.attr[i]);
    ShadeSpan(s, plan, value, zero, l.perspective, false, 0, px, py, 1, 0, 1, tile);
  }
}
void RunClear(const cGpuPixelState& s, const cGpuRasteriser::cClear& c, const cGpuRect& tile) {
  const int xa = std::max(c.rect.left, tile.left), xb = std::min(c.rect.right, tile.right);
  const int ya = std::max(c.rect.top, tile.top), yb = std::min(c.rect.bottom, tile.bottom);
  if (xb <= xa || yb <= ya) return;
  if (c.flags & GPUCLEAR_TARGET) {
    uint32_t color = s.colorHasAlpha ? c.color : (c.color | 0xFF000000u);
    for (int y = ya; y < yb; ++y) {
      uint32_t* row = s.color + static_cast<size_t>(y) * s.colorPitch;
      std::fill(row + xa, row + xb, color);
    }
  }
  uint32_t keep = 0xFFFFFFFFu;
  if (c.flags & GPUCLEAR_ZBUFFER) keep &= 0x000000FFu;
  if (c.flags & GPUCLEAR_STENCIL) keep &= 0xFFFFFF00u;
  if (s.depth && keep != 0xFFFFFFFFu) {
    const int xd = std::min(xb, s.depthWidth), yd = std::min(yb, s.depthHeight);
    for (int y = ya; y < yd; ++y) {
      uint32_t* row = s.depth + static_cast<size_t>(y) * s.depthPitch;
      if (keep == 0) std::fill(row + xa, row + xd, c.depthStencil);  // depth and stencil: no read
      else for (int x = xa; x < xd; ++x) row[x] = (row[x] & keep) | (c.depthStencil & ~keep);
    }
  }
}

}  // namespace

namespace {

constexpr size_t kMaxChunks = 4096;

int Log2(int size) { return (size & (size - 1)) == 0 ? __builtin_ctz(static_cast<unsigned>(size)) : -1; }

}  // namespace

// Records of the tile drawn in the last flush, in order: what each drew and its columns.
struct cGpuRasteriser::cTileRecord {
  uint64_t hash;
  int32_t x0, x1;  // x0 > x1: it was hidden, so it changed no pixel
};

// What the rasteriser keeps of one tile of the kept target (SetReuse).
struct cGpuRasteriser::cTileKeep {
  uint64_t token = 0;            // names the tile's colour now; 0 unknown
  uint64_t copyToken = 0;        // names `copy`; 0 none
  std::vector<uint32_t> copy;    // the tile's colour (within the target), rows packed
  std::vector<uint32_t> depthRuns;  // its depth then: value, count, value, count ... in row order
  std::vector<uint64_t> chain;   // the tokens of the last flush that drew here, from its start
  std::vector<cTileRecord> records;  // its records
};

struct cGpuRasteriser::cReuseCounters {
  std::atomic<uint64_t> drawn{0}, resumed{0}, skipped{0}, partial{0}, hidden{0};
};

cGpuRasteriser::cGpuRasteriser(int workers) : m_chunks(kMaxChunks), m_counters(std::make_unique<cReuseCounters>()) {
  m_setUp = [this](int i) { SetUp(*m_chunks[i]); };
  SetWorkers(workers);
  SetTileSize(kGpuTileWidth, kGpuTileHeight);
}

cGpuRasteriser::~cGpuRasteriser() { Flush(); }

void cGpuRasteriser::SetTileSize(int width, int height) {
  Flush();
  m_tileW = std::min(std::max(width, 8), kGpuMaxTargetSize);
  m_tileH = std::min(std::max(height, 8), kGpuMaxTargetSize);
  m_columns = (kGpuMaxTargetSize + m_tileW - 1) / m_tileW;
  m_shiftW = Log2(m_tileW);
  m_shiftH = Log2(m_tileH);
  ForgetReuse();  // the tiles are others now
}

void cGpuRasteriser::SetWorkers(int workers) {
  Flush();
  m_pool.reset();  // its threads end before the next pool's start
  m_pool = std::make_unique<cGpuThreadPool>(workers);
  m_pool->SetBackgroundTask(&m_setUp);
}

void cGpuRasteriser::SetSmallPrimitives(bool on) {
  Flush();
  m_small = on;
}

void cGpuRasteriser::SetHiding(bool on) {
  Flush();
  m_hiding = on;
}

cGpuRect cGpuRasteriser::TileRect(uint32_t tile) const {
  const int tx = static_cast<int>(tile % static_cast<uint32_t>(m_columns));
  const int ty = static_cast<int>(tile / static_cast<uint32_t>(m_columns));
  return {tx * m_tileW, ty * m_tileH, (tx + 1) * m_tileW, (ty + 1) * m_tileH};
}

int cGpuRasteriser::AddState(const cGpuPixelState& state) {
  m_states.push_back(state);
  m_plans.push_back(MakePlan(state));
  m_stateHashes.push_back(m_reuse ? StateHash(state) : 0);
  // Whether a texture is opaque is looked up by the name of its contents (none: not known).
  bool cover = m_hiding && ColourCoverState(state, m_plans.back());
  if (cover && state.slotCount > 0) {
    const cGpuSampler& m = state.samplers[0];
    bool opaque = true;  // no texture: opaque white
    if (m.view.texels && m.version == 0) {
      opaque = false;
    } else if (m.view.texels) {
      auto known = m_opaque.find(m.version);
      if (known == m_opaque.end()) {
        if (m_opaque.size() >= 4096) m_opaque.clear();
        known = m_opaque.emplace(m.version, OpaqueTexels(m.view)).first;
      }
      opaque = known->second;
    }
    cover = opaque && (m.border >> 24 == 255 || (m.addressU != GPUTADDRESS_BORDER && m.addressV != GPUTADDRESS_BORDER));
  }
  m_anyCover = m_anyCover || cover;
  m_covers.push_back(cover);
  m_sprites.push_back(SpriteState(state, m_plans.back()));
  return static_cast<int>(m_states.size()) - 1;
}

void cGpuRasteriser::HoldUntilFlush(cGpuObject* object) {
  if (object) m_held.push_back(object);
}

bool cGpuRasteriser::Full() const {
  // Some sixty megabytes of set-up primitives at most, or the primitives of a few thousand sprite
  // draws. A frame run in two parts keeps none of its tiles (the second part's records replace
  // the first's), so the bound lies well above a frame of several snowfalls (four: 163,200
  // triangles).
  return m_queued > 262144 || m_chunkCount + 64 >= kMaxChunks;
}

// The chunk that takes the next `prims` primitives. A full one is closed and handed to a worker
// to be set up while the caller goes on.
cGpuRasterChunk& cGpuRasteriser::OpenChunk(uint32_t prims) {
  if (m_chunkCount > 0) {
    cGpuRasterChunk& last = *m_chunks[m_chunkCount - 1];
    // Out of chunks (a draw of millions of primitives), the last one takes the rest.
    if (last.prims + prims <= kGpuRangePrims || m_chunkCount == kMaxChunks) return last;
    m_pool->Post(static_cast<int>(m_posted++));
  }
  std::unique_ptr<cGpuRasterChunk>& slot = m_chunks[m_chunkCount++];
  if (!slot) slot = std::make_unique<cGpuRasterChunk>();
  slot->Reset();
  return *slot;
}

void cGpuRasteriser::AddGeometry(int state, int attrCount, uint32_t cull, const cGpuGeometry* geometry,
                                 uint32_t first, uint32_t count) {
  if (count == 0) return;
  cGpuRasterChunk& chunk = OpenChunk(count);
  chunk.segments.push_back({geometry, first, count, state, attrCount, &m_states[state], cull, m_stateHashes[state]});
  chunk.prims += count;
  m_queued += count;
}

void cGpuRasteriser::AddClear(int state, const cGpuRect& rect, uint32_t flags, uint32_t color, float z,
                              uint32_t stencil) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  cClear c;
  c.rect = rect;
  c.flags = flags;
  c.color = color;
  const float zc = std::min(std::max(z, 0.0f), 1.0f);
  c.depthStencil = (static_cast<uint32_t>(static_cast<double>(zc) * 16777215.0 + 0.5) << 8) | (stencil & 255);
  c.stencil = stencil & 255;
  cGpuRasterChunk& chunk = OpenChunk(1);
  // A clear depends on its state's buffers alone.
  const uint64_t target = m_stateHashes[state] ? TargetHash(m_states[state]) : 0;
  chunk.segments.push_back({nullptr, static_cast<uint32_t>(chunk.clears.size()), 1, state, 0, &m_states[state], 0, target});
  chunk.clears.push_back(c);
  chunk.prims += 1;
  m_queued += 1;
}

// Makes the chunk's primitives, then sorts its binned ones by tile.
void cGpuRasteriser::SetUp(cGpuRasterChunk& chunk) {
  cGpuPrimitiveSink sink(this, &chunk);
  for (const cGpuRasterChunk::cSegment& g : chunk.segments) {
    sink.m_state = g.state;
    sink.m_pixelState = g.pixelState;
    sink.m_attrCount = g.attrCount;
    sink.m_cull = g.cull;
    sink.m_stateHash = g.stateHash;
    if (g.geometry) {
      g.geometry->Emit(g.first, g.count, sink);
      continue;
    }
    const cClear& c = chunk.clears[g.first];
    if (m_capture) {
      cGpuCapturedPrimitive p;
      p.kind = cGpuCapturedPrimitive::kClear;
      p.state = static_cast<uint32_t>(g.state);
      p.rect = c.rect;
      p.flags = c.flags;
      p.color = c.color;
      chunk.captured.push_back(p);
    }
    const uint32_t record = static_cast<uint32_t>(chunk.records.size());
    chunk.records.push_back({kClear, false, false, static_cast<uint32_t>(g.state), g.first});
    chunk.hashes.push_back(g.stateHash ? ClearHash(c, g.stateHash) : 0);
    // The device gives the rectangle already cut to its viewport and scissor.
    sink.Bin(record,
             Cut({c.rect.left, c.rect.top, c.rect.right - 1, c.rect.bottom - 1}, {0, 0, g.pixelState->width, g.pixelState->height}),
             nullptr, nullptr);
  }
  if (chunk.binned.empty()) return;
  uint32_t lo = UINT32_MAX, hi = 0;
  for (uint64_t e : chunk.binned) {
    lo = std::min(lo, static_cast<uint32_t>(e >> 32));
    hi = std::max(hi, static_cast<uint32_t>(e >> 32));
  }
  chunk.lo = lo;
  chunk.hi = hi;
  const size_t tiles = hi - lo + 1;
  chunk.offsets.assign(tiles + 1, 0);
  for (uint64_t e : chunk.binned) ++chunk.offsets[(e >> 32) - lo + 1];
  for (size_t t = 1; t <= tiles; ++t) chunk.offsets[t] += chunk.offsets[t - 1];
  chunk.sorted.resize(chunk.binned.size());
  for (uint64_t e : chunk.binned) chunk.sorted[chunk.offsets[(e >> 32) - lo]++] = static_cast<uint32_t>(e);
  for (size_t t = tiles; t > 0; --t) chunk.offsets[t] = chunk.offsets[t - 1];
  chunk.offsets[0] = 0;
}

namespace {

// A record of the tile's list: chunk, and record within it.
struct cTileItem {
  uint32_t chunk, record;
};

// The pixels a record may draw within a tile, inclusive; x0 > x1 when none.
struct cExtent {
  int32_t x0, x1, y0, y1;
};

bool Within(const cExtent& e, const cExtent& c) { return c.x0 <= e.x0 && e.x1 <= c.x1 && c.y0 <= e.y0 && e.y1 <= c.y1; }
bool Meet(const cExtent& a, const cExtent& b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1; }

// A record's place in what the tile shows (a reuse flush works it out before drawing).
enum : uint8_t {
  kWritesDepth = 1,
  // Never left out: a clear (the only writer of stencil) or a record that may leave a greater
  // depth than was there, without which a later cover's depth test could meet less than it was
  // found to pass against.
  kStays = 2,
  kHidden = 4,  // everything it draws is covered later: left out
  kLarge = 8    // a triangle shaded row by row (not in lanes), which may be left out in part
};

// A depth value earlier records may have left, for the depth test of a later cover.
struct cDepthWrite {
  cExtent at;
  int32_t z;  // no greater than any depth it writes
};

struct cCoverAt {
  cExtent at;
  bool depth;
};

// A cover found going forward: it hides records before `hides` lying wholly under `at`, once
// record `done` has drawn (a pair's second triangle).
struct cFoundCover {
  size_t hides, done;
  cExtent at;
  bool depth;
};

// The pixels two triangles make together when they split an axis-aligned rectangle along a
// diagonal: the fill rule gives each pixel of the diagonal to one of them and takes the outer
// edges as a rectangle's (see RectangleCover); false for any other pair.
bool SplitRectangle(const cGpuRasteriser::cTriangle& a, const cGpuRasteriser::cTriangle& b, cGpuRect* rect) {
  const int32_t minX = std::min({a.X[0], a.X[1], a.X[2], b.X[0], b.X[1], b.X[2]});
  const int32_t maxX = std::max({a.X[0], a.X[1], a.X[2], b.X[0], b.X[1], b.X[2]});
  const int32_t minY = std::min({a.Y[0], a.Y[1], a.Y[2], b.Y[0], b.Y[1], b.Y[2]});
  const int32_t maxY = std::max({a.Y[0], a.Y[1], a.Y[2], b.Y[0], b.Y[1], b.Y[2]});
  if (minX == maxX || minY == maxY) return false;
  auto corners = [&](const cGpuRasteriser::cTriangle& t) -> unsigned {
    unsigned m = 0;
    for (int i = 0; i < 3; ++i) {
      if ((t.X[i] != minX && t.X[i] != maxX) || (t.Y[i] != minY && t.Y[i] != maxY)) return 0;
      m |= 1u << ((t.X[i] == maxX) | (t.Y[i] == maxY) << 1);
    }
    return m;
  };
  const unsigned ma = corners(a), mb = corners(b);
  if (__builtin_popcount(ma) != 3 || __builtin_popcount(mb) != 3) return false;
  // Each leaves out one corner; those two opposite, so they share the other diagonal.
  if ((__builtin_ctz(~ma & 15u) ^ __builtin_ctz(~mb & 15u)) != 3) return false;
  *rect = {static_cast<int32_t>(CeilDiv(minX, kSub)), static_cast<int32_t>(CeilDiv(minY, kSub)),
           static_cast<int32_t>(CeilDiv(maxX, kSub) - 1), static_cast<int32_t>(CeilDiv(maxY, kSub) - 1)};
  return true;
}

// The depth the pixels of a flat depth plane get (the same steps as theirs).
int32_t FlatDepth(float z) {
  int32_t q = 0;
  DepthValues(z, 0.0f, 0, 1, &q);
  return q;
}

// The last point 1 .. last of a chain of tokens where it names `token` (what a kept copy
// holds); 0 when it never does, or there is no copy.
size_t LastAt(const std::vector<uint64_t>& chain, size_t last, uint64_t token) {
  for (size_t k = last; k > 0 && token != 0; --k)
    if (chain[k] == token) return k;
  return 0;
}

// The tile's columns are grouped 64 to a mask for finding what changed.
int ColumnWidth(int tileWidth) { return std::max(8, ((tileWidth + 63) / 64 + 7) & ~7); }

}  // namespace

void cGpuRasteriser::RunTile(uint32_t tile) {
  const cGpuRect rect = TileRect(tile);
  const int tx = static_cast<int>(tile % static_cast<uint32_t>(m_columns));
  const int ty = static_cast<int>(tile / static_cast<uint32_t>(m_columns));
  // The tile's records in order: each chunk's binned ones merged with its wide ones.
  thread_local std::vector<cTileItem> items;
  items.clear();
  for (size_t ci = 0; ci < m_chunkCount; ++ci) {
    const cGpuRasterChunk& c = *m_chunks[ci];
    if (tile < c.touchedLo || tile > c.touchedHi) continue;
    const bool binned = !c.binned.empty() && tile >= c.lo && tile <= c.hi;
    const uint32_t* a = binned ? c.sorted.data() + c.offsets[tile - c.lo] : nullptr;
    const uint32_t* aEnd = binned ? c.sorted.data() + c.offsets[tile - c.lo + 1] : nullptr;
    const cWide* w = c.wide.data();
    const cWide* wEnd = w + c.wide.size();
    for (;;) {
      while (w < wEnd && !(tx >= w->tx0 && tx <= w->tx1 && ty >= w->ty0 && ty <= w->ty1)) ++w;
      const uint32_t fromA = a < aEnd ? *a : UINT32_MAX, fromW = w < wEnd ? w->record : UINT32_MAX;
      if (fromA == UINT32_MAX && fromW == UINT32_MAX) break;
      if (fromA < fromW) {
        items.push_back({static_cast<uint32_t>(ci), fromA});
        ++a;
      } else {
        items.push_back({static_cast<uint32_t>(ci), fromW});
        ++w;
      }
    }
  }
  const size_t n = items.size();
  size_t from = 0, copyAt = SIZE_MAX;  // draw from record `from`; keep a copy before record `copyAt`
  cTileKeep* keep = m_reuseFlush ? &m_keep[tile] : nullptr;
  // What lies under a later cover is left out wherever the flush draws one target: in every
  // flush that keeps its tiles, and in one that draws the tile whole with a cover in it.
  const bool hide = keep || m_hideFlush;
  const cGpuTargetLayout& layout = keep ? m_kept : m_hideLayout;
  thread_local std::vector<uint8_t> info;  // per record, while hiding
  thread_local std::vector<cExtent> extents;
  // Per record, while hiding: columns x0 .. x1 of its rows in the tile that a later cover hides
  // (x0 > x1: none).
  thread_local std::vector<cExtent> skips;
  // Columns of the tile to draw again, each `columnWidth` wide; all of them unless the tile is
  // drawn on only where it changed.
  uint64_t columns = ~uint64_t{0};
  const int columnWidth = ColumnWidth(m_tileW);
  if (hide) {
    // The chain of tokens (kept tiles): what the tile holds after each record. A clear of every
    // buffer over the whole tile starts it afresh.
    const int right = std::min(rect.right, layout.width), bottom = std::min(rect.bottom, layout.height);
    thread_local std::vector<uint64_t> chain;
    thread_local std::vector<cTileRecord> records;
    thread_local std::vector<cDepthWrite> writes;
    if (keep) {
      chain.resize(n + 1);
      records.resize(n);
    }
    info.assign(n, 0);
    extents.resize(n);
    skips.assign(n, {1, 0, 0, 0});
    writes.clear();
    uint64_t token = keep ? keep->token : 0;
    if (keep) chain[0] = token;
    const uint32_t every = GPUCLEAR_TARGET | (layout.depth ? GPUCLEAR_ZBUFFER | GPUCLEAR_STENCIL : 0);
    // The depth every pixel holds at the last clear of every buffer, and the depths written
    // since (for whether a cover passes its depth test); unknown before such a clear.
    bool depthKnown = false;
    int32_t depthBase = 0;
    thread_local std::vector<cFoundCover> found;
    found.clear();
    size_t halfOf = SIZE_MAX;  // a record that may be the first of two triangles splitting a rectangle
    uint32_t halfState = 0;
    int32_t halfZ = 0;
    // The pixels a record may draw in the tile; `afresh`: a clear of every buffer over all of it.
    auto extentOf = [&](const cGpuRasterChunk& c, const cRecord& r, bool* afresh) -> cExtent {
      cExtent e{rect.left, rect.right - 1, rect.top, rect.bottom - 1};
      if (r.kind == kClear) {
        const cClear& cl = c.clears[r.index];
        *afresh = (cl.flags & every) == every && cl.rect.left <= rect.left && cl.rect.top <= rect.top &&
                  cl.rect.right >= right && cl.rect.bottom >= bottom;
        e = {std::max(cl.rect.left, rect.left), std::min(cl.rect.right, rect.right) - 1, std::max(cl.rect.top, rect.top),
             std::min(cl.rect.bottom, rect.bottom) - 1};
      } else if (r.kind == kTriangle) {
        const cTriangle& t = c.triangles[r.index];
        e = {std::max(t.xmin, rect.left), std::min(t.xmax, rect.right - 1), std::max(t.ymin, rect.top),
             std::min(t.ymax, rect.bottom - 1)};
      } else {
        const cLine& l = c.lines[r.index];
        e.y0 = std::max(l.ymin, rect.top);
        e.y1 = std::min(l.ymax, rect.bottom - 1);
      }
      return e;
    };
    // Only records up to the last that may be a cover can be hidden; after it a kept tile needs
    // only each record's token and extent.
    size_t upto = n;
    while (upto > 0 && !m_covers[m_chunks[items[upto - 1].chunk]->records[items[upto - 1].record].state]) --upto;
    // Scattered records: each one's record and hash, then its triangle, fetched ahead.
    auto fetchAhead = [&](size_t k) {
      if (k + 16 >= n) return;
      const cGpuRasterChunk* a = m_chunks[items[k + 16].chunk].get();
      __builtin_prefetch(a->records.data() + items[k + 16].record);
      __builtin_prefetch(a->hashes.data() + items[k + 16].record);
      const cGpuRasterChunk* b = m_chunks[items[k + 8].chunk].get();
      const cRecord* q = b->records.data() + items[k + 8].record;
      if (q->kind == kTriangle) __builtin_prefetch(b->triangles.data() + q->index);
    };
    for (size_t k = 0; k < upto; ++k) {
      fetchAhead(k);
      const cGpuRasterChunk& c = *m_chunks[items[k].chunk];
      const cRecord& r = c.records[items[k].record];
      const uint64_t h = c.hashes[items[k].record];
      const cGpuPixelState& s = m_states[r.state];
      bool afresh = false;
      const cExtent e = extentOf(c, r, &afresh);
      bool writesDepth = false;
      if (r.kind == kClear) {
        const cClear& cl = c.clears[r.index];
        writesDepth = s.depth && (cl.flags & GPUCLEAR_ZBUFFER);
        info[k] |= kStays;
        const int32_t z = static_cast<int32_t>(cl.depthStencil >> 8);
        if (afresh) {
          writes.clear();
          depthKnown = true;
          depthBase = z;
        } else if (writesDepth) {
          writes.push_back({e, z});
        }
      } else if (r.kind == kTriangle) {
        const cTriangle& t = c.triangles[r.index];
        const bool zTest = s.zTest && s.depth;
        writesDepth = zTest && s.zWrite;
        if (!(m_small && r.small)) info[k] |= kLarge;
        if (writesDepth && s.zFunc != GPUCMP_LESS && s.zFunc != GPUCMP_LESSEQUAL && s.zFunc != GPUCMP_EQUAL &&
            s.zFunc != GPUCMP_NEVER)
          info[k] |= kStays;
        bool flatZ = !zTest;
        int32_t z = 0;
        if (zTest && (t.used & (1u << kGpuAttrZ))) {
          const float* plane = c.planes.data() + t.planes;  // depth is the first attribute
          flatZ = plane[1] == 0.0f && plane[2] == 0.0f;
          if (flatZ) z = FlatDepth(plane[0]);
        }
        // A cover: a rectangle, or the second of two triangles that split one (the model
        // maker's quads); the pair hides what lies before its first.
        cExtent at{};
        size_t hides = SIZE_MAX;
        if (m_covers[r.state] && flatZ && writes.size() < 256) {
          if (t.rect) {
            at = e;
            hides = k;
          } else if (k > 0 && halfOf == k - 1 && halfState == r.state && halfZ == z) {
            const cTriangle& first = c.triangles[c.records[items[k].record - 1].index];
            cGpuRect split;
            if (SplitRectangle(first, t, &split)) {
              at = {std::max({split.left, s.clip.left, rect.left}), std::min({split.right, s.clip.right - 1, rect.right - 1}),
                    std::max({split.top, s.clip.top, rect.top}), std::min({split.bottom, s.clip.bottom - 1, rect.bottom - 1})};
              hides = k - 1;
            }
          }
        }
        if (hides != SIZE_MAX) {
          bool passes = !zTest || s.zFunc == GPUCMP_ALWAYS;
          if (!passes && depthKnown && (s.zFunc == GPUCMP_LESSEQUAL || s.zFunc == GPUCMP_LESS)) {
            int32_t low = depthBase;
            for (const cDepthWrite& w : writes)
              if (Meet(w.at, at)) low = std::min(low, w.z);
            passes = s.zFunc == GPUCMP_LESSEQUAL ? z <= low : z < low;
          }
          if (passes && at.x0 <= at.x1 && at.y0 <= at.y1) found.push_back({hides, k, at, writesDepth || !layout.depth});
        }
        // The first half of a possible pair: the next record of its chunk, if it comes next here.
        halfOf = SIZE_MAX;
        if (!t.rect && m_covers[r.state] && flatZ && k + 1 < n && items[k + 1].chunk == items[k].chunk &&
            items[k + 1].record == items[k].record + 1) {
          halfOf = k;
          halfState = r.state;
          halfZ = z;
        }
        if (writesDepth) writes.push_back({e, z});  // a sloped plane's depths: bounded by 0
      } else {
        writesDepth = s.zTest && s.zWrite && s.depth;
        if (writesDepth) {
          writes.push_back({e, 0});
          info[k] |= kStays;  // not worked out for lines
        }
      }
      if (r.kind != kTriangle) halfOf = SIZE_MAX;
      if (writesDepth) info[k] |= kWritesDepth;
      extents[k] = e;
      if (!keep) continue;
      records[k].hash = h;
      token = h == 0 ? 0 : (afresh ? Mix(0x5851F42D4C957F2Dull, h) : (token ? Mix(token, h) : 0));
      chain[k + 1] = token;
    }
    for (size_t k = upto; keep && k < n; ++k) {
      fetchAhead(k);
      const cGpuRasterChunk& c = *m_chunks[items[k].chunk];
      const cRecord& r = c.records[items[k].record];
      const uint64_t h = c.hashes[items[k].record];
      bool afresh = false;
      const cExtent e = extentOf(c, r, &afresh);
      extents[k] = e;
      records[k] = {h, e.x0, e.x1};
      token = h == 0 ? 0 : (afresh ? Mix(0x5851F42D4C957F2Dull, h) : (token ? Mix(token, h) : 0));
      chain[k + 1] = token;
    }
    // Resume from the copy where the chain passes it; copy again at the last record where the
    // chain meets the last flush's (what is likely to stay as it is).
    const size_t resume = keep ? LastAt(chain, n, keep->copyToken) : 0;
    size_t copy = 0;
    for (size_t k = keep ? std::min(n + 1, keep->chain.size()) : 0; k-- > 1;)
      if (chain[k] != 0 && chain[k] == keep->chain[k]) {
        copy = k;
        break;
      }
    // A record wholly under a later cover is hidden by it: the cover's colour does not depend on
    // what lay below, it passes its depth test there whatever earlier records wrote (its depth
    // is no greater than any of theirs), and it leaves its own depth where the hidden one wrote.
    // A copy kept partway holds what the records before it draw, so none of those is hidden by
    // a cover not drawn whole before it. The same holds for the columns of a record a cover
    // lies over in all its rows: a record shaded row by row is drawn beside them only (its
    // extent still counts whole for what changed).
    thread_local std::vector<cCoverAt> covers;
    covers.clear();
    const size_t copyPoint = copy > resume ? copy : 0;
    size_t next = found.size();  // found covers not yet met, going back
    uint64_t hidden = 0;
    for (size_t k = upto; k-- > 0;) {
      if (k + 1 == copyPoint) covers.clear();
      for (; next > 0 && found[next - 1].hides > k; --next)
        if (covers.size() < 16 && (k >= copyPoint || found[next - 1].done < copyPoint))
          covers.push_back({found[next - 1].at, found[next - 1].depth});
      const cExtent& e = extents[k];
      int32_t widest = 0;
      for (const cCoverAt& cover : covers) {
        if ((info[k] & kStays) || !(cover.depth || !(info[k] & kWritesDepth))) continue;
        if (Within(e, cover.at)) {
          info[k] |= kHidden;
          ++hidden;
          break;
        }
        // Over all its rows here, across some of its columns: those are left out.
        const int32_t x0 = std::max(e.x0, cover.at.x0), x1 = std::min(e.x1, cover.at.x1);
        if ((info[k] & kLarge) && cover.at.y0 <= e.y0 && cover.at.y1 >= e.y1 && x1 - x0 + 1 > widest) {
          widest = x1 - x0 + 1;
          skips[k] = {x0, x1, e.y0, e.y1};
        }
      }
      if (info[k] & kHidden) skips[k] = {1, 0, 0, 0};
      else if (widest > 0) ++hidden;
      if (!keep) continue;
      const bool out = (info[k] & kHidden) != 0;
      records[k].x0 = out ? 1 : e.x0;
      records[k].x1 = out ? 0 : e.x1;
    }
    if (hidden) m_counters->hidden.fetch_add(hidden, std::memory_order_relaxed);
    if (keep) {
      if (chain[n] != 0 && chain[n] == keep->token) {
        // It holds what its records make already.
        keep->chain.swap(chain);
        keep->records.swap(records);
        m_counters->skipped.fetch_add(1, std::memory_order_relaxed);
        return;
      }
      // The tile holds what the last flush's records made, which passed the copy too: where the
      // records after the copy that changed (the last flush's and these) draw nothing, the pixels
      // stay as they are. The records from the end on that are the same in both are the same
      // draws over the same pixels; those before them changed.
      const size_t had = keep->records.size();
      if (resume > 0 && copy <= resume && keep->token != 0 && keep->chain.size() == had + 1 &&
          keep->chain[had] == keep->token) {
        const size_t resumeHad = LastAt(keep->chain, had, keep->copyToken);
        if (resumeHad > 0) {
          size_t same = 0;
          while (resume + same < n && resumeHad + same < had &&
                 records[n - 1 - same].hash == keep->records[had - 1 - same].hash)
            ++same;
          uint64_t changed = 0;
          const int columnShift = Log2(columnWidth);
          auto column = [&](int x) { return columnShift >= 0 ? x >> columnShift : x / columnWidth; };  // x >= 0
          // Drawn on only where it changed while that is under three quarters of the tile: the
          // marking stops once it is not.
          const int width = right - rect.left;
          bool few = true;
          auto mark = [&](const cTileRecord& r) {
            if (r.x0 > r.x1) return;
            const int c0 = column(r.x0 - rect.left), c1 = std::min(column(r.x1 - rect.left), 63);
            const uint64_t now = changed | ((c1 >= 63 ? ~uint64_t{0} : (uint64_t{2} << c1) - 1) & ~((uint64_t{1} << c0) - 1));
            if (now == changed) return;
            changed = now;
            few = __builtin_popcountll(changed) * columnWidth * 4 < width * 3;
          };
          for (size_t k = resume; k < n - same && few; ++k) mark(records[k]);
          for (size_t k = resumeHad; k < had - same && few; ++k) mark(keep->records[k]);
          if (few) columns = changed;
        }
      }
      if (columns != ~uint64_t{0}) {
        from = resume;
        m_counters->partial.fetch_add(1, std::memory_order_relaxed);
        if (columns == 0) m_counters->skipped.fetch_add(1, std::memory_order_relaxed);
        else m_counters->resumed.fetch_add(1, std::memory_order_relaxed);
      } else if (resume > 0) {
        Restore(*keep, rect, rect.left, rect.right);
        from = resume;
        m_counters->resumed.fetch_add(1, std::memory_order_relaxed);
      } else {
        m_counters->drawn.fetch_add(1, std::memory_order_relaxed);
      }
      if (copy > resume) copyAt = copy;
      keep->token = chain[n];
      keep->chain.swap(chain);
      keep->records.swap(records);
    }
  }

  // The records drawn, from `from` on: those not hidden.
  thread_local std::vector<uint32_t> order;
  order.clear();
  for (size_t k = from; k < n; ++k)
    if (!hide || !(info[k] & kHidden)) order.push_back(static_cast<uint32_t>(k));
  const size_t m = order.size();
  // Draws them over `area` (the tile or columns of it).
  bool saved = false;
  auto draw = [&](const cGpuRect& area) {
    cSmallBatcher small(area);
    const bool narrow = area.left != rect.left || area.right != rect.right;
    // A tile reads a scattered few of its chunks' records (the snow's), so each record, its
    // triangle and its planes are fetched ahead, each once the one before it has come in.
    for (size_t j = 0; j < m; ++j) {
      const size_t k = order[j];
      if (narrow && (extents[k].x1 < area.left || extents[k].x0 >= area.right)) continue;
      if (j + 48 < m) {
        const cGpuRasterChunk* c = m_chunks[items[order[j + 48]].chunk].get();
        __builtin_prefetch(c->records.data() + items[order[j + 48]].record);
      }
      if (j + 32 < m) {
        const cGpuRasterChunk* c = m_chunks[items[order[j + 32]].chunk].get();
        const cRecord* r = c->records.data() + items[order[j + 32]].record;
        if (r->kind == kTriangle) __builtin_prefetch(c->triangles.data() + r->index);
      }
      if (j + 16 < m) {
        const cGpuRasterChunk* c = m_chunks[items[order[j + 16]].chunk].get();
        const cRecord* r = c->records.data() + items[order[j + 16]].record;
        if (r->kind == kTriangle) __builtin_prefetch(c->planes.data() + c->triangles[r->index].planes);
      }
      if (k >= copyAt && !saved) {  // before the first record drawn from there (hidden ones draw nothing)
        small.Flush();
        Save(keep, rect, keep->chain[copyAt]);
        saved = true;
      }
      const cGpuRasterChunk& c = *m_chunks[items[k].chunk];
      const uint32_t index = items[k].record;
      const cRecord& r = c.records[index];
      const cGpuPixelState& s = m_states[r.state];
      const cGpuOutputPlan& plan = m_plans[r.state];
      const bool smallTriangle = r.kind == kTriangle && m_small && r.small;
      if (!smallTriangle) small.Flush();
      switch (r.kind) {
        case kTriangle: {
          const cTriangle& t = c.triangles[r.index];
          if (smallTriangle && m_sprites[r.state] && SpriteRecord(t)) {
            small.Flush();
            ShadeSprite(s, plan, t, c.planes.data() + t.planes, area);
            break;
          }
          if (smallTriangle) {
            const cTriangle* tris[2] = {&t, nullptr};
            const float* planes[2] = {c.planes.data() + t.planes, nullptr};
            int count = 1;
            if (r.pair && j + 1 < m && order[j + 1] == k + 1 && k + 1 != copyAt && items[k + 1].chunk == items[k].chunk &&
                items[k + 1].record == index + 1 && c.records[index + 1].small) {
              ++j;
              tris[1] = &c.triangles[c.records[index + 1].index];
              planes[1] = c.planes.data() + tris[1]->planes;
              count = 2;
            }
            small.Add(s, plan, tris, planes, count);
            break;
          }
          cEdge edges[3];
          if (!t.rect) Edges(t.X, t.Y, edges);
          // Over `part` of the area (the same pixels there as over all of it).
          auto raster = [&](const cGpuRect& part) {
            const cGpuRect inside = Cut({part.left, part.top, part.right - 1, part.bottom - 1},
                                        {t.xmin, t.ymin, t.xmax + 1, t.ymax + 1});
            if (inside.right < inside.left || inside.bottom < inside.top || (!t.rect && Outside(edges, inside))) return;
            RasterTriangle(s, plan, t, c.planes.data() + t.planes, edges, part);
          };
          if (!hide || skips[k].x0 > skips[k].x1) {
            raster(area);
            break;
          }
          const cExtent& skip = skips[k];
          // Beside the columns a later cover hides.
          if (area.left < skip.x0) raster({area.left, area.top, std::min(area.right, skip.x0), area.bottom});
          if (skip.x1 + 1 < area.right) raster({std::max(area.left, skip.x1 + 1), area.top, area.right, area.bottom});
          break;
        }
        case kLine: RasterLine(s, plan, c.lines[r.index], area); break;
        default: RunClear(s, c.clears[r.index], area); break;
      }
    }
    small.Flush();
  };

  if (columns == ~uint64_t{0}) {
    draw(rect);
    if (copyAt <= n && !saved) Save(keep, rect, keep->chain[copyAt]);
    return;
  }
  // Each run of changed columns: back to the copy there, then drawn on.
  for (uint64_t left = columns; left != 0;) {
    const int c0 = __builtin_ctzll(left);
    const uint64_t run = left | (left - 1);  // ones up to the end of the first run
    const int c1 = run == ~uint64_t{0} ? 64 : __builtin_ctzll(~run);
    left &= c1 == 64 ? 0 : ~((uint64_t{1} << c1) - 1);
    const cGpuRect area{rect.left + c0 * columnWidth, rect.top, std::min(rect.left + c1 * columnWidth, rect.right),
                        rect.bottom};
    Restore(*keep, rect, area.left, area.right);
    draw(area);
  }
}

// The kept target's colour and depth in the tile, colour as it is, depth in runs of one value
// (a 2D scene's depth is a few flat layers).
void cGpuRasteriser::Save(cTileKeep* keep, const cGpuRect& rect, uint64_t token) {
  const int right = std::min(rect.right, m_kept.width), bottom = std::min(rect.bottom, m_kept.height);
  const size_t width = static_cast<size_t>(right - rect.left);
  keep->copy.resize(width * static_cast<size_t>(bottom - rect.top));
  for (int y = rect.top; y < bottom; ++y)
    std::memcpy(keep->copy.data() + static_cast<size_t>(y - rect.top) * width,
                m_kept.color + static_cast<size_t>(y) * m_kept.colorPitch + rect.left, width * 4);
  keep->depthRuns.clear();
  if (m_kept.depth) {
    const int dright = std::min(rect.right, m_kept.depthWidth), dbottom = std::min(rect.bottom, m_kept.depthHeight);
    uint32_t value = 0, count = 0;
    for (int y = rect.top; y < dbottom; ++y) {
      const uint32_t* row = m_kept.depth + static_cast<size_t>(y) * m_kept.depthPitch;
      for (int x = rect.left; x < dright; ++x) {
        if (count > 0 && row[x] == value) {
          ++count;
          continue;
        }
        if (count > 0) keep->depthRuns.insert(keep->depthRuns.end(), {value, count});
        value = row[x];
        count = 1;
      }
    }
    if (count > 0) keep->depthRuns.insert(keep->depthRuns.end(), {value, count});
  }
  keep->copyToken = token;
}

void cGpuRasteriser::Restore(const cTileKeep& keep, const cGpuRect& rect, int x0, int x1) {
  const int right = std::min(rect.right, m_kept.width), bottom = std::min(rect.bottom, m_kept.height);
  const size_t width = static_cast<size_t>(right - rect.left);
  const int cx1 = std::min(x1, right);
  uint32_t* color = m_kept.color;
  if (cx1 > x0)
    for (int y = rect.top; y < bottom; ++y)
      std::memcpy(color + static_cast<size_t>(y) * m_kept.colorPitch + x0,
                  keep.copy.data() + static_cast<size_t>(y - rect.top) * width + (x0 - rect.left),
                  static_cast<size_t>(cx1 - x0) * 4);
  if (!m_kept.depth) return;
  const int dright = std::min(rect.right, m_kept.depthWidth), dbottom = std::min(rect.bottom, m_kept.depthHeight);
  const int dx1 = std::min(x1, dright);
  if (dx1 <= x0) return;
  // The runs cover the tile's depth row after row; only their part within x0 .. dx1 is written.
  int x = rect.left, y = rect.top;
  uint32_t* depth = m_kept.depth;
  for (size_t i = 0; i + 1 < keep.depthRuns.size() && y < dbottom; i += 2) {
    const uint32_t value = keep.depthRuns[i];
    for (uint32_t left = keep.depthRuns[i + 1]; left > 0 && y < dbottom;) {
      const uint32_t take = std::min<uint32_t>(left, static_cast<uint32_t>(dright - x));
      const int a = std::max(x, x0), b = std::min(x + static_cast<int>(take), dx1);
      if (a < b) {
        uint32_t* row = depth + static_cast<size_t>(y) * m_kept.depthPitch;
        std::fill(row + a, row + b, value);
      }
      left -= take;
      x += static_cast<int>(take);
      if (x == dright) {
        x = rect.left;
        ++y;
      }
    }
  }
}

void cGpuRasteriser::SetReuse(bool on) {
  Flush();
  m_reuse = on;
  ForgetReuse();
}

void cGpuRasteriser::ForgetReuse() {
  Flush();
  m_keep.clear();
  m_keep.shrink_to_fit();
  m_kept = {};
}

cGpuRasteriser::cReuseStats cGpuRasteriser::ReuseStats() const {
  cReuseStats r;
  r.drawn = m_counters->drawn.load();
  r.resumed = m_counters->resumed.load();
  r.skipped = m_counters->skipped.load();
  r.partial = m_counters->partial.load();
  r.hidden = m_counters->hidden.load();
  r.bytes = m_keep.capacity() * sizeof(cTileKeep);
  for (const cTileKeep& k : m_keep)
    r.bytes += k.copy.capacity() * 4 + k.depthRuns.capacity() * 4 + k.chain.capacity() * 8 +
               k.records.capacity() * sizeof(cTileRecord);
  return r;
}

// Whether this flush keeps its tiles: every state draws the one kept target, with the one depth
// buffer, with reuse. A flush that draws the kept target or its depth buffer otherwise leaves
// what the tiles hold unknown (their copies stay good: each names what it holds).
void cGpuRasteriser::PrepareReuse() {
  m_reuseFlush = m_hideFlush = false;
  if (m_states.empty()) return;
  const cGpuTargetLayout layout = cGpuTargetLayout::Of(m_states.front());
  bool all = true, kept = false, one = true;
  for (size_t i = 0; i < m_states.size(); ++i) {
    const cGpuPixelState& s = m_states[i];
    kept = kept || (m_kept.color && s.color == m_kept.color) || (m_kept.depth && s.depth == m_kept.depth);
    one = one && cGpuTargetLayout::Of(s) == layout;
    all = all && s.reuse && m_stateHashes[i] != 0;
  }
  if (!all || !one) {
    if (kept)
      for (cTileKeep& k : m_keep) k.token = 0;
    // Drawn whole, but what lies under a cover need not be drawn where the flush draws one target.
    m_hideFlush = one && m_anyCover;
    m_hideLayout = layout;
    return;
  }
  if (layout != m_kept) {
    m_keep.clear();
    m_kept = layout;
  }
  // Tiles within the target only.
  const uint32_t rows = static_cast<uint32_t>((m_kept.height + m_tileH - 1) / m_tileH);
  m_keep.resize(static_cast<size_t>(rows) * m_columns);
  m_reuseFlush = true;
}

void cGpuRasteriser::SetCapture(cGpuFrameCapture* capture) {
  Flush();
  m_capture = capture;
}

void cGpuRasteriser::CaptureFlush() {
  cGpuFrameCapture& f = *m_capture;
  const uint32_t base = static_cast<uint32_t>(f.states.size());
  for (const cGpuPixelState& s : m_states) {
    f.states.push_back(s);
    for (int i = 0; i < s.slotCount; ++i) {
      const cGpuTexelView& view = s.samplers[i].view;
      if (!view.texels) continue;
      // Its contents now, before this flush draws: what its draws sample.
      cGpuCapturedTexture& t = f.textures[view.texels];
      t.width = view.width;
      t.height = view.height;
      t.alphaOr = view.alphaOr;
      t.texels.resize(static_cast<size_t>(view.width) * view.height);
      for (uint32_t y = 0; y < view.height; ++y)
        std::memcpy(t.texels.data() + static_cast<size_t>(y) * view.width, view.texels + static_cast<size_t>(y) * view.pitch,
                    static_cast<size_t>(view.width) * 4);
    }
  }
  for (size_t ci = 0; ci < m_chunkCount; ++ci)
    for (cGpuCapturedPrimitive p : m_chunks[ci]->captured) {
      p.state += base;
      f.primitives.push_back(p);
    }
}

void cGpuRasteriser::Flush() {
  if (m_chunkCount > 0) {
    while (m_posted < m_chunkCount) m_pool->Post(static_cast<int>(m_posted++));
    m_pool->WaitBackground();
    if (m_capture) CaptureFlush();
    PrepareReuse();
    uint32_t lo = UINT32_MAX, hi = 0;
    for (size_t ci = 0; ci < m_chunkCount; ++ci) {
      lo = std::min(lo, m_chunks[ci]->touchedLo);
      hi = std::max(hi, m_chunks[ci]->touchedHi);
    }
    // The tiles that hold anything, the most work first so that no worker is left with a heavy
    // one at the end: a binned primitive counts one, a wide one (most of a tile) many.
    constexpr uint32_t kWideWork = 64;
    m_touched.clear();
    if (lo <= hi) {
      m_work.assign(hi - lo + 1, 0);
      for (size_t ci = 0; ci < m_chunkCount; ++ci) {
        const cGpuRasterChunk& c = *m_chunks[ci];
        if (!c.binned.empty())
          for (uint32_t t = c.lo; t <= c.hi; ++t) m_work[t - lo] += c.offsets[t - c.lo + 1] - c.offsets[t - c.lo];
        for (const cWide& w : c.wide)
          for (int ty = w.ty0; ty <= w.ty1; ++ty)
            for (int tx = w.tx0; tx <= w.tx1; ++tx) m_work[static_cast<size_t>(ty) * m_columns + tx - lo] += kWideWork;
      }
      for (uint32_t t = lo; t <= hi; ++t)
        if (m_work[t - lo]) m_touched.push_back(t);
      std::stable_sort(m_touched.begin(), m_touched.end(),
                       [&](uint32_t a, uint32_t b) { return m_work[a - lo] > m_work[b - lo]; });
    }
    std::function<void(int)> run = [this](int i) { RunTile(m_touched[i]); };
    m_pool->Run(static_cast<int>(m_touched.size()), run);
  }
  for (size_t i = 0; i < m_chunkCount; ++i) m_chunks[i]->Reset();
  m_chunkCount = 0;
  m_posted = 0;
  m_queued = 0;
  m_states.clear();
  m_plans.clear();
  m_stateHashes.clear();
  m_covers.clear();
  m_sprites.clear();
  m_anyCover = false;
  for (cGpuObject* o : m_held) o->Release();
  m_held.clear();
  ++m_generation;
}
