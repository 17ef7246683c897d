/*
 * Turns an FVF code or a list of declaration elements into a cGpuVertexLayout of byte offsets and
 * types, and decodes single elements into four floats. The FVF path finds each offset by adding up
 * the sizes of the components before it, while the declaration path takes offsets as given. Both
 * start from a reset layout, where an offset of -1 marks an absent component, and settle valid
 * last. GpuReadElement then decodes a component by the type stored beside its offset.
 */
#include "platform/gpu/vertex_format.h"

#include <cstring>

namespace {

// GpuFvfTexCoordSize gives a code, not a count: 0 means two floats, 1 three, 2 four, anything else
// one. TexCoordType must keep the same mapping, or the offsets of later sets no longer match the
// stored types.
uint32_t TexCoordBytes(uint32_t fvf, int set) {
  switch (GpuFvfTexCoordSize(fvf, set)) {
    case 0: return 8;
    case 1: return 12;
    case 2: return 16;
    default: return 4;
  }
}

uint8_t TexCoordType(uint32_t fvf, int set) {
  switch (GpuFvfTexCoordSize(fvf, set)) {
    case 0: return GPUDECLTYPE_FLOAT2;
    case 1: return GPUDECLTYPE_FLOAT3;
    case 2: return GPUDECLTYPE_FLOAT4;
    default: return GPUDECLTYPE_FLOAT1;
  }
}

// Results are finite for every input: infinity becomes 65504, the largest finite half, and NaN
// becomes 0. With a zero exponent the mantissa counts steps of 2^-24.
float Half(uint16_t h) {
  uint32_t sign = (h >> 15) & 1, exp = (h >> 10) & 31, man = h & 1023;
  float v;
  if (exp == 0) v = man * (1.0f / 16777216.0f);
  else if (exp == 31) v = man ? 0.0f : 65504.0f;
  else {
    // Moves the exponent bias from 15 to 127 and widens the mantissa from 10 to 23 bits: 0x3C00
    // has exponent 15, which becomes 127, giving 1.0.
    uint32_t bits = ((exp + 112) << 23) | (man << 13);
    std::memcpy(&v, &bits, 4);
  }
  return sign ? -v : v;
}

}  // namespace

uint32_t GpuDeclTypeSize(uint8_t type) {
  switch (type) {
    case GPUDECLTYPE_FLOAT1: return 4;
    case GPUDECLTYPE_FLOAT2: return 8;
    case GPUDECLTYPE_FLOAT3: return 12;
    case GPUDECLTYPE_FLOAT4: return 16;
    case GPUDECLTYPE_D3DCOLOR: return 4;
    case GPUDECLTYPE_UBYTE4: return 4;
    case GPUDECLTYPE_SHORT2: return 4;
    case GPUDECLTYPE_SHORT4: return 8;
    case GPUDECLTYPE_UBYTE4N: return 4;
    case GPUDECLTYPE_SHORT2N: return 4;
    case GPUDECLTYPE_SHORT4N: return 8;
    case GPUDECLTYPE_USHORT2N: return 4;
    case GPUDECLTYPE_USHORT4N: return 8;
    case GPUDECLTYPE_UDEC3: return 4;
    case GPUDECLTYPE_DEC3N: return 4;
    case GPUDECLTYPE_FLOAT16_2: return 4;
    case GPUDECLTYPE_FLOAT16_4: return 8;
    default: return 0;
  }
}

uint32_t GpuGetFVFVertexSize(uint32_t fvf) {
  cGpuVertexLayout layout;
  return GpuLayoutFromFvf(fvf, &layout) ? layout.size : 0;
}

// Components are packed in the fixed order of the checks below, so these must not be reordered.
// XYZ with normal, diffuse and one two-float set gives offsets 0, 12, 24 and 28, size 36. After a
// false return the layout may be partly filled.
bool GpuLayoutFromFvf(uint32_t fvf, cGpuVertexLayout* layout) {
  *layout = cGpuVertexLayout{};
  uint32_t offset = 0;
  uint32_t position = fvf & GPUFVF_POSITION_MASK;
  layout->positionOffset = 0;
  switch (position) {
    case GPUFVF_XYZ: offset = 12; break;
    case GPUFVF_XYZW:
      offset = 16;
      layout->positionType = GPUDECLTYPE_FLOAT4;
      break;
    case GPUFVF_XYZRHW:
      offset = 16;
      layout->positionType = GPUDECLTYPE_FLOAT4;
      layout->pretransformed = true;
      break;
    // Relies on the blend codes following XYZRHW in steps of two: XYZB1 gives 12 + 4 * 1 = 16,
    // XYZB5 gives 12 + 4 * 5 = 32.
    case GPUFVF_XYZB1: case GPUFVF_XYZB2: case GPUFVF_XYZB3: case GPUFVF_XYZB4: case GPUFVF_XYZB5:
      // Blend weights (and a last beta of indices) follow the position; skinning is not done here.
      offset = 12 + 4 * ((position - GPUFVF_XYZRHW) / 2);
      break;
    default: return false;
  }
  if (fvf & GPUFVF_NORMAL) {
    layout->normalOffset = static_cast<int>(offset);
    offset += 12;
  }
  // Point size and specular are not recorded, but their bytes still count, or everything after
  // them would be read from the wrong place.
  if (fvf & GPUFVF_PSIZE) offset += 4;
  if (fvf & GPUFVF_DIFFUSE) {
    layout->diffuseOffset = static_cast<int>(offset);
    offset += 4;
  }
  if (fvf & GPUFVF_SPECULAR) offset += 4;
  uint32_t sets = (fvf & GPUFVF_TEXCOUNT_MASK) >> GPUFVF_TEXCOUNT_SHIFT;
  if (sets > kGpuTexCoordSets) return false;
  for (uint32_t s = 0; s < sets; ++s) {
    layout->texOffset[s] = static_cast<int>(offset);
    layout->texType[s] = TexCoordType(fvf, static_cast<int>(s));
    offset += TexCoordBytes(fvf, static_cast<int>(s));
  }
  layout->size = offset;
  layout->valid = true;
  return true;
}

