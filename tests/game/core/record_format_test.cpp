// The game record against bytes built from the format's tables: the new game, a fixture holding
// every kind of field, the byte-order switch, damaged records and older layouts.
#include "tests/game/core/game_core_test_support.h"

#include <functional>

#include "engine/core/stream.h"

namespace {

using tPairs = std::vector<std::pair<std::string, std::string>>;

// One journal entry as Fixture writes it. The kind goes out with Raw32 and so keeps its byte order
// under the switch, while the time goes out with SwappedF32 and turns round.
struct cCommandBytes {
    std::string path;
    std::vector<std::string> params;
    int32_t kind;
    float time;
};

// Every field set: all eight journal kinds, aliases, an empty value, emitter and script blobs, an
// upper-case location name (sorted first), a surrogate pair, raw i-spy bytes, reserved lists.
cRecordBytes Fixture(bool swap)
{
    cRecordBytes b(swap);
    // The current location differs in case from the "kitchen" record further down, so a reader
    // that folded case would not give back the "Kitchen" the fixture test expects.
    b.Str("Kitchen");
    // The second count is stored as the unsigned form of -2 and has to come back as a signed -2.
    b.Count(2).Str("key").Swapped(3).Str("coin").Swapped(static_cast<uint32_t>(-2));
    // The three location records stand in byte order of their names: "Attic", "global", "kitchen".
    // Saving writes them sorted, so any other order here would break the byte-for-byte comparison.
    b.Count(3);
    b.Str("Attic");
    // Each entry's kind equals its position, 0 to 7, so m_commands[5] in the fixture test is the
    // entry of kind 5.
    const std::vector<cCommandBytes> journal = {
        {"door", {"open"}, 0, 0.5f},         {"door", {}, 1, 1.0f},
        {"lamp", {"glow", "true"}, 2, 1.5f}, {"", {}, 3, 2.0f},
        {"lamp", {"0.250000"}, 4, 2.5f},     {"lamp", {"1.0 0.2 0.4 0.6"}, 5, 3.0f},
        {"door.knob", {"false"}, 6, 3.5f},   {"door", {"true"}, 7, 4.0f},
    };
    b.Count(static_cast<uint32_t>(journal.size()));
    for (const cCommandBytes& command : journal)
        b.Str(command.path).Strings(command.params).Raw32(static_cast<uint32_t>(command.kind)).SwappedF32(command.time);
    b.Pairs({{"door", "room.door_1"}, {"lamp", "room.lamp"}});
    b.Pairs({{"empty", ""}, {"seen", "true"}});
    // The length is given because the blob holds a zero byte. Built from the bare literal, the
    // string would end after "\x01" and lose two of its three bytes.
    b.Count(1).Str("room.fx").Blob(std::string("\x01\x00\x02", 3));
    // The script blob is a zero byte followed by the six letters of "script", which gives the size
    // of 7 checked after loading.
    b.Str("closeup").Str("door").SwappedF32(12.5f).Swapped(8).Blob("threads").Blob(std::string("\0script", 7));
    b.Str("global").VariablesRecord({{"ce_mode", "false"}});
    b.Str("kitchen").VariablesRecord({});
    // The key symbol lies outside the 16-bit range and takes two UTF-16 units, D83D and DD11, so
    // the text is six units long. The second objective covers an empty text.
    b.Count(2).Raw32(1).Str("find_key").Wide(u"Key \U0001F511").Raw32(2).Str("b").Wide(u"");
    b.Count(1).Str("help_1").Flag(true);
    b.Flag(false).Flag(true);
    b.Strings({"wind"});
    b.Strings({"room.vase"}).Flag(true).Swapped(7);
    // Every byte of a block differs from its neighbours, so a shifted or reversed block shows up.
    // Position 3 of allSet is 0xA0 + 3 = 0xA3, the value checked for "apple".
    std::string allSet(16, '\0');
    std::string counting(16, '\0');
    for (int i = 0; i < 16; ++i) {
        allSet[i] = static_cast<char>(0xA0 + i);
        counting[i] = static_cast<char>(i + 1);
    }
    b.Count(1).Count(2).Str("apple").Bytes(allSet).Str("pear").Bytes(counting).Str("hall_ispy").Str("text").Flag(true);
    b.Flag(true);
    b.Strings({"goal_a"});
    // 0xFFFFFFFE is -2 when read as a signed 32-bit number. Both numbers are raw and stay as they
    // are under the byte-order switch.
    b.Count(2).Raw32(7).Raw32(0xFFFFFFFEu);
    b.Strings({"r1", ""});
    b.Count(1).Str("a").Str("b").Str("c");
    b.Strings({"page_1", "page_2"});
    b.Flag(true);
    b.Statistics({1, 2, 3, 4, 5, 6}, 100.5f, 20.25f);
    return b;
}

std::string FixtureRecord(bool swap)
{
    return Fixture(swap).m_data;
}

class RecordFormatTest : public cGameCoreTest {};

} // namespace

