#pragma once
// A piece the player carries on the pointer (a door figure, a tomb plate): its name, and the
// object that shows it, made from the node of that name in the scene "inventory" under a parent
// and placed at the pointer at a fixed depth. Without a node or a parent the piece is carried by
// name alone. The scene tree owns the object; dropping it schedules its deletion.
// Main thread only.

#include <string>

#include "engine/core/callback.h"
#include "engine/resources/resource.h"

class cGameObject;

// The depth of what the player carries: in front of the scene (the screen camera stands at z -1800).
inline constexpr float kCarriedPieceZ = -1750.0f;

class cCarriedPiece {
public:
    // Acquires the scene "inventory".
    cCarriedPiece();
    // Drops the object.
    ~cCarriedPiece();
    cCarriedPiece(const cCarriedPiece&) = delete;
    cCarriedPiece& operator=(const cCarriedPiece&) = delete;

    // Drops what is carried, then carries `name`: its object under `parent` (null: none) at the
    // pointer's x and y and depth `z`.
    void PickUp(const std::string& name, cGameObject* parent, float z);
    // The object follows the pointer at depth `z`.
    void Follow(float z);
    // The object is scheduled for deletion and nothing is carried.
    void Drop();

    bool IsCarrying() const { return !m_name.empty(); }
    const std::string& GetName() const { return m_name; }
    // Null when carried without an object, or once the tree deleted it.
    cGameObject* GetObject() const { return m_object.Get(); }

private:
    cResourceHandle m_models;
    std::string m_name;
    cObjectRef<cGameObject> m_object;
};
