/*
 * Lays a text out into a mesh only when the string changes, and draws that mesh each time the
 * label is placed. FollowTarget derives a point from the target's world matrix and hands it to
 * SetPosition, which does the drawing, so SetText has to come first.
 */
#include "engine/render/text_label.h"

#include "engine/render/graphics.h"
#include "engine/render/render_object.h"
#include "engine/render/text_renderer.h"
#include "engine/render/transform_node.h"

cTextLabel::cTextLabel()
{
    m_mesh.SetFont(GetTextRenderer()->GetFont(6));
}

void cTextLabel::SetText(const std::wstring& text, cRenderOwner* target)
{
    // The target is stored before the text comparison, so the same text can move to another
    // object.
    m_target = target;
    if (text == m_text)
        return;
    m_text = text;
    const cGpuRect& design = GetGraphics()->GetDesignRect();
    GetTextRenderer()->BuildText(cGpuRect{0, 0, design.right, design.bottom}, m_mesh, m_text.c_str(), 0);
}

void cTextLabel::SetPosition(const cVector3& point)
{
    if (m_text.empty())
        return;
    float x = point.x;
    float y = point.y;
    if (y > 730.0f) {
        x += 40.0f;
        y -= 50.0f;
    } else {
        y += 4.0f;
    }
    const float width = m_mesh.m_bounds.m_max.x - m_mesh.m_bounds.m_min.x;
    // A label 120 wide at x 950 would end at 1070, so it starts at 880 instead.
    if (x + width > 1000.0f)
        x = 1000.0f - width;
    cGraphics* graphics = GetGraphics();
    cMatrix world;
    world.MakeTranslation({x, y, point.z});
    graphics->SetWorldMatrix(world);
    const bool depth = graphics->IsDepthOn();
    graphics->EnableDepth(false);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    GetTextRenderer()->Draw(m_mesh, white);
    graphics->EnableDepth(depth);
}

void cTextLabel::FollowTarget()
{
    if (m_target == nullptr || m_text.empty())
        return;
    const cVector3 position = m_target->GetTransform().m_worldMatrix.GetTranslation();
    // SetPosition adds its own offset: a target at y 300 gives 345 here and draws at 349.
    SetPosition({position.x - m_mesh.m_bounds.m_max.x * 0.5f, position.y + 45.0f, position.z});
}
