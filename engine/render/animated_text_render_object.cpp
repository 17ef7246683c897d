#include "engine/render/animated_text_render_object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/text_convert.h"
#include "engine/render/graphics.h"
#include "engine/render/render_globals.h"
#include "engine/render/text_renderer.h"
#include "engine/render/transform_node.h"
#include "engine/resources/text_manager.h"

namespace {

constexpr float kAppearStep = 0.05f;
// A text drawn this many times in a row at one place is at rest (a second of frames).
constexpr int32_t kRestingRenders = 30;
// Rounding of glyph metrics and box sizes is no overflow.
constexpr float kFitSlack = 1.0f;

cAnimatedTextRenderObject::tFitReport g_fitReport = nullptr;

std::string SizeText(float width, float height)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.0f x %.0f", width, height);
    return text;
}

} // namespace

void cAnimatedTextRenderObject::SetFitReport(tFitReport report)
{
    g_fitReport = report;
}

cAnimatedTextRenderObject::cAnimatedTextRenderObject() = default;

cAnimatedTextRenderObject::~cAnimatedTextRenderObject()
{
    if (m_owner != nullptr && m_owner->GetTransform().m_collisionShape.GetCustom() == &m_shape)
        m_owner->GetTransform().m_collisionShape.SetCustom(nullptr);
}

void cAnimatedTextRenderObject::MarkDirty()
{
    if (m_fontId >= 0)
        m_dirty = true;
}

void cAnimatedTextRenderObject::SetText(const std::wstring& text)
{
    m_text = text;
    MarkDirty();
}

void cAnimatedTextRenderObject::SetTextByKey(const std::string& key)
{
    SetText(GetTextManager()->GetText(key));
}

void cAnimatedTextRenderObject::SetAlignment(const std::string& alignment)
{
    const char horizontal = alignment.empty() ? 0 : alignment[0];
    const char vertical = alignment.size() < 2 ? 0 : alignment[1];
    m_alignment = horizontal == 'c' ? cDynamicMesh::kAlignCenter : horizontal == 'r' ? cDynamicMesh::kAlignRight : 0;
    m_alignment |= vertical == 'c' ? cDynamicMesh::kAlignMiddle : vertical == 't' ? cDynamicMesh::kAlignTop : 0;
    MarkDirty();
}

void cAnimatedTextRenderObject::SetFont(int32_t id)
{
    cFontResource* font = GetTextRenderer()->GetFont(id);
    if (font == nullptr)
        id = 0;
    m_mesh.SetFont(font);
    m_fontId = id;
    if (!m_text.empty())
        m_dirty = true;
}

void cAnimatedTextRenderObject::Restart()
{
    m_appearCount = 0;
    m_appearTimer = kAppearStep;
    if (m_appearText)
        Update(0.0f);
}

bool cAnimatedTextRenderObject::IsAnyAnimationPlaying() const
{
    return m_animText && m_appearText && static_cast<uint32_t>(m_appearCount) < m_mesh.GetVertexCount();
}

void cAnimatedTextRenderObject::Attach(cRenderOwner* owner)
{
    cRenderObject::Attach(owner);
    if (owner == nullptr)
        return;
    owner->BindStringProperty("appear_text", [this](const std::string& value) { m_appearText = StringToBool(value); });
    owner->BindStringProperty("anim_text", [this](const std::string& value) { m_animText = StringToBool(value); });
    owner->BindStringProperty("anim_restart", [this](const std::string&) { Restart(); });
    owner->BindStringProperty("short_text", [this](const std::string& value) {
        const bool on = StringToBool(value);
        if (on == m_shortText)
            return;
        m_shortText = on;
        MarkDirty();
    });
    owner->GetTransform().m_collisionShape.SetCustom(&m_shape);
}

void cAnimatedTextRenderObject::Update(float dt)
{
    const uint32_t vertices = m_mesh.GetVertexCount();
    if ((!m_animText && dt != 0.0f) || !m_appearText || static_cast<uint32_t>(m_appearCount) >= vertices)
        return;
    m_appearTimer -= dt;
    if (m_appearTimer < 0.0f) {
        m_appearTimer = kAppearStep;
        m_appearCount += 2;
    }
    if (static_cast<uint32_t>(m_appearCount) >= vertices)
        m_appearText = false;
}

void cAnimatedTextRenderObject::LayOut()
{
    if (m_owner == nullptr || !m_dirty)
        return;
    m_dirty = false;
    const cGpuRect box = TextBoxOf(m_bounds);
    cTransformNode& node = m_owner->GetTransform();
    m_mesh.m_flags = m_alignment | (m_replaceMissing ? cDynamicMesh::kReplaceMissing : 0);
    GetTextRenderer()->BuildText(box, m_mesh, m_text.c_str(), m_shortText ? cGraphicsTextBase::kShortText : 0);
    const cVector3 half = m_mesh.m_bounds.m_max * 0.5f;
    cBoundingBox local = m_bounds;
    local.AddPoint(half);
    local.AddPoint(-half);
    node.m_localBounds = local;
    node.m_boundsDirty = true;
    if (!m_animText) {
        m_appearCount = 0;
        m_appearTimer = kAppearStep;
    }
    if (m_appearText)
        Update(0.0f);
}

