#pragma once
// The pan and zoom of a location picture: a view position and a zoom factor turned into a view
// matrix, kept inside the scene's bounds, animated linearly or along (time, zoom) keys so that
// the pan follows the zoom.

#include "engine/core/math.h"
#include "game/core/float_keys.h"

class cLocationCamera {
public:
    cLocationCamera();

    // The scene area that may be shown; x and y are floored. The zoom and the position follow
    // the change of size.
    void SetSceneBounds(const cBoundingBox& box);
    // The screen area the view maps to (z flattened); resets zoom 1 at the box's centre.
    void SetReferenceBox(const cBoundingBox& box, const cMatrix& matrix);
    // Moves at once, or with `animate` towards (p, zoom) over the current duration.
    void SetView(const cVector3& position, float zoom, bool animate);
    // Animates towards (p.x, p.y) along the keys; the duration is the last key's time. Without
    // keys nothing happens.
    void AnimateTo(const cVector3& position, const tFloatKeys& keys);
    // Steps the animation and rebuilds both matrices.
    void Update(float dt);
    // Keeps the shown area at zoom `zoom` inside the reference box; z is left alone.
    void ClampPosition(cVector3& position, float zoom) const;

    const cMatrix& GetViewMatrix() const { return m_viewMatrix; }
    const cMatrix& GetInverseView() const { return m_inverseView; }
    const cVector3& GetPosition() const { return m_pos; }
    float GetZoom() const { return m_zoom; }
    float GetScale() const { return m_scale; }
    bool IsAnimating() const { return m_animating; }

private:
    cMatrix BuildView(const cVector3& position, float zoom) const;

    float m_minZoom = 1.0f;
    float m_maxZoom = 2.0f;
    float m_targetZoom = 1.0f;
    float m_startZoom = 1.0f;
    float m_zoom = 1.0f;
    float m_scale = 0.0f;
    cVector3 m_targetPos;
    cVector3 m_startPos;
    cVector3 m_pos;
    float m_animTime = 0.0f;
    float m_duration = 1.0f;
    bool m_animating = false;
    cBoundingBox m_reference;
    cBoundingBox m_bounds{cVector3{}, cVector3{}};
    cBoundingBox m_viewBox{cVector3{}, cVector3{480.0f, 320.0f, 0.0f}};
    tFloatKeys m_keys;
    cMatrix m_viewMatrix;
    cMatrix m_inverseView;
};
