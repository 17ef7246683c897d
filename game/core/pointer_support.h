#pragma once
// What the scene puzzles and the minigames share about the pointer and the parts they drive: the
// mouse edges (engine/objects/control_support.h), hits of an object's collision shape or bounds by
// the pointer ray, the clip idioms over object_animation.h, world and pointer positions, numbered
// part names, number properties, fades on a location's fade manager, and what they ask of the
// in-game companions (the held item, inventory removals, hint points and the hint arrow, the
// cursor, the dialogue). Every call takes a null object and then does nothing, or answers false,
// 0 or the origin; the companion calls do nothing without the game form or the companion.
// Main thread only.

#include <cstdint>
#include <string>

#include "engine/core/math.h"
#include "engine/objects/control_support.h"
#include "game/core/object_animation.h"

class cGameObject;
class cLocationForm;

// ---- Hits -----------------------------------------------------------------------------------------

// The pointer ray, in the object's local space, hits its collision shape.
bool IsObjectHit(cGameObject* object);
// The same ray hits the object's local bounding box.
bool IsCursorOverBounds(cGameObject* object);

// ---- Clips (a motion clip and a model animation of one name over the subtree) --------------------
// Play, playing, stop and progress are PlayObjectAnimation, IsObjectAnimationPlaying,
// PauseObjectAnimation and Get/SetObjectAnimationProgress.

// Shows the pose at `fraction` of the clip, not playing: played, seeked, stopped.
void FreezeObjectAnimation(cGameObject* object, const std::string& name, float fraction);
// Shows the clip's last pose, not playing.
void JumpObjectAnimationToEnd(cGameObject* object, const std::string& name);
// The motion clip runs on from where it is, forwards or backwards (a backwards clip that is not
// looping stops at its start).
void SetObjectAnimationDirection(cGameObject* object, const std::string& name, bool forward);

// ---- Places ---------------------------------------------------------------------------------------

// The translation of the world matrix.
cVector3 GetWorldPosition(cGameObject* object);
// Where a hint rings the object: the middle of its collision shape (else of its own bounds) in the
// world `world` puts it at, at the depth of its place. A picture's place may be one of its corners.
cVector3 GetHintPlace(cGameObject* object, const cMatrix& world);
cVector3 GetHintPlace(cGameObject* object);
// The object manager's pointer position in the scene (its pointer ray's origin).
cVector3 GetPointerPosition();
// Places the object by a world matrix of identity orientation at the pointer's x and y and `z`.
void PlaceAtPointer(cGameObject* object, float z);

// ---- Names and numbers ----------------------------------------------------------------------------

// The pattern with its first "*" replaced by `fill` ("hole*", "3" gives "hole3"); a pattern
// without a star gets `fill` appended.
std::string PatternName(const std::string& pattern, const std::string& fill);
std::string PatternName(const std::string& pattern, int32_t number);
// The property's leading number as atof and atoi read it: 0 when unset or not a number.
float GetPropertyFloat(cGameObject* object, const std::string& name);
int32_t GetPropertyInt(cGameObject* object, const std::string& name);

// ---- Fades on a location's fade manager -----------------------------------------------------------

// A fade of the object the other way round is reversed keeping its progress; nothing without a
// location.
void StartLocationFade(cLocationForm* location, cGameObject* object, bool fadeIn, float duration);
bool IsLocationFading(cLocationForm* location, const cGameObject* object);

// ---- The in-game companions -----------------------------------------------------------------------

// The inventory item on the pointer; empty when none (or without a panel).
const std::string& GetHeldItemName();
// Takes up to `count` of the item from the inventory.
void RemoveInventoryItem(const std::string& name, int32_t count);
// A hint point shown once `delay` seconds have run out.
void AddHintPoint(const cVector3& position, float delay);
// The hint arrow at a puzzle target now (kind 2, no item).
void PointHintAt(const cVector3& position);
// The cursor of that name for this frame: through the panel's cursor manager in the game, through
// the engine's cursor set when there is no game form (a minigame opened alone). An empty name
// changes nothing.
void RequestGameCursor(const std::string& name);
// Ends the running dialogue.
void StopDialogue();