// It stands outside the unnamed namespaces because the profile store tests also compare against
// it. Any change to what a reset profile contains has to be repeated here.
std::string NewGameRecord()
{
    cRecordBytes b;
    // Empty current location, empty inventory, then four location records. These and the variables
    // inside them are listed in sorted order, as saving writes them.
    b.Str("").Count(0).Count(4);
    b.Str("dollhouse").VariablesRecord({});
    b.Str("global").VariablesRecord({{"ce_mode", "false"}, {"show_help", "true"}});
    b.Str("gpanel").VariablesRecord({{"panel_visible", "true"}});
    b.Str("locations_map").VariablesRecord({});
    b.Count(0).Count(0).Flag(true).Flag(false).Strings({});
    b.Strings({}).Flag(false).Swapped(20);
    b.Count(0).Flag(false).Strings({}).Count(0).Strings({}).Count(0).Strings({}).Flag(false);
    b.Statistics({0, 0, 0, 0, 0, 0}, 0.0f, 0.0f);
    return b.m_data;
}

TEST_F(RecordFormatTest, ANewGameSavesTheResetRecords)
{
    cGameProfile profile;
    EXPECT_EQ(SavedRecord(profile), NewGameRecord());
    cGameProfile loaded;
    // Set before loading to show that a load replaces the old state: if the variable survived, the
    // saved bytes below would differ from a new game's.
    loaded.GetVariable("global.stale") = "x";
    cMemoryStream stream = StreamOf(NewGameRecord());
    ASSERT_TRUE(loaded.Load(stream, 12));
    EXPECT_EQ(SavedRecord(loaded), NewGameRecord());
}

