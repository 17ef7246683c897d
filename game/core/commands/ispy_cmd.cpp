/*
 * Changes the hidden-object search that the profile keeps under the script's name. Run handles the
 * entries that start and fill the record, while Poll handles "disable", which may have to wait for
 * the panel's end effect. Both report to the panel's search manager after changing the record.
 */
#include "game/core/commands/ispy_cmd.h"

#include "game/core/commands/script_commands.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/ispy_item_query.h"
#include "game/core/location_form.h"

namespace {

// The end effect holds a "disable" back until it has run this share of its length.
constexpr float kDisableProgress = 0.3f;

cInGamePanel* Panel()
{
    GameMainForm* game = GetGameMainForm();
    return game != nullptr ? game->GetGamePanel() : nullptr;
}

void TellManager(cLocationForm* form)
{
    if (cInGamePanel* panel = Panel())
        panel->GetIspyManager().OnFind(form, true);
}

}  // namespace

void cIspyCmd::LoadItem(const cXmlNode& item)
{
    // The base call comes first, since the test below reads the newest entry.
    cObjectCmdBase::LoadItem(item);
    if (m_entries.back().m_name == "enable")
        m_enabled = true;
}

void cIspyCmd::Run()
{
    m_ran = true;
    cLocationForm* form = GetCommandForm(*this);
    cGameProfile* profile = GetCurrentGameProfile();
    if (form == nullptr || profile == nullptr)
        return;
    const std::string& name = GetScriptName();
    // Looked up once and shared by the loop: an "enable" makes it available to later entries,
    // while an "add_item" placed before it is skipped if no record exists yet.
    IspyRecord* record = profile->FindIspyRecord(name);
    for (const cEntry& entry : m_entries) {
        if (entry.m_name == "enable") {
            if (record == nullptr)
                record = &profile->IspyStarted(name);
            continue;
        }
        const bool interactive = entry.m_name == "add_interactive";
        if ((!interactive && entry.m_name != "add_item") || record == nullptr)
            continue;
        for (const auto& attribute : entry.m_attributes) {
            IspyItemQuery item;
            if (!form->FindIspyItem(attribute.second, item))
                continue;
            IspyItemState state;
            state.SetInteractive(interactive);
            // An object already in the record gets a fresh state in place of its old one.
            record->items[attribute.second] = state;
            item.ShowForSearch();
        }
    }
    TellManager(form);
}

int cIspyCmd::Poll()
{
    for (const cEntry& entry : m_entries) {
        if (entry.m_name != "disable")
            continue;
        cInGamePanel* panel = Panel();
        // At 0.2 of the effect this waits and at 0.3 it goes on; an effect that is not playing
        // holds nothing up.
        if (panel != nullptr && panel->IsEndEffectPlaying() && panel->GetEndEffectProgress() < kDisableProgress)
            return kStepWait;
        cLocationForm* form = GetCommandForm(*this);
        cGameProfile* profile = GetCurrentGameProfile();
        if (form != nullptr && profile != nullptr) {
            profile->IspyFinished(GetScriptName());
            TellManager(form);
        }
        return kStepChildren;
    }
    return kStepChildren;
}

void cIspyCmd::CollectActions(cScriptAction& record)
{
    if (!m_enabled) {
        cCommand::CollectActions(record);
        return;
    }
    const cActionContext& context = GetActionContext();
    // The children go under the new record, not beside it.
    cCommand::CollectActions(AppendAction(record, 3, context.m_path, context.m_item));
}
