/*
 * Draws a rectangle of four lines whose corners are rewritten for each call, while the edge
 * indices and the material are set up once in the constructor. The colour is derived from the
 * key's address and travels in the vertices. Depth testing is switched off around the draw and put
 * back afterwards.
 */
#include "engine/render/outline_renderer.h"

#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/render_globals.h"

namespace {

struct cOutlineVertex {
    float x, y, z;
    uint32_t color;
};

} // namespace

std::array<float, 4> ColorFromAddress(const void* key)
{
    // Unsigned low word: n stays within 1..7 whatever the address.
    const uint32_t low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
    // The shift drops the low three bits, which are alike for objects aligned to 8 bytes. Address
    // 0x28 gives 5 % 7 + 1 = 6, so green and blue are set.
    const uint32_t n = (low >> 3) % 7 + 1;
    return {(n & 1) ? 0.5f : 0.0f, (n & 2) ? 0.5f : 0.0f, (n & 4) ? 0.5f : 0.0f, 1.0f};
}

cOutlineRenderer::cOutlineRenderer()
    : m_vertices(GPUFVF_XYZ | GPUFVF_DIFFUSE, nullptr, 0)
    , m_material(std::make_unique<cMaterial>())
{
    // The lines take the colour their vertices carry, whatever stage setup the last draw left.
    StageState diffuse;
    diffuse.colorOp = GPUTOP_SELECTARG1;
    diffuse.alphaOp = GPUTOP_SELECTARG1;
    diffuse.colorArg1 = GPUTA_DIFFUSE;
    diffuse.alphaArg1 = GPUTA_DIFFUSE;
    m_material->m_stages.emplace_back();
    m_material->m_stageStates.push_back(diffuse);
    // Each pair of corner numbers is one line; the last pair closes the loop.
    const uint16_t edges[8] = {0, 1, 1, 2, 2, 3, 3, 0};
    m_indices.SetData(edges, 8);
}

cOutlineRenderer::~cOutlineRenderer() = default;

void cOutlineRenderer::DrawOutline(const cBoundingBox& bounds, const cMatrix& world, const void* key)
{
    std::array<float, 4> color = ColorFromAddress(key);
    color[3] = 1.0f;
    const uint32_t packed = PackColorARGB(color[3], color[0], color[1], color[2]);
    const cVector3& lo = bounds.m_min;
    const cVector3& hi = bounds.m_max;
    const cOutlineVertex corners[4] = {
        {lo.x, lo.y, lo.z, packed}, {hi.x, lo.y, lo.z, packed}, {hi.x, hi.y, lo.z, packed}, {lo.x, hi.y, lo.z, packed}};
    m_vertices.SetData(corners, 4);
    cGraphics* graphics = GetGraphics();
    graphics->SetWorldMatrix(world);
    if (m_indices.GetCount() == 0)
        return;
    m_vertices.Bind();
    m_indices.Bind();
    const bool depth = graphics->IsDepthOn();
    graphics->EnableDepth(false);
    graphics->SetPrimitiveType(GPUPT_LINELIST);
    m_material->Apply();
    // Two indices make a line, so the 8 indices draw 4 lines over 4 vertices.
    graphics->DrawIndexed(4, m_indices.GetCount() / 2, 0);
    m_material->AfterDraw();
    graphics->EnableDepth(depth);
    graphics->SetPrimitiveType(GPUPT_TRIANGLELIST);
}
