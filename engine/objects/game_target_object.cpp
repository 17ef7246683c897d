/*
 * Gathers the subtree's draw items during collection, sorts them and builds them into one
 * geometry, which Draw later only places and issues. Collection therefore has to run before Draw
 * for the geometry to match the scene. The geometry is set up at construction and again at load,
 * when the texture name is known.
 */
#include "engine/objects/game_target_object.h"

#include <algorithm>

#include "engine/core/property_set.h"
#include "engine/render/render_list.h"
#include "platform/gpu/gpu_types.h"

namespace {

constexpr int32_t kTargetVertexFormat = GPUFVF_XYZ | GPUFVF_DIFFUSE | GPUFVF_TEX1;  // 322

}  // namespace

cGameTargetObject::cGameTargetObject(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
{
    m_properties.BindBool("texture_update", this, nullptr, &cGameTargetObject::SetTextureUpdate);
    // Ready for children also when no description is applied.
    SetTexture(kTargetVertexFormat, std::string());
}

cGameTargetObject::~cGameTargetObject() = default;

void cGameTargetObject::OnLoaded()
{
    SetTexture(kTargetVertexFormat, GetPropertyValue(m_properties, "texture"));
}

const char* cGameTargetObject::GetType() const
{
    return "target_object";
}

void cGameTargetObject::Draw()
{
    m_geometry.SetWorld(m_transform.m_worldMatrix);
    m_geometry.Draw();
}

void cGameTargetObject::CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera)
{
    // Alpha up to 0.0001 counts as invisible only in draw mode 0. Leaving here keeps the item list
    // and geometry of the last collection.
    if ((GetDrawFlags() & kDrawHidden) || (m_transform.m_worldColor[3] <= 0.0001f && m_drawMode == 0))
        return;
    items.push_back({this, camera, 0});
    m_items.clear();
    // The children only: in its own list the object would come back as a child drawn in place
    // and draw itself again.
    for (size_t i = 0; i < m_children.size(); ++i) {
        cGameObject* child = m_children[i].get();
        if (child->IsVisible())
            child->CollectDrawItems(m_items, camera);
    }
    std::sort(m_items.begin(), m_items.end(), cRenderList::DrawsBefore);
    // The inverse brings the items into this object's space, because Draw applies the world matrix
    // to the whole geometry; without it that transform would count twice.
    m_geometry.SetToTarget(m_transform.GetInverseWorldMatrix());
    m_geometry.Build(m_items, items);
}

void cGameTargetObject::SetTexture(int32_t, const std::string& textureName)
{
    m_geometry.Init(kTargetVertexFormat, textureName);
}
