/*
 * Gives blend and sampler descriptions the ordering their interning maps need, and tracks the
 * screen orientation, resetting its matrices whenever mode or target flag changes.
 */
#include "engine/render/render_state_cache.h"

#include <tuple>

#include "engine/render/directx_texture.h"

bool cBlendStateLess::operator()(const BlendState& a, const BlendState& b) const
{
    return std::tie(a.op, a.src, a.dest, a.alphaOp, a.alphaSrc, a.alphaDest) <
           std::tie(b.op, b.src, b.dest, b.alphaOp, b.alphaSrc, b.alphaDest);
}

bool cSamplerStateLess::operator()(const SamplerState& a, const SamplerState& b) const
{
    return std::tie(a.addressU, a.addressV, a.filter) < std::tie(b.addressU, b.addressV, b.filter);
}

namespace {

bool IsPortrait(int32_t mode) { return mode == 1 || mode == 2; }
bool IsLandscape(int32_t mode) { return mode == 4 || mode == 8; }

} // namespace

void cOrientationTransform::SetMode(int32_t mode, bool renderTarget)
{
    if (mode == m_mode && renderTarget == m_renderTarget)
        return;
    // Only a change between portrait (1, 2) and landscape (4, 8) needs CanRotate: 1 to 4 asks,
    // while 1 to 2 or 0 to 4 does not. A refused turn keeps the old mode, yet the flag and
    // matrices below are still updated.
    const bool turns = (IsPortrait(mode) && IsLandscape(m_mode)) || (IsLandscape(mode) && IsPortrait(m_mode));
    if (!turns || CanRotate())
        m_mode = mode;
    m_renderTarget = renderTarget;
    for (cMatrix& m : m_matrices)
        m.MakeIdentity();
}

cRenderStateCache::cRenderStateCache()
    : m_orientation(std::make_unique<cOrientationTransform>())
{
}

// Defined here because destroying the pooled textures needs the complete cDirectXTexture, which
// the header only declares.
cRenderStateCache::~cRenderStateCache() = default;
