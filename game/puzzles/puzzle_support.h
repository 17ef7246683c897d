#pragma once
// What the scene puzzles share beyond game/core/pointer_support.h: parts found by name below the
// puzzle or its location, sounds acquired for one call, hints at objects, and fades on the owning
// location's fade manager. Null objects and a puzzle without a location are taken: nothing is
// found, shown or faded. Main thread only.

#include <string>

class cGameObject;
class HcBase;

// The first object of that name below `root` (pre-order, the root itself not tested); null
// without a root.
cGameObject* FindPart(const cGameObject* root, const std::string& name);
// The same below the puzzle's owning location form.
cGameObject* FindLocationPart(const HcBase& puzzle, const std::string& name);

// Plays the sound of that name once (no loop, no fade-in, volume 1), acquired for this call only;
// nothing for a name no sound has.
void PlayPuzzleSound(const std::string& name);

// A hint point at the object's world position after `delay` seconds.
void AddHintPointAt(cGameObject* object, float delay);
// The hint arrow (kind 2) at the object's world position.
void PointHintAtObject(cGameObject* object);

// Fades on the owning location's fade manager.
void StartPuzzleFade(const HcBase& puzzle, cGameObject* object, bool fadeIn, float duration);
bool IsPuzzleFading(const HcBase& puzzle, const cGameObject* object);

// The object's colour becomes white with that alpha (the colour every fade writes).
void SetPartAlpha(cGameObject* object, float alpha);
// Shown (opaque) or hidden at once: a fade of it on the owning location is dropped first, so it
// cannot undo the change when it ends.
void ShowPartAtOnce(const HcBase& puzzle, cGameObject* object, bool visible);
