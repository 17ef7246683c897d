#pragma once
// Small routines the journal's forms share. Main thread only.

#include <string>

class cGameObject;

// Visible in the tree and its collision shape under the pointer ray; false for null.
bool IsShownAndHit(cGameObject* object);
// The "sound" resource of that name once, at full volume; nothing for an unknown name.
void PlaySoundNamed(const std::string& name);
