#pragma once

// Surface-to-surface copies with scaling, the stand-in for loading a surface from a surface (the
// desktop wallpaper puts a texture, scaled to fit, into a picture of the desktop's size).

#include <cstdint>

#include "platform/gpu/gpu_types.h"

class cGpuSurface;

// Copies `srcRect` of `src` (the whole surface when null) into `dstRect` of `dst` (whole when
// null), scaled to it by `filter`:
// - GPUX_FILTER_NONE: no scaling; destination texels past the source's size become transparent
//   black;
// - GPUX_FILTER_POINT: the nearest source texel;
// - GPUX_FILTER_LINEAR: bilinear between the four nearest;
// - GPUX_FILTER_TRIANGLE (and GPUX_DEFAULT): a tent one source texel wide, or as wide as the
//   shrink factor, so that shrinking averages every texel;
// - GPUX_FILTER_BOX: the mean of the source texels a destination texel covers, by area.
// Filters read only texels inside the source rectangle. A non-zero `colorKey` makes source texels
// equal to it (alpha included) transparent black first. Both surfaces belong to textures or are
// offscreen surfaces, and the destination is not block-compressed. Texels outside `dstRect` keep
// their values. INVALIDCALL for other surfaces, a rectangle that is empty or leaves its surface, an
// unknown filter or a surface that cannot be locked.
cGpuResult GpuLoadSurfaceFromSurface(cGpuSurface* dst, const cGpuRect* dstRect, cGpuSurface* src,
                                     const cGpuRect* srcRect, uint32_t filter, uint32_t colorKey);
