/*
 * Draws an object's children into a separate list and target, then shows the result as a single
 * quad. One CollectDrawItems serves two passes: the outer pass gets the owner alone, and the
 * nested pass started by DrawSubtree gets the children. Update prepares this by moving the fade
 * from the children to the quad and by balancing the render target stack. It has to run before the
 * draw, which relies on the count of pushed targets it leaves.
 */
#include "engine/objects/game_capture_object.h"

#include <algorithm>

#include "engine/objects/object_manager.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"

cSubtreeCapture::cSubtreeCapture(cGameObject& owner)
    : m_owner(owner)
{
    m_items.reserve(30000);
}

void cSubtreeCapture::CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera)
{
    if (m_collecting) {
        const std::vector<std::unique_ptr<cGameObject>>& children = m_owner.GetChildren();
        for (size_t i = 0; i < children.size(); ++i) {
            cGameObject* child = children[i].get();
            if (child->IsVisible())
                child->CollectDrawItems(items, camera);
        }
        return;
    }
    const cTransformNode& transform = m_owner.GetTransform();
    // Full transparency drops the owner only in draw mode 0; in other modes it is still listed, so
    // that its base draw can run.
    if ((m_owner.GetDrawFlags() & cRenderOwner::kDrawHidden) ||
        (transform.m_worldColor[3] <= 0.0001f && m_owner.GetDrawMode() == 0))
        return;
    items.push_back({&m_owner, camera, 0});
}

void cSubtreeCapture::DrawSubtree(cCamera* camera, bool clearDepth)
{
    cGraphics* graphics = GetGraphics();
    if (clearDepth)
        graphics->ClearDepthStencil();
    m_items.clear();
    // Makes the owner answer the nested collection with its children; with the flag off it would
    // add only itself.
    m_collecting = true;
    GetObjectManager()->RenderSubtree(&m_owner, m_items, camera);
    m_collecting = false;
    if (clearDepth)
        graphics->ClearDepthStencil();
}

void cSubtreeCapture::Finish(cRenderTargetRenderObject& target, cCamera* camera, cDirectXTexture* texture)
{
    cGraphics* graphics = GetGraphics();
    // The qualified name runs the base's own draw; a virtual call would go to the owner's override
    // instead.
    m_owner.cGameObject::Draw();
    if (camera != nullptr && graphics->GetCurrentCamera() != camera)
        camera->Apply();
    // The previous depth state is put back afterwards, so that the quad does not affect later
    // draws.
    const bool depth = graphics->IsDepthOn();
    graphics->EnableDepth(false);
    target.FinishDraw(texture);
    graphics->EnableDepth(depth);
}

cGameCaptureObject::cGameCaptureObject(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
{
    SetRenderObject(&m_target);
}

cGameCaptureObject::~cGameCaptureObject()
{
    m_renderObject = nullptr;
}

void cGameCaptureObject::CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera)
{
    if (IsCapturing())
        m_capture.CollectDrawItems(items, camera);
    else
        cGameObject::CollectDrawItems(items, camera);
}

void cGameCaptureObject::Update(float dt)
{
    cGraphics* graphics = GetGraphics();
    const size_t depth = graphics->GetRenderTargetDepth();
    cGameObject::Update(dt);
    if (!IsCapturing()) {
        // Nothing is pushed again for a frame that does not capture.
        m_pushedCount = 0;
        return;
    }
    cObjectManager* manager = GetObjectManager();
    // This refresh makes the world colour current before it is copied as the tint. The second one,
    // after the own colour is replaced, carries the new colour down to the children.
    manager->RefreshFlags(this);
    const float* world = m_transform.m_worldColor;
    m_target.SetColor(world[0], world[1], world[2], world[3]);
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float* parent = m_parent != nullptr ? m_parent->GetTransform().m_worldColor : kWhite;
    std::copy(parent, parent + 4, m_transform.m_color);
    // The colour array was written directly, so the change has to be flagged for the refresh to
    // pick it up.
    m_transform.m_colorDirty = true;
    manager->RefreshFlags(this);
    // A depth of 1 before the children's update and 3 after it gives 2. The subtraction is signed,
    // so a shallower stack gives a negative count and the loops over it do nothing.
    m_pushedCount = static_cast<int32_t>(graphics->GetRenderTargetDepth()) - static_cast<int32_t>(depth);
    if (RepushesChildTargets())
        for (int32_t i = 0; i < m_pushedCount; ++i)
            graphics->PopRenderTarget();
}

void cGameCaptureObject::PushChildTargets(uint32_t color)
{
    cGraphics* graphics = GetGraphics();
    for (int32_t i = 0; i < m_pushedCount; ++i) {
        graphics->PushRenderTarget(nullptr);
        graphics->Clear(GPUCLEAR_TARGET, color, 1.0f, 0);
    }
}
