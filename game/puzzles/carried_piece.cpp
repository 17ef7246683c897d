/*
 * Keeps one carried name and its object together: PickUp drops the old piece before it makes the
 * new one, and Follow has to be called again for the object to keep up with the pointer.
 */
#include "game/puzzles/carried_piece.h"

#include "engine/objects/game_object.h"
#include "engine/render/scene_resource.h"
#include "game/core/pointer_support.h"

cCarriedPiece::cCarriedPiece()
{
    m_models.AssignScene("inventory");
}

cCarriedPiece::~cCarriedPiece()
{
    Drop();
}

void cCarriedPiece::PickUp(const std::string& name, cGameObject* parent, float z)
{
    Drop();
    m_name = name;
    auto* scene = dynamic_cast<cSceneResource*>(m_models.Get());
    const cSceneNode* root = scene != nullptr ? scene->GetRootNode() : nullptr;
    const cSceneNode* node = root != nullptr ? scene->FindNode(name, root) : nullptr;
    if (node == nullptr || parent == nullptr)
        return;
    m_object = CreateObjectFromNode(node, parent);
    Follow(z);
}

void cCarriedPiece::Follow(float z)
{
    PlaceAtPointer(m_object.Get(), z);
}

void cCarriedPiece::Drop()
{
    if (cGameObject* object = m_object.Get())
        object->ScheduleDelete();
    // The deletion is only scheduled, so the reference is cleared at once to keep Follow off the
    // old object.
    m_object = nullptr;
    m_name.clear();
}
