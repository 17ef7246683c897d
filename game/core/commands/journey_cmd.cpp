/*
 * Applies a script's list of named entries to the player's profile. Load checks the entries once
 * and only logs; Run later walks the same list in order and passes silently over what Load has
 * warned about. The id in an entry's first value is the key into the profile's lists, and the
 * helpers search before they append, so a script that runs again adds no duplicates.
 */
#include "game/core/commands/journey_cmd.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/resources/text_manager.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/neighbour_seams.h"

namespace {

// These names must match the branches in Run: a name added to one place alone would either warn
// and still work, or load quietly and do nothing.
bool IsKnownEntry(const std::string& name)
{
    return name == "add_aim" || name == "complete_aim" || name == "diary" || name == "add_goal" ||
           name == "remove_goal";
}

// The first value, the id; empty when the entry has none.
const std::string& EntryId(const cObjectCmdBase::cEntry& entry)
{
    // Static, because the function returns a reference that has to outlive the call.
    static const std::string none;
    return entry.m_attributes.empty() ? none : entry.m_attributes.front().second;
}

// The record of that id; a missing one is appended {0, id, ""}.
ObjectiveEntry& FindObjective(cGameProfile& profile, const std::string& id)
{
    auto& objectives = profile.m_objectives;
    auto found = std::find_if(objectives.begin(), objectives.end(),
                              [&id](const ObjectiveEntry& objective) { return objective.id == id; });
    if (found != objectives.end())
        return *found;
    ObjectiveEntry& added = objectives.emplace_back();
    added.id = id;
    return added;
}

// Appends unless present.
void AddOnce(std::vector<std::string>& list, const std::string& id)
{
    if (std::find(list.begin(), list.end(), id) == list.end())
        list.push_back(id);
}

}  // namespace

bool cJourneyCmd::Load(const cXmlNode& node)
{
    // The base call fills m_entries, so it comes before the checks.
    const bool loaded = cObjectCmdBase::Load(node);
    for (const cEntry& entry : m_entries) {
        if (!IsKnownEntry(entry.m_name))
            ENGINE_LOG(LOG_WARNING, "%s: <journey> item \"%s\" is none it knows; it is skipped",
                       DescribeOrigin().c_str(), entry.m_name.c_str());
        else if (EntryId(entry).empty())
            ENGINE_LOG(LOG_WARNING, "%s: <journey> item \"%s\" names no id; it is skipped", DescribeOrigin().c_str(),
                       entry.m_name.c_str());
    }
    return loaded;
}

void cJourneyCmd::Run()
{
    cGameProfile* profile = GetCurrentGameProfile();
    if (profile == nullptr)
        return;
    for (const cEntry& entry : m_entries) {
        const std::string& id = EntryId(entry);
        if (id.empty())
            continue;
        if (entry.m_name == "add_aim") {
            ObjectiveEntry& objective = FindObjective(*profile, id);
            // Only state 0, the state of a record just appended, is raised to 1. An objective
            // already completed is not set back, and a listed one keeps its text.
            if (objective.state == 0) {
                objective.state = 1;
                objective.text = GetTextManager()->FindPhrase("default", "aims", id);
            }
        } else if (entry.m_name == "complete_aim") {
            ObjectiveEntry& objective = FindObjective(*profile, id);
            // State 3 is left alone too, so it never drops back to 2. An id with no record yet
            // gets one that goes from 0 straight to 2.
            if (objective.state != 2 && objective.state != 3)
                objective.state = 2;
        } else if (entry.m_name == "diary") {
            AddOnce(profile->m_diaryEntries, id);
            // The entry is stored before the panel is looked up, so a missing game screen or panel
            // costs the notice but not the entry.
            GameMainForm* game = GetGameMainForm();
            if (cInGamePanel* panel = game != nullptr ? game->GetGamePanel() : nullptr)
                panel->OpenBook();
        } else if (entry.m_name == "add_goal") {
            AddOnce(profile->m_goals, id);
        } else if (entry.m_name == "remove_goal") {
            auto& goals = profile->m_goals;
            if (auto found = std::find(goals.begin(), goals.end(), id); found != goals.end())
                goals.erase(found);
        }
    }
}
