#pragma once

// What the rasteriser was asked to draw, kept while a capture is set (cGpuDevice::SetCapture):
// each flush's pixel states, the textures they sample as they were when the flush ran, and the
// primitives after vertex processing (screen positions and attributes), in submission order.
// A second renderer can draw the same frame from it; tools and benchmarks use it, the game never.

#include <cstdint>
#include <map>
#include <vector>

#include "platform/gpu/rasteriser.h"

struct cGpuCapturedTexture {
  uint32_t width = 0, height = 0;
  uint32_t alphaOr = 0;
  std::vector<uint32_t> texels;  // 0xAARRGGBB, tightly packed
};

struct cGpuCapturedPrimitive {
  enum : uint8_t { kClear, kTriangle, kLine };
  uint8_t kind = kTriangle;
  uint8_t attrCount = 0;
  uint32_t cull = 0;
  uint32_t state = 0;       // index into cGpuFrameCapture::states
  cGpuScreenVertex v[3]{};  // two for a line
  // A clear: its rectangle (right and bottom exclusive), flags and colour.
  cGpuRect rect{};
  uint32_t flags = 0, color = 0;
};

struct cGpuFrameCapture {
  // Texel and target pointers stay as they were: they name the textures and targets (a texture
  // drawn into earlier in the frame is sampled by the pointer it was drawn through).
  std::vector<cGpuPixelState> states;
  std::vector<cGpuCapturedPrimitive> primitives;
  std::map<const uint32_t*, cGpuCapturedTexture> textures;  // by texel pointer
  void Clear() {
    states.clear();
    primitives.clear();
    textures.clear();
  }
};
