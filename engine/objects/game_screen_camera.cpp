/*
 * Draws a subtree within the rectangle that its bounds cover on screen. With a child camera, both
 * paths first project the bounds through the current camera and give up, before changing the
 * child, if no usable rectangle results. The direct path alters the child camera for the length of
 * the draw and then restores it; the other path sizes a capture and lets the render object show
 * it.
 */
#include "engine/objects/game_screen_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/property_set.h"
#include "engine/objects/game_camera.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"

namespace {

// `point` through `transform` (object to clip space), divided by w: normalised device units.
// False for a point not in front of the camera and for numbers that are not finite.
bool ToDeviceUnits(const cVector3& point, const cMatrix& transform, float& x, float& y)
{
    cVector4 p{point.x, point.y, point.z, 1.0f};
    TransformVector4(p, p, transform);
    // The negated comparison also rejects a w that is not a number; dividing by a w of zero or
    // less would give a meaningless or mirrored position.
    if (!(p.w > 0.0f))
        return false;
    x = p.x / p.w;
    y = p.y / p.w;
    return std::isfinite(x) && std::isfinite(y);
}

// Width over height of the box in x and y; false when the box has no area there (the empty box
// included) or the ratio is not finite.
bool AspectOf(const cBoundingBox& box, float& aspect)
{
    const float width = box.m_max.x - box.m_min.x;
    const float height = box.m_max.y - box.m_min.y;
    // An inverted box has negative extents and fails here, as do extents that are not numbers.
    if (!(width > 0.0f && height > 0.0f))
        return false;
    aspect = width / height;
    return std::isfinite(aspect) && aspect > 0.0f;
}

void SetAspectProperty(cGameCameraEx* camera, float aspect)
{
    SetPropertyValue(camera->GetProperties(), "aspect", PropertyFloatToText(aspect));
}

}  // namespace

cGameScreenCamera::cGameScreenCamera(const std::string& name, cGameObject* parent)
    : cGameCaptureObject(name, parent)
{
    m_properties.BindBoolVariable("use_rt", &m_useRenderTarget);
}

cGameScreenCamera::~cGameScreenCamera() = default;

void cGameScreenCamera::OnLoaded()
{
    cGameObject* child = FindChild("camera");
    // The static_cast below has no check of its own and relies on this comparison of type names.
    if (child == nullptr || std::strcmp(child->GetType(), "camera_ex") != 0)
        return;
    auto* camera = static_cast<cGameCameraEx*>(child);
    camera->SetSetsPointerRay(false);
    m_childCamera = camera;
}

const char* cGameScreenCamera::GetType() const
{
    return "camera_screen";
}

cGameCameraEx* cGameScreenCamera::GetChildCamera() const
{
    cGameCameraEx* camera = m_childCamera.Get();
    // A camera moved under another parent may still be alive but is no longer in this subtree, so
    // it counts as none.
    return camera != nullptr && camera->GetParent() == this ? camera : nullptr;
}

void cGameScreenCamera::Draw()
{
    if (m_useRenderTarget)
        DrawToTarget();
    else
        DrawDirect();
}

