/*
 * Walks object trees to name, switch, measure, find and place objects, and keeps emitters built
 * ahead of use. The walks are recursive, visit a parent before its children and accept a null
 * object as an empty tree. They hand out plain pointers, so a result is good only while the
 * objects it names live.
 */
#include "game/core/scene_helpers.h"

#include <algorithm>
#include <cmath>

#include "engine/core/property_set.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_manager.h"
#include "engine/render/scene_resource.h"
#include "engine/resources/resource.h"

bool GetObjectPath(const cGameObject* root, const cGameObject* object, std::string& path)
{
    path.clear();
    std::vector<const std::string*> names;
    // Climbs from the object, so the names come out leaf first and are joined backwards below: b
    // inside a inside the root gives "a.b". A null root matches the end of the climb and gives the
    // path from the top of the tree.
    for (const cGameObject* at = object; at != root; at = at->GetParent()) {
        if (at == nullptr)
            return false;
        names.push_back(&at->GetName());
    }
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (!path.empty())
            path += '.';
        path += **name;
    }
    return true;
}

void SetClickEnabledTree(cGameObject* object, bool enabled)
{
    if (object == nullptr)
        return;
    SetClickEnabled(object, enabled);
    for (const auto& child : object->GetChildren())
        SetClickEnabledTree(child.get(), enabled);
}

void MergeDescendantBounds(cGameObject* object, cBoundingBox& box)
{
    if (object == nullptr)
        return;
    for (const auto& child : object->GetChildren()) {
        if (child->IsPendingDelete())
            continue;
        cTransformNode& node = child->GetTransform();
        // The stored bounds may be stale, so they are recomputed here before being read.
        if (node.m_boundsDirty)
            node.UpdateWorldBounds();
        if (child->GetRenderObject() != nullptr) {
            const cBoundingBox& bounds = node.m_worldBounds;
            const float dx = bounds.m_max.x - bounds.m_min.x;
            const float dy = bounds.m_max.y - bounds.m_min.y;
            const float dz = bounds.m_max.z - bounds.m_min.z;
            // The empty box spans huge extents (and an inverted one is empty too).
            if (!bounds.IsEmpty() && dx * dx + dy * dy + dz * dz < 1e30f)
                box.Extend(bounds);
        }
        // Descends even when the child added nothing itself, so groups without a render object
        // still count through their children.
        MergeDescendantBounds(child.get(), box);
    }
}

void FindChildrenByProperty(cGameObject* object, std::vector<cGameObject*>& out, const std::string& property,
                            const std::string& value)
{
    if (object == nullptr)
        return;
    for (const auto& child : object->GetChildren()) {
        if (GetPropertyValue(child->GetProperties(), property) == value)
            out.push_back(child.get());
        FindChildrenByProperty(child.get(), out, property, value);
    }
}

void DeleteObjects(std::vector<cGameObject*>& objects)
{
    // An object must not be listed twice, as the second delete would touch freed memory.
    for (cGameObject* object : objects)
        delete object;  // a child leaves its parent's list in its destructor
    objects.clear();
}

void MatrixToEuler(const cMatrix& matrix, float& x, float& y, float& z)
{
    // Expects a rotation without scale, since x is read straight from one entry. With m(0, 0) = 0,
    // m(0, 1) = 1 and m(0, 2) = 0, x is 0, c is 1 and z is pi / 2.
    const auto m = [&](int row, int column) { return matrix.m[row * 4 + column]; };
    // Rounding can push a unit entry just past 1, where asin has no value.
    x = -std::asin(std::clamp(m(0, 2), -1.0f, 1.0f));
    const float c = std::cos(x);
    if (std::fabs(c) > 0.005f) {
        y = -std::atan2(-m(1, 2) / c, m(2, 2) / c);
        z = -std::atan2(-m(0, 1) / c, m(0, 0) / c);
    } else {
        // With c near zero the entries used above vanish too, and y and z turn about the same
        // axis, so only their combined turn can be recovered.
        y = 0.0f;
        z = -std::atan2(m(1, 0), m(1, 1));
    }
}

cEmitterHolder::~cEmitterHolder()
{
    // The emitters are made without a parent, so this list is what frees them.
    DeleteObjects(m_emitters);
}

void cEmitterHolder::AddEmitter(const cResourceHandle& emitter)
{
    if (!emitter)
        return;
    cObjectManager* manager = GetObjectManager();
    cGameObject* object = manager->CreateByTypeIndex(manager->FindTypeIndex("emitter"), "emitter", nullptr);
    if (object == nullptr)
        return;
    SetPropertyValue(object->GetProperties(), "emitter", emitter->GetName());
    object->SetVisible(false);
    m_emitters.push_back(object);
}

cMatrix CurrentWorldMatrix(const cGameObject* object)
{
    cMatrix world = const_cast<cGameObject*>(object)->GetTransform().m_localMatrix;
    // Parents multiply on the right, as translation sits in the fourth row: x = 10 under a parent
    // scaled by 2 and placed at 100 lands at 120.
    for (cGameObject* parent = object->GetParent(); parent != nullptr; parent = parent->GetParent())
        world = world * parent->GetTransform().m_localMatrix;
    return world;
}
