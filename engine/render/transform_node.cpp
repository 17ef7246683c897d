/*
 * Derives a node's world matrix, colour and bounds from its own values and its parent's. Parents
 * must be updated before children, because a child reads the parent's stored results, and the
 * `changed` flag carries a recomputation down to nodes that are not dirty themselves.
 */
#include "engine/render/transform_node.h"

#include <algorithm>

void cTransformNode::UpdateWorldMatrix(bool& changed)
{
    if (!changed && !m_worldDirty)
        return;
    m_worldDirty = false;
    if (m_parent != nullptr)
        m_localMatrix.Multiply(m_worldMatrix, m_parent->m_worldMatrix);
    else
        m_worldMatrix = m_localMatrix;
    changed = true;
    m_inverseValid = false;
    m_boundsDirty = true;
    m_worldChanged = true;
}

void cTransformNode::UpdateWorldColor(bool& changed)
{
    if (!changed && !m_colorDirty)
        return;
    // A parent at 0.5 limits a child's 0.8 to 0.5, while a child's 0.3 stays 0.3.
    for (int i = 0; i < 4; ++i)
        m_worldColor[i] = m_parent != nullptr ? std::min(m_parent->m_worldColor[i], m_color[i]) : m_color[i];
    m_colorDirty = false;
    m_colorChanged = true;
    changed = true;
}

const cMatrix& cTransformNode::GetInverseWorldMatrix()
{
    if (m_inverseValid)
        return m_inverseWorldMatrix;
    cMatrix world = m_worldMatrix;
    if (m_worldDirty) {
        if (m_parent != nullptr)
            m_localMatrix.Multiply(world, m_parent->m_worldMatrix);
        else
            world = m_localMatrix;
    }
    if (world.Invert())
        m_inverseWorldMatrix = world;
    // Set even when the inversion fails, so it is not retried until the cache is invalidated.
    m_inverseValid = true;
    return m_inverseWorldMatrix;
}

void cTransformNode::SetObjectWorldMatrix(const cMatrix& world)
{
    m_inverseValid = false;
    m_boundsDirty = true;
    m_worldDirty = true;
    m_worldMatrix = world;
    if (m_parent != nullptr)
        world.Multiply(m_localMatrix, m_parent->GetInverseWorldMatrix());
    else
        m_localMatrix = world;
}

void cTransformNode::UpdateWorldBounds()
{
    // Starts from the local bounds each time, so repeated updates do not accumulate transforms.
    m_worldBounds = m_localBounds;
    m_worldBounds.Transform(m_worldMatrix);
    m_boundsDirty = false;
}