void cGameScreenCamera::DrawDirect()
{
    cGraphics* graphics = GetGraphics();
    cCamera* camera = graphics->GetCurrentCamera();
    const cGpuViewport viewport = graphics->GetAppliedViewport();
    cGameCameraEx* child = GetChildCamera();
    cCamera saved;
    if (child != nullptr) {
        // The world bounds are computed on demand; without this the rectangle could lag behind the
        // object's transform.
        if (m_transform.m_boundsDirty)
            m_transform.UpdateWorldBounds();
        const cBoundingBox& bounds = m_transform.m_worldBounds;
        float aspect = 0.0f;
        if (!AspectOf(bounds, aspect) || camera == nullptr)
            return;
        const cMatrix toClip = camera->GetView() * camera->GetProjection();
        float x[2], y[2];
        if (!ToDeviceUnits(bounds.m_min, toClip, x[0], y[0]) || !ToDeviceUnits(bounds.m_max, toClip, x[1], y[1]))
            return;
        // Pixels of the viewport, y down, clamped to it.
        const float width = static_cast<float>(viewport.Width), height = static_cast<float>(viewport.Height);
        float px[2], py[2];
        for (int i = 0; i < 2; ++i) {
            // Device units -1 to 1 become 0 to the viewport's size. On a viewport 800 wide, x = 0
            // gives 400 and x = 1 gives 800; values beyond the edge stop there.
            px[i] = std::clamp((0.5f * x[i] + 0.5f) * width, 0.0f, width);
            py[i] = std::clamp((1.0f - (0.5f * y[i] + 0.5f)) * height, 0.0f, height);
        }
        // Projection and the flip of y can swap the two corners, so they are sorted before the
        // area test.
        const float x1 = std::min(px[0], px[1]), x2 = std::max(px[0], px[1]);
        const float y1 = std::min(py[0], py[1]), y2 = std::max(py[0], py[1]);
        if (!(x2 > x1 && y2 > y1))
            return;  // nothing of it on screen

        // Copied when no early return is left and before the child is changed, so the restore
        // after the draw is sure to be reached.
        saved = child->GetCamera();
        SetAspectProperty(child, aspect);
        // The child's whole view squeezed into the rectangle.
        const float cx = (x1 + x2) * 0.5f / width, cy = (y1 + y2) * 0.5f / height;
        cMatrix adjustment;
        // Scales clip space to the rectangle's share of the viewport and moves it to the
        // rectangle's centre. For pixels 400 to 800 of 800, cx is 0.75, the shift 0.5 and the
        // scale 0.5, so -1 to 1 lands on 0 to 1.
        adjustment.MakeScaleTranslation({2.0f * cx - 1.0f, 1.0f - 2.0f * cy, 0.0f},
                                        {(x2 - x1) / width, (y2 - y1) / height, 1.0f});
        child->GetAdjustment() = adjustment;
        // The rectangle so far is relative to the viewport, so the viewport's own corner is added
        // for the scissor.
        const float left = static_cast<float>(viewport.X), top = static_cast<float>(viewport.Y);
        child->GetCamera().SetScissorRect(true, cGpuRect{TruncateToInt(left + x1), TruncateToInt(top + y1),
                                                         TruncateToInt(left + x2), TruncateToInt(top + y2)});
    }
    m_capture.DrawSubtree(camera, true);
    if (child != nullptr) {
        child->GetCamera() = saved;
        child->GetAdjustment() = cMatrix();
        graphics->SetScissorTest(false);
    }
    graphics->SetViewport(viewport);
    // Drawing the subtree can leave another camera current; the outer one is applied again only in
    // that case.
    if (camera != nullptr && graphics->GetCurrentCamera() != camera)
        camera->Apply();
}

void cGameScreenCamera::DrawToTarget()
{
    cGraphics* graphics = GetGraphics();
    cCamera* camera = graphics->GetCurrentCamera();
    if (cGameCameraEx* child = GetChildCamera()) {
        // Local bounds go with the world matrix in toClip, so a rotated quad is measured along its
        // own edge and not by an upright box around it.
        const cBoundingBox& bounds = m_transform.m_localBounds;
        float aspect = 0.0f;
        if (!AspectOf(bounds, aspect) || camera == nullptr)
            return;
        // The bottom edge's length on screen gives the capture's width.
        const cMatrix toClip = m_transform.m_worldMatrix * (camera->GetView() * camera->GetProjection());
        float x[2], y[2];
        if (!ToDeviceUnits(bounds.m_min, toClip, x[0], y[0]) ||
            !ToDeviceUnits({bounds.m_max.x, bounds.m_min.y, bounds.m_min.z}, toClip, x[1], y[1]))
            return;
        const float dx = 0.5f * (x[1] - x[0]), dy = 0.5f * (y[1] - y[0]);
        // An edge from x = -0.5 to 0.5 at constant y gives dx = 0.5, which on a viewport 1024 wide
        // is 512 pixels; with aspect 2 the height becomes 256.
        const float captureWidth = std::sqrt(dx * dx + dy * dy) * static_cast<float>(graphics->GetAppliedViewport().Width);
        // Below one pixel the truncated width would be zero; a length that is not a number fails
        // here too.
        if (!(captureWidth >= 1.0f))
            return;
        const int32_t width = TruncateToInt(captureWidth);
        const float captureHeight = static_cast<float>(width) / aspect;
        if (!(captureHeight >= 1.0f))
            return;
        SetAspectProperty(child, aspect);
        // An oversized capture is clamped to the target by the render object.
        m_target.SetViewport(0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(TruncateToInt(captureHeight)),
                             0.0f, 1.0f);
    }
    PushChildTargets(0);
    graphics->SetScissorTest(false);
    m_target.BeginDraw(0, nullptr);
    m_capture.DrawSubtree(camera, true);
    m_capture.Finish(m_target, camera, nullptr);
}
