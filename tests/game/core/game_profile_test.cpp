// Script variables, flags, inventory, resets and hidden-object records of the game profile.
#include "tests/game/core/game_core_test_support.h"

#include "game/core/game_script_world.h"
#include "game/scenario/scenario_manager.h"

namespace {

// Drives fresh game profiles and reads them back through their public members, their saved bytes
// and the captured log. Comparing SavedRecord before and after a call shows whether that call
// changed saved state, and NewGameRecord is the reference for a complete reset. The profiles live
// on the stack, except in the script-world test, which has to go through the profile manager
// because cGameProfileScriptWorld works on the currently selected profile. The temporary user
// folder, the log and the destruction of the singletons come from cGameCoreTest.
class GameProfileTest : public cGameCoreTest {};

// Flattens the inventory into "name=count" strings in stored order, so that one comparison covers
// names, counts and order together.
std::vector<std::string> InventoryNames(const cGameProfile& profile)
{
    std::vector<std::string> names;
    for (const InventoryEntry& entry : profile.m_inventory)
        names.push_back(entry.name + "=" + std::to_string(entry.count));
    return names;
}

} // namespace

TEST_F(GameProfileTest, FullNamesSplitAtTheFirstDot)
{
    // Each row holds the current location, the name as a script writes it, and the group and
    // variable it must split into. A name without a dot belongs to the current location, or to the
    // empty group when none is set. A leading dot means the empty group, not the current location.
    struct cCase {
        const char* current;  // nullptr: none set
        const char* fullName;
        const char* group;
        const char* variable;
    } cases[] = {
        {"location_1_1", "door", "location_1_1", "door"},
        {"location_1_1", "gpanel.panel_visible", "gpanel", "panel_visible"},
        {"location_1_1", "a.b.c", "a", "b.c"},
        {"location_1_1", ".lead", "", "lead"},
        {"location_1_1", "trail.", "trail", ""},
        {nullptr, "bare", "", "bare"},
    };
    for (const cCase& c : cases) {
        cGameProfile profile;
        if (c.current != nullptr)
            profile.SetCurrentLocation(c.current);
        // The value is written through the returned reference, then read from the group's own map
        // and through FindVariable, which shows that writing and finding split the name the same
        // way.
        profile.GetVariable(c.fullName) = "set";
        LocationFormProfile* record = profile.FindLocationProfile(c.group);
        ASSERT_NE(record, nullptr) << c.fullName;
        EXPECT_EQ(record->m_variables[c.variable], "set") << c.fullName;
        EXPECT_EQ(profile.FindVariable(c.fullName), "set") << c.fullName;
    }
    cGameProfile profile;
    profile.SetCurrentLocation("hall");
    // An empty name is refused with a log message and the earlier location stays current.
    profile.SetCurrentLocation("");
    EXPECT_EQ(profile.GetCurrentLocation(), "hall");
    EXPECT_TRUE(m_log->Contains("Empty location"));
}

TEST_F(GameProfileTest, FlagsAreExactlyTrueButThePanelTakesOneToo)
{
    // None of these is exactly "true": one differs in case, one has a trailing space, and the
    // others are a number and another word. The four flags must read each of them as false, while
    // the panel variable accepts "1".
    for (const char* value : {"True", "true ", "1", "yes"}) {
        cGameProfile profile;
        for (const char* name : {"global.ce_mode", "global.game_finished", "global.ce_finished", "global.__beta_complete"})
            profile.GetVariable(name) = value;
        profile.GetVariable("global.__sys_panel") = value;
        EXPECT_FALSE(profile.IsCeMode()) << value;
        EXPECT_FALSE(profile.IsGameFinished()) << value;
        EXPECT_FALSE(profile.IsCeFinished()) << value;
        EXPECT_FALSE(profile.IsBetaComplete()) << value;
        EXPECT_EQ(profile.GetPanelVariable(), std::string(value) == "1") << value;
    }
    cGameProfile profile;
    profile.GetVariable("global.ce_mode") = "true";
    EXPECT_TRUE(profile.IsCeMode());
    // The setter stores the text "true", not "1", although the getter takes both.
    profile.SetPanelVariable(true);
    EXPECT_EQ(profile.FindVariable("global.__sys_panel"), "true");
    EXPECT_TRUE(profile.GetPanelVariable());
    // With the whole group gone the getter must answer false and must not bring the group back,
    // which the lookup after it confirms.
    profile.m_locations.erase("global");
    EXPECT_FALSE(profile.GetPanelVariable());
    EXPECT_EQ(profile.FindLocationProfile("global"), nullptr);
}

