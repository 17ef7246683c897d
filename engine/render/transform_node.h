#pragma once
// The spatial part of every scene object: local and world matrices with a lazily inverted world,
// the collision shape with local and world bounds, and the own and inherited colour. A child's
// world matrix is local x parent's world. Owners write the local matrix and the colour directly
// and set the matching dirty flag; the object tree propagates changes from the root down.
// Main thread only.

#include "engine/core/math.h"
#include "engine/render/collision_shape.h"

class cTransformNode {
public:
    cTransformNode() = default;
    virtual ~cTransformNode() = default;
    cTransformNode(const cTransformNode&) = delete;
    cTransformNode& operator=(const cTransformNode&) = delete;

    // Recomputes the world matrix when `changed` or world dirty is set, then sets `changed` for
    // the children, drops the cached inverse and marks the bounds dirty.
    void UpdateWorldMatrix(bool& changed);
    // World colour = component-wise minimum of the parent's world colour and the own colour
    // when `changed` or colour dirty is set; sets `changed`.
    void UpdateWorldColor(bool& changed);
    // The cached inverse of the world matrix. While world dirty is set it inverts local x
    // parent's stored world without storing that world or clearing the flag. A singular world
    // leaves the previous cache contents.
    const cMatrix& GetInverseWorldMatrix();
    // Places the object at `world`: local = world x parent's inverse world (world for a root).
    // World dirty stays set, so the next update pass recomputes it and tells the children.
    void SetObjectWorldMatrix(const cMatrix& world);
    // World bounds = local bounds transformed by the world matrix; clears bounds dirty.
    void UpdateWorldBounds();
    // Sets the own colour and marks it dirty for the next update pass.
    void SetColor(float red, float green, float blue, float alpha)
    {
        m_color[0] = red;
        m_color[1] = green;
        m_color[2] = blue;
        m_color[3] = alpha;
        m_colorDirty = true;
    }

    cTransformNode* m_parent = nullptr;  // set and cleared by the object tree
    cCollisionShape m_collisionShape;
    cBoundingBox m_localBounds;
    cBoundingBox m_worldBounds;
    cMatrix m_localMatrix;
    cMatrix m_worldMatrix;
    cMatrix m_inverseWorldMatrix;
    float m_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};       // red, green, blue, alpha
    float m_worldColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // red, green, blue, alpha
    bool m_inverseValid = false;
    bool m_boundsDirty = true;
    bool m_worldDirty = true;
    bool m_colorDirty = true;
    // Set whenever the world colour or matrix is recomputed; read and cleared by consumers.
    bool m_colorChanged = true;
    bool m_worldChanged = true;
};
