/*
 * Ties one model to a game object: the member m_model serves as its render object, and what the
 * model holds decides whether the object itself goes on the draw list.
 */
#include "engine/objects/game_geometry.h"

cGameGeometry::cGameGeometry(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
{
    SetDrawFlag(kDrawUnmerged, false);
    SetRenderObject(&m_model);
}

void ReleaseModelShape(cTransformNode& transform, cModelRenderObject& model)
{
    cCollisionShape& shape = transform.m_collisionShape;
    if (shape.GetModelInstance() == model.GetMesh())
        shape.SetModel(nullptr);
}

cGameGeometry::~cGameGeometry()
{
    ReleaseModelShape(m_transform, m_model);
    // The member is destroyed before the base destructor runs, so no pointer to it may remain.
    m_renderObject = nullptr;
}

const char* cGameGeometry::GetType() const
{
    return "geometry";
}

void cGameGeometry::CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera)
{
    // With another render object set, the model says nothing about what is drawn.
    if (m_renderObject != &m_model) {
        cGameObject::CollectDrawItems(items, camera);
        return;
    }
    // An unknown model name leaves the node unset (and may leave the earlier model's parts).
    const cModelInstanceHolder& instance = m_model.GetInstance();
    const bool drawable =
        m_model.IsPreloadPending() || (instance.GetMeshNode() != nullptr && !instance.GetParts().empty());
    CollectDrawItemsAs(items, camera, drawable);
}
