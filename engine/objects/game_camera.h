#pragma once
// Camera objects: "camera" gives the objects collected after it its view and projection and, in
// the input pass, the pointer ray they are hit-tested with; "camera_ex" follows its world
// transform every frame and projects with its own aspect, squeezed by an adjustment matrix.

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/objects/game_object.h"
#include "engine/render/camera.h"

class cGameCamera : public cGameObject {
public:
    // Properties, all write-only but "offset" (reading the others gives no text): "fov" (degrees,
    // default 1.5707964), "znear" (1), "zfar" (1000), "aspect" (4/3; "camera_ex" only), "ortho"
    // (copy the default camera's record instead of building a projection) and "zenable" (from
    // then on making this camera current turns depth testing on or off); each but "zenable"
    // rebuilds the projection at the next update. "offset": twelve numbers, a matrix in front of
    // the object's own when the view is placed.
    cGameCamera(const std::string& name, cGameObject* parent);
    ~cGameCamera() override;

    // Brings the matrices and flags of the topmost ancestor's subtree up to date (on a loader
    // thread that is the subtree being built, never the live scene), places the view and moves
    // the camera to the front of its siblings, so that it is visited before them.
    void OnLoaded() override;
    // Turns the cursor into the manager's pointer ray through this camera, unless switched off.
    void OnInputBegin() override;
    const char* GetType() const override;
    // Everything collected after the camera, in its subtree and in later siblings and beyond,
    // draws through it until another camera takes over.
    void CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera) override;
    // The base's update; then a projection asked for is built (perspective over the screen's
    // aspect, or the default camera's record with "ortho") and the view placed, or the view alone
    // when the motion was playing.
    void Update(float dt) override;

    // offset x the local matrix (the world matrix for "camera_ex") places the camera.
    void ApplyView();

    cCamera& GetCamera() { return m_camera; }
    bool IsProjectionDirty() const { return m_projectionDirty; }
    // The screen camera's child camera leaves the pointer ray alone.
    void SetSetsPointerRay(bool on) { m_setsPointerRay = on; }
    bool SetsPointerRay() const { return m_setsPointerRay; }

    void SetFov(float degrees);
    void SetZNear(float distance);
    void SetZFar(float distance);
    void SetAspect(float aspect);
    void SetOrtho(bool on);
    void SetZEnable(bool on);

protected:
    // The default camera's record (ortho), else a perspective from fov, `aspect`, znear and zfar.
    void BuildProjection(float aspect);
    // A projection input changed: the projection is rebuilt at the next update.
    template <class T>
    void SetProjectionValue(T& member, T value)
    {
        member = value;
        m_projectionDirty = true;
    }

    cCamera m_camera;
    cMatrix m_offset;
    float m_aspect = 1.3333334f;
    float m_fov = 1.5707964f;
    float m_znear = 1.0f;
    float m_zfar = 1000.0f;
    bool m_useWorldMatrix = false;
    bool m_setsPointerRay = true;
    bool m_projectionDirty = false;
    bool m_ortho = false;
};

class cGameCameraEx : public cGameCamera {
public:
    cGameCameraEx(const std::string& name, cGameObject* parent);
    ~cGameCameraEx() override;

    const char* GetType() const override;
    // Rebuilds a projection asked for first.
    void CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera) override;
    // The base object's update, a projection asked for, and the view placed every frame.
    void Update(float dt) override;

    // The default camera's record (ortho), else the perspective over "aspect" x the adjustment.
    void RebuildProjection();

    // Applied after the projection at its next rebuild.
    cMatrix& GetAdjustment() { return m_adjustment; }

private:
    cMatrix m_adjustment;
};
