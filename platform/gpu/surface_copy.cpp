/*
 * Resamples a rectangle of one surface into a rectangle of another through 32-bit texels, whatever
 * the two formats are. The source is decoded into a buffer of its own and unlocked, each axis gets
 * a table of weighted source texels, and the image is filtered across, then down, then encoded
 * into the locked destination. Because each filter is separable, its choice matters only while the
 * tables are built; both passes just apply weights. The source is fully read before the
 * destination is locked.
 */
#include "platform/gpu/surface_copy.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gpu/gpu_resources.h"
#include "platform/gpu/image_file.h"
#include "platform/gpu/pixel_format.h"

namespace {

// `index` counts from the edge of the source rectangle, not of the surface; the rectangle's offset
// is added when the texel is fetched.
struct cTap {
  uint32_t index;
  float weight;
};

// For each of `outCount` destination texels along one axis, the source texels of [0, inCount)
// it is made of, with weights summing to 1 (none: transparent black).
std::vector<std::vector<cTap>> AxisTaps(uint32_t inCount, uint32_t outCount, uint32_t filter) {
  std::vector<std::vector<cTap>> taps(outCount);
  // Source texels per destination texel: above 1 when shrinking, below 1 when enlarging.
  const double scale = static_cast<double>(inCount) / outCount;
  const auto last = static_cast<int64_t>(inCount) - 1;
  // Taps beyond an edge fall on the edge texel, so one index may appear twice in a list and its
  // weights add up.
  auto clampIndex = [last](int64_t i) { return static_cast<uint32_t>(std::clamp<int64_t>(i, 0, last)); };
  for (uint32_t i = 0; i < outCount; ++i) {
    std::vector<cTap>& out = taps[i];
    const double center = (i + 0.5) * scale;
    switch (filter) {
      case GPUX_FILTER_NONE:
        if (i < inCount) out.push_back({i, 1.0f});
        break;
      case GPUX_FILTER_POINT:
        out.push_back({clampIndex(static_cast<int64_t>(std::floor(center))), 1.0f});
        break;
      case GPUX_FILTER_LINEAR: {
        // Texel centres lie at half positions, so 0.5 is taken off to count from centre to centre.
        // Enlarging 2 texels to 4, i = 1 has centre 0.75 and x 0.25, giving 0.75 of texel 0 and
        // 0.25 of texel 1. For i = 0, x is -0.25 and both taps clamp to texel 0.
        const double x = center - 0.5;
        const double base = std::floor(x);
        const auto f = static_cast<float>(x - base);
        out.push_back({clampIndex(static_cast<int64_t>(base)), 1.0f - f});
        out.push_back({clampIndex(static_cast<int64_t>(base) + 1), f});
        break;
      }
      case GPUX_FILTER_BOX: {
        const double lo = i * scale, hi = (i + 1) * scale;
        // Shrinking 3 texels to 2, i = 0 covers 0 to 1.5: overlaps 1 and 0.5, which become 2/3 and
        // 1/3 once normalised below.
        for (auto j = static_cast<int64_t>(std::floor(lo)); j < static_cast<int64_t>(std::ceil(hi)); ++j) {
          const double overlap = std::min(hi, j + 1.0) - std::max(lo, static_cast<double>(j));
          if (overlap > 0.0) out.push_back({clampIndex(j), static_cast<float>(overlap)});
        }
        break;
      }
      default: {  // triangle
        // The radius never drops below one texel, so enlarging still blends neighbours. Shrinking
        // 4 to 2 gives radius 2; for i = 0 the centre is 1 and j = -1 .. 2 weigh 0.25, 0.75, 0.75,
        // 0.25. With j = -1 clamped to texel 0, the normalised weights are 0.5, 0.375 and 0.125.
        const double radius = std::max(1.0, scale);
        const auto first = static_cast<int64_t>(std::floor(center - radius));
        const auto end = static_cast<int64_t>(std::ceil(center + radius));
        for (int64_t j = first; j <= end; ++j) {
          const double w = 1.0 - std::fabs(j + 0.5 - center) / radius;
          if (w > 0.0) out.push_back({clampIndex(j), static_cast<float>(w)});
        }
        break;
      }
    }
    // Clipped or unscaled weights are brought to a sum of 1 so brightness is kept. An empty list,
    // left by the unscaled filter past the source's end, sums to 0 and is skipped to avoid
    // dividing by it.
    float sum = 0.0f;
    for (const cTap& tap : out) sum += tap.weight;
    if (sum > 0.0f)
      for (cTap& tap : out) tap.weight /= sum;
  }
  return taps;
}

// Refusing empty rectangles also guarantees at least one texel on each axis, which AxisTaps needs
// for its division and its clamp range.
bool ValidRect(const cGpuRect& r, const cGpuSurfaceDesc& d) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
         r.right <= static_cast<int32_t>(d.Width) && r.bottom <= static_cast<int32_t>(d.Height);
}

