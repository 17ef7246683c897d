#pragma once
// One view and one projection, made current on the graphics device together with an optional
// scissor area and depth switch, and the conversion of cursor positions into pick segments.
// Owners set the projection first and the placement (SetWorldMatrix) afterwards. Applying does
// not copy the camera: later changes take effect at the next Apply. Main thread only, except
// that placing and projecting touch nothing but the record (the frustum is rebuilt when next
// asked for), so a camera object may be set up on a loader thread before it enters the scene.

#include <cstdint>

#include "engine/core/math.h"
#include "platform/gpu/gpu_types.h"

// Truncates toward zero; NaN gives 0 and values beyond +-1e9 (infinities included, from a corner
// on the camera plane) are held there first, so the conversion is always defined.
int32_t TruncateToInt(float value);

class cCamera {
public:
    cCamera() = default;
    cCamera(const cCamera&) = default;
    cCamera& operator=(const cCamera&) = default;
    // A camera that goes stops being the device's current one: the device would otherwise keep
    // a dangling camera until its next frame begins.
    ~cCamera();

    // view = inverse(world).
    void SetWorldMatrix(const cMatrix& world);
    // The aspect multiplies the x scale (content is authored against it); the view is then
    // inverted in place.
    void SetPerspective(float fovDegrees, float aspect, float zNear, float zFar);
    // Left-handed off-centre box from (x, y) over width x height; the view's z translation
    // (element 14) is negated and the view then inverted in place.
    void SetOrtho(float x, float y, float width, float height, float zNear, float zFar);
    void SetProjectionMatrix(const cMatrix& m)
    {
        m_projection = m;
        m_frustumDirty = true;
    }
    // A rectangle in viewport pixels, used unchanged.
    void SetScissorRect(bool on, const cGpuRect& rect);
    // A world-space box, projected to a rectangle at each Apply.
    void SetScissorBox(bool on, const cBoundingBox& box);
    void SetDepth(bool on) { m_depthOn = on; }
    // Off: Apply leaves the device's depth state alone.
    void SetApplyDepth(bool on) { m_applyDepth = on; }

    // View, projection, scissor and (when asked) depth to the device; the device's current
    // camera becomes this one.
    void Apply();
    // The pick segment of a client-area point over the device's screen viewport (letterboxed):
    // origin on the near plane, direction to the far plane (not normalised). With the identity
    // the segment is in world space, with an object's world matrix in its local space.
    cRay ScreenToWorld(float x, float y, const cMatrix& world) const;
    // The same over a given screen viewport and orientation adjustment of the projection.
    cRay ScreenToWorld(float x, float y, const cMatrix& world, const cGpuViewport& screenViewport,
                       const cMatrix& orientation) const;
    // The scissor box projected into `viewport`, ordered (left <= right, top <= bottom).
    cGpuRect ProjectScissorBox(const cGpuViewport& viewport, const cMatrix& orientation) const;
    // Rebuilds the frustum unless `force` is false and the orientation's mode and render-target
    // flag are those cached at the last rebuild.
    void UpdateViewProjection(bool force);
    // Rebuilt first when the view or projection changed since the last rebuild.
    const cFrustum& GetFrustum();

    const cMatrix& GetView() const { return m_view; }
    const cMatrix& GetProjection() const { return m_projection; }
    float GetFarDistance() const { return m_farDistance; }
    const cGpuRect& GetScissorRect() const { return m_scissorRect; }
    const cBoundingBox& GetScissorBox() const { return m_scissorBox; }
    bool IsScissorOn() const { return m_scissorOn; }
    bool IsScissorFromBox() const { return m_scissorFromBox; }
    bool IsDepthOn() const { return m_depthOn; }
    bool IsApplyDepth() const { return m_applyDepth; }

private:
    cMatrix m_view;
    cFrustum m_frustum;
    int32_t m_cachedViewStamp = -1;
    int32_t m_cachedRenderTarget = 0;
    cBoundingBox m_scissorBox;
    cGpuRect m_scissorRect{0, 0, 0, 0};
    bool m_scissorOn = false;
    bool m_scissorFromBox = false;
    bool m_depthOn = true;
    bool m_applyDepth = false;
    bool m_frustumDirty = true;
    float m_farDistance = 0.0f;
    cMatrix m_projection;
};
