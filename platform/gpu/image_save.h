#pragma once

// Image files written into memory: a texture as DDS (the stand-in for saving a texture to an
// in-memory file) and a surface as BMP (desktop wallpapers).

#include <cstdint>
#include <vector>

#include "platform/gpu/gpu_types.h"

class cGpuDevice;
class cGpuSurface;
class cGpuTexture;

// Level 0 of the texture as a DDS file in its own format (A8R8G8B8, X8R8G8B8, R8G8B8, R5G6B5,
// X1R5G5B5, A1R5G5B5, A4R4G4B4, DXT1, DXT3, DXT5), rows tightly packed. Only GPUIFF_DDS is
// written. INVALIDCALL for another file kind, a texture that cannot be locked (render targets,
// default pool) or a format DDS cannot describe here; `out` is then empty.
cGpuResult GpuSaveTextureToFileInMemory(cGpuTexture* texture, uint32_t fileFormat, std::vector<uint8_t>* out);

// The surface (or the part of it inside `rect`, when given) as a 24-bit bottom-up BMP file.
// Only GPUIFF_BMP is written. Pending draws into the surface are finished first. INVALIDCALL
// for another file kind, a surface the device cannot read back or an empty rectangle.
cGpuResult GpuSaveSurfaceToFileInMemory(cGpuDevice* device, uint32_t fileFormat, cGpuSurface* surface,
                                        const cGpuRect* rect, std::vector<uint8_t>* out);
