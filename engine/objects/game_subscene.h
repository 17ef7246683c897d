#pragma once
// "subscene": grafts the child nodes of a node of another scene description under itself, built
// as they would be under their own parent, so that scenes share pieces kept in one resource.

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
    // ancestor), logs "missing subscene: <value> in object: <name>" and builds nothing. The
    // scene is held only while the children are built.
    void SetScene(const std::string& value);

    // The source node of `value`, with `scene` holding its resource; null when there is none.
    static const cSceneNode* FindSceneNode(const std::string& value, cResourceHandle& scene);
};
