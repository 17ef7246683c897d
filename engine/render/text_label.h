#pragma once
// A one-line screen label in font 6, drawn near a point or above a target object (the tooltip of
// the hovered object). Main thread only.

#include <string>

#include "engine/core/math.h"
#include "engine/render/dynamic_mesh.h"

class cRenderOwner;

class cTextLabel {
public:
    // Empty, in the text service's font 6, without a target.
    cTextLabel();

    // Stores the target (not owned; null for none); a new text is laid out over the design
    // rectangle's width, an unchanged one keeps its layout.
    void SetText(const std::wstring& text, cRenderOwner* target);
    // Draws the label in white near the point, depth testing off: 4 above it, or 40 right and
    // 50 below when the point is above y 730; never ending right of x 1000. Nothing when empty.
    void SetPosition(const cVector3& point);
    // Draws the label centred 45 above the target's world position, when there is a target.
    void FollowTarget();
    bool IsEmpty() const { return m_text.empty(); }

    const cDynamicMesh& GetMesh() const { return m_mesh; }
    cRenderOwner* GetTarget() const { return m_target; }

private:
    std::wstring m_text;
    cDynamicMesh m_mesh;
    cRenderOwner* m_target = nullptr;
};
