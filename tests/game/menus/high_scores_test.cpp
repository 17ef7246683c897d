// The high-score table: defaults from the texts, the entry rules, the stored block against bytes
// built from its layout, damaged blocks, and the table kept in profiles.data across a restart.

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/settings.h"
#include "engine/core/singletone_base.h"
#include "engine/profiles/profile_host.h"
#include "engine/profiles/profile_manager.h"
#include "game/core/game_host.h"
#include "game/core/game_profile.h"
#include "game/menus/high_scores.h"
#include "tests/game/menus/menus_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

using tRows = std::vector<std::pair<int32_t, std::wstring>>;

// Copies the entries in the table's own iteration order, so comparing two results checks the order
// of the rows as well as their content.
tRows Rows(const tHighScoreTable& table)
{
    return tRows(table.begin(), table.end());
}

// 1000, 900, ... 100 under "%01".."%10".
const std::vector<std::string> kStepValues = {"1000", "900", "800", "700", "600", "500", "400", "300", "200", "100"};

// The rows a table built from kStepValues must hold. The names are the stored keys with their
// percent sign, not the texts shown for them, so compare these with GetRecords and not with
// GetDisplayTable.
tRows StepRows()
{
    tRows rows;
    for (int n = 1; n <= 10; ++n)
        rows.push_back({1100 - 100 * n, (n < 10 ? L"%0" : L"%") + std::to_wstring(n)});
    return rows;
}

class HighScoresTest : public ::testing::Test {
protected:
    void SetUp() override { m_log = std::make_unique<cLogCapture>(); }
    // The byte switch outlives a test, so it is turned off here in case an assertion left the test
    // while it was on. The table goes with the other singletons, so the next test builds its own.
    void TearDown() override
    {
        SetByteSwap(false);
        m_log.reset();
        SingletoneBase::DestroyAll();
    }
    // A fresh table over the default values given.
    cHighScores* Fresh(const std::vector<std::string>& values)
    {
        // The old table has to go before the texts change, because the defaults are read when a
        // table is created. Asking IsCreated first avoids building a table only to destroy it.
        // Pointers from an earlier Fresh are dead after this.
        if (cHighScores::IsCreated())
            SingletoneBase::Destroy(GetHighScores());
        LoadTexts(DefaultScoreTexts(values));
        return GetHighScores();
    }
    // The bytes follow the byte switch as it stands at the call, so a test sets the switch just
    // before calling this.
    std::string Saved(cHighScores* table)
    {
        cMemoryStream stream;
        table->Save(stream);
        return BytesOf(stream);
    }

    std::unique_ptr<cLogCapture> m_log;
};

// Covers the building of the defaults. The tenth value, 99999999999, is above 2147483647, so it
// becomes INT_MAX and its row moves from last to first, while the two rows of 500 stay in text
// order, 01 before 02.
TEST_F(HighScoresTest, DefaultsFromTheTextsHighestFirstAndEqualOnesInTheirOrder)
{
    // 01 and 02 equal; 10 beyond 32 bits saturates.
    cHighScores* table = Fresh({"500", "500", "900", "300", "200", "100", "800", "700", "600", "99999999999"});
    const tRows shown = {{INT_MAX, L"Name 10"}, {900, L"Name 03"}, {800, L"Name 07"}, {700, L"Name 08"},
                         {600, L"Name 09"}, {500, L"Name 01"}, {500, L"Name 02"}, {300, L"Name 04"},
                         {200, L"Name 05"}, {100, L"Name 06"}};
    EXPECT_EQ(Rows(table->GetDisplayTable()), shown);
    // Stored unchanged, resolved only for showing.
    EXPECT_EQ(table->GetRecords().begin()->second, L"%10");
    // A new table has 18 achievement flags, all clear.
    EXPECT_EQ(table->GetAchievements(), std::vector<bool>(18, false));
}

