#pragma once
// "camera_screen": shows a 3D subtree inside the on-screen rectangle of its own bounds through a
// child "camera_ex" named "camera", either directly (the child's projection squeezed into the
// rectangle and the drawing clipped to it) or through a captured texture sized to the rectangle
// and shown on the object's quad.

#include <string>

#include "engine/core/callback.h"
#include "engine/objects/game_capture_object.h"

class cGameCameraEx;

class cGameScreenCamera : public cGameCaptureObject {
public:
    // Property "use_rt" (default true): draw through a captured texture rather than directly.
    cGameScreenCamera(const std::string& name, cGameObject* parent);
    ~cGameScreenCamera() override;

    // Takes the direct child named "camera" when it is a "camera_ex" as the child camera and
    // stops it from setting the pointer ray: the pointer keeps the outer camera's ray.
    void OnLoaded() override;
    const char* GetType() const override;
    // Through the texture with "use_rt", else directly. With a child camera, bounds that cannot
    // give a rectangle (empty, without width or height, or a corner not in front of the current
    // camera) skip the frame's draw and leave the child camera as it was. Without one the
    // subtree draws with the current camera (into a texture of the render object's size).
    void Draw() override;

    // Null without a child camera (also once it has gone).
    cGameCameraEx* GetChildCamera() const;

protected:
    bool IsCapturing() const override { return true; }
    // The direct path draws the children's targets where they are.
    bool RepushesChildTargets() const override { return m_useRenderTarget; }

private:
    void DrawDirect();
    void DrawToTarget();

    cObjectRef<cGameCameraEx> m_childCamera;
    bool m_useRenderTarget = true;
};