TEST_F(GameProfileTest, FindingCreatesNothingButGettingAddsTheGroup)
{
    cGameProfile profile;
    // The saved bytes serve as a snapshot: a group or variable added by a mere lookup would make
    // the next save differ.
    const std::string saved = SavedRecord(profile);
    EXPECT_EQ(profile.FindVariable("ghost.value"), "");
    EXPECT_EQ(SavedRecord(profile), saved);
    // GetVariable hands out a reference for writing, so an entry has to exist behind it. Just
    // calling it creates the group "ghost" with an empty "value", and the save changes.
    EXPECT_EQ(profile.GetVariable("ghost.value"), "");
    EXPECT_NE(SavedRecord(profile), saved);
    ASSERT_NE(profile.FindLocationProfile("ghost"), nullptr);
    EXPECT_EQ(profile.FindLocationProfile("ghost")->m_variables.count("value"), 1u);
}

TEST_F(GameProfileTest, InventoryCountsAddUpAndZeroRemoves)
{
    cGameProfile profile;
    // 2 - 2 = 0, and an entry that reaches zero is removed instead of staying as "key=0".
    profile.ChangeInventoryCount("key", 2);
    profile.ChangeInventoryCount("key", -2);
    EXPECT_TRUE(profile.m_inventory.empty());
    // For an item that is not held, a negative or zero change creates no entry.
    profile.ChangeInventoryCount("ghost", -1);
    profile.ChangeInventoryCount("ghost", 0);
    EXPECT_TRUE(profile.m_inventory.empty());
    for (const char* item : {"a", "b", "c"})
        profile.ChangeInventoryCount(item, 1);
    // Taking out the middle item must leave the others in the order they were added.
    profile.ChangeInventoryCount("b", -1);
    EXPECT_EQ(InventoryNames(profile), (std::vector<std::string>{"a=1", "c=1"}));
    // 1 - 3 = -2: only a count of exactly zero removes an entry, so an item already held can stay
    // with a negative count, unlike the absent "ghost" above.
    profile.ChangeInventoryCount("a", -3);  // counts may go below zero
    EXPECT_EQ(InventoryNames(profile), (std::vector<std::string>{"a=-2", "c=1"}));
}

TEST_F(GameProfileTest, TheBonusChapterKeepsTheResultsAndDropsTheLocations)
{
    cGameProfile profile;
    profile.GetVariable("global.game_finished") = "true";
    profile.GetVariable("hall.door") = "open";
    profile.GetLocationProfile("hall").Record(kJournalCommandVisible, "door", "false", "");
    // Six different values, so a counter that is cleared or moved can be told from the rest.
    profile.m_statistics.counters = {1, 2, 3, 4, 5, 6};
    profile.m_statistics.mainPlayTime = 50.0f;
    profile.m_helpDeclined = true;
    profile.m_reservedStrings = {"kept"};
    profile.m_finishPending = true;
    profile.ChangeInventoryCount("key", 1);
    profile.Reset(true);
    EXPECT_EQ(profile.FindVariable("global.game_finished"), "true");
    EXPECT_EQ(profile.FindVariable("global.ce_finished"), "false");
    EXPECT_EQ(profile.FindVariable("global.ce_mode"), "true");
    EXPECT_EQ(profile.FindLocationProfile("hall"), nullptr);
    // Only the fifth counter, index 4, goes back to zero; the other five and the main play time
    // carry over.
    EXPECT_EQ(profile.m_statistics.counters, (std::vector<int32_t>{1, 2, 3, 4, 0, 6}));
    EXPECT_EQ(profile.m_statistics.mainPlayTime, 50.0f);
    EXPECT_TRUE(profile.m_helpDeclined);
    EXPECT_EQ(profile.m_reservedStrings, std::vector<std::string>{"kept"});
    EXPECT_FALSE(profile.m_finishPending);
    EXPECT_TRUE(profile.m_inventory.empty());
    std::vector<std::string> groups;
    for (const auto& [name, record] : profile.m_locations)
        groups.push_back(name);
    EXPECT_EQ(groups, (std::vector<std::string>{"dollhouse", "global", "gpanel", "locations_map"}));

    // A new game is the fresh record again, but for the reserved strings no reset touches.
    profile.Reset(false);
    EXPECT_FALSE(profile.m_helpDeclined);
    EXPECT_EQ(profile.m_reservedStrings, std::vector<std::string>{"kept"});
    // Cleared by hand, because the string left over would make the bytes differ from those of a
    // new game.
    profile.m_reservedStrings.clear();
    EXPECT_EQ(SavedRecord(profile), NewGameRecord());
}

TEST_F(GameProfileTest, FinishingASearchDropsItsFirstRecord)
{
    cGameProfile profile;
    // Two starts under one name leave two records. Only the first gets a found apple, so the test
    // can tell which of them finishing removes.
    profile.IspyStarted("hall_ispy").items["apple"].SetFound(true);
    profile.IspyStarted("hall_ispy");
    EXPECT_EQ(profile.m_ispyRecords.size(), 2u);
    EXPECT_EQ(profile.FindVariable("hall_ispy.ispy_started"), "true");
    EXPECT_TRUE(m_log->Contains("Ispy \"hall_ispy\" started"));
    profile.IspyFinished("hall_ispy");
    ASSERT_EQ(profile.m_ispyRecords.size(), 1u);
    // The survivor has no items, so it is the second record; the one with the apple is gone.
    EXPECT_TRUE(profile.m_ispyRecords[0].items.empty());
    EXPECT_EQ(profile.m_ispyRecords[0].kind, "text");
    EXPECT_EQ(profile.FindVariable("hall_ispy.ispy_started"), "false");
    const std::string saved = SavedRecord(profile);
    // No search called "other" was started, so finishing it must neither add an ispy_started
    // variable nor write to the log.
    profile.IspyFinished("other");
    EXPECT_EQ(SavedRecord(profile), saved);
    EXPECT_FALSE(m_log->Contains("Ispy \"other\""));
}

