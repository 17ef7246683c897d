/*
 * Keeps at most one arrow entry per target and reconciles the entries with the wanted set. Each
 * SetArrows call moves an existing entry on by at most one state, tries to add arrows for targets
 * without an entry, then drops the entries that are gone. Nothing here runs by itself, so the
 * caller has to keep calling for a finished clip to be noticed and its arrow to be deleted.
 */
#include "game/core/navigation_arrows.h"

#include "engine/objects/game_object.h"
#include "engine/render/scene_resource.h"
#include "game/core/location_form.h"
#include "game/core/object_animation.h"

namespace {

enum eArrowState { kAppearing = 0, kWorking = 1, kDisappearing = 2, kGone = 3 };

}  // namespace

cNavigationArrows::cNavigationArrows(cLocationForm* location) : m_location(location)
{
    m_arrowScene.AssignScene("arrow");
}

cNavigationArrows::~cNavigationArrows() = default;

void cNavigationArrows::SetArrows(const tWantedArrows& wanted)
{
    for (auto& [target, entry] : m_arrows)
        StepArrow(entry, wanted.find(target) == wanted.end());
    // An entry that turned gone just above holds its key until the erase below, so a target wanted
    // again gets its new arrow at a later call.
    for (const auto& [target, name] : wanted)
        if (m_arrows.find(target) == m_arrows.end())
            AddArrow(target, name);
    std::erase_if(m_arrows, [](const auto& item) { return item.second.m_state == kGone; });
}

void cNavigationArrows::HideAll()
{
    // One call is only one step: a working arrow starts to disappear now and is deleted at a later
    // call, once its clip has ended.
    SetArrows(tWantedArrows());
}

void cNavigationArrows::StepArrow(cArrowEntry& entry, bool hide)
{
    // Looked up by path at each step instead of kept as a pointer, so an arrow that was deleted
    // along with its target is simply not found and its entry is dropped.
    cGameObject* arrow = m_location != nullptr ? m_location->FindObject(entry.m_arrowPath) : nullptr;
    if (arrow == nullptr) {
        entry.m_state = kGone;
        return;
    }
    switch (entry.m_state) {
    case kAppearing:
        // Not hidden before it has come in whole: it turns working first, hides at a later call.
        if (!IsObjectAnimationPlaying(arrow, "appear_arrow")) {
            PlayObjectAnimation(arrow, "arrow_working");
            entry.m_state = kWorking;
        }
        break;
    case kWorking:
        if (hide) {
            PlayObjectAnimation(arrow, "disappear_arrow");
            entry.m_state = kDisappearing;
        }
        break;
    case kDisappearing:
        if (!IsObjectAnimationPlaying(arrow, "disappear_arrow")) {
            arrow->ScheduleDelete();
            entry.m_state = kGone;
        }
        break;
    default:
        break;
    }
}

void cNavigationArrows::AddArrow(const std::string& targetPath, const std::string& arrowName)
{
    cGameObject* target = m_location != nullptr ? m_location->FindObject(targetPath) : nullptr;
    if (target == nullptr)
        return;
    const auto* scene = dynamic_cast<const cSceneResource*>(m_arrowScene.Get());
    const cSceneNode* node = scene != nullptr ? scene->FindNode("arrow/" + arrowName, nullptr) : nullptr;
    if (node == nullptr)
        return;  // CreateObjectFromNode would make a plain "empty" object of a missing node
    cGameObject* arrow = CreateObjectFromNode(node, target);
    if (arrow == nullptr)
        return;
    cTransformNode& transform = arrow->GetTransform();
    transform.m_localMatrix.MakeTranslation(cVector3{0.0f, 0.0f, -100.0f});
    // The local matrix was written directly, so the world matrix has to be marked as out of date.
    transform.m_worldDirty = true;
    PlayObjectAnimation(arrow, "appear_arrow");
    // Target "room.door" with arrow "up" is stored as "room.door.up", the path StepArrow searches
    // for.
    m_arrows.emplace(targetPath, cArrowEntry{targetPath + "." + arrowName, kAppearing});
}
