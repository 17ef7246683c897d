/*
 * Answers input questions by comparing the current and previous frame tables of the input manager,
 * and offers small helpers for controls. The button functions build on MouseTable, and the edge
 * tests hold only for the frame in which the state changed, so callers have to ask every frame.
 */
#include "engine/objects/control_support.h"

#include "engine/core/input_manager.h"
#include "engine/core/property_set.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_manager.h"
#include "engine/sound/sound_player.h"

namespace {

const cInputDeviceTable& MouseTable()
{
    return GetInputManager()->m_tables[cInputManager::SLOT_MOUSE];
}

} // namespace

bool IsPrimaryButtonDown()
{
    return MouseTable().m_current[0] != 0;
}

bool WasPrimaryButtonDown()
{
    return MouseTable().m_previous[0] != 0;
}

bool IsPrimaryButtonPressed()
{
    return IsPrimaryButtonDown() && !WasPrimaryButtonDown();
}

bool IsPrimaryButtonReleased()
{
    return !IsPrimaryButtonDown() && WasPrimaryButtonDown();
}

bool IsSecondaryButtonPressed()
{
    return MouseTable().m_current[1] != 0 && MouseTable().m_previous[1] == 0;
}

bool IsKeyCodePressed(uint32_t code)
{
    int slot = 0;
    // The table number is cut from bits 8 to 11: kKeyEnter, 0x100, gives table 1 and entry 0,
    // while kKeyNone, 0xF00, gives 15 and ends in the default.
    switch ((code >> 8) & 0xF) {
    case 0:
        slot = cInputManager::SLOT_KEYBOARD;
        break;
    case 1:
        slot = cInputManager::SLOT_MODIFIERS;
        break;
    case 2:
        slot = cInputManager::SLOT_MOUSE;
        break;
    default:
        return false;
    }
    const cInputDeviceTable& table = GetInputManager()->m_tables[slot];
    const uint32_t entry = code & 0xFF;
    // A change from one non-zero value to another counts as a press too, unlike the button tests
    // above, which need a zero before.
    return table.m_current[entry] != 0 && table.m_current[entry] != table.m_previous[entry];
}

void ApplyOutlineSwitch(cGameObject& object)
{
    const bool show = GetObjectManager()->GetShowOutlines();
    // Only modes 0 and 2 are exchanged, so an object that had mode 2 for its own reasons also
    // drops to 0 while outlines are off.
    if (show && object.GetDrawMode() == 0)
        object.SetDrawMode(2);
    else if (!show && object.GetDrawMode() == 2)
        object.SetDrawMode(0);
}

void ClearSiblingChoice(cGameObject& object, const std::string& property)
{
    cGameObject* parent = object.GetParent();
    if (parent == nullptr)
        return;
    const int32_t id = GetPropertyId(property);
    // Indexed with the size read at every step: a sibling's handler may change the list.
    const auto& siblings = parent->GetChildren();
    for (size_t i = 0; i < siblings.size(); ++i) {
        cGameObject* sibling = siblings[i].get();
        // The object itself is left out, so its own value of the property survives.
        if (sibling != &object)
            sibling->GetProperties().Set(id, "false");
    }
}

void PlaySoundOnce(const cResourceHandle& sound)
{
    if (sound)
        GetSoundPlayer()->PlaySound(sound, false, 0.0f, 1.0f);
}