cGpuRect WholeOr(const cGpuRect* rect, const cGpuSurfaceDesc& d) {
  return rect ? *rect : cGpuRect{0, 0, static_cast<int32_t>(d.Width), static_cast<int32_t>(d.Height)};
}

}  // namespace

cGpuResult GpuLoadSurfaceFromSurface(cGpuSurface* dst, const cGpuRect* dstRect, cGpuSurface* src,
                                     const cGpuRect* srcRect, uint32_t filter, uint32_t colorKey) {
  if (!dst || !src || !dst->Container() || !src->Container()) return GPUERR_INVALIDCALL;
  if (filter == GPUX_DEFAULT) filter = GPUX_FILTER_TRIANGLE;
  if (filter < GPUX_FILTER_NONE || filter > GPUX_FILTER_BOX) return GPUERR_INVALIDCALL;
  const cGpuSurfaceDesc& sd = src->Desc();
  const cGpuSurfaceDesc& dd = dst->Desc();
  const cGpuRect sr = WholeOr(srcRect, sd), dr = WholeOr(dstRect, dd);
  if (!ValidRect(sr, sd) || !ValidRect(dr, dd) || GpuGetFormatInfo(dd.Format).block ||
      !GpuGetFormatInfo(sd.Format).sampled)
    return GPUERR_INVALIDCALL;

  // The whole source as 32-bit texels (block formats decode whole blocks only).
  std::vector<uint32_t> source(static_cast<size_t>(sd.Width) * sd.Height);
  cGpuLockedRect locked{};
  if (GpuFailed(src->LockRect(&locked, nullptr, GPULOCK_READONLY))) return GPUERR_INVALIDCALL;
  const bool decoded = GpuDecodeTexels(sd.Format, static_cast<const uint8_t*>(locked.pBits),
                                       static_cast<uint32_t>(locked.Pitch), sd.Width, sd.Height, source.data(),
                                       sd.Width);
  // Unlocked before the decode result is looked at, so a failed decode does not leave the source
  // locked.
  src->UnlockRect();
  if (!decoded) return GPUERR_INVALIDCALL;

  const auto sw = static_cast<uint32_t>(sr.right - sr.left), sh = static_cast<uint32_t>(sr.bottom - sr.top);
  const auto dw = static_cast<uint32_t>(dr.right - dr.left), dh = static_cast<uint32_t>(dr.bottom - dr.top);
  const std::vector<std::vector<cTap>> columns = AxisTaps(sw, dw, filter);
  const std::vector<std::vector<cTap>> rows = AxisTaps(sh, dh, filter);

  // Channels as floats in texel byte order (blue, green, red, alpha).
  auto channels = [&](uint32_t x, uint32_t y, float out[4]) {
    uint32_t c = source[static_cast<size_t>(sr.top + y) * sd.Width + sr.left + x];
    // Applied before filtering and by exact match, so a keyed texel adds nothing but zeros to its
    // neighbours' sums.
    if (colorKey != 0 && c == colorKey) c = 0;
    for (int k = 0; k < 4; ++k) out[k] = static_cast<float>((c >> (8 * k)) & 0xFF);
  };
  // Across first: sh rows of dw texels.
  std::vector<float> across(static_cast<size_t>(sh) * dw * 4, 0.0f);
  for (uint32_t y = 0; y < sh; ++y)
    for (uint32_t x = 0; x < dw; ++x) {
      float* out = &across[(static_cast<size_t>(y) * dw + x) * 4];
      for (const cTap& tap : columns[x]) {
        float texel[4];
        channels(tap.index, y, texel);
        for (int k = 0; k < 4; ++k) out[k] += texel[k] * tap.weight;
      }
    }
  std::vector<uint32_t> result(static_cast<size_t>(dw) * dh, 0u);
  for (uint32_t y = 0; y < dh; ++y)
    for (uint32_t x = 0; x < dw; ++x) {
      float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      for (const cTap& tap : rows[y]) {
        // Row taps index the rows of `across`, which already start at the source rectangle's top.
        const float* in = &across[(static_cast<size_t>(tap.index) * dw + x) * 4];
        for (int k = 0; k < 4; ++k) sum[k] += in[k] * tap.weight;
      }
      uint32_t c = 0;
      // Weights are never negative and sum to about 1, so the clamp only catches floating-point
      // error.
      for (int k = 0; k < 4; ++k)
        c |= static_cast<uint32_t>(std::clamp(std::lround(sum[k]), 0L, 255L)) << (8 * k);
      result[static_cast<size_t>(y) * dw + x] = c;
    }

  // Only the destination rectangle is locked, and texels are written from its `pBits` by its
  // pitch, which leaves the rest of the surface alone.
  if (GpuFailed(dst->LockRect(&locked, &dr, 0))) return GPUERR_INVALIDCALL;
  const bool encoded = GpuEncodeTexels(dd.Format, result.data(), dw, dw, dh, static_cast<uint8_t*>(locked.pBits),
                                       static_cast<uint32_t>(locked.Pitch));
  dst->UnlockRect();
  return encoded ? GPU_OK : GPUERR_INVALIDCALL;
}