// Leading white space and one sign are accepted, reading stops at the first character that is no
// digit, and a text without digits gives 0. Overflow is where atoi promises nothing, so the limits
// are tested on both sides: 2147483647 fits and 2147483648 is clamped to the same value.
TEST(ReadScoreText, ReadsAsAtoiAndSaturates)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"42", 42},           {"  \t\n42", 42},       {"+7x", 7},           {"-13", -13},
        {"1 2", 1},           {"abc", 0},             {"", 0},              {"-", 0},
        {"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {"99999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN}, {"-2147483649", INT_MIN}, {"-99999999999999999999", INT_MIN},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ReadScoreText(text), value) << '"' << text << '"';
}

// The full table has ten rows and 100 is the lowest, so a new name with 100 is refused and one
// with 101 takes the last row.
TEST_F(HighScoresTest, NewPlayersMustBeatTheLowestAndGoAfterEqualScores)
{
    cHighScores* table = Fresh(kStepValues);
    EXPECT_FALSE(table->AddScore(100, L"new"));
    EXPECT_EQ(Rows(table->GetRecords()), StepRows());

    EXPECT_TRUE(table->AddScore(101, L"new"));
    tRows expected = StepRows();
    expected.back() = {101, L"new"};
    EXPECT_EQ(Rows(table->GetRecords()), expected);

    // Equal to a listed score: after it; the lowest (101) leaves.
    EXPECT_TRUE(table->AddScore(500, L"other"));
    expected.pop_back();
    // With 101 popped, the rows from 1000 to 500 have indices 0 to 5, so index 6 is the place
    // right after the listed 500.
    expected.insert(expected.begin() + 6, {500, L"other"});
    EXPECT_EQ(Rows(table->GetRecords()), expected);

    // The order of equal scores survives save and load.
    const std::string bytes = Saved(table);
    // Destroys the first table, which is why its bytes were taken before. The new one starts from
    // the defaults, so the expected rows can come only from the stream.
    cHighScores* again = Fresh(kStepValues);
    cMemoryStream stream = StreamOf(bytes);
    ASSERT_TRUE(again->Load(stream, 1));
    EXPECT_EQ(Rows(again->GetRecords()), expected);
}

// A name has at most one row. A lower or equal score for it is refused, and a higher one replaces
// its row instead of adding a second.
TEST_F(HighScoresTest, AListedPlayerOnlyMovesUpAndNamesDifferByCase)
{
    cHighScores* table = Fresh(kStepValues);
    ASSERT_TRUE(table->AddScore(5000, L"ann"));
    const tRows withAnn = Rows(table->GetRecords());
    EXPECT_FALSE(table->AddScore(4000, L"ann"));
    EXPECT_FALSE(table->AddScore(5000, L"ann"));
    EXPECT_EQ(Rows(table->GetRecords()), withAnn);

    EXPECT_TRUE(table->AddScore(6000, L"ann"));
    tRows expected = withAnn;
    expected.front() = {6000, L"ann"};  // replaced, the other nine stay
    EXPECT_EQ(Rows(table->GetRecords()), expected);

    // "Ann" is somebody else.
    EXPECT_TRUE(table->AddScore(5000, L"Ann"));
    // 5000 sorts behind the 6000 just set, at index 1. This name is new to the table, so the list
    // grows to eleven and the lowest row drops out.
    expected.insert(expected.begin() + 1, {5000, L"Ann"});
    expected.pop_back();
    EXPECT_EQ(Rows(table->GetRecords()), expected);
}

// The part after the percent sign completes the text key: "%x" is looked up as
// high_scores/record_name_x. That text is loaded after the table was built, so the lookup must
// happen on showing.
TEST_F(HighScoresTest, APercentNameShowsItsText)
{
    cHighScores* table = Fresh(kStepValues);
    LoadTexts({{"high_scores/record_name_x", "Mister X"}});
    ASSERT_TRUE(table->AddScore(2000, L"%x"));
    EXPECT_EQ(table->GetDisplayTable().begin()->second, L"Mister X");
    EXPECT_EQ(table->GetRecords().begin()->second, L"%x");
}

