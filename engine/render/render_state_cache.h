#pragma once
// The cached device state of the graphics device (its first base): descriptions of texture
// stages, blend and sampler states with their interned objects, bound textures, render-target
// stack and pool, depth and scissor flags, material colour and the orientation transform.
// The operations on this state belong to cGraphics. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/graphics_video_mode.h"
#include "platform/gpu/gpu_types.h"

class cDirectXTexture;
class cGraphics;

// One texture stage as last sent. A coordinate set of -1 means the stage's own index.
struct StageState {
    int32_t colorOp = GPUTOP_DISABLE;
    int32_t alphaOp = GPUTOP_DISABLE;
    int32_t colorArg1 = GPUTA_TEXTURE;
    int32_t colorArg2 = GPUTA_CURRENT;
    int32_t alphaArg1 = GPUTA_TEXTURE;
    int32_t alphaArg2 = GPUTA_CURRENT;
    int32_t texCoordGen = 0;  // TCI flags
    int32_t texCoordSet = -1;
};

// Texture x `with` (GPUTA_TFACTOR or GPUTA_DIFFUSE) for colour and alpha: the engine's usual
// first stage.
inline StageState ModulateTexture(int32_t with)
{
    StageState s;
    s.colorOp = GPUTOP_MODULATE;
    s.alphaOp = GPUTOP_MODULATE;
    s.colorArg1 = GPUTA_TEXTURE;
    s.colorArg2 = with;
    s.alphaArg1 = GPUTA_TEXTURE;
    s.alphaArg2 = with;
    return s;
}

// Equal descriptions intern to one object, so "already current" is a pointer comparison.
struct BlendState {
    int32_t op = GPUBLENDOP_ADD;
    int32_t src = GPUBLEND_SRCALPHA;
    int32_t dest = GPUBLEND_INVSRCALPHA;
    int32_t alphaOp = GPUBLENDOP_ADD;
    int32_t alphaSrc = GPUBLEND_ONE;
    int32_t alphaDest = GPUBLEND_INVSRCALPHA;
    bool enabled = false;
};

// Filter kind: 0 point, 1 linear, 2 anisotropic.
struct SamplerState {
    int32_t addressU = GPUTADDRESS_WRAP;
    int32_t addressV = GPUTADDRESS_WRAP;
    int32_t filter = 0;
};

// Ordered by the six integers; `enabled` is not part of the order.
struct cBlendStateLess {
    bool operator()(const BlendState& a, const BlendState& b) const;
};
struct cSamplerStateLess {
    bool operator()(const SamplerState& a, const SamplerState& b) const;
};

// Rotation of the picture for devices that turn the screen. The view stamp is always 0 here,
// so the matrices only ever return to the identity.
class cOrientationTransform {
public:
    virtual ~cOrientationTransform() = default;
    // Nothing when mode and flag are unchanged; otherwise stores them and resets the matrices.
    virtual void SetMode(int32_t mode, bool renderTarget);
    virtual bool CanRotate() { return true; }

    // 1: render-target texture matrix; 3: projection adjustment; 0 and 2 are not read.
    cMatrix m_matrices[4];
    int32_t m_mode = 0;
    bool m_renderTarget = false;
};

struct cRenderTargetEntry {
    cDirectXTexture* texture = nullptr;
    bool pooled = false;  // owned by the pool's bookkeeping: goes back to the pool when popped
};

class cRenderStateCache {
public:
    cRenderStateCache();
    virtual ~cRenderStateCache();
    cRenderStateCache(const cRenderStateCache&) = delete;
    cRenderStateCache& operator=(const cRenderStateCache&) = delete;

    // Bit 12: textures of format YUY2 can be created.
    enum : int { kCapabilityYcbcr422 = 12 };

    cAspectClass m_aspect;
    cGpuViewport m_gameViewport{0, 0, 0, 0, 0.0f, 1.0f};
    int32_t m_letterboxX = 0;
    int32_t m_letterboxY = 0;
    // Interned descriptions, under m_internMutex: materials are built on loader threads (forms
    // and their objects) while the main thread interns every frame.
    std::mutex m_internMutex;
    std::map<BlendState, std::unique_ptr<BlendState>, cBlendStateLess> m_blendStates;
    std::map<SamplerState, std::unique_ptr<SamplerState>, cSamplerStateLess> m_samplerStates;
    const BlendState* m_currentBlendState = nullptr;
    const SamplerState* m_currentSamplerStates[16] = {};
    int32_t m_defaultFilterKind = 0;
    StageState m_stageStates[8];
    cMatrix m_textureMatrices[8];
    cDirectXTexture* m_currentTextures[8] = {};
    cDirectXTexture* m_currentRenderTarget = nullptr;
    std::vector<cRenderTargetEntry> m_renderTargetStack;
    std::vector<std::unique_ptr<cDirectXTexture>> m_renderTexturePool;
    cMatrix m_baseProjection;
    std::unique_ptr<cOrientationTransform> m_orientation;
    bool m_depthOn = true;
    bool m_depthAvailable = true;
    bool m_scissorOn = false;
    bool m_zWrite = true;
    uint16_t m_capabilities = 0;
    cGpuRect m_scissorRect{0, 0, 0, 0};
    int32_t m_primitiveType = GPUPT_TRIANGLELIST;
    float m_materialColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // r, g, b, a
    cGraphics* m_owner = nullptr;
};
