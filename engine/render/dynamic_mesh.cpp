/*
 * Ties a text mesh's vertices and batches to one counted font reference, discarding both whenever
 * the font changes.
 */
#include "engine/render/dynamic_mesh.h"

#include "engine/render/font_resource.h"
#include "engine/resources/resource_manager.h"
#include "platform/gpu/gpu_types.h"

cDynamicMesh::cDynamicMesh()
{
    m_vertices.SetFormat(GPUFVF_XYZ | GPUFVF_TEX1, nullptr, 0);
}

cDynamicMesh::~cDynamicMesh()
{
    SetFont(nullptr);
}

void cDynamicMesh::SetFont(cFontResource* font)
{
    if (font == m_font)
        return;
    if (font != nullptr)
        font->Acquire();
    if (m_font != nullptr)
        ReleaseResource(m_font);
    m_font = font;
    // Batches point at textures the old font holds, so none may stay.
    m_batches.clear();
    m_vertices.SetCount(0);
}