// The expected bytes are put together field by field and do not come from the table's own writer,
// so a changed layout fails here even if save and load still agree with each other.
TEST_F(HighScoresTest, SavedBlockIsTheLayoutWithAndWithoutTheSwitch)
{
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        cHighScores* table = Fresh(kStepValues);
        cScoreBytes defaults(swap);
        // The block opens with the flag count and one byte for each of the 18 flags, 22 bytes in
        // all, followed by the number of records.
        defaults.Flags(std::vector<uint8_t>(18, 0)).U32(10);
        for (int n = 1; n <= 10; ++n)
            defaults.Record(1100 - 100 * n, n < 10 ? u"%0" + std::u16string(1, char16_t(u'0' + n)) : u"%10");
        // A reserved zero word closes the block.
        defaults.U32(0);
        // The switch is on only around the save. The expected bytes got the same choice through
        // their constructor.
        SetByteSwap(swap);
        EXPECT_EQ(Saved(table), defaults.m_data);
        SetByteSwap(false);

        // Unlocking reports false for all 18 indices, and the flags saved below are still zero.
        for (int32_t i = 0; i < 18; ++i)
            EXPECT_FALSE(table->UnlockAchievement(i));
        // 1234 goes to the top and pushes out "%10", which leaves the defaults 1 to 9 below it.
        // The accented letters show that names are stored as 16-bit units.
        ASSERT_TRUE(table->AddScore(1234, L"\u00e9l\u00e8ve"));
        cScoreBytes bytes(swap);
        bytes.Flags(std::vector<uint8_t>(18, 0)).U32(10).Record(1234, u"\u00e9l\u00e8ve");
        for (int n = 1; n <= 9; ++n)
            bytes.Record(1100 - 100 * n, u"%0" + std::u16string(1, char16_t(u'0' + n)));
        bytes.U32(0);
        SetByteSwap(swap);
        EXPECT_EQ(Saved(table), bytes.m_data);
        SetByteSwap(false);
    }
}

// A game value of 1 reads the framed list with its closing word, while -1 reads the old list,
// which ends at its last record. In the third case the four bytes of that word are therefore left
// in the stream.
TEST_F(HighScoresTest, LoadReadsAnyFlagCountAndTheReservedWordOnlyForTheFramedList)
{
    const tRows stored = {{700, L"b"}, {900, L"a"}, {700, L"c"}};
    cScoreBytes body;
    // Five flags, some of them set, where the table has 18: loading must step over them to reach
    // the records and take none of them over.
    body.Flags({1, 0, 1, 1, 0});
    // The records are stored out of order on purpose. Loading sorts them to 900 a, 700 b, 700 c,
    // the equal ones in stream order.
    body.U32(3).Record(700, u"b").Record(900, u"a").Record(700, u"c");
    const std::string framed = cScoreBytes(body).U32(0).m_data;
    const struct {
        int32_t gameValue;
        std::string bytes;
        uint32_t left;
    } cases[] = {
        {1, framed, 0},
        {-1, body.m_data, 0},
        {-1, framed, 4},  // the old list's next field stays unread
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gameValue);
        cHighScores* table = Fresh(kStepValues);
        cMemoryStream stream = StreamOf(c.bytes);
        ASSERT_TRUE(table->Load(stream, c.gameValue));
        EXPECT_EQ(stream.BytesLeft(), c.left);
        EXPECT_EQ(Rows(table->GetRecords()), (tRows{{900, L"a"}, {700, L"b"}, {700, L"c"}}));
        EXPECT_EQ(table->GetAchievements(), std::vector<bool>(18, false));
        // Still 18 zero flags when saved again.
        EXPECT_EQ(Saved(table).substr(0, 22), cScoreBytes().Flags(std::vector<uint8_t>(18, 0)).m_data);
    }
    // An empty stream reads as nothing.
    cHighScores* table = Fresh(kStepValues);
    cMemoryStream empty;
    // Loading from an empty stream counts as success and leaves the defaults in place.
    EXPECT_TRUE(table->Load(empty, 1));
    EXPECT_EQ(Rows(table->GetRecords()), StepRows());
}

