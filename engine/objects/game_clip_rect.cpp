#include "engine/objects/game_clip_rect.h"

#include "engine/objects/game_camera.h"
#include "engine/objects/game_geometry.h"
#include "engine/objects/object_manager.h"
#include "engine/render/camera.h"

cGameClipRect::cGameClipRect(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
{
    SetRenderObject(&m_model);
    // The default camera's record is copied at the first use on the main thread, not here: a
    // loader thread builds scenes while the main thread rewrites that record's frustum cache.
    m_camera = new cGameCamera(name, this);
}

void cGameClipRect::SeedCamera(cGameCamera* clip)
{
    if (m_cameraSeeded)
        return;
    m_cameraSeeded = true;
    if (cGameCamera* reference = GetObjectManager()->GetDefaultCamera())
        clip->GetCamera() = reference->GetCamera();
}

cGameClipRect::~cGameClipRect()
{
    ReleaseModelShape(m_transform, m_model);
    m_renderObject = nullptr;
}

const char* cGameClipRect::GetType() const
{
    return "clip_rect";
}

void cGameClipRect::Draw() {}

void cGameClipRect::OnInputBegin()
{
    // Before its camera child sets the pointer ray from the record.
    if (cGameCamera* clip = m_camera.Get())
        SeedCamera(clip);
    cGameObject::OnInputBegin();
}

void cGameClipRect::CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera)
{
    if (m_model.IsPreloadPending())
        m_model.Preload();
    cGameCamera* clip = m_camera.Get();
    if (clip == nullptr) {
        cGameObject::CollectDrawItems(items, camera);
        return;
    }
    SeedCamera(clip);
    if (camera != nullptr)
        clip->GetCamera() = *camera;
    if (m_transform.m_boundsDirty)
        m_transform.UpdateWorldBounds();
    const cBoundingBox& bounds = m_transform.m_worldBounds;
    clip->GetCamera().SetScissorBox(
        true, cBoundingBox({bounds.m_min.x, bounds.m_min.y, 0.0f}, {bounds.m_max.x, bounds.m_max.y, 1.0f}));
    cCamera* incoming = camera;
    camera = &clip->GetCamera();
    cGameObject::CollectDrawItems(items, camera);
    camera = incoming;
}
