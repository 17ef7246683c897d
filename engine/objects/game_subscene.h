#pragma once
// "subscene": grafts the child nodes of a node of another scene description under itself, built
// as they would be under their own parent, so that scenes share pieces kept in one resource.

#include <cstdint>
#include <string>

#include "engine/objects/game_geometry.h"

class cResourceHandle;
struct cSceneNode;

class cGameSubscene : public cGameGeometry {
public:
    // Property "scene", write-only (reading it gives no text).
    cGameSubscene(const std::string& name, cGameObject* parent);
    ~cGameSubscene() override;

    const char* GetType() const override;

    // Builds the source node's children under the object, after any built before (a second
    // scene adds a second set). `value` is a scene resource name (the graft source is its root
    // node) or a "/" path whose first step names the resource and its root node. A source not
    // found, or one already being grafted on this thread (a scene grafting itself or an
    // ancestor), logs "missing subscene: <value> in object: <name>" and builds nothing. So does
    // every graft once the objects built within the outermost graft on this thread would pass
    // the graft budget (the first such refusal also says why). The scene is held only while the
    // children are built.
    void SetScene(const std::string& value);

    // The objects one outermost graft and the grafts inside it may build together: a bound on
    // scenes that graft one another over and over. Returns the previous budget.
    static uint32_t SetGraftBudget(uint32_t objects);

    // The source node of `value`, with `scene` holding its resource; null when there is none.
    static const cSceneNode* FindSceneNode(const std::string& value, cResourceHandle& scene);
};
