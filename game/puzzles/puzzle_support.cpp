/*
 * Helpers through which puzzles find parts, play sounds, give hints and fade objects. Those that
 * read or change an object return early when it is null, and the fade calls pass on the puzzle's
 * owning location.
 */
#include "game/puzzles/puzzle_support.h"

#include "engine/objects/control_support.h"
#include "engine/objects/game_object.h"
#include "engine/resources/resource.h"
#include "game/core/delay_manager.h"
#include "game/core/hc_base.h"
#include "game/core/location_form.h"
#include "game/core/pointer_support.h"

cGameObject* FindPart(const cGameObject* root, const std::string& name)
{
    return root != nullptr ? root->FindDescendant(name) : nullptr;
}

cGameObject* FindLocationPart(const HcBase& puzzle, const std::string& name)
{
    // A puzzle without a location passes null here, which FindPart answers with null.
    return FindPart(puzzle.GetOwningLocation(), name);
}

void PlayPuzzleSound(const std::string& name)
{
    cResourceHandle sound;
    sound.AssignSoundString(name);
    PlaySoundOnce(sound);
}

void AddHintPointAt(cGameObject* object, float delay)
{
    if (object != nullptr)
        AddHintPoint(GetWorldPosition(object), delay);
}

void PointHintAtObject(cGameObject* object)
{
    if (object != nullptr)
        PointHintAt(GetWorldPosition(object));
}

void StartPuzzleFade(const HcBase& puzzle, cGameObject* object, bool fadeIn, float duration)
{
    StartLocationFade(puzzle.GetOwningLocation(), object, fadeIn, duration);
}

bool IsPuzzleFading(const HcBase& puzzle, const cGameObject* object)
{
    return IsLocationFading(puzzle.GetOwningLocation(), object);
}

void SetPartAlpha(cGameObject* object, float alpha)
{
    if (object == nullptr)
        return;
    // Writes all four channels, so a tint the part had is replaced as well.
    object->GetTransform().SetColor(1.0f, 1.0f, 1.0f, alpha);
}

void ShowPartAtOnce(const HcBase& puzzle, cGameObject* object, bool visible)
{
    if (object == nullptr)
        return;
    cLocationForm* location = puzzle.GetOwningLocation();
    // Without a location or a delay manager there is no fade to drop, and the part is still
    // switched below.
    if (cDelayManager* delays = location != nullptr ? location->GetDelayManager() : nullptr)
        delays->CancelFade(object);
    object->SetVisible(visible);
    // A cancelled fade can leave the part half transparent, so showing it restores full alpha;
    // hiding leaves the colour alone.
    if (visible)
        SetPartAlpha(object, 1.0f);
}
