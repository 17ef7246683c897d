#pragma once
// Two quads for drawing render targets: the unit square and the design rectangle, both with
// texture coordinates flipped in v. Built at first use, after the device exists.

#include "engine/core/singletone_base.h"
#include "engine/render/directx_vertex_buffer.h"

class cScreenQuad : public cSingleton<cScreenQuad> {
public:
    cScreenQuad();

    // Draws the design quad (true) or the unit quad with depth off, restoring the depth state.
    void Draw(bool designSized);

    cDirectXVertexBuffer& GetUnitQuad() { return m_unitQuad; }
    cDirectXVertexBuffer& GetDesignQuad() { return m_designQuad; }

private:
    cDirectXVertexBuffer m_unitQuad;
    cDirectXVertexBuffer m_designQuad;
};

inline cScreenQuad* GetScreenQuad() { return cScreenQuad::GetInstance(); }
