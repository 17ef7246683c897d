// The panel's developer keys and console, offered only while the engine's cheat mode is on and a
// location is open: Shift+F4 reads or sets a script variable, F4 adds an inventory item by name,
// E and W record the main or the bonus chapter as finished, F2 stores the location as a save slot.

#include "engine/core/input_manager.h"
#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/objects/cheat_manager.h"
#include "engine/objects/message_boxes.h"
#include "engine/objects/object_manager.h"
#include "engine/profiles/profile_manager.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/play_statistics.h"
#include "game/panel/game_panel.h"
#include "game/scenario/object_path.h"
#include "game/scenario/script_world.h"
#include "platform/window/key_codes.h"

namespace {

constexpr const char* kConsoleField = "window_profile_small_q/edit_box";

// Down now, up in the last input pass.
bool IsKeyPressed(uint8_t code)
{
    const cInputDeviceTable& keys = GetInputManager()->m_tables[cInputManager::SLOT_KEYBOARD];
    return keys.m_current[code] != 0 && keys.m_previous[code] == 0;
}

bool IsShiftDown()
{
    return GetInputManager()->m_tables[cInputManager::SLOT_MODIFIERS].m_current[3] != 0;
}

}  // namespace

void cGamePanel::CreateConsole()
{
    // Not one of the engine's three boxes: the panel's own, queued under the panel.
    auto* console = new cMessageBoxEdit();
    console->SetTitle(L"Cheat");
    if (cGameObject* field = console->FindByPath(kConsoleField)) {
        cPropertySet& properties = field->GetProperties();
        SetPropertyValue(properties, "font_id", "63");
        SetPropertyValue(properties, "max_length", "50");
        SetPropertyValue(properties, "allow_any_char", "true");
        SetPropertyValue(properties, "allow_paste", "true");
    }
    m_console = console;
    GetObjectManager()->AttachLater(console, this, tEventHandler());
}

cMessageBoxEdit* cGamePanel::GetConsole() const
{
    return m_console.Get();
}

void cGamePanel::HandleDeveloperKeys()
{
    if (!GetCheatManager()->IsEnabled())
        return;
    const bool f4 = IsKeyPressed(KEY_F4);
    const bool shift = IsShiftDown();
    cMessageBoxEdit* console = m_console.Get();
    if (f4 && console != nullptr) {
        console->SetText(shift ? L"Variable or assignment:" : L"Name of item to add:");
        console->SetEventHandler("on_accept", shift ? MakeCallback(this, &cGamePanel::OnVariableAccepted)
                                                    : MakeCallback(this, &cGamePanel::OnItemAccepted));
        console->SetEditText(std::string());
        console->Present();
    }
    if (IsKeyPressed(KEY_E))
        GetPlayStatistics()->FinishChapter(true);
    if (IsKeyPressed(KEY_F2)) {
        if (cLocationForm* location = GetPanelLocation()) {
            location->SaveState();
            // Refused, and nothing written, when the slot exists or the slot list is not loaded.
            GetProfileManager()->StoreSaveSlot(ToWide(location->GetName()));
        }
    }
    if (IsKeyPressed(KEY_W))
        GetPlayStatistics()->FinishChapter(false);
}

void cGamePanel::OnVariableAccepted(cGameObject*)
{
    cMessageBoxEdit* console = m_console.Get();
    if (console == nullptr)
        return;
    std::string text;
    console->GetEditText(text);
    const size_t equals = text.find('=');
    std::string name = text.substr(0, equals);
    if (name.empty())
        return;
    if (name[0] == '#')
        name.erase(0, 1);
    if (name.empty() || GetCurrentGameProfile() == nullptr)
        return;
    cObjectPath path;
    cLocationForm* location = GetPanelLocation();
    path.ResolveOwner(location != nullptr ? location->GetName() : std::string(), name);
    if (path.m_record == nullptr)
        return;
    std::string& variable = path.m_record->GetVariable(path.m_path);
    if (equals != std::string::npos)
        variable = text.substr(equals + 1);
    else
        ShowOkBox(L"Value", ToWide(variable));
}

void cGamePanel::OnItemAccepted(cGameObject*)
{
    cMessageBoxEdit* console = m_console.Get();
    if (console == nullptr)
        return;
    std::string name;
    console->GetEditText(name);
    if (!IsValidItemName(name)) {
        ShowOkBox(L"Error", L"Bad item name. See inventory model for details.");
        return;
    }
    cInventoryItemDesc desc;
    desc.m_name = name;
    desc.m_count = 1;
    desc.m_fly = true;
    m_inventory->AddItem(desc);
}
