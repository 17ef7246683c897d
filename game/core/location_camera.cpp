/*
 * Turns a pan position and a zoom into a view matrix and its inverse. The position is in the
 * reference box's coordinates, and m_scale, the ratio of scene width to reference width, converts
 * to scene units. The setters change the position and zoom or start an animation, whereas the
 * matrices change only in Update, so a jump by SetView shows there after the next Update. Call
 * SetReferenceBox before relying on the scale, since it is derived from that box.
 */
#include "game/core/location_camera.h"

#include <algorithm>
#include <cmath>

namespace {

float Width(const cBoundingBox& box) { return box.m_max.x - box.m_min.x; }
float Height(const cBoundingBox& box) { return box.m_max.y - box.m_min.y; }
float Depth(const cBoundingBox& box) { return box.m_max.z - box.m_min.z; }

// The bounds may come in either order.
float ClampEither(float value, float a, float b)
{
    // std::clamp requires its lower bound not to exceed the upper one. The bounds cross when the
    // shown area is larger than the box, or when the maximum zoom falls below the minimum.
    return std::clamp(value, std::min(a, b), std::max(a, b));
}

cVector3 Lerp(const cVector3& a, const cVector3& b, float t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

}  // namespace

cLocationCamera::cLocationCamera() = default;

void cLocationCamera::ClampPosition(cVector3& position, float zoom) const
{
    // Half the visible width in reference units. With bounds 960 wide and a reference of 0 to 480,
    // the scale is 2: zoom 1 gives 240 and pins x to the centre, zoom 2 gives 120 and allows x
    // from 120 to 360.
    const float halfWidth = Width(m_bounds) / (2.0f * m_scale * zoom);
    const float halfHeight = Height(m_bounds) / (2.0f * m_scale * zoom);
    position.x = ClampEither(position.x, m_reference.m_min.x + halfWidth, m_reference.m_max.x - halfWidth);
    position.y = ClampEither(position.y, m_reference.m_min.y + halfHeight, m_reference.m_max.y - halfHeight);
}

cMatrix cLocationCamera::BuildView(const cVector3& position, float zoom) const
{
    const float s = m_scale * zoom;
    const cVector3 centre{(m_bounds.m_min.x + m_bounds.m_max.x) * 0.5f, (m_bounds.m_min.y + m_bounds.m_max.y) * 0.5f,
                          (m_bounds.m_min.z + m_bounds.m_max.z) * 0.5f};
    cMatrix view;
    // The translation places `position` at the centre of the scene bounds: with s = 2, centre 480
    // and position 240 it is 0, and 240 * 2 lands on 480.
    view.MakeScaleTranslation({centre.x - s * position.x, centre.y - s * position.y, centre.z - position.z}, {s, s, 1.0f});
    return view;
}

void cLocationCamera::SetSceneBounds(const cBoundingBox& box)
{
    const cBoundingBox old = m_bounds;
    m_bounds = box;
    m_bounds.m_min.x = std::floor(m_bounds.m_min.x);
    m_bounds.m_min.y = std::floor(m_bounds.m_min.y);
    m_bounds.m_max.x = std::floor(m_bounds.m_max.x);
    m_bounds.m_max.y = std::floor(m_bounds.m_max.y);

    m_scale = Width(m_bounds) / Width(m_reference);
    // The product is about 760, so a width of 480 allows a zoom of about 1.58, but 960 gives about
    // 0.79, below m_minZoom; the clamp below then accepts the range 0.79 to 1.
    m_maxZoom = Width(m_viewBox) * 1.5833334f / Width(m_bounds);
    // The scale grows with the width, so shrinking the zoom by the same ratio keeps their product,
    // and the picture's size, unchanged until the clamp. Coming from zero-width bounds the zoom
    // becomes 0 and the clamp lifts it to the lower limit.
    if (Width(m_bounds) != 0.0f)
        m_zoom = m_zoom * Width(old) / Width(m_bounds);
    m_zoom = ClampEither(m_zoom, m_minZoom, m_maxZoom);

    const float f = m_scale * m_zoom;
    // Half the growth, converted to reference units: 100 wider at f = 2 moves x by 25.
    m_pos.x += (Width(m_bounds) - Width(old)) * 0.5f / f;
    m_pos.y += (Height(m_bounds) - Height(old)) * 0.5f / f;
    m_pos.z += (Depth(m_bounds) - Depth(old)) * 0.5f / f;
    ClampPosition(m_pos, m_zoom);
}

void cLocationCamera::SetReferenceBox(const cBoundingBox& box, const cMatrix& matrix)
{
    m_reference = box;
    m_reference.Transform(matrix);
    m_reference.m_min.z = 0.0f;
    m_reference.m_max.z = 0.0f;
    // The same bounds again, only to recompute the scale and zoom limit for the new box; it must
    // come before the position below, which divides by m_scale.
    SetSceneBounds(m_bounds);
    m_zoom = 1.0f;
    m_pos = {m_reference.m_min.x + Width(m_bounds) / (2.0f * m_scale),
             m_reference.m_min.y + Height(m_bounds) / (2.0f * m_scale),
             m_reference.m_min.z + Depth(m_bounds) / (2.0f * m_scale)};
}

void cLocationCamera::SetView(const cVector3& position, float zoom, bool animate)
{
    // Empty keys make Update take the linear branch. The duration is not set here, so it stays 1
    // or whatever the last AnimateTo left.
    m_keys.clear();
    if (animate) {
        m_startZoom = m_zoom;
        m_targetZoom = zoom;
        m_startPos = m_pos;
        m_targetPos = {position.x, position.y, 0.0f};
        m_animating = true;
        m_animTime = 0.0f;
        ClampPosition(m_targetPos, zoom);
        return;
    }
    m_pos = {position.x, position.y, 0.0f};
    m_zoom = zoom;
    ClampPosition(m_pos, zoom);
}

void cLocationCamera::AnimateTo(const cVector3& position, const tFloatKeys& keys)
{
    if (keys.empty())
        return;
    m_keys = keys;
    m_duration = keys.back().first;
    m_startZoom = m_zoom;
    m_targetZoom = keys.back().second;
    m_startPos = m_pos;
    m_targetPos = {position.x, position.y, 0.0f};
    m_animating = true;
    m_animTime = 0.0f;
    // Clamped for the zoom at the end of the move, not the present one.
    ClampPosition(m_targetPos, m_targetZoom);
}

void cLocationCamera::Update(float dt)
{
    if (m_animating) {
        // Tested before any division, so a duration of 0 goes straight to the target.
        if (m_animTime >= m_duration) {
            m_zoom = m_targetZoom;
            m_pos = m_targetPos;
            m_startZoom = m_targetZoom;
            m_startPos = m_targetPos;
            m_animating = false;
        } else if (m_keys.empty()) {
            const float t = m_animTime / m_duration;
            m_zoom = m_startZoom + (m_targetZoom - m_startZoom) * t;
            m_pos = Lerp(m_startPos, m_targetPos, t);
        } else {
            m_zoom = EvaluateFloatKeys(m_keys, m_animTime);
            // The pan follows the zoom; with no change of zoom it follows the time instead.
            const float zoomSpan = m_targetZoom - m_startZoom;
            // From zoom 1 to 2, a key value of 1.5 puts the pan halfway; a key that overshoots to
            // 2.2 carries the pan past its target as well.
            const float t = zoomSpan != 0.0f ? (m_zoom - m_startZoom) / zoomSpan : m_animTime / m_duration;
            m_pos = Lerp(m_startPos, m_targetPos, t);
        }
        m_animTime += dt;
    }
    m_pos.z = 0.0f;
    m_viewMatrix = BuildView(m_pos, m_zoom);
    m_inverseView = m_viewMatrix;
    m_inverseView.Invert();
}