TEST_F(RecordFormatTest, TheFullFixtureReadsAndWritesBackByteForByte)
{
    const std::string fixture = FixtureRecord(false);
    cGameProfile profile;
    cMemoryStream stream = StreamOf(fixture);
    ASSERT_TRUE(profile.Load(stream, 12));
    EXPECT_TRUE(ErrorLines().empty());
    EXPECT_EQ(profile.GetCurrentLocation(), "Kitchen");
    // Exactly the fixture's three records. The reset state has four, among them "dollhouse" and
    // "gpanel", so a load that merged into it would leave more.
    ASSERT_EQ(profile.m_locations.size(), 3u);
    EXPECT_EQ(profile.m_locations.begin()->first, "Attic");
    LocationFormProfile& attic = profile.GetLocationProfile("Attic");
    ASSERT_EQ(attic.m_commands.size(), 8u);
    EXPECT_EQ(attic.m_commands[5].params, std::vector<std::string>{"1.0 0.2 0.4 0.6"});
    EXPECT_EQ(attic.m_variables.count("empty"), 1u);
    EXPECT_EQ(attic.m_scriptState.GetSize(), 7u);
    EXPECT_EQ(profile.m_objectives[0].text, (std::wstring{L'K', L'e', L'y', L' ', 0xD83D, 0xDD11}));
    EXPECT_EQ(profile.m_inventory[1].count, -2);
    EXPECT_EQ(profile.m_ispyRecords[0].items["apple"].bytes[3], 0xA3);
    EXPECT_EQ(profile.m_reservedNumbers, (std::vector<int32_t>{7, -2}));
    EXPECT_EQ(profile.GetStatistics().counters, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(SavedRecord(profile), fixture);

    // Under the byte-order switch exactly the counts, lengths and swapped values turn round.
    SetByteSwap(true);
    EXPECT_EQ(SavedRecord(profile), FixtureRecord(true));
    // The switch outlives this profile, so it is turned back before the test ends. The check above
    // is an EXPECT, which lets a failure still reach this line.
    SetByteSwap(false);
    // Shows that the switch changes the bytes at all; if both forms were equal, the comparison
    // under the switch would prove nothing.
    EXPECT_NE(FixtureRecord(true), fixture);
}

TEST_F(RecordFormatTest, ACutRecordIsRefusedAtEveryOffsetAndTheResetStateStays)
{
    const std::string fixture = FixtureRecord(false);
    // Starts at 1 because an empty stream counts as success and reads nothing, and stops one byte
    // short of the whole record.
    for (size_t size = 1; size < fixture.size(); ++size) {
        cGameProfile profile;
        cMemoryStream stream = StreamOf(fixture.substr(0, size));
        EXPECT_FALSE(profile.Load(stream, 12)) << size;
        // A fatal check, so that one broken offset does not repeat its failure for every later
        // one.
        ASSERT_EQ(SavedRecord(profile), NewGameRecord()) << size;
    }
    const std::vector<std::string> errors = ErrorLines();
    // One error line for each cut, sizes 1 to size - 1. The first cut ends inside the current
    // location, the last one loses the final byte of the bonus play time.
    ASSERT_EQ(errors.size(), fixture.size() - 1);
    EXPECT_NE(errors.front().find("Game record in memory refused: the data ends at current location"),
              std::string::npos);
    EXPECT_NE(errors.back().find("at bonus play time"), std::string::npos);
}

TEST_F(RecordFormatTest, ACountOfAllOnesIsRefusedWherever)
{
    const cRecordBytes fixture = Fixture(false);
    // Guards against an empty or thinned-out offset list, with which the loop below would pass
    // while testing little.
    ASSERT_GT(fixture.m_countOffsets.size(), 60u);
    for (const size_t at : fixture.m_countOffsets) {
        std::string damaged = fixture.m_data;
        // Four 0xFF bytes give the largest 32-bit count, and read the same in either byte order.
        damaged.replace(at, 4, std::string(4, '\xFF'));
        cGameProfile profile;
        cMemoryStream stream = StreamOf(damaged);
        EXPECT_FALSE(profile.Load(stream, 12)) << at;
        ASSERT_EQ(SavedRecord(profile), NewGameRecord()) << at;
    }
    // Each damaged count must be refused for its size. A reader that believed the count and ran
    // out of data would also fail to load, but with another message.
    EXPECT_EQ(m_log->Count("a count beyond the bytes left"), fixture.m_countOffsets.size());
}

TEST_F(RecordFormatTest, TrailingBytesAreWarnedAboutAndEmptyStreamsReadNothing)
{
    cGameProfile profile;
    profile.GetVariable("global.kept") = "yes";
    cMemoryStream empty;
    // An empty stream is a success that leaves the profile alone, without even a reset, so the
    // variable set above survives.
    EXPECT_TRUE(profile.Load(empty, 12));
    EXPECT_EQ(profile.FindVariable("global.kept"), "yes");

    // The record itself is complete, so it is accepted despite the three extra bytes, and this
    // time the load does clear the earlier variable.
    cMemoryStream stream = StreamOf(NewGameRecord() + "xyz");
    EXPECT_TRUE(profile.Load(stream, 12));
    EXPECT_EQ(profile.FindVariable("global.kept"), "");
    EXPECT_TRUE(m_log->Contains("3 bytes after its end ignored"));
}

TEST_F(RecordFormatTest, NonFiniteNumbersAreRefused)
{
    cRecordBytes b;
    // Starts from a valid record so that the number patched in below is its sole fault.
    b.m_data = NewGameRecord();
    // The main play time is the record's eighth byte from the end.
    const uint32_t nan = 0x7FC00000u;
    std::memcpy(&b.m_data[b.m_data.size() - 8], &nan, 4);
    cGameProfile profile;
    cMemoryStream stream = StreamOf(b.m_data);
    EXPECT_FALSE(profile.Load(stream, 12));
    EXPECT_TRUE(m_log->Contains("a number that is not finite at main play time"));
}

TEST_F(RecordFormatTest, StatisticsOfFourCountersArePaddedAndOfEightCut)
{
    for (const auto& [stored, loaded] : std::vector<std::pair<std::vector<int32_t>, std::vector<int32_t>>>{
             {{1, 2, 3, 4}, {1, 2, 3, 4, 0, 0}}, {{1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6}}}) {
        std::string record = NewGameRecord();
        // Cuts off the statistics at the end of the record: 4 bytes of count, 6 * 4 = 24 of
        // counters and 8 for the two play times.
        record.resize(record.size() - (4 + 24 + 8));
        record += cRecordBytes().Statistics(stored, 30.0f, 40.0f).m_data;
        cGameProfile profile;
        cMemoryStream stream = StreamOf(record);
        ASSERT_TRUE(profile.Load(stream, 12));
        EXPECT_EQ(profile.GetStatistics().counters, loaded);
        // With eight stored counters this also shows that the two surplus ones are read past;
        // otherwise 7 and 8 would be taken for the play times.
        EXPECT_EQ(profile.GetStatistics().bonusPlayTime, 40.0f);
        const std::string saved = SavedRecord(profile);
        // Whatever number was loaded, six counters are saved, so the statistics again fill the
        // last 36 bytes.
        EXPECT_EQ(saved.substr(saved.size() - 36), cRecordBytes().Statistics(loaded, 30.0f, 40.0f).m_data);
    }
}

namespace {

// The smallest record whose list `list` holds `count` elements of that list's smallest encoding,
// every other list empty (the inner lists of a location inside one location record "room").
std::string RecordWithSmallestElements(const std::string& list, uint32_t count)
{
    cRecordBytes b;
    // Writes a count and that many elements if `name` is the list under test, or a zero count if
    // not. Calls must follow the order of the record's fields.
    auto elements = [&](const char* name, const std::function<void()>& element) {
        const uint32_t n = list == name ? count : 0;
        b.Count(n);
        for (uint32_t i = 0; i < n; ++i)
            element();
    };
    auto strings = [&](const char* name) { elements(name, [&] { b.Str(""); }); };
    b.Str("");
    elements("inventory", [&] { b.Str("").Swapped(0); });
    // Here the location records are themselves the list under test. In the other cases a single
    // record "room" carries the inner lists.
    if (list == "location records") {
        elements("location records", [&] { b.Str("").VariablesRecord({}); });
    } else {
        b.Count(1).Str("room");
        // Parameters live inside a journal entry, so one entry is written to hold them, and the
        // journal cannot go through `elements`.
        if (list == "journal parameters") {
            b.Count(1).Str("");
            strings("journal parameters");
            b.Raw32(0).SwappedF32(0.0f);
        } else {
            elements("journal", [&] { b.Str("").Count(0).Raw32(0).SwappedF32(0.0f); });
        }
        elements("aliases", [&] { b.Str("").Str(""); });
        elements("variables", [&] { b.Str("").Str(""); });
        elements("emitter states", [&] { b.Str("").Blob(""); });
        b.Str("").Str("").SwappedF32(0.0f).Swapped(0).Blob("").Blob("");
    }
    elements("objectives", [&] { b.Raw32(0).Str("").Wide(u""); });
    elements("shown help", [&] { b.Str("").Flag(false); });
    b.Flag(true).Flag(false);
    strings("looped sounds");
    strings("panel attachments");
    b.Flag(false).Swapped(20);
    // Items likewise need one i-spy record around them.
    if (list == "i-spy items") {
        b.Count(1);
        elements("i-spy items", [&] { b.Str("").Bytes(std::string(16, '\0')); });
        b.Str("").Str("").Flag(false);
    } else {
        elements("i-spy records", [&] { b.Count(0).Str("").Str("").Flag(false); });
    }
    b.Flag(false);
    strings("goals");
    elements("reserved numbers", [&] { b.Raw32(0); });
    strings("reserved strings");
    elements("reserved triples", [&] { b.Str("").Str("").Str(""); });
    strings("diary entries");
    b.Flag(false);
    // Statistics have six counters by default instead of an empty list. As the last list it has
    // the tightest bound: 1000 counters leave 4000 + 8 bytes after the count, so assuming even 5
    // bytes each would allow just 801 and refuse the record.
    if (list == "statistics counters")
        elements("statistics counters", [&] { b.Raw32(0); });
    else
        b.Count(6).Raw32(0).Raw32(0).Raw32(0).Raw32(0).Raw32(0).Raw32(0);
    b.SwappedF32(0.0f).SwappedF32(0.0f);
    return b.m_data;
}

} // namespace

// Every count is bounded by the smallest size its elements can have, never by more: a thousand
// elements of that size fit in any list.
TEST_F(RecordFormatTest, EveryListTakesElementsOfItsSmallestSize)
{
    // These names must match the ones in RecordWithSmallestElements letter for letter. A name that
    // matches nothing yields a record of empty lists, which loads and tests nothing.
    for (const char* list : {"inventory", "location records", "journal", "journal parameters", "aliases", "variables",
                             "emitter states", "objectives", "shown help", "looped sounds", "panel attachments",
                             "i-spy records", "i-spy items", "goals", "reserved numbers", "reserved strings",
                             "reserved triples", "diary entries", "statistics counters"}) {
        SCOPED_TRACE(list);
        cGameProfile profile;
        cMemoryStream stream = StreamOf(RecordWithSmallestElements(list, 1000));
        EXPECT_TRUE(profile.Load(stream, 12));
    }
    EXPECT_TRUE(ErrorLines().empty());
}

// The game's own save of many locations with short names loads back as it was written.
TEST_F(RecordFormatTest, AHundredLocationsWithNamesOfOneToThreeBytesLoadBack)
{
    cGameProfile profile;
    // The letter advances every three steps and the length runs from 1 to 3: "A", "AA", "AAA", "B"
    // and so on up to "a" for i = 99, a hundred distinct names.
    for (int i = 0; i < 100; ++i)
        profile.GetLocationProfile(std::string(1 + i % 3, static_cast<char>('A' + i / 3)));
    // At least, not exactly, because a new profile already has location records of its own.
    ASSERT_GE(profile.m_locations.size(), 100u);
    const std::string saved = SavedRecord(profile);
    cGameProfile loaded;
    cMemoryStream stream = StreamOf(saved);
    ASSERT_TRUE(loaded.Load(stream, 12));
    EXPECT_EQ(SavedRecord(loaded), saved);
    EXPECT_TRUE(ErrorLines().empty());
}