void cAnimatedTextRenderObject::Render()
{
    if (m_owner == nullptr)
        return;
    LayOut();
    if (m_mesh.GetVertexCount() == 0)
        return;
    cTextRenderer* text = GetTextRenderer();
    const cGpuRect box = TextBoxOf(m_bounds);
    const cTransformNode& node = m_owner->GetTransform();
    GetGraphics()->SetWorldMatrix(m_localMatrix * node.m_worldMatrix);
    const cGpuRect saved = text->m_box;
    const int32_t flags = m_mesh.m_flags;
    text->m_box = box;
    if (g_fitReport != nullptr)
        CheckFit(node.m_worldMatrix);
    text->Draw(m_mesh, node.m_worldColor);
    text->m_box = saved;
    m_mesh.m_flags = flags;
}

void cAnimatedTextRenderObject::CheckFit(const cMatrix& world)
{
    const cBoundingBox& laid = m_mesh.m_bounds;
    const float width = laid.m_max.x - laid.m_min.x, height = laid.m_max.y - laid.m_min.y;
    // A text without a model has the empty box: no room at all.
    const float boxWidth = std::max(0.0f, m_bounds.m_max.x - m_bounds.m_min.x);
    const float boxHeight = std::max(0.0f, m_bounds.m_max.y - m_bounds.m_min.y);
    if (!m_fitReported) {
        // Without a box the text is a label at a point, which holds one word: the layout's
        // wrapping width of 0 puts every further word on a line of its own.
        const bool label = boxWidth <= 0.0f || boxHeight <= 0.0f;
        if (label && m_text.find_first_of(L" \t\r\n") != std::wstring::npos) {
            m_fitReported = true;
            g_fitReport(*m_owner, "it has no box to be laid out in (" + SizeText(boxWidth, boxHeight) +
                                      "), so each of its words stands on a line of its own");
        } else if (!label && (width > boxWidth + kFitSlack || height > boxHeight + kFitSlack)) {
            m_fitReported = true;
            g_fitReport(*m_owner, "its laid-out text (" + SizeText(width, height) + ") does not fit its box (" +
                                      SizeText(boxWidth, boxHeight) + ")");
        }
    }
    if (m_screenReported || m_owner->GetTransform().m_worldColor[3] <= 0.0f)
        return;
    // Where it is drawn on the screen, in the design rectangle's units (y up from its bottom
    // edge), through the camera it is drawn with.
    const cGpuRect& screen = GetGraphics()->GetDesignRect();
    const cMatrix toScreen = m_localMatrix * world * GetRenderGlobals().viewProjection;
    const auto onScreen = [&](const cVector3& point) {
        cVector3 clip;
        toScreen.TransformPoint(clip, point);
        return cVector3{screen.left + (clip.x + 1.0f) * 0.5f * static_cast<float>(screen.right - screen.left),
                        screen.top + (clip.y + 1.0f) * 0.5f * static_cast<float>(screen.bottom - screen.top), 0.0f};
    };
    // Only a text at rest: one that slides in or out passes the screen's edge on its way, and
    // one that moves stands still for a frame or two now and then.
    const cVector3 place = onScreen({0.0f, 0.0f, 0.0f});
    m_restingRenders = place.x == m_lastPlace.x && place.y == m_lastPlace.y ? m_restingRenders + 1 : 0;
    m_lastPlace = place;
    if (m_restingRenders < kRestingRenders)
        return;
    const cVector3 offset = GetTextRenderer()->GetPlacement(m_mesh);
    const cVector3 low = onScreen(laid.m_min + offset), high = onScreen(laid.m_max + offset);
    const float left = std::min(low.x, high.x), right = std::max(low.x, high.x);
    const float bottom = std::min(low.y, high.y), top = std::max(low.y, high.y);
    const bool touches = right > static_cast<float>(screen.left) && left < static_cast<float>(screen.right) &&
                         top > static_cast<float>(screen.top) && bottom < static_cast<float>(screen.bottom);
    const bool inside = left >= screen.left - kFitSlack && right <= screen.right + kFitSlack &&
                        bottom >= screen.top - kFitSlack && top <= screen.bottom + kFitSlack;
    if (touches && !inside) {
        m_screenReported = true;
        char where[96];
        std::snprintf(where, sizeof(where), "(%.0f, %.0f) to (%.0f, %.0f)", left, bottom, right, top);
        g_fitReport(*m_owner, std::string("it lies partly off the screen: ") + where);
    }
}

void cAnimatedTextRenderObject::SetModel(const std::string& name)
{
    m_model.SetModel(name);
    const cGSceneMeshNode* mesh = m_model.GetMeshNode();
    if (mesh == nullptr)
        return;
    m_bounds = cBoundingBox(mesh->boundsMin, mesh->boundsMax);
    if (m_owner != nullptr) {
        m_owner->GetTransform().m_localBounds = m_bounds;
        m_owner->GetTransform().m_boundsDirty = true;
    }
    m_mesh.m_bounds = m_bounds;
    m_localMatrix.MakeTranslation(m_bounds.m_min);
}

bool cAnimatedTextRenderObject::cTextShape::HitTest(const cRay& ray)
{
    cRenderOwner* owner = m_text.GetOwner();
    return owner != nullptr && owner->GetTransform().m_localBounds.HitByRay(ray);
}

bool cAnimatedTextRenderObject::cTextShape::HitTestPoint(const cRay& ray, cVector3& point)
{
    cRenderOwner* owner = m_text.GetOwner();
    float t = 0.0f;
    if (owner != nullptr && owner->GetTransform().m_localBounds.IntersectRay(ray, t)) {
        point = ray.m_origin + ray.m_direction * t;
        return true;
    }
    // As the collision shape answers a miss: far along the unit direction.
    const float length = std::sqrt(Dot(ray.m_direction, ray.m_direction));
    point = length > 0.0f ? ray.m_origin + ray.m_direction * (100000.0f / length) : ray.m_origin;
    return false;
}
