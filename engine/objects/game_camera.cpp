/*
 * Keeps a camera record in step with an object's transform and projection settings. The projection
 * setters store a value and raise a dirty flag, so several changes cost one rebuild at the next
 * update. The view is placed separately by ApplyView, which needs an up-to-date matrix. The
 * derived camera shares these steps but runs its own update, with its own aspect and an extra
 * matrix on the projection.
 */
#include "engine/objects/game_camera.h"

#include "engine/core/input_manager.h"
#include "engine/objects/object_manager.h"
#include "engine/render/graphics.h"
#include "engine/render/motion_player.h"

namespace {

// The current video mode's width over its height; the requested mode's before a device exists.
float ScreenAspect()
{
    // A mode counts only when both sides are positive, and with neither mode usable the result is
    // 4/3. A 1920 by 1080 mode gives about 1.78.
    cGraphics* graphics = GetGraphics();
    const cVideoMode* mode = &graphics->GetCurrentMode();
    if (mode->width <= 0 || mode->height <= 0)
        mode = &graphics->GetRequestedMode();
    if (mode->width <= 0 || mode->height <= 0)
        return 1.3333334f;
    return static_cast<float>(mode->width) / static_cast<float>(mode->height);
}

}  // namespace

// ---- camera -----------------------------------------------------------------------------------

cGameCamera::cGameCamera(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
{
    m_properties.BindFloatMember("fov", this, nullptr, &cGameCamera::SetFov);
    m_properties.BindFloatMember("znear", this, nullptr, &cGameCamera::SetZNear);
    m_properties.BindFloatMember("zfar", this, nullptr, &cGameCamera::SetZFar);
    m_properties.BindFloatMember("aspect", this, nullptr, &cGameCamera::SetAspect);
    m_properties.BindBool("ortho", this, nullptr, &cGameCamera::SetOrtho);
    m_properties.BindBool("zenable", this, nullptr, &cGameCamera::SetZEnable);
    m_properties.BindMatrix("offset", &m_offset);
}

cGameCamera::~cGameCamera() = default;

void cGameCamera::OnLoaded()
{
    // A world matrix depends on all the ancestors, so the refresh starts at the root, and it must
    // come before ApplyView reads the matrix.
    cGameObject* top = this;
    while (top->GetParent() != nullptr)
        top = top->GetParent();
    GetObjectManager()->RefreshFlags(top);
    ApplyView();
    MoveInParent(true);
}

void cGameCamera::OnInputBegin()
{
    if (!m_setsPointerRay)
        return;
    const float* cursor = GetInputManager()->m_positions[cInputManager::SLOT_MOUSE];
    GetObjectManager()->SetPointerRay(m_camera.ScreenToWorld(cursor[0], cursor[1], kIdentityMatrix));
}

const char* cGameCamera::GetType() const
{
    return "camera";
}

void cGameCamera::CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera)
{
    // The parameter is a reference, so the change outlives this call and reaches whatever the
    // caller collects next.
    camera = &m_camera;
    cGameObject::CollectDrawItems(items, camera);
}

void cGameCamera::Update(float dt)
{
    // Read before the base update, so that a motion which stops during that update still gets its
    // last position into the view.
    const bool moving = m_motionPlayer && m_motionPlayer->m_playing;
    cGameObject::Update(dt);
    // The flag starts false, so a camera whose projection setters are never called keeps the
    // projection its record was created with.
    if (m_projectionDirty) {
        m_projectionDirty = false;
        BuildProjection(ScreenAspect());
        ApplyView();
    } else if (moving) {
        ApplyView();
    }
}

void cGameCamera::ApplyView()
{
    const cMatrix& own = m_useWorldMatrix ? m_transform.m_worldMatrix : m_transform.m_localMatrix;
    m_camera.SetWorldMatrix(m_offset * own);
}

void cGameCamera::BuildProjection(float aspect)
{
    cGameCamera* reference = GetObjectManager()->GetDefaultCamera();
    if (m_ortho) {
        // The whole record is copied, placement included, which is why Update calls ApplyView
        // after this. Without a default camera, or when this is the default camera, the record
        // stays unchanged.
        if (reference != nullptr && reference != this)
            m_camera = reference->m_camera;
        return;
    }
    m_camera.SetPerspective(m_fov, aspect, m_znear, m_zfar);
}

void cGameCamera::SetFov(float degrees)
{
    SetProjectionValue(m_fov, degrees);
}

void cGameCamera::SetZNear(float distance)
{
    SetProjectionValue(m_znear, distance);
}

void cGameCamera::SetZFar(float distance)
{
    SetProjectionValue(m_zfar, distance);
}

void cGameCamera::SetAspect(float aspect)
{
    SetProjectionValue(m_aspect, aspect);
}

void cGameCamera::SetOrtho(bool on)
{
    SetProjectionValue(m_ortho, on);
}

void cGameCamera::SetZEnable(bool on)
{
    m_camera.SetApplyDepth(true);
    m_camera.SetDepth(on);
}

// ---- camera_ex --------------------------------------------------------------------------------

cGameCameraEx::cGameCameraEx(const std::string& name, cGameObject* parent)
    : cGameCamera(name, parent)
{
    m_useWorldMatrix = true;
}

cGameCameraEx::~cGameCameraEx() = default;

const char* cGameCameraEx::GetType() const
{
    return "camera_ex";
}

void cGameCameraEx::CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera)
{
    // Catches a setter called after this frame's update, which would otherwise be drawn with the
    // old projection.
    if (m_projectionDirty)
        RebuildProjection();
    cGameCamera::CollectDrawItems(items, camera);
}

void cGameCameraEx::Update(float dt)
{
    // Skips cGameCamera::Update on purpose: it would clear the dirty flag and build with the
    // screen's aspect, leaving out the adjustment.
    cGameObject::Update(dt);
    if (m_projectionDirty)
        RebuildProjection();
    ApplyView();
}

void cGameCameraEx::RebuildProjection()
{
    m_projectionDirty = false;
    BuildProjection(m_aspect);
    // The perspective has just been built afresh, so the adjustment is applied once and does not
    // pile up over rebuilds. A copied ortho record is left unadjusted.
    if (!m_ortho)
        m_camera.SetProjectionMatrix(m_camera.GetProjection() * m_adjustment);
}
