/*
 * Tells whether the pointer is on a visible control, accepting null for a missing one, and plays a
 * sound by name.
 */
#include "game/journal/journal_support.h"

#include "engine/objects/control_support.h"
#include "engine/objects/game_object.h"
#include "engine/resources/resource.h"
#include "game/core/pointer_support.h"

bool IsShownAndHit(cGameObject* object)
{
    return object != nullptr && object->IsVisibleInTree() && IsObjectHit(object);
}

void PlaySoundNamed(const std::string& name)
{
    cResourceHandle sound;
    sound.AssignSoundString(name);
    PlaySoundOnce(sound);
}