// A refused block must change nothing, log one error and name the field that did not fit.
TEST_F(HighScoresTest, ABlockThatDoesNotFitIsRefusedAndTheTableKept)
{
    // Builds flag count, record count, one score of 5, a name length and a single 16-bit letter.
    // The explicit length 2 keeps the zero byte, which a plain C string would lose.
    const auto whole = [](uint32_t flags, uint32_t records, uint32_t length) {
        return cScoreBytes().U32(flags).U32(records).U32(5).U32(length).m_data + std::string("a\0", 2);
    };
    // The first three blocks claim far more data than follows. A record takes at least 8 bytes, so
    // 0x20000000 of them come to 2^32 bytes, which is 0 in 32-bit arithmetic. The last block is
    // complete except for its closing word.
    const struct {
        const char* what;
        std::string bytes;
        const char* field;
    } cases[] = {
        {"flag count", whole(0xFFFFFFF0u, 1, 1), "flag count"},
        {"record count", whole(0, 0x20000000u, 1), "record count"},
        {"name length", whole(0, 1, 0x7FFFFFFFu), "record name"},
        {"no reserved word", whole(0, 1, 1), "reserved word"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cHighScores* table = Fresh(kStepValues);
        // Counted after Fresh, so only errors logged by the load add to it.
        const size_t errors = m_log->Count("): Error: ");
        cMemoryStream stream = StreamOf(c.bytes);
        EXPECT_FALSE(table->Load(stream, 1));
        EXPECT_EQ(Rows(table->GetRecords()), StepRows());
        EXPECT_EQ(m_log->Count("): Error: "), errors + 1);
        EXPECT_EQ(m_log->Count(std::string("high scores ") + c.field), 1u);
    }
}

// The profile list over a temporary per-user folder, with the table as its shared record.
class HighScoresProfileTest : public HighScoresTest {
protected:
    void SetUp() override
    {
        HighScoresTest::SetUp();
        setenv("XDG_DATA_HOME", (m_dir.Path() + "/user").c_str(), 1);
        m_dir.WriteFile("engine/.keep", "");
        SetProfileHost(&m_host);
    }
    // The shared pointer is cleared before the base class destroys the table it points to. The
    // host stays set until the singletons are gone.
    void TearDown() override
    {
        SetHighScoreTable(nullptr);
        HighScoresTest::TearDown();
        SetProfileHost(nullptr);
    }
    // The start-up's order: the table, then the profile list read with it.
    cHighScores* StartUp()
    {
        GetSettings()->SetValue("engine_directory", m_dir.EnginePath() + "\\engine");
        cHighScores* table = Fresh(kStepValues);
        SetHighScoreTable(table);
        GetProfileManager()->Init(&CreateGameProfile, table, 7, 1);
        return table;
    }

    cTempDir m_dir;
    cProfileHost m_host;
};

TEST_F(HighScoresProfileTest, ProfilesDataKeepsTheTableAcrossARestart)
{
    cHighScores* table = StartUp();
    ASSERT_TRUE(GetProfileManager()->CreateProfile(L"Ann"));
    ASSERT_TRUE(GetProfileManager()->SelectProfile(L"Ann"));
    // Goes through the shared table, so this also shows that it is the same object whose rows are
    // kept below.
    ASSERT_TRUE(GetHighScoreTable().AddScore(5000, L"Ann"));
    ASSERT_TRUE(GetProfileManager()->SaveProfileList());
    const tRows kept = Rows(table->GetRecords());

    // Stands for the restart: the pointer is dropped first, then all singletons go. StartUp fills
    // the new table with defaults again, so the row with 5000 can come back only from the saved
    // file.
    SetHighScoreTable(nullptr);
    SingletoneBase::DestroyAll();
    table = StartUp();
    EXPECT_FALSE(GetProfileManager()->IsDamaged());
    EXPECT_EQ(Rows(table->GetRecords()), kept);
    EXPECT_EQ(GetProfileManager()->GetCurrentProfileName(), L"Ann");
}

} // namespace
