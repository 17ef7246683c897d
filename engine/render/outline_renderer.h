#pragma once
// The debug outline of an object's bounds (draw mode 2) and the debug colour of an object.

#include <array>
#include <memory>

#include "engine/core/math.h"
#include "engine/core/singletone_base.h"
#include "engine/render/directx_index_buffer.h"
#include "engine/render/directx_vertex_buffer.h"

class cMaterial;

// One of seven non-black colours (r, g, b, a), chosen by the low 32 bits of the address: channels
// 0 or 0.5, alpha 1. The same address always gives the same colour.
std::array<float, 4> ColorFromAddress(const void* key);

class cOutlineRenderer : public cSingleton<cOutlineRenderer> {
public:
    // Needs the device: the index buffer is written here, once.
    cOutlineRenderer();
    ~cOutlineRenderer() override;

    // Draws the four edges of the bounds' near face (min z) in the key's colour, transformed by
    // `world`, with depth off; the depth state and the triangle-list primitive type are restored.
    void DrawOutline(const cBoundingBox& bounds, const cMatrix& world, const void* key);

private:
    cDirectXVertexBuffer m_vertices;
    cDirectXIndexBuffer m_indices;
    std::unique_ptr<cMaterial> m_material;
};

inline cOutlineRenderer* GetOutlineRenderer() { return cOutlineRenderer::GetInstance(); }
