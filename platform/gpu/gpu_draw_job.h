#pragma once

// A queued draw: everything DrawIndexedPrimitive read from its buffers and states, made into
// primitives (vertex processing, clipping, projection) when the rasteriser's queue runs, range
// by range on the workers.

#include <cstdint>
#include <vector>

#include "platform/gpu/gpu_types.h"
#include "platform/gpu/rasteriser.h"
#include "platform/gpu/vertex_format.h"

// v * m for a row vector v.
inline void GpuTransformRow(const float v[4], const cGpuMatrix& m, float out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = v[0] * m.m[0][c] + v[1] * m.m[1][c] + v[2] * m.m[2][c] + v[3] * m.m[3][c];
}

class cGpuDrawJob final : public cGpuGeometry {
 public:
  void Emit(uint32_t first, uint32_t count, cGpuPrimitiveSink& sink) const override;

  uint32_t type = GPUPT_TRIANGLELIST;
  int attrCount = 0;  // kGpuAttrTex + 2 per sampler slot
  bool pretransformed = false;
  cGpuVertexLayout layout;
  uint32_t stride = 0;
  float guard = 1.0f;  // x/w and y/w stay within +-guard
  cGpuViewport viewport{};
  cGpuMatrix wvp{}, world{};
  struct cSlot {
    uint32_t set;    // texture coordinate set the slot reads
    bool transform;  // through `matrix` (count 2)
    cGpuMatrix matrix;
  };
  int slotCount = 0;
  cSlot slots[kGpuMaxStages]{};

  // Fixed-function lighting, when on.
  bool lighting = false;
  bool colorVertex = true;
  uint32_t diffuseSource = 0, ambientSource = 0, emissiveSource = 0;
  cGpuColorValue ambient{};
  cGpuMaterial material{};
  cGpuLight lights[8]{};
  bool lightOn[8]{};

  // The vertices from the lowest one the draw uses, as the stream held them, and the draw's
  // indices, which count from there once `base` is added.
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
  int32_t base = 0;
};
