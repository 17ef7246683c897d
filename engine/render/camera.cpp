/*
 * Holds a view, a projection, and scissor and depth settings, and hands them to the graphics
 * device in Apply. The placement and projection setters store their matrices and mark the frustum
 * stale, and UpdateViewProjection rebuilds it when it is next asked for. Pick segments, the
 * projected scissor box and the frustum all multiply view, projection and orientation in the same
 * order. Where the caller passes no viewport or orientation, they come from the shared graphics
 * object.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/render/graphics.h"

namespace {

constexpr float kDegreesToRadians = 0.0174532924f;

const cMatrix& OrientationProjection()
{
    return GetGraphics()->m_orientation->m_matrices[3];
}

}  // namespace

int32_t TruncateToInt(float value)
{
    // std::clamp passes NaN through, and casting NaN to an integer is undefined, so this test has
    // to come before the clamp.
    if (std::isnan(value))
        return 0;
    return static_cast<int32_t>(std::clamp(value, -1.0e9f, 1.0e9f));
}

void cCamera::SetWorldMatrix(const cMatrix& world)
{
    cMatrix view = world;
    // Inverting a copy means a world matrix that cannot be inverted leaves the previous view in
    // place.
    if (view.Invert())
        m_view = view;
    m_frustumDirty = true;
}

void cCamera::SetPerspective(float fovDegrees, float aspect, float zNear, float zFar)
{
    m_projection.MakePerspective(fovDegrees * kDegreesToRadians, aspect, zNear, zFar);
    m_view.Invert();
    m_frustumDirty = true;
    m_farDistance = zFar;
}

void cCamera::SetOrtho(float x, float y, float width, float height, float zNear, float zFar)
{
    m_projection.MakeOrthoOffCenter(x, x + width, y, y + height, zNear, zFar);
    m_view.m[14] = -m_view.m[14];
    m_view.Invert();
    m_frustumDirty = true;
    m_farDistance = zFar;
}

void cCamera::SetScissorRect(bool on, const cGpuRect& rect)
{
    m_scissorOn = on;
    m_scissorFromBox = false;
    m_scissorRect = rect;
}

void cCamera::SetScissorBox(bool on, const cBoundingBox& box)
{
    m_scissorOn = on;
    m_scissorFromBox = true;
    m_scissorBox = box;
}

cGpuRect cCamera::ProjectScissorBox(const cGpuViewport& viewport, const cMatrix& orientation) const
{
    const cMatrix m = m_view * (m_projection * orientation);
    float sx[2], sy[2];
    const cVector3* corners[2] = {&m_scissorBox.m_min, &m_scissorBox.m_max};
    for (int i = 0; i < 2; ++i) {
        cVector4 p{corners[i]->x, corners[i]->y, corners[i]->z, 1.0f};
        TransformVector4(p, p, m);
        sx[i] = (p.x / p.w) * 0.5f + 0.5f;
        // Clip y points up and pixel y points down, hence the subtraction: y/w of 1 gives 0 (top),
        // -1 gives 1 (bottom).
        sy[i] = 0.5f - (p.y / p.w) * 0.5f;
    }
    const float x = static_cast<float>(viewport.X), y = static_cast<float>(viewport.Y);
    const float w = static_cast<float>(viewport.Width), h = static_cast<float>(viewport.Height);
    // The y flip and the view direction can swap the two corners, so each axis is sorted. With
    // viewport X 100 and Width 800, an x fraction of 0.25 lands on pixel 300.
    return cGpuRect{TruncateToInt(x + w * std::min(sx[0], sx[1])), TruncateToInt(y + h * std::min(sy[0], sy[1])),
                    TruncateToInt(x + w * std::max(sx[0], sx[1])), TruncateToInt(y + h * std::max(sy[0], sy[1]))};
}

void cCamera::Apply()
{
    cGraphics* graphics = GetGraphics();
    graphics->SetView(m_view);
    graphics->SetProjectionBase(m_projection);
    graphics->SetScissorTest(m_scissorOn);
    if (m_scissorOn) {
        // The projected box overwrites m_scissorRect, so GetScissorRect then returns the rectangle
        // of the last Apply.
        if (m_scissorFromBox)
            m_scissorRect = ProjectScissorBox(graphics->GetAppliedViewport(), OrientationProjection());
        graphics->SetScissorRect(m_scissorRect);
    }
    if (m_applyDepth)
        graphics->EnableDepth(m_depthOn);
    graphics->SetCurrentCamera(this);
}

cCamera::~cCamera()
{
    if (cGraphics::IsCreated() && GetGraphics()->GetCurrentCamera() == this)
        GetGraphics()->SetCurrentCamera(nullptr);
}

cRay cCamera::ScreenToWorld(float x, float y, const cMatrix& world) const
{
    return ScreenToWorld(x, y, world, GetGraphics()->GetScreenViewport(), OrientationProjection());
}

cRay cCamera::ScreenToWorld(float x, float y, const cMatrix& world, const cGpuViewport& v,
                            const cMatrix& orientation) const
{
    cMatrix m = (world * m_view) * (m_projection * orientation);
    m.Invert();
    const float nx = (x - static_cast<float>(v.X)) * 2.0f / static_cast<float>(v.Width) - 1.0f;
    const float ny = 1.0f - (y - static_cast<float>(v.Y)) * 2.0f / static_cast<float>(v.Height);
    // Depths 0 and 1 are mapped back through the viewport's depth range. A range of 0 to 1 leaves
    // them at 0 and 1; MinZ and MaxZ must differ.
    const float z0 = (0.0f - v.MinZ) / (v.MaxZ - v.MinZ);
    const float z1 = (1.0f - v.MinZ) / (v.MaxZ - v.MinZ);
    cVector3 nearPoint, farPoint;
    TransformCoord(nearPoint, {nx, ny, z0}, m);
    TransformCoord(farPoint, {nx, ny, z1}, m);
    // The direction is the full near-to-far difference, so parameter 1 along the ray is the far
    // point.
    return cRay{nearPoint, farPoint - nearPoint};
}

void cCamera::UpdateViewProjection(bool force)
{
    const cOrientationTransform& orientation = *GetGraphics()->m_orientation;
    const int32_t renderTarget = orientation.m_renderTarget ? 1 : 0;
    if (!force && !m_frustumDirty && m_cachedViewStamp == orientation.m_mode && m_cachedRenderTarget == renderTarget)
        return;
    m_frustumDirty = false;
    m_cachedViewStamp = orientation.m_mode;
    m_cachedRenderTarget = renderTarget;
    m_frustum.FromMatrix(m_view * (m_projection * orientation.m_matrices[3]));
}

const cFrustum& cCamera::GetFrustum()
{
    UpdateViewProjection(false);
    return m_frustum;
}
