#include "engine/objects/game_geometry.h"

cGameGeometry::cGameGeometry(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
{
    SetDrawFlag(kDrawUnmerged, false);
    SetRenderObject(&m_model);
}

cGameGeometry::~cGameGeometry()
{
    // The shape points into the model, which goes before the base's teardown runs "on_delete".
    cCollisionShape& shape = m_transform.m_collisionShape;
    if (shape.GetModelInstance() == m_model.GetMesh())
        shape.SetModel(nullptr);
    m_renderObject = nullptr;
}

const char* cGameGeometry::GetType() const
{
    return "geometry";
}

void cGameGeometry::CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera)
{
    if (m_renderObject != &m_model) {
        cGameObject::CollectDrawItems(items, camera);
        return;
    }
    const bool drawable = m_model.IsPreloadPending() || !m_model.GetInstance().GetParts().empty();
    CollectDrawItemsAs(items, camera, drawable);
}