// Elements may come in any order. The size is the furthest end of a used element, so gaps count
// and skipped trailing elements do not: a FLOAT3 position at 0 and a FLOAT2 coordinate at 20 give
// 28.
bool GpuLayoutFromElements(const std::vector<cGpuVertexElement>& elements, cGpuVertexLayout* layout) {
  *layout = cGpuVertexLayout{};
  uint32_t end = 0;
  for (const cGpuVertexElement& e : elements) {
    if (e.Stream != 0) continue;
    uint32_t bytes = GpuDeclTypeSize(e.Type);
    if (bytes == 0) continue;
    int offset = e.Offset;
    bool used = true;
    switch (e.Usage) {
      case GPUDECLUSAGE_POSITION:
      case GPUDECLUSAGE_POSITIONT:
        // The first position wins; for the other usages a later duplicate overwrites the earlier
        // one.
        if (e.UsageIndex != 0 || layout->positionOffset >= 0) { used = false; break; }
        layout->positionOffset = offset;
        layout->positionType = e.Type;
        layout->pretransformed = e.Usage == GPUDECLUSAGE_POSITIONT;
        break;
      case GPUDECLUSAGE_NORMAL:
        if (e.UsageIndex != 0) { used = false; break; }
        layout->normalOffset = offset;
        layout->normalType = e.Type;
        break;
      case GPUDECLUSAGE_COLOR:
        if (e.UsageIndex != 0) { used = false; break; }  // index 1 is specular, unused
        layout->diffuseOffset = offset;
        layout->diffuseType = e.Type;
        break;
      case GPUDECLUSAGE_TEXCOORD:
        if (e.UsageIndex >= kGpuTexCoordSets) { used = false; break; }
        layout->texOffset[e.UsageIndex] = offset;
        layout->texType[e.UsageIndex] = e.Type;
        break;
      default: used = false; break;
    }
    if (used && offset + bytes > end) end = offset + bytes;
  }
  layout->size = end;
  layout->valid = layout->positionOffset >= 0;
  return layout->valid;
}

// Copies through memcpy, so `p` needs no alignment, but GpuDeclTypeSize(type) bytes must be
// readable there. Short types keep the defaults set first.
void GpuReadElement(const uint8_t* p, uint8_t type, float out[4]) {
  out[0] = out[1] = out[2] = 0.0f;
  out[3] = 1.0f;
  switch (type) {
    case GPUDECLTYPE_FLOAT4: std::memcpy(out, p, 16); break;
    case GPUDECLTYPE_FLOAT3: std::memcpy(out, p, 12); break;
    case GPUDECLTYPE_FLOAT2: std::memcpy(out, p, 8); break;
    case GPUDECLTYPE_FLOAT1: std::memcpy(out, p, 4); break;
    case GPUDECLTYPE_D3DCOLOR: {
      uint32_t c;
      std::memcpy(&c, p, 4);
      out[0] = ((c >> 16) & 255) / 255.0f;
      out[1] = ((c >> 8) & 255) / 255.0f;
      out[2] = (c & 255) / 255.0f;
      out[3] = (c >> 24) / 255.0f;
      break;
    }
    case GPUDECLTYPE_UBYTE4:
      for (int i = 0; i < 4; ++i) out[i] = p[i];
      break;
    case GPUDECLTYPE_UBYTE4N:
      for (int i = 0; i < 4; ++i) out[i] = p[i] / 255.0f;
      break;
    case GPUDECLTYPE_SHORT2:
    case GPUDECLTYPE_SHORT4:
    case GPUDECLTYPE_SHORT2N:
    case GPUDECLTYPE_SHORT4N: {
      int n = (type == GPUDECLTYPE_SHORT2 || type == GPUDECLTYPE_SHORT2N) ? 2 : 4;
      bool norm = type == GPUDECLTYPE_SHORT2N || type == GPUDECLTYPE_SHORT4N;
      for (int i = 0; i < n; ++i) {
        int16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        // -32768 / 32767 would fall just below -1, so that one value is clamped.
        out[i] = norm ? (v < -32767 ? -1.0f : v / 32767.0f) : static_cast<float>(v);
      }
      break;
    }
    case GPUDECLTYPE_USHORT2N:
    case GPUDECLTYPE_USHORT4N: {
      int n = type == GPUDECLTYPE_USHORT2N ? 2 : 4;
      for (int i = 0; i < n; ++i) {
        uint16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        out[i] = v / 65535.0f;
      }
      break;
    }
    case GPUDECLTYPE_FLOAT16_2:
    case GPUDECLTYPE_FLOAT16_4: {
      int n = type == GPUDECLTYPE_FLOAT16_2 ? 2 : 4;
      for (int i = 0; i < n; ++i) {
        uint16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        out[i] = Half(v);
      }
      break;
    }
    default: break;  // UDEC3 / DEC3N: not produced by the content; read as zero
  }
}
