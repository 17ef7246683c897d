#include "engine/objects/game_subscene.h"

#include <algorithm>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/scene_resource.h"
#include "engine/resources/resource.h"

namespace {

// The source nodes being grafted on this thread, outermost first.
thread_local std::vector<const cSceneNode*> t_grafting;

}  // namespace

cGameSubscene::cGameSubscene(const std::string& name, cGameObject* parent)
    : cGameGeometry(name, parent)
{
    m_properties.BindString("scene", this, nullptr, &cGameSubscene::SetScene);
}

cGameSubscene::~cGameSubscene() = default;

const char* cGameSubscene::GetType() const
{
    return "subscene";
}

const cSceneNode* cGameSubscene::FindSceneNode(const std::string& value, cResourceHandle& scene)
{
    const size_t slash = value.find('/');
    scene.AssignScene(value.substr(0, slash));
    const auto* resource = dynamic_cast<const cSceneResource*>(scene.Get());
    if (resource == nullptr)
        return nullptr;
    if (slash == std::string::npos)
        return resource->GetRootNode();
    return resource->FindNode(value, nullptr);
}

void cGameSubscene::SetScene(const std::string& value)
{
    cResourceHandle scene;
    const cSceneNode* source = FindSceneNode(value, scene);
    // A node's address names it across resources while they are held, so a scene grafting
    // itself, or a node above the one being grafted, shows up here instead of recursing for ever.
    if (source == nullptr || std::find(t_grafting.begin(), t_grafting.end(), source) != t_grafting.end()) {
        ENGINE_LOG(LOG_ERROR, "missing subscene: %s in object: %s", value.c_str(), m_name.c_str());
        return;
    }
    t_grafting.push_back(source);
    BuildChildrenFromNode(*source);
    t_grafting.pop_back();
}
