#pragma once
// Showing an object's subtree as one picture: cSubtreeCapture holds the steps (an own draw list
// the subtree is collected into, drawn into a texture that a render-target render object then
// shows), shared by the capture objects here and the game's fading forms. cGameCaptureObject is
// the shared part of "render_target" and "camera_screen": an object that, while it captures,
// draws its children into a texture of its own draw list and shows that texture through its
// render-target render object, instead of letting them into the main draw list.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/render/render_target_render_object.h"

class cCamera;
class cDirectXTexture;

class cSubtreeCapture {
public:
    // The own draw list has room for 30000 items, kept between frames. The owner outlives it.
    explicit cSubtreeCapture(cGameObject& owner);

    // The owner's share of a draw list while its picture is taken: while DrawSubtree collects,
    // its visible children (into the own list); otherwise the owner alone, so that its children
    // never reach the outer list. A hidden or fully transparent owner adds nothing.
    void CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera);
    // The owner's subtree collected into the own list (emptied first) with `camera` (none: the
    // current one), sorted and drawn into the current target; with `clearDepth` depth and
    // stencil are cleared before and after.
    void DrawSubtree(cCamera* camera, bool clearDepth);
    // The owner's base draw (the outline of draw mode 2), `camera` made current again when
    // another became current, then the capture `target` began ended with depth testing off:
    // `texture` (none: the pooled target) shown on its quad.
    void Finish(cRenderTargetRenderObject& target, cCamera* camera, cDirectXTexture* texture);

    // True only inside DrawSubtree.
    bool IsCollecting() const { return m_collecting; }
    const std::vector<cRenderItem>& GetItems() const { return m_items; }

private:
    cGameObject& m_owner;
    std::vector<cRenderItem> m_items;
    bool m_collecting = false;
};

class cGameCaptureObject : public cGameObject {
public:
    // The render-target render object is the object's render object for its whole life.
    cGameCaptureObject(const std::string& name, cGameObject* parent);
    ~cGameCaptureObject() override;

    // Not capturing: as the base. Capturing: as cSubtreeCapture::CollectDrawItems.
    void CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera) override;
    // The base's update. Then, while capturing: the world colour becomes the quad's tint and the
    // own colour the parent's world colour (the children are captured untinted; the quad carries
    // the fade), with the subtree's matrices and colours brought up to date around it; the render
    // targets the children's updates left pushed are counted and, when the draw pushes them
    // again, popped.
    void Update(float dt) override;

    cRenderTargetRenderObject& GetTargetRenderObject() { return m_target; }
    // Targets the last update's children left pushed; 0 while not capturing.
    int32_t GetPushedCount() const { return m_pushedCount; }

protected:
    // The children go into a texture this frame.
    virtual bool IsCapturing() const = 0;
    // The capture pushes the children's targets again before drawing them (so that Update pops
    // them); a draw that does not leaves them pushed.
    virtual bool RepushesChildTargets() const { return IsCapturing(); }

    // The targets the children left pushed in their update, pushed again and cleared (colour
    // only) to `color`, so that their draws pop what they expect.
    void PushChildTargets(uint32_t color);

    cRenderTargetRenderObject m_target;
    cSubtreeCapture m_capture{*this};
    int32_t m_pushedCount = 0;
};
