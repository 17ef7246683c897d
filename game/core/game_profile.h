#pragma once
// The game's saved state of one player: where the player is, the inventory, every location's
// record (journal, variables, script state), hidden-object progress, objectives, diary, help
// state and play statistics, in the engine's player profile. Script variables live here: the
// only shared, string-valued state of scripts, puzzles, panel, searches, menus and the game core.
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/profiles/profile.h"
#include "game/core/location_form_profile.h"
#include "game/core/play_statistics.h"

class cRecordReader;
class cScenarioManager;

struct InventoryEntry {
    std::string name;
    int32_t count = 0;
};

// State 0 known, 1 active (listed), 2 or 3 completed.
struct ObjectiveEntry {
    int32_t state = 0;
    std::string id;
    std::wstring text;
};

// Kept as the 16 raw bytes the record holds: byte 0 found, 1 interactive, 2-3 padding, 4-15 three
// floats nothing changes after the item is added.
struct IspyItemState {
    uint8_t bytes[16] = {};

    bool IsFound() const { return bytes[0] != 0; }
    void SetFound(bool found) { bytes[0] = found ? 1 : 0; }
    bool IsInteractive() const { return bytes[1] != 0; }
    void SetInteractive(bool interactive) { bytes[1] = interactive ? 1 : 0; }
};

struct IspyRecord {
    std::map<std::string, IspyItemState> items;
    std::string name;
    std::string kind = "text";
    bool open = false;
};

struct PanelAttachments {
    std::vector<std::string> paths;  // dotted, relative to the location
    bool flag = false;
    int32_t number = 20;
};

struct cReservedTriple {
    std::string first;
    std::string second;
    std::string third;
};

// The saved members, apart so that a record is read whole into a scratch copy before it replaces
// the live one.
struct cGameState {
    std::string m_currentLocation;
    std::vector<InventoryEntry> m_inventory;
    std::map<std::string, LocationFormProfile> m_locations;
    std::vector<ObjectiveEntry> m_objectives;
    std::map<std::string, bool> m_shownHelp;
    bool m_tutorialEnabled = true;
    std::vector<std::string> m_loopedSounds;
    std::vector<std::string> m_goals;
    std::vector<std::string> m_reservedStrings;
    std::vector<int32_t> m_reservedNumbers;
    std::vector<cReservedTriple> m_reservedTriples;
    std::vector<std::string> m_diaryEntries;
    bool m_diaryOpen = false;
    bool m_helpDeclined = false;
    PanelAttachments m_panelAttachments;
    std::vector<IspyRecord> m_ispyRecords;
    bool m_finishPending = false;
    cStatisticsRecord m_statistics;
};

// What a location form being left tells the profile (main-form-locations' `cLocationForm`).
class cLeavingLocation {
public:
    virtual ~cLeavingLocation() = default;
    virtual const std::string& GetLocationName() const = 0;
    // The open sub-location's name; empty when none is open, it is disappearing, or the form is
    // leaving to its root.
    virtual std::string GetOpenSubLocationName() const = 0;
    // The entry object's name; false when the form has none.
    virtual bool GetEntryObjectName(std::string& name) const = 0;
};

class cGameProfile : public cProfile, public cGameState {
public:
    // Sound and music volume 0.75, then a new game.
    cGameProfile();

    // The record; a refused one leaves the profile as it was (false).
    void SaveBody(cStream& stream) override { Save(stream); }
    bool LoadBody(cStream& stream, int32_t version) override { return Load(stream, version); }
    void OnActivated() override { ApplySettings(); }

    using cProfile::Save;
    void Save(cStream& stream);
    // An empty stream reads nothing and keeps the state (true). Otherwise the record is read into
    // a scratch copy, bounded by the bytes present, and replaces the state only when whole; a
    // record that ends early or holds a non-finite number is refused with an error line naming
    // the file and the field. Bytes after the record get a warning.
    bool Load(cStream& stream, int32_t version);
    // After loading: the system cursor on platform variants other than 0 and 5, and the main
    // menu's chapter buttons.
    void ApplySettings();

    // "group.name" (no dot: the current location's group), created empty when absent. The
    // reference lives as long as the group's record.
    std::string& GetVariable(const std::string& fullName);
    // The value, or a shared empty string; creates nothing.
    const std::string& FindVariable(const std::string& fullName) const;
    // Exactly "true".
    bool IsCeMode();
    bool IsGameFinished() const;
    bool IsCeFinished() const;
    bool IsBetaComplete() const;
    void SetPanelVariable(bool value);
    // False without a "global" record; "1" or "true" otherwise (created empty in it when absent).
    bool GetPanelVariable();

    // An empty name is refused (logged) and the old one stays.
    void SetCurrentLocation(const std::string& name);
    const std::string& GetCurrentLocation() const { return m_currentLocation; }
    LocationFormProfile& GetLocationProfile(const std::string& name) { return m_locations[name]; }
    LocationFormProfile* FindLocationProfile(const std::string& name);
    void StoreLocationEntry(const cLeavingLocation& form);

    // The location record's thread-state stream, rewound, handed to the scenario manager's loader:
    // LoadScriptState creates the record when absent; TryLoadScriptState and LoadThreadState are
    // false without one. Otherwise the manager's answer.
    bool LoadScriptState(const std::string& location, cScenarioManager& manager);
    bool TryLoadScriptState(const std::string& location, cScenarioManager& manager);
    bool LoadThreadState(const std::string& location, cScenarioManager& manager)
    {
        return TryLoadScriptState(location, manager);
    }
    // Replaces the record's thread-state stream (the record created when absent) with what the
    // manager saves.
    void SaveThreadState(const std::string& location, cScenarioManager& manager);

    // Adds to the first entry of the name (removed at 0, later ones moving up); a missing item is
    // appended only for a positive amount.
    void ChangeInventoryCount(const std::string& name, int32_t amount);

    // The new record lives until the records change.
    IspyRecord& IspyStarted(const std::string& name);
    // Removes the first record of the name; nothing when there is none.
    void IspyFinished(const std::string& name);
    IspyRecord* FindIspyRecord(const std::string& name);

    cStatisticsRecord& GetStatistics() { return m_statistics; }

    // A new game (false) or the bonus chapter keeping the chapter results (true).
    void Reset(bool bonusChapter);
};

// The current profile as the game's; null without one (and before the profile store exists).
cGameProfile* GetCurrentGameProfile();
// The profile store's factory for this game.
cProfile* CreateGameProfile();
