#pragma once
// One laid-out piece of text: its font, a vertex buffer of glyph quads with a fixed region per
// font texture, one batch per texture that has quads, the text's bounds and its layout flags.
// Owned by whoever shows the text; the text service builds and draws it. Main thread only.

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/directx_vertex_buffer.h"

class cFontResource;
class cResource;

// The quads of one font texture: `triangle_count` triangles of the shared quad indices from
// `first_index`.
struct cTextBatch {
    int32_t first_index = 0;
    int32_t triangle_count = 0;
    cResource* texture = nullptr;  // the font's texture resource, held by the font
};

class cDynamicMesh {
public:
    // Layout flags: bits 0-1 horizontal (0 left, 1 right, 2 centre), bits 2-3 vertical (0 bottom,
    // 4 top, 12 centre); bit 6 or 7 replaces characters the font lacks.
    enum : int32_t {
        kAlignRight = 1,
        kAlignCenter = 2,
        kAlignTop = 4,
        kAlignMiddle = 12,
        kHorizontalMask = 3,
        kVerticalMask = 12,
        kReplaceMissing = 0xC0,
    };

    // No font, no batches, the empty box, vertices of position and one texture coordinate set.
    cDynamicMesh();
    ~cDynamicMesh();
    cDynamicMesh(const cDynamicMesh&) = delete;
    cDynamicMesh& operator=(const cDynamicMesh&) = delete;

    // Takes a reference to the new font before releasing the old one (null releases). A change
    // of font empties the batches and vertices: the text must be built again.
    void SetFont(cFontResource* font);
    cFontResource* GetFont() const { return m_font; }
    uint32_t GetVertexCount() const { return m_vertices.GetCount(); }

    cDirectXVertexBuffer m_vertices;
    std::vector<cTextBatch> m_batches;
    cBoundingBox m_bounds;
    float m_lineHeight = 0.0f;
    int32_t m_flags = 0;

private:
    cFontResource* m_font = nullptr;  // one reference held
};
