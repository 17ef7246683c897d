/*
 * Runs a drag-and-drop puzzle whose state is m_selected: -1 waits for a press, any other value is
 * the index of the picture being dragged. OnInput goes by it to PickUp or Drag, and Drag ends in
 * Drop, which resets it. Progress lives in the pictures' own "setup" and "minified" properties;
 * Update reads the first through AllPlaced before it runs the solve delay down.
 */
#include "game/minigames/minigame_ce_l1_paint.h"

#include "engine/core/log.h"
#include "engine/core/property_set.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_object.h"
#include "game/core/object_animation.h"
#include "game/core/pointer_support.h"
#include "game/minigames/minigame_kit.h"

namespace {

// Only the exact text "true" counts as set; "1" or "True" does not.
bool IsSet(cGameObject* object, const char* property)
{
    return GetPropertyValue(object->GetProperties(), property) == "true";
}

cVector3 PointerInParent(cGameObject* picture)
{
    // The parent's space is the one the picture's local translation is written in, so the
    // difference of two such points can be added to the local matrix directly.
    cVector3 pointer = GetPointerIn(picture->GetParent());
    pointer.z = 0.0f;
    return pointer;
}

}  // namespace

MinigameCeL1Paint::MinigameCeL1Paint(const std::string& name, cGameObject* parent)
    : MinigameBase(name, parent)
{
    m_playArea = FindDescendant("play_area");
    m_pictureArea = FindDescendant("pic_area");
    std::vector<cGameObject*> found;
    // The two lists are paired by index: Drop tests the picture at index i against the area at
    // index i.
    CollectNumberedChildren(found, "area_", 1);
    for (cGameObject* area : found)
        m_areas.emplace_back(area);
    found.clear();
    CollectNumberedChildren(found, "pic_", 1);
    for (cGameObject* picture : found)
        m_pictures.emplace_back(picture);
    if (m_pictures.empty())
        SetNothingToSolve("no \"pic_1\"");
    else if (m_areas.size() < m_pictures.size())
        ENGINE_LOG(LOG_ERROR, "%s: %zu pictures but %zu areas: pictures past area_%zu cannot be placed", GetName().c_str(),
                   m_pictures.size(), m_areas.size(), m_areas.size());
    SetEndClip("end");
}

MinigameCeL1Paint::~MinigameCeL1Paint() = default;

bool MinigameCeL1Paint::OnInput()
{
    // A selected picture whose reference yields null is treated like no selection, so a new press
    // is accepted in the same call.
    cGameObject* picture = m_selected >= 0 ? GetPicture(static_cast<size_t>(m_selected)) : nullptr;
    if (picture == nullptr) {
        m_selected = -1;
        if (IsPrimaryButtonPressed())
            PickUp();
    } else {
        Drag(picture);
    }
    return false;
}

void MinigameCeL1Paint::PickUp()
{
    for (size_t i = 0; i < m_pictures.size(); ++i) {
        cGameObject* picture = m_pictures[i].Get();
        // Placed pictures cannot be taken again. Where pictures overlap, the first hit in list
        // order wins.
        if (picture == nullptr || IsSet(picture, "setup") || !IsObjectHit(picture))
            continue;
        m_selected = static_cast<int32_t>(i);
        m_lastPointer = PointerInParent(picture);
        if (!IsSet(picture, "minified")) {
            PlayObjectAnimation(picture, "minify");
            SetPropertyValue(picture->GetProperties(), "minified", "true");
        }
        return;
    }
}

void MinigameCeL1Paint::Drag(cGameObject* picture)
{
    cGameObject* playArea = m_playArea.Get();
    if (IsPrimaryButtonDown() && IsPointOverObject(playArea, GetWorldPosition(picture))) {
        const cVector3 pointer = PointerInParent(picture);
        cMatrix candidate = picture->GetTransform().m_localMatrix;
        // Moving by the pointer's change keeps the point where the picture was grabbed: a pointer
        // going from x 100 to 104 moves it by 4.
        candidate.m[12] += pointer.x - m_lastPointer.x;
        candidate.m[13] += pointer.y - m_lastPointer.y;
        m_lastPointer = pointer;
        cVector3 world = candidate.GetTranslation();
        if (cGameObject* parent = picture->GetParent())
            TransformCoord(world, candidate.GetTranslation(), parent->GetTransform().m_worldMatrix);
        // The candidate is tested before it is written, so a refused step leaves the picture at
        // its last accepted place.
        if (IsPointOverObject(playArea, world)) {
            picture->GetTransform().m_localMatrix = candidate;
            picture->GetTransform().m_worldDirty = true;
            return;
        }
    }
    Drop(picture);
}

void MinigameCeL1Paint::Drop(cGameObject* picture)
{
    const cVector3 at = GetWorldPosition(picture);
    const size_t index = static_cast<size_t>(m_selected);
    // A picture past the last area gets null here, which IsPointOverObject answers with false.
    cGameObject* area = index < m_areas.size() ? m_areas[index].Get() : nullptr;
    if (IsPointOverObject(area, at)) {
        PlayObjectAnimation(this, "show" + std::to_string(m_selected + 1));
        PlayObjectAnimation(picture, "hide");
        SetPropertyValue(picture->GetProperties(), "setup", "true");
    } else if (!IsPointOverObject(m_pictureArea.Get(), at) && IsSet(picture, "minified")) {
        PlayObjectAnimation(picture, "magnify");
        SetPropertyValue(picture->GetProperties(), "minified", "false");
    }
    m_selected = -1;
}

bool MinigameCeL1Paint::AllPlaced() const
{
    // A null reference does not hold up the solution.
    for (const cObjectRef<cGameObject>& picture : m_pictures)
        if (cGameObject* p = picture.Get(); p != nullptr && !IsSet(p, "setup"))
            return false;
    return true;
}

void MinigameCeL1Paint::Update(float dt)
{
    MinigameBase::Update(dt);
    if (IsWon() || !AllPlaced())
        return;
    // Nothing refills the delay. With frames of 0.25 s it goes 0.25, 0, -0.25, and the third frame
    // wins.
    m_solveDelay -= dt;
    if (m_solveDelay < 0.0f)
        Win();
}
