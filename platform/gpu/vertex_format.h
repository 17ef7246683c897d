#pragma once

// Where each vertex component sits in a vertex, from an FVF code or a declaration.

#include <cstdint>
#include <vector>

#include "platform/gpu/gpu_types.h"

constexpr int kGpuTexCoordSets = 8;

struct cGpuVertexLayout {
  bool valid = false;
  bool pretransformed = false;  // XYZRHW / POSITIONT: screen x, y, z and 1/w
  uint32_t size = 0;            // bytes one vertex spans (the end of its last element)
  int positionOffset = -1;
  uint8_t positionType = GPUDECLTYPE_FLOAT3;
  int normalOffset = -1;
  uint8_t normalType = GPUDECLTYPE_FLOAT3;
  int diffuseOffset = -1;
  uint8_t diffuseType = GPUDECLTYPE_D3DCOLOR;
  int texOffset[kGpuTexCoordSets] = {-1, -1, -1, -1, -1, -1, -1, -1};
  uint8_t texType[kGpuTexCoordSets] = {};
};

// Bytes per vertex of an FVF code (0 for a code without a position).
uint32_t GpuGetFVFVertexSize(uint32_t fvf);

// False (layout invalid) for a code without a position or with more than 8 coordinate sets.
bool GpuLayoutFromFvf(uint32_t fvf, cGpuVertexLayout* layout);
// Stream 0 only; elements of other streams, unknown types or ignored usages (blend weights
// and indices, tangents) are skipped. False without a position.
bool GpuLayoutFromElements(const std::vector<cGpuVertexElement>& elements, cGpuVertexLayout* layout);

// Bytes of one element type; 0 for UNUSED or an unknown type.
uint32_t GpuDeclTypeSize(uint8_t type);

// Reads an element as four floats (missing components 0, w 1; colours as 0..1 in r, g, b, a).
void GpuReadElement(const uint8_t* p, uint8_t type, float out[4]);
