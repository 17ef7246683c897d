#include "engine/objects/game_subscene.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/scene_resource.h"
#include "engine/resources/resource.h"

namespace {

// Far above the few thousand objects of the largest scene.
constexpr uint32_t kDefaultGraftBudget = 65536;
std::atomic<uint32_t> g_graftBudget{kDefaultGraftBudget};

// The source nodes being grafted on this thread, outermost first.
thread_local std::vector<const cSceneNode*> t_grafting;
// The outermost graft on this thread: its subscene, what it may still build, and whether a
// graft was refused for it (all later ones are, silently).
thread_local const cGameSubscene* t_outermost = nullptr;
thread_local uint32_t t_budgetLeft = 0;
thread_local bool t_budgetSpent = false;

// The nodes below `source`, the most a graft of it builds (the grafts inside count themselves);
// the count stops once it passes `limit`.
uint32_t CountGraftedNodes(const cSceneNode& source, uint32_t limit)
{
    uint32_t count = 0;
    std::vector<const cSceneNode*> open{&source};
    while (!open.empty() && count <= limit) {
        const cSceneNode* node = open.back();
        open.pop_back();
        for (uint32_t i = 0; i < node->GetChildCount() && count <= limit; ++i) {
            ++count;
            open.push_back(&node->GetChild(i));
        }
    }
    return count;
}

}  // namespace

uint32_t cGameSubscene::SetGraftBudget(uint32_t objects)
{
    return g_graftBudget.exchange(objects);
}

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
    if (t_grafting.empty()) {
        t_outermost = this;
        t_budgetLeft = g_graftBudget.load();
        t_budgetSpent = false;
    }
    const uint32_t objects = t_budgetSpent ? 0 : CountGraftedNodes(*source, t_budgetLeft);
    if (t_budgetSpent || objects > t_budgetLeft) {
        // Said once: a mesh of grafts would say it for every graft left.
        if (!t_budgetSpent) {
            ENGINE_LOG(LOG_ERROR, "missing subscene: %s in object: %s", value.c_str(), m_name.c_str());
            ENGINE_LOG(LOG_ERROR, "subscene \"%s\": its grafts would pass %u objects; the grafts after are left out",
                       t_outermost->m_name.c_str(), g_graftBudget.load());
        }
        t_budgetSpent = true;
        return;
    }
    t_budgetLeft -= objects;
    t_grafting.push_back(source);
    BuildChildrenFromNode(*source);
    t_grafting.pop_back();
}
