/*
 * Keeps one player's live game state and the operations the game runs on it. Script variables,
 * thread state and entry points all sit in one map of location records, so names such as "global"
 * or "gpanel" act as locations that only carry values. A variable name without a dot is resolved
 * through the current location, so the same short name means another variable once the player
 * moves. Reset builds the starting state and runs from the constructor, so the game host must be
 * reachable before a profile is made. A loaded record later replaces that state whole.
 */
#include "game/core/game_profile.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/stream.h"
#include "engine/profiles/profile_manager.h"
#include "game/core/game_host.h"
#include "game/core/record_io.h"
#include "game/scenario/scenario_manager.h"

namespace {

// Returned by reference for a missing variable, so it has to outlive every call; a local string
// would dangle.
const std::string kEmpty;

// Group and variable name of a full name: split at the first dot; no dot is the current
// location's variable.
void SplitVariableName(const std::string& fullName, const std::string& currentLocation, std::string& group,
                       std::string& name)
{
    // Only the first dot splits: "hall.door.open" gives group "hall" and name "door.open", while
    // "open" in location "hall" gives "hall" and "open".
    const size_t dot = fullName.find('.');
    if (dot == std::string::npos) {
        group = currentLocation;
        name = fullName;
    } else {
        group = fullName.substr(0, dot);
        name = fullName.substr(dot + 1);
    }
}

} // namespace

cGameProfile::cGameProfile()
{
    m_soundVolume = 0.75f;
    m_musicVolume = 0.75f;
    Reset(false);
}

std::string& cGameProfile::GetVariable(const std::string& fullName)
{
    std::string group;
    std::string name;
    SplitVariableName(fullName, m_currentLocation, group, name);
    // Both lookups insert what is missing, so even a read through here adds an empty variable to
    // the saved record. Adding other map entries leaves the returned reference valid; Reset and a
    // successful Load do not.
    return m_locations[group].m_variables[name];
}

// Looks up in two steps with find instead of operator[], which keeps it const and the save free of
// empty entries. The caller can't tell an absent variable from one holding an empty string.
const std::string& cGameProfile::FindVariable(const std::string& fullName) const
{
    std::string group;
    std::string name;
    SplitVariableName(fullName, m_currentLocation, group, name);
    const auto record = m_locations.find(group);
    if (record == m_locations.end())
        return kEmpty;
    const auto value = record->second.m_variables.find(name);
    return value == record->second.m_variables.end() ? kEmpty : value->second;
}

bool cGameProfile::IsCeMode()
{
    // Goes through GetVariable, so asking creates the variable when it is absent; that is why this
    // query is not const, unlike the ones below.
    return GetVariable("global.ce_mode") == "true";
}

bool cGameProfile::IsGameFinished() const
{
    return FindVariable("global.game_finished") == "true";
}

bool cGameProfile::IsCeFinished() const
{
    return FindVariable("global.ce_finished") == "true";
}

bool cGameProfile::IsBetaComplete() const
{
    return FindVariable("global.__beta_complete") == "true";
}

void cGameProfile::SetPanelVariable(bool value)
{
    // The same slot as GetVariable("global.__sys_panel"), reached without splitting a name.
    m_locations["global"].m_variables["__sys_panel"] = value ? "true" : "false";
}

bool cGameProfile::GetPanelVariable()
{
    const auto global = m_locations.find("global");
    if (global == m_locations.end())
        return false;
    const std::string& value = global->second.m_variables["__sys_panel"];
    return value == "1" || value == "true";
}

void cGameProfile::SetCurrentLocation(const std::string& name)
{
    // Keeping the old name matters because undotted variables would otherwise fall into a record
    // with an empty name.
    if (name.empty()) {
        ENGINE_LOG(0, "Empty location\n");
        return;
    }
    m_currentLocation = name;
}

LocationFormProfile* cGameProfile::FindLocationProfile(const std::string& name)
{
    const auto record = m_locations.find(name);
    return record == m_locations.end() ? nullptr : &record->second;
}

void cGameProfile::StoreLocationEntry(const cLeavingLocation& form)
{
    LocationFormProfile& record = m_locations[form.GetLocationName()];
    // Overwritten even with an empty name, so an earlier sub-location is forgotten. The entry name
    // below is different: it stays as it was when the form has none.
    record.m_subLocation = form.GetOpenSubLocationName();
    std::string entry;
    if (form.GetEntryObjectName(entry))
        record.m_entryName = entry;
}

void cGameProfile::ChangeInventoryCount(const std::string& name, int32_t amount)
{
    const auto entry = std::find_if(m_inventory.begin(), m_inventory.end(),
                                    [&](const InventoryEntry& e) { return e.name == name; });
    // Taking away an item the player doesn't have changes nothing. The sum below is done unsigned,
    // so an overflow wraps instead of being undefined.
    if (entry == m_inventory.end()) {
        if (amount > 0)
            m_inventory.push_back({name, amount});
        return;
    }
    // Counts may go below zero; only exactly zero removes the entry.
    entry->count = static_cast<int32_t>(static_cast<uint32_t>(entry->count) + static_cast<uint32_t>(amount));
    // An entry of 2 changed by -2 is erased, while 1 changed by -3 stays in the list as -2.
    if (entry->count == 0)
        m_inventory.erase(entry);
}