TEST_F(GameProfileTest, LeavingALocationStoresItsSubLocationAndEntry)
{
    // Keeps its three answers in plain fields so the test can change them between calls.
    // GetEntryObjectName tells by its result whether there is an entry, separately from the text
    // it puts into `out`.
    struct cForm : cLeavingLocation {
        const std::string& GetLocationName() const override { return name; }
        std::string GetOpenSubLocationName() const override { return sub; }
        bool GetEntryObjectName(std::string& out) const override
        {
            out = entry;
            return !entry.empty();
        }
        std::string name = "hall", sub = "closeup", entry = "door";
    } form;
    cGameProfile profile;
    profile.StoreLocationEntry(form);
    EXPECT_EQ(profile.GetLocationProfile("hall").m_subLocation, "closeup");
    EXPECT_EQ(profile.GetLocationProfile("hall").m_entryName, "door");
    form.sub.clear();
    form.entry.clear();
    // Both answers are now empty but are handled differently: the sub-location is overwritten with
    // nothing, while a false result from GetEntryObjectName leaves the stored "door" in place.
    profile.StoreLocationEntry(form);
    EXPECT_EQ(profile.GetLocationProfile("hall").m_subLocation, "");
    EXPECT_EQ(profile.GetLocationProfile("hall").m_entryName, "door");
}

TEST_F(GameProfileTest, ScriptsReachTheCurrentProfilesRecordsAndVariables)
{
    cGameProfileScriptWorld world;
    // No profile is selected yet, so even the creating lookups have nowhere to put a record and
    // return null.
    EXPECT_EQ(world.GetRecord("hall"), nullptr);
    EXPECT_EQ(world.GetVariable("global.x"), nullptr);
    GetProfileManager()->Init(CreateGameProfile, nullptr, 12, 1);
    GetProfileManager()->CreateProfile(L"Anna");
    GetProfileManager()->SelectProfile(L"Anna");
    cGameProfile* profile = GetCurrentGameProfile();
    ASSERT_NE(profile, nullptr);
    // This must come before GetRecord: finding reports the missing group as null, while the next
    // line creates it.
    EXPECT_EQ(world.FindRecord("hall"), nullptr);
    cScriptRecord* hall = world.GetRecord("hall");
    // The script gets the profile's own record and not a copy, so a write on either side shows on
    // the other at once.
    ASSERT_EQ(hall, profile->FindLocationProfile("hall"));
    hall->GetVariable("door") = "open";
    EXPECT_EQ(profile->FindVariable("hall.door"), "open");
    profile->GetLocationProfile("hall").m_parentLocation = "house";
    EXPECT_EQ(hall->GetParentLocation(), "house");
    *world.GetVariable("global.v") = "1";
    EXPECT_EQ(profile->FindVariable("global.v"), "1");
    EXPECT_EQ(&hall->GetThreadState(), &profile->GetLocationProfile("hall").m_threadState);
}

TEST_F(GameProfileTest, ThreadStatesGoThroughTheLocationRecords)
{
    cGameProfile profile;
    cScenarioManager manager(nullptr);
    // Neither call may leave a record behind when the location has none.
    EXPECT_FALSE(profile.TryLoadScriptState("hall", manager));
    EXPECT_FALSE(profile.LoadThreadState("hall", manager));
    EXPECT_EQ(profile.FindLocationProfile("hall"), nullptr);
    // An empty stream: the level starts afresh, and the record now exists.
    EXPECT_FALSE(profile.LoadScriptState("hall", manager));
    ASSERT_NE(profile.FindLocationProfile("hall"), nullptr);

    // Saving replaces what the stream held, however long it was.
    cMemoryStream& threads = profile.GetLocationProfile("hall").m_threadState;
    // If saving only wrote over the beginning, a tail of these bytes could remain and the
    // comparison below would fail.
    threads.Write(std::string(64, 'x').data(), 64);
    profile.SaveThreadState("hall", manager);
    // The same manager saves straight into an empty stream, which gives the exact bytes the record
    // should hold.
    cMemoryStream expected;
    manager.SaveState(expected);
    EXPECT_EQ(BytesOf(threads), BytesOf(expected));
    threads.Seek(0, 2);  // wherever it was left, loading starts at the beginning
    EXPECT_TRUE(profile.TryLoadScriptState("hall", manager));
    // Succeeds right after another load, so it does not depend on the position that load left in
    // the stream.
    EXPECT_TRUE(profile.LoadScriptState("hall", manager));
}
