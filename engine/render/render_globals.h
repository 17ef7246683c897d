#pragma once
// Process-wide state of the renderer: the one device, the frame's counters, the bind caches of
// the vertex and index buffers, the default texture format and the shared matrices. Main thread,
// except `device`, which loader threads read to create resources, and the bind caches, which a
// buffer released on a loader thread clears when it is the bound one.

#include <atomic>
#include <cstdint>

#include "engine/core/math.h"
#include "platform/gpu/gpu_types.h"

class cGpuDevice;
class cDirectXVertexBuffer;
class cDirectXIndexBuffer;

struct cRenderGlobals {
    cGpuDevice* device = nullptr;  // owned by cGraphics; null before CreateDevice and after destruction
    int32_t triangles = 0;         // this frame's triangles, cleared at BeginFrame
    int32_t drawCalls = 0;         // this frame's draw calls, cleared at BeginFrame
    std::atomic<const cDirectXVertexBuffer*> currentVertexBuffer{nullptr};
    std::atomic<const cDirectXIndexBuffer*> currentIndexBuffer{nullptr};
    int32_t defaultTextureFormat = 2;  // pixel-format code used by textures that ask for code 0
    // Called when the default texture format changes; the texture resources install it.
    void (*textureReloader)() = nullptr;
    cMatrix world;
    cMatrix view;
    cMatrix projection;
    cMatrix viewProjection;
    cMatrix worldViewProjection;
};

cRenderGlobals& GetRenderGlobals();
inline cGpuDevice* GetGpuDevice() { return GetRenderGlobals().device; }

// The engine's and the device's matrices share one layout (16 row-major floats).
inline cGpuMatrix ToGpuMatrix(const cMatrix& m)
{
    cGpuMatrix out;
    for (int i = 0; i < 16; ++i)
        out.m[i / 4][i % 4] = m.m[i];
    return out;
}

// Channels 0..1 times 255, truncated toward zero, alpha in the top byte. Each channel is
// clamped to 0..255 first (NaN counts as 0), so no channel spills into its neighbour.
inline uint32_t PackColorChannel(float value)
{
    const float scaled = value * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

inline uint32_t PackColorARGB(float a, float r, float g, float b)
{
    return (PackColorChannel(a) << 24) | (PackColorChannel(r) << 16) | (PackColorChannel(g) << 8) |
           PackColorChannel(b);
}
