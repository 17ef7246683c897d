#pragma once
// "clip_rect": limits the drawing of its subtree to the screen rectangle of its own world bounds
// (its model's), drawing the subtree with the camera current before it.

#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/objects/game_object.h"
#include "engine/render/model_render_object.h"

class cGameCamera;

class cGameClipRect : public cGameObject {
public:
    // Makes its model render object (binding textures lazily) and a child camera of the same
    // name, which takes a copy of the default camera's record at its first input pass or
    // collection (on the main thread: the constructor may run on a loader).
    cGameClipRect(const std::string& name, cGameObject* parent);
    ~cGameClipRect() override;

    const char* GetType() const override;
    // Draws nothing: the model only gives the bounds.
    void Draw() override;
    // Seeds the camera child's record before the child sets the pointer ray from it.
    void OnInputBegin() override;
    // Prepares the model when it waits; the child camera copies the incoming camera's record
    // (above every camera there is none, and it keeps its own) and clips to the world bounds in x
    // and y; the object and its subtree are collected with it; what follows gets the incoming
    // camera back.
    void CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera) override;

    cModelRenderObject& GetModelRenderObject() { return m_model; }
    // Null once it has gone.
    cGameCamera* GetClipCamera() const { return m_camera.Get(); }

private:
    // The default camera's record into the child, once.
    void SeedCamera(cGameCamera* clip);

    cModelRenderObject m_model{false};
    cObjectRef<cGameCamera> m_camera;
    bool m_cameraSeeded = false;
};
