/*
 * Fills two four-corner vertex buffers in the constructor, the second sized from the design
 * rectangle at that moment, and draws either one as two triangles through the graphics object's
 * quad index buffer.
 */
#include "engine/render/screen_quad.h"

#include "engine/render/graphics.h"

namespace {

struct cQuadVertex {
    float x, y, z, u, v;
};

} // namespace

cScreenQuad::cScreenQuad()
    : m_unitQuad(GPUFVF_XYZ | GPUFVF_TEX1, nullptr, 0)
    , m_designQuad(GPUFVF_XYZ | GPUFVF_TEX1, nullptr, 0)
{
    // Texture v is 1 - y: corner (0, 0) takes v = 1 and corner (0, 1) takes v = 0.
    const cQuadVertex unit[4] = {{0, 0, 0, 0, 1}, {0, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {1, 0, 0, 1, 1}};
    m_unitQuad.SetData(unit, 4);
    const cGpuRect& design = GetGraphics()->GetDesignRect();
    const float w = static_cast<float>(design.right);
    const float h = static_cast<float>(design.bottom);
    const cQuadVertex sized[4] = {{0, 0, 0, 0, 1}, {0, h, 0, 0, 0}, {w, h, 0, 1, 0}, {w, 0, 0, 1, 1}};
    m_designQuad.SetData(sized, 4);
}

void cScreenQuad::Draw(bool designSized)
{
    cGraphics* graphics = GetGraphics();
    (designSized ? m_designQuad : m_unitQuad).Bind();
    graphics->GetQuadIndexBuffer().Bind();
    const bool depth = graphics->IsDepthOn();
    graphics->EnableDepth(false);
    graphics->DrawIndexed(4, 2, 0);
    graphics->EnableDepth(depth);
}