IspyRecord& cGameProfile::IspyStarted(const std::string& name)
{
    IspyRecord record;
    record.name = name;
    m_ispyRecords.push_back(std::move(record));
    ENGINE_LOG_DEBUG("Ispy \"%s\" started", name.c_str());
    GetVariable(name + ".ispy_started") = "true";
    // GetVariable touches only the location map, so the last element is still the record just
    // added. A further start may reallocate the vector and end this reference.
    return m_ispyRecords.back();
}

void cGameProfile::IspyFinished(const std::string& name)
{
    // The variable is set to "false" only when a record was found; finishing a search that never
    // started leaves no trace.
    const auto record = std::find_if(m_ispyRecords.begin(), m_ispyRecords.end(),
                                     [&](const IspyRecord& r) { return r.name == name; });
    if (record == m_ispyRecords.end())
        return;
    m_ispyRecords.erase(record);
    ENGINE_LOG_DEBUG("Ispy \"%s\" finished", name.c_str());
    GetVariable(name + ".ispy_started") = "false";
}

IspyRecord* cGameProfile::FindIspyRecord(const std::string& name)
{
    for (IspyRecord& record : m_ispyRecords)
        if (record.name == name)
            return &record;
    return nullptr;
}

void cGameProfile::Reset(bool bonusChapter)
{
    // Read before the maps are cleared, since both results live in the "global" record that is
    // about to go. For a new game they stay false and are not written back.
    const bool gameFinished = bonusChapter && IsGameFinished();
    const bool ceFinished = bonusChapter && IsCeFinished();
    m_currentLocation.clear();
    m_inventory.clear();
    m_locations.clear();
    m_objectives.clear();
    m_shownHelp.clear();
    m_tutorialEnabled = true;
    m_loopedSounds.clear();
    m_reservedTriples.clear();
    m_reservedNumbers.clear();
    m_goals.clear();
    m_diaryEntries.clear();
    m_diaryOpen = false;
    m_panelAttachments.paths.clear();
    m_panelAttachments.number = 20;
    m_ispyRecords.clear();
    m_finishPending = false;
    // From here on the cleared map is refilled with the variables and records a fresh game starts
    // with, so these lines must follow the clears.
    GetVariable("global.show_help") = "true";
    GetLocationProfile("locations_map").m_elapsed = 0.0f;
    if (GetGameHost().IsBetaBuild())
        GetVariable("global.__beta_complete") = "false";
    // A new game also forgets the help choice and all statistics. The bonus chapter keeps them,
    // except for the count of hints used, which starts again.
    if (!bonusChapter) {
        m_helpDeclined = false;
        m_statistics = cStatisticsRecord();
        GetVariable("global.ce_mode") = "false";
    } else {
        GetVariable("global.game_finished") = gameFinished ? "true" : "false";
        GetVariable("global.ce_finished") = ceFinished ? "true" : "false";
        GetVariable("global.ce_mode") = "true";
        m_statistics.counters[cStatisticsRecord::kHintsUsed] = 0;
    }
    GetVariable("gpanel.panel_visible") = "true";
    GetLocationProfile("dollhouse").m_elapsed = 0.0f;
}

void cGameProfile::ApplySettings()
{
    cGameHost& host = GetGameHost();
    const int32_t variant = host.GetPlatformVariant();
    if (variant != 0 && variant != 5)
        GetSettings()->SetValue("system_cursor", "true");
    host.UpdateMainMenuButtons(IsCeMode());
}

cGameProfile* GetCurrentGameProfile()
{
    if (!cProfileManager::IsCreated())
        return nullptr;
    // The cast gives null both without a current profile and for one that is not this game's type,
    // so callers need a single null check.
    return dynamic_cast<cGameProfile*>(GetProfileManager()->GetCurrentProfile());
}

cProfile* CreateGameProfile()
{
    return new cGameProfile();
}

bool cGameProfile::LoadScriptState(const std::string& location, cScenarioManager& manager)
{
    cMemoryStream& state = m_locations[location].m_threadState;
    // Reading must begin at the start of the stream, wherever an earlier save or load left its
    // position. For a record just created the manager is handed an empty stream.
    state.Seek(0, 0);
    return manager.LoadState(state);
}

bool cGameProfile::TryLoadScriptState(const std::string& location, cScenarioManager& manager)
{
    // Uses the lookup that inserts nothing, so asking about a location without a record does not
    // add one to the save.
    LocationFormProfile* record = FindLocationProfile(location);
    if (record == nullptr)
        return false;
    record->m_threadState.Seek(0, 0);
    return manager.LoadState(record->m_threadState);
}

void cGameProfile::SaveThreadState(const std::string& location, cScenarioManager& manager)
{
    // Emptied first: a shorter state must not keep the previous one's tail in the saved record.
    cMemoryStream& state = m_locations[location].m_threadState;
    state.SetSize(0);
    state.Seek(0, 0);
    manager.SaveState(state);
}
