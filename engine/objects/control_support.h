#pragma once
// Pieces the controls and forms share: the primary mouse button and key codes read from the
// input manager's frame tables, the debug outline switch, the exclusive choice among siblings,
// and a sound played once. Main thread only.

#include <cstdint>
#include <string>

#include "engine/resources/resource.h"

class cGameObject;

// The primary mouse button (entry 0 of the mouse table): down in this frame, down in the last.
bool IsPrimaryButtonDown();
bool WasPrimaryButtonDown();
// Down now and up in the last frame / up now and down in the last frame.
bool IsPrimaryButtonPressed();
bool IsPrimaryButtonReleased();
// The secondary button (entry 1): down now and up in the last frame.
bool IsSecondaryButtonPressed();

// A key code: bits 8-11 the table (0 keyboard by key code, 1 the derived keys with Enter at 0,
// 2 the mouse buttons with the primary one at 0, 15 none), bits 0-7 the entry.
inline constexpr uint32_t kKeyNone = 0xF00;
inline constexpr uint32_t kKeyEnter = 0x100;
// On its press edge: non-zero now and different from the last frame. False for every table but
// the three above.
bool IsKeyCodePressed(uint32_t code);

// While the object manager shows outlines, draw mode 0 becomes 2; otherwise 2 becomes 0. Other
// draw modes stay.
void ApplyOutlineSwitch(cGameObject& object);

// Every other child of the object's parent gets `property` set to "false" (controls of the same
// kind turn themselves off; other children merely keep the text). Nothing without a parent.
void ClearSiblingChoice(cGameObject& object, const std::string& property);

// Once, no loop, no fade-in, volume 1. An empty handle plays nothing and reaches no sound service.
void PlaySoundOnce(const cResourceHandle& sound);
