// "command" and "journey" on a running game: what the action walk lists for hints and cursors,
// the game-level sub-keywords, the forms and helps they wait on, and the profile's objectives,
// journal entries and goals.

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/win32_application.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml.h"
#include "engine/objects/game_text.h"
#include "engine/objects/game_camera.h"
#include "engine/resources/text_manager.h"
#include "game/core/form_list.h"
#include "game/core/game_host.h"
#include "game/core/game_form_cache.h"
#include "game/core/location_sounds.h"
#include "game/core/modal_popup_form.h"
#include "game/core/platform_config.h"
#include "game/core/play_statistics.h"
#include "game/core/screen_forms.h"
#include "tests/engine/objects/control_test_support.h"
#include "tests/game/core/game_commands_test_support.h"

namespace {

// Opens whole games on small script strings and checks what each command leaves behind: lines
// noted by a recording panel, cursor, inventory and help, script variables, the current profile,
// the log and the screen chosen. The fixture installs its companions before a test opens a game,
// so the game builds its panel and help through them, and these write to one shared list. A test
// then runs a handler by name, or makes a state current with Enter and steps frames while its
// thread waits. Script variables and the profile outlast a single run, so tests that loop over
// cases set them back first.
std::string Script(const std::string& body)
{
    return "<r>" + body + "</r>";
}

// What the commands ask of the panel, its strip, its cursor and the help, as lines.
struct cCommandLines {
    std::vector<std::string> lines;
    // Hands the lines over and leaves the list empty, so each check sees only what was asked since
    // the one before.
    std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

class cCommandCursor : public cRecordingCursor {
public:
    explicit cCommandCursor(cCommandLines& lines) : m_lines(lines) {}
    void EnableMouse(bool on) override { m_lines.lines.push_back(on ? "mouse on" : "mouse off"); }
    cCommandLines& m_lines;
};

class cCommandInventory : public cHeldItemInventory {
public:
    explicit cCommandInventory(cCommandLines& lines) : m_lines(lines) {}
    void ReleaseSelectedItem() override { m_lines.lines.push_back("release"); }
    // Notes the second string of each pair in the order given, so the items of the script below
    // come out as "combine a b c".
    void Combine(const std::vector<std::pair<std::string, std::string>>& items) override
    {
        std::string line = "combine";
        for (const auto& item : items)
            line += " " + item.second;
        m_lines.lines.push_back(line);
    }
    // Knows the one item "key". The slot is null until the panel's constructor has made it.
    cGameObject* FindSlot(const std::string& name) const override { return name == "key" ? m_slot : nullptr; }
    cCommandLines& m_lines;
    cGameObject* m_slot = nullptr;
};

class cCommandPanel : public cTestPanel {
public:
    // `unused` only satisfies the base constructor; GetCursorManager hands out the panel's own
    // recording cursor instead. The members are built from the `lines` parameter and not from
    // m_lines, which is declared last and so is bound after them.
    cCommandPanel(cGameObject* parent, cRecordingCursor& unused, cCommandLines& lines)
        : cTestPanel(parent, unused), m_commandCursor(lines), m_inventory(lines), m_lines(lines)
    {
        // A two-level branch for help targets such as "gpanel:a.b" to walk. The slot is a child of
        // the panel as well.
        auto* a = new cGameObject("a", this);
        new cGameObject("b", a);
        m_inventory.m_slot = new cGameObject("slot_key", this);
    }
    cInGameCursor& GetCursorManager() override { return m_commandCursor; }
    cInGameInventory& GetInventory() override { return m_inventory; }
    void OpenBook() override { m_lines.lines.push_back("book"); }
    cCommandCursor m_commandCursor;
    cCommandInventory m_inventory;
    cCommandLines& m_lines;
};

class cCommandHelp : public cGameForm, public cInGameHelp {
public:
    cCommandHelp(cGameObject* parent, cCommandLines& lines) : cGameForm("help_manager", parent), m_lines(lines) {}
    cGameForm* GetForm() override { return this; }
    bool IsBusy() const override { return m_busy; }
    // "help <arrow> <id> <anchor> <target> <force>", "-" for no object; the help then shows.
    void ShowHelp(const std::string& arrow, const std::string& id, cGameObject* anchor, cGameObject* target,
                  bool force) override
    {
        m_lines.lines.push_back("help " + arrow + " " + id + " " + (anchor != nullptr ? anchor->GetName() : "-") +
                                " " + (target != nullptr ? target->GetName() : "-") + (force ? " 1" : " 0"));
        // -1 stands for a game that has no location yet, so help asked for during building would
        // show up in m_locationStates.
        const cLocationForm* location = GetGameMainForm()->GetLocation();
        m_locationStates.push_back(location != nullptr ? location->GetState() : -1);
        m_busy = true;
    }
    cCommandLines& m_lines;
    // The state of the game's location at each call.
    std::vector<int32_t> m_locationStates;
    // Set by ShowHelp and cleared only by the tests, which decide in this way how long a help
    // stays on screen.
    bool m_busy = false;
};

class cCommandCompanions : public cRecordingCompanions {
public:
    // The base's m_panel is set to the same object, so both pointers speak of the panel the game
    // really uses.
    cInGamePanel* MakeGamePanel(cGameObject* parent) override
    {
        m_commandPanel = new cCommandPanel(parent, m_cursor, m_lines);
        m_panel = m_commandPanel;
        return m_commandPanel;
    }
    cInGameHelp* MakeHelpManager(cGameObject* parent) override { return m_help = new cCommandHelp(parent, m_lines); }
    // The panel, its cursor, its inventory and the help all hold references to this one list.
    // Their calls therefore appear in the order they were made, and the list has to outlive the
    // game.
    cCommandLines m_lines;
    cCommandPanel* m_commandPanel = nullptr;
    cCommandHelp* m_help = nullptr;
};

// Notes each level-select form asked for with its parent, and makes a plain form.
class cLevelSelectForms : public cScreenForms {
public:
    cGameForm* CreateLevelSelectForm(const std::string& name, cGameObject* parent) override
    {
        m_made.push_back(name + " under " + parent->GetName());
        return new cGameForm(name, parent);
    }
    std::vector<std::string> m_made;
};

class CommandCommandsTest : public cGameCommandsTest {
protected:
    void SetUp() override
    {
        cGameCommandsTest::SetUp();
        if (IsSkipped())
            return;
        // Has to come before a test opens a game, because that is when the game asks the
        // companions for its panel and help.
        SetInGameCompanions(&m_commands);
    }
    void TearDown() override
    {
        // A screen loader may still be building with the screen forms: stop it first, as the
        // game's own shut-down does.
        if (cScreenManager::IsCreated())
            GetScreenManager()->StopLoaders();
        // Screen forms and edition flags are global. They are put back here too, since a failed
        // ASSERT can leave a test before it reaches its own reset.
        SetScreenForms(nullptr);
        GetEditionFlags()->SetFlags(0);
        cGameCommandsTest::TearDown();
    }
    // Makes the state current; its thread runs in the frames that follow.
    static void Enter(cLocationForm* location, const std::string& state)
    {
        location->GetLogic()->SetScriptState(state);
    }
    std::vector<std::string> Lines() { return m_commands.m_lines.Take(); }

    cCommandCompanions m_commands;
};

}  // namespace

TEST_F(CommandCommandsTest, TheWalkListsHintAndCursorRecordsUnderTheClicksTarget)
{
    // A move reads as kind, two names, then the moves below it in brackets. In the first row the
    // click gives 0:door:key, the hint under it 0:box:key, and the <location> child 5:door:loc_b
    // with 10::key below. A word the hint does not know gives kind 9, as does a missing one.
    // "stop_hint" cuts off the location below. A cursor is listed beside the other moves instead
    // of around them.
    struct cCase {
        const char* handler;
        const char* items;
        const char* moves;  // of the handler's click
    } cases[] = {
        {"use", "<item name=\"hint\" arg=\"use\" arg2=\"box\"/>", "0:door:key[0:box:key[5:door:loc_b[10::key]]]"},
        {"location", "<item name=\"hint\" arg=\"location\" arg2=\"box\"/>", "0:door:key[5:box:key[5:door:loc_b[10::key]]]"},
        {"kp", "<item name=\"hint\" arg=\"kp\" arg2=\"box\"/>", "0:door:key[2:box:key[5:door:loc_b[10::key]]]"},
        {"ispy", "<item name=\"hint\" arg=\"ispy\" arg2=\"box\"/>", "0:door:key[3:box:key[5:door:loc_b[10::key]]]"},
        {"fake", "<item name=\"hint\" arg=\"fake\" arg2=\"box\"/>", "0:door:key[13:box:key[5:door:loc_b[10::key]]]"},
        {"disable_active", "<item name=\"hint\" arg=\"disable_active\" arg2=\"box\"/>", "0:door:key[15:box:key[5:door:loc_b[10::key]]]"},
        {"other word", "<item name=\"hint\" arg=\"look\" arg2=\"box\"/>", "0:door:key[9:box:key[5:door:loc_b[10::key]]]"},
        {"one argument", "<item name=\"hint\" arg=\"location\"/>", "0:door:key[5::[5:door:loc_b[10::key]]]"},
        {"no argument", "<item name=\"hint\"/>", "0:door:key[9::[5:door:loc_b[10::key]]]"},
        {"stop_hint", "<item name=\"hint\" arg=\"fake\"/><item name=\"stop_hint\"/>", "0:door:key[13::]"},
        {"cursor", "<item name=\"cursor\" arg=\"up\"/>", "0:door:key[16:up: 5:door:loc_b[10::key]]"},
        {"cursor then hint", "<item name=\"cursor\" arg=\"up\"/><item name=\"hint\" arg=\"location\" arg2=\"door\"/>",
         "0:door:key[5:door:key[5:door:loc_b[10::key]] 16:up:]"},
    };
    // One script holds a handler for each row, so a single game serves the whole table.
    std::string script = "<s name=\"startup\"/>";
    for (const cCase& c : cases)
        script += std::string("<h name=\"") + c.handler + "\"><click name=\"key\"><command result=\"door\">" +
                  c.items + "<location><item name=\"loc_b\"/></location></command></click></h>";
    // The scripts' own "hint": the last known item wins, and a leaf lists no kind 10 below.
    script += "<h name=\"hint\"><click name=\"key\"><hint result=\"door\"><item name=\"disable_hint\"/>"
              "<item name=\"action\"/></hint></click></h>";
    script += "<h name=\"kindless\"><hint><item name=\"help\"/></hint></h>";
    cLocationForm* locA = Open(Script(script));
    ASSERT_NE(locA, nullptr);
    ScenarioScript* loaded = locA->GetLogic()->GetScenarioManager().GetScript();
    // Collects the moves without running the handler's thread. The action context is reset first,
    // so that nothing a previous walk left in it reaches this one.
    const auto walk = [&](const std::string& handler) {
        ResetActionContext();
        cScriptAction root;
        loaded->FindCommand(handler)->CollectActions(root);
        return Moves(root);
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.handler);
        EXPECT_EQ(walk(c.handler), c.moves);
    }
    EXPECT_EQ(walk("hint"), "0:door:key[10::key]");
    EXPECT_EQ(walk("kindless"), "");
    // Only the "kindless" handler can cause these two lines: its single item "help" is unknown,
    // which leaves the hint without a kind. The "hint" handler's items are both known.
    EXPECT_EQ(LogCount("<hint> names no kind"), 1u);
    EXPECT_EQ(LogCount("<hint> item names none of"), 1u);
}

TEST_F(CommandCommandsTest, AHintWithATargetIsSkippedByTheThreadAndOneWithoutRunsItsChildren)
{
    // The variables tell the two paths apart. With arg2 the hint's children are passed over and
    // the thread goes on to the next sibling, so `child` stays empty and `next` is set. Without
    // arg2 the children run.
    cLocationForm* locA = Open(Script(
        "<s name=\"startup\"/>"
        "<h name=\"targeted\"><command><item name=\"hint\" arg=\"use\" arg2=\"box\"/><set_variables>"
        "<item name=\"loc_a.child\" arg=\"ran\"/></set_variables></command><set_variables>"
        "<item name=\"loc_a.next\" arg=\"ran\"/></set_variables></h>"
        "<h name=\"plain\"><command><item name=\"hint\" arg=\"use\"/><set_variables>"
        "<item name=\"loc_a.plain\" arg=\"ran\"/></set_variables></command></h>"));
    ASSERT_NE(locA, nullptr);
    Run(locA, "targeted");
    EXPECT_EQ(Variable("loc_a.child"), "");
    EXPECT_EQ(Variable("loc_a.next"), "ran");
    Run(locA, "plain");
    EXPECT_EQ(Variable("loc_a.plain"), "ran");
}

TEST_F(CommandCommandsTest, TheCursorAndThePanelCommandsReachTheGameItsPanelAndItsStrip)
{
    cLocationForm* locA = Open(Script(
        "<s name=\"startup\"/>"
        "<h name=\"hide\"><command><item name=\"hide_panel\"/></command></h>"
        "<h name=\"show\"><command><item name=\"show_panel\"/></command></h>"
        "<h name=\"mouse_true\"><command><item name=\"enable_mouse\" arg=\"true\"/></command></h>"
        "<h name=\"mouse_false\"><command><item name=\"enable_mouse\" arg=\"false\"/></command></h>"
        "<h name=\"mouse_yes\"><command><item name=\"enable_mouse\" arg=\"yes\"/></command></h>"
        "<h name=\"combine\"><command><item name=\"combine\" a=\"a\" b=\"b\" c=\"c\"/></command></h>"
        "<h name=\"clear\"><command><item name=\"clear_inventory_cursor\"/></command></h>"
        "<h name=\"carry\"><command><item name=\"add_to_cursor\" arg=\"box\"/></command></h>"
        "<h name=\"drop\"><command><item name=\"remove_cursor\" arg=\"box\"/></command></h>"
        "<h name=\"fly\"><command><item name=\"fly_start\" arg=\"box\"/></command></h>"
        "<h name=\"no_fly\"><command><item name=\"fly_start\"/></command></h>"
        "<h name=\"unknown\"><command><item name=\"add_to_cursor\" arg=\"jar\"/></command></h>"));
    ASSERT_NE(locA, nullptr);
    // Drops whatever was noted while the game opened, so the comparison below starts from an empty
    // list.
    Lines();
    Run(locA, "hide");
    EXPECT_FALSE(m_game->IsPanelVisible());
    Run(locA, "show");
    EXPECT_TRUE(m_game->IsPanelVisible());

    for (const char* handler : {"mouse_true", "mouse_false", "mouse_yes", "combine", "clear"})
        Run(locA, handler);
    // Five handlers leave four lines: "yes" is neither "true" nor "false", so that command asks
    // nothing of the cursor.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"mouse on", "mouse off", "combine a b c", "release"}));

    // Carried once however often it is added, in the profile and on the cursor; removed again.
    cGameObject* box = locA->FindObject("box");
    std::vector<std::string>& carried = GetCurrentGameProfile()->m_panelAttachments.paths;
    Run(locA, "carry");
    Run(locA, "carry");
    // Bound once and read again after the drop, so it shows the live list of the cursor.
    std::vector<cGameObject*>& onCursor = m_commands.m_commandPanel->m_commandCursor.m_attached;
    EXPECT_EQ(carried, (std::vector<std::string>{"loc_a.box"}));
    // After two adds the cursor's list holds the box twice, while the profile keeps its path once.
    // A single "remove_cursor" empties both.
    EXPECT_EQ(onCursor, (std::vector<cGameObject*>{box, box}));
    Run(locA, "drop");
    EXPECT_TRUE(carried.empty());
    EXPECT_TRUE(onCursor.empty());
    // No object is called "jar", so nothing is carried and the log names it once.
    Run(locA, "unknown");
    EXPECT_TRUE(carried.empty());
    EXPECT_EQ(LogCount("jar"), 1u);

    // The next item flies from the object named; without one from nowhere.
    Run(locA, "fly");
    EXPECT_EQ(locA->GetLogic()->GetLastClickedObject(), box);
    // The previous run left the box as the last clicked object. Without an argument the command
    // has to clear it, not leave it standing.
    Run(locA, "no_fly");
    EXPECT_EQ(locA->GetLogic()->GetLastClickedObject(), nullptr);
}

TEST_F(CommandCommandsTest, FinishingTheGameMarksTheChapterAsTheBuildAndTheChapterSayThenShowsTheMainMenu)
{
    // With flags 0 only the pending mark is set. With flags 1 and an empty ce_mode the main
    // chapter ends: game_finished becomes "true" and ce_mode switches to "true". With ce_mode
    // already "true" the bonus chapter ends: ce_finished is set and nothing is pending.
    struct cCase {
        const char* what;
        int32_t flags;
        const char* ceMode;
        bool pending;
        const char* gameFinished;
        const char* ceFinished;
        const char* ceModeAfter;
    } cases[] = {
        {"standard build", 0, "", true, "", "", ""},
        {"collector's main chapter", 1, "", true, "true", "", "true"},
        {"collector's bonus chapter", 1, "true", false, "", "true", "true"},
    };
    cLocationForm* locA = Open(Script("<s name=\"startup\"/><h name=\"finish\"><command><item name=\"finish_game\"/>"
                                      "</command></h>"));
    ASSERT_NE(locA, nullptr);
    cGameProfile* profile = GetCurrentGameProfile();
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.what);
        GetEditionFlags()->SetFlags(c.flags);
        // All rows share one profile and one set of variables, so everything the command may write
        // is cleared before it runs.
        profile->m_finishPending = false;
        Variable("global.ce_mode") = c.ceMode;
        Variable("global.game_finished") = "";
        Variable("global.ce_finished") = "";
        Run(locA, "finish");
        EXPECT_EQ(profile->m_finishPending, c.pending);
        EXPECT_EQ(Variable("global.game_finished"), c.gameFinished);
        EXPECT_EQ(Variable("global.ce_finished"), c.ceFinished);
        EXPECT_EQ(Variable("global.ce_mode"), c.ceModeAfter);
        EXPECT_EQ(GetScreenManager()->GetCurrentScreen(), cScreenManager::kMainMenu);
    }
}

// A chapter's end card ("comics" before "finish_game") says the score the chapter ends with, row
// by row, and the high scores get that score however long the card is read. A card without a
// total leaves the clock running.
TEST_F(CommandCommandsTest, AChaptersEndCardSaysTheScoreTheHighScoresGet)
{
    // Keeps the scores in the order they arrive and accepts each one, so the test can both wait
    // for a score and read it.
    struct cScores : cHighScoreTable {
        bool AddScore(int32_t score, const std::wstring&) override
        {
            scores.push_back(score);
            return true;
        }
        std::vector<int32_t> scores;
    } table;
    // The table is a local object, so the global pointer to it is taken back at the end of the
    // test.
    SetHighScoreTable(&table);
    // The texts the card is given, in the order in which each row lists its expected figures.
    const char* const kFigures[] = {"points_play", "time_main", "points_main", "time_bonus", "points_bonus", "score"};
    std::string texts;
    for (const char* name : kFigures)
        texts += std::string("<text name=\"") + name + "\"/>";
    WriteScene("card", "<m><object name=\"root\">" + texts + "</object></m>");
    // Lacks the "score" text, which is what separates a plain card with figures from one that
    // states a final score.
    WriteScene("note", "<m><object name=\"root\"><text name=\"points_play\"/></object></m>");
    std::string script = "<s name=\"startup\"/>";
    // The inner command waits under "comics", so the game is finished only once the card is
    // closed. Going back to "startup" afterwards lets the next row enter the state again.
    for (const char* card : {"card", "note"})
        script += std::string("<s name=\"") + card + "\"><command><item name=\"comics\" arg=\"" + card +
                  "\"/><command><item name=\"finish_game\"/><state name=\"startup\"/></command></command></s>";
    cLocationForm* locA = Open(Script(script));
    ASSERT_NE(locA, nullptr);
    const auto shown = [locA](const std::string& card, const char* name) {
        auto* text = dynamic_cast<cGameText*>(locA->FindByPath(card + "/root/" + name));
        return text != nullptr ? WideToUtf8String(text->GetTextRenderObject().GetText()) : "<none>";
    };
    // Time points need the collector's flag: with flags 0 the same 3725.5 seconds earn nothing.
    // The bonus columns stay at zero until bonus time has been played. A time over its limit earns
    // 0 and does not go negative, so the last row is left with its 16000 for play.
    struct cCase {
        const char* what;
        int32_t flags;
        const char* ceMode;
        const char* gameFinished;
        float mainTime, bonusTime;
        std::vector<std::string> figures;  // as kFigures
    } cases[] = {
        // 3 minigames and a curio; a minute under a limit is worth 500, pro rata to the second.
        {"standard build", 0, "", "", 3725.5f, 0.0f, {"16000", "1:02:05", "0", "0:00:00", "0", "16000"}},
        {"collector's main chapter", 1, "", "", 3725.5f, 0.0f, {"16000", "1:02:05", "148954", "0:00:00", "0", "164954"}},
        {"collector's bonus chapter", 1, "true", "true", 3725.5f, 2405.25f,
         {"16000", "1:02:05", "148954", "0:40:05", "24956", "189910"}},
        {"over the limits", 1, "true", "true", 25000.9f, 9000.0f, {"16000", "6:56:40", "0", "2:30:00", "0", "16000"}},
    };
    cStatisticsRecord& record = GetCurrentGameProfile()->GetStatistics();
    // The expected figures fit limits of 21600 seconds for the main chapter and 5400 for the bonus
    // one. 21600 - 3725.5 = 17874.5 seconds at 500 a minute is 148954, and 5400 - 2405.25 =
    // 2994.75 seconds is 24956, both with the fraction dropped. With the 16000 for play the total
    // is 189910. Shown times drop fractions too: 3725.5 seconds reads 1:02:05.
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.what);
        GetEditionFlags()->SetFlags(c.flags);
        Variable("global.ce_mode") = c.ceMode;
        Variable("global.game_finished") = c.gameFinished;
        Variable("global.ce_finished") = "";
        // The counters are the same in each row, so points_play stays at 16000 and only edition,
        // chapter and times move the total.
        record.counters = {0, 0, 3, 1, 4, 0};
        record.mainPlayTime = c.mainTime;
        record.bonusPlayTime = c.bonusTime;
        // The wait below ends at the first score in the table, so a score from the previous row
        // has to be gone.
        table.scores.clear();
        Enter(locA, "card");
        Frame();
        auto* form = dynamic_cast<cModalPopupForm*>(locA->FindChild("card"));
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(form->IsPopupOpen());
        // Read for two minutes of play: the figures and the record hold.
        for (int i = 0; i < 2; ++i) {
            // A running clock would gain 120 seconds over the two rounds, and the record checked
            // below would no longer equal the times put in.
            GetPlayStatistics()->Update(60.0f);
            Frame();
        }
        for (size_t i = 0; i < std::size(kFigures); ++i)
            EXPECT_EQ(shown("card", kFigures[i]), c.figures[i]) << kFigures[i];
        EXPECT_EQ(record.mainPlayTime, c.mainTime);
        EXPECT_EQ(record.bonusPlayTime, c.bonusTime);
        form->RequestClose();
        ASSERT_TRUE(FramesUntil([&table] { return !table.scores.empty(); }));
        // The score handed to the table is compared with the card's own text, so the two cannot
        // drift apart between opening and closing.
        EXPECT_EQ(std::to_string(table.scores.front()), shown("card", "score"));
        // The chapter finished, the clock runs again.
        GetPlayStatistics()->Update(1.0f);
        // The sum is compared because finishing the main chapter switches ce_mode, and with it
        // which of the two times may grow.
        EXPECT_EQ(record.mainPlayTime + record.bonusPlayTime, c.mainTime + c.bonusTime + 1.0f);
    }
    // A card with figures but no total is no score: the clock runs while it is read.
    Variable("global.ce_finished") = "";
    Enter(locA, "note");
    Frame();
    EXPECT_EQ(shown("note", "points_play"), "16000");
    // ce_mode is still "true" from the last row, so the second of play below is counted as bonus
    // time.
    const float before = record.bonusPlayTime;
    GetPlayStatistics()->Update(1.0f);
    EXPECT_EQ(record.bonusPlayTime, before + 1.0f);
    EXPECT_FALSE(GetPlayStatistics()->IsClockStopped());
    SetHighScoreTable(nullptr);
}

TEST_F(CommandCommandsTest, BackToTheMainMenuIsDoneWithoutChildren)
{
    cLocationForm* locA = Open(Script("<s name=\"startup\"/><h name=\"back\"><command><item name=\"back_mmenu\"/>"
                                      "<set_variables><item name=\"loc_a.child\" arg=\"ran\"/></set_variables>"
                                      "</command><set_variables><item name=\"loc_a.next\" arg=\"ran\"/></set_variables>"
                                      "</h>"));
    ASSERT_NE(locA, nullptr);
    // Both variables staying empty shows that the thread ends at this command: neither its
    // children nor the sibling after it run.
    Run(locA, "back");
    EXPECT_EQ(Variable("loc_a.child"), "");
    EXPECT_EQ(Variable("loc_a.next"), "");
    EXPECT_EQ(GetScreenManager()->GetCurrentScreen(), cScreenManager::kMainMenu);
}

TEST_F(CommandCommandsTest, AnArrowEventReachesTheLocationOfItsObjectOrNone)
{
    // The location and its close-up both wait for "exit", so each check can tell which of the two
    // the event reached.
    const std::string waiter = "<s name=\"startup\"><event name=\"exit\"/></s>";
    cLocationForm* locA = Open(Script(waiter + "<h name=\"here\"><command><item name=\"event\" arg=\"exit\"/></command></h>"
                                      "<h name=\"there\"><command><item name=\"event\" arg=\"exit\" "
                                      "at=\"loc_a_cu.close\"/></command></h>"
                                      "<h name=\"nowhere\"><command><item name=\"event\" arg=\"exit\" at=\"jar\"/>"
                                      "</command></h>"
                                      "<s name=\"open\"><sublocation><item name=\"loc_a_cu\"/></sublocation></s>"),
                               Script(waiter));
    ASSERT_NE(locA, nullptr);
    // Looks through the waiting event commands of one location for an "exit" that has fired.
    // Finding none at all also gives false.
    const auto fired = [](cLocationForm* location) {
        for (const cEventCmd* command : location->GetLogic()->GetEventWaiters().GetCommands())
            if (command->GetEventName() == "exit" && command->IsFired())
                return true;
        return false;
    };
    cLocationForm* closeUp = CloseUp(locA);
    ASSERT_NE(closeUp, nullptr);
    // "jar" names no object, so the event goes nowhere. It does not fall back to the location
    // whose script sent it.
    Run(locA, "nowhere");
    EXPECT_FALSE(fired(locA));
    EXPECT_FALSE(fired(closeUp));
    Run(locA, "here");
    EXPECT_TRUE(fired(locA));
    EXPECT_FALSE(fired(closeUp));
    // Clears the mark left by "here"; otherwise the last check could not show that the location
    // was passed over.
    locA->ResetEvent("exit");

    Enter(locA, "open");
    ASSERT_TRUE(FramesUntil([closeUp] { return closeUp->GetState() == cGameForm::kWorking; }));
    // The command runs in loc_a's script, but its `at` object belongs to the close-up, so the
    // event is delivered there.
    Run(locA, "there");
    EXPECT_TRUE(fired(closeUp));
    EXPECT_FALSE(fired(locA));
}

TEST_F(CommandCommandsTest, ExitToRootIsTheLocationsOwnFlagAndClosesTheCloseUpsAroundWhenItHides)
{
    cLocationForm* locA = Open(Script("<s name=\"startup\"/><s name=\"open\"><sublocation><item name=\"loc_a_cu\"/>"
                                      "</sublocation></s>"),
                               Script("<s name=\"startup\"/>"
                                      "<h name=\"one\"><command><item name=\"exit_to_root\" arg=\"1\"/></command></h>"
                                      "<h name=\"true\"><command><item name=\"exit_to_root\" arg=\"true\"/></command></h>"
                                      "<h name=\"yes\"><command><item name=\"exit_to_root\" arg=\"yes\"/></command></h>"
                                      "<h name=\"close\"><sublocation/></h>"));
    ASSERT_NE(locA, nullptr);
    cLocationForm* closeUp = CloseUp(locA);
    Enter(locA, "open");
    ASSERT_TRUE(FramesUntil([closeUp] { return closeUp->GetState() == cGameForm::kWorking; }));
    // "yes" sits between the two words that switch the flag on, so it has to clear a flag that is
    // set. IsLeavingToRoot stays false throughout, because the close-up is not being hidden yet.
    for (const auto& [handler, on] : {std::pair{"one", true}, {"yes", false}, {"true", true}}) {
        SCOPED_TRACE(handler);
        Run(closeUp, handler);
        EXPECT_EQ(closeUp->IsExitToRoot(), on);
        EXPECT_FALSE(closeUp->IsLeavingToRoot());
    }
    // Hidden, it closes its ancestors' open close-ups: loc_a's list has none open.
    closeUp->Hide();
    EXPECT_EQ(locA->GetSubLocations()->GetOpen(), nullptr);
}

TEST_F(CommandCommandsTest, ComicsAndMovieFormsTurnTheRandomEffectsOffWhileTheyAreOpen)
{
    std::string script = "<s name=\"startup\"/>";
    // Each state goes back to "startup" after setting its variable, so it can be entered a second
    // time in the loop at the end.
    for (const char* kind : {"comics", "movie"})
        script += std::string("<s name=\"") + kind + "\"><command><item name=\"" + kind + "\" arg=\"" + kind +
                  "_scene\"/><set_variables><item name=\"loc_a.after\" arg=\"yes\"/><state name=\"startup\"/>"
                  "</set_variables></command></s>";
    cLocationForm* locA = Open(Script(script));
    ASSERT_NE(locA, nullptr);
    cLocationSounds* sounds = locA->GetSounds();
    ASSERT_TRUE(sounds->IsActive());
    for (const std::string kind : {"comics", "movie"}) {
        SCOPED_TRACE(kind);
        Variable("loc_a.after") = "";
        Enter(locA, kind);
        Frame();
        auto* form = dynamic_cast<cModalPopupForm*>(locA->FindChild(kind + "_scene"));
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->IsPopupOpen());
        EXPECT_FALSE(sounds->IsActive());
        // One more frame with the form still open: the children have to wait for the close, not
        // merely for the frame after the opening.
        Frame();
        EXPECT_EQ(Variable("loc_a.after"), "");
        form->RequestClose();
        ASSERT_TRUE(FramesUntil([this] { return Variable("loc_a.after") == "yes"; }));
        EXPECT_TRUE(sounds->IsActive());
    }
    // Without a form in the cache the effects come back at once and the children run.
    m_game->GetFormCache()->Clear();
    // The variable is set in the very frame that enters the state, so with no form to open the
    // command does not wait at all.
    for (const char* kind : {"comics", "movie"}) {
        SCOPED_TRACE(kind);
        Variable("loc_a.after") = "";
        Enter(locA, kind);
        Frame();
        EXPECT_EQ(Variable("loc_a.after"), "yes");
        EXPECT_TRUE(sounds->IsActive());
    }
}

TEST_F(CommandCommandsTest, TheDifficultyMenuIsMadeAtAttachAndWaitedOnThroughItsStates)
{
    cLevelSelectForms forms;
    SetScreenForms(&forms);
    const std::string script = Script("<s name=\"startup\"/><s name=\"ask\"><command><item name=\"ask_need_help\"/>"
                                      "<set_variables><item name=\"loc_a.after\" arg=\"yes\"/><state name=\"startup\"/>"
                                      "</set_variables></command></s>");
    cLocationForm* locA = Open(script);
    ASSERT_NE(locA, nullptr);
    // No state has asked for the menu yet. It is made when the script is attached, with the
    // location as its parent.
    EXPECT_EQ(forms.m_made, std::vector<std::string>{"difficultyMenu under loc_a"});
    cGameForm* menu = m_game->GetFormList()->Find("difficultyMenu");
    ASSERT_NE(menu, nullptr);
    Enter(locA, "ask");
    Frame();
    EXPECT_TRUE(menu->IsOpen());
    ASSERT_TRUE(FramesUntil([menu] { return menu->GetState() == cGameForm::kWorking; }));
    // Qualified because the fixture's own Run, which takes a handler, hides the base version that
    // lets time pass.
    cLocationTest::Run(2.0f);
    EXPECT_EQ(Variable("loc_a.after"), "");
    // Hiding only starts the close. The children follow once the menu has stopped being open,
    // which the check after the wait confirms.
    menu->Hide();
    ASSERT_TRUE(FramesUntil([this] { return Variable("loc_a.after") == "yes"; }));
    EXPECT_FALSE(menu->IsOpen());

    // Without a maker nothing is made, and the command is done at its second step.
    delete m_game;
    // The pointer is cleared so that the deleted game is not used again before Reopen makes a new
    // one.
    m_game = nullptr;
    SetScreenForms(nullptr);
    // The variable still holds "yes" from the first half, which would let the checks after the
    // reopening pass or fail for the wrong reason.
    Variable("loc_a.after") = "";
    locA = Reopen();
    ASSERT_NE(locA, nullptr);
    EXPECT_EQ(m_game->GetFormList()->Find("difficultyMenu"), nullptr);
    // With no menu to wait for, the first frame still leaves the variable empty and the second one
    // sets it.
    Enter(locA, "ask");
    Frame();
    EXPECT_EQ(Variable("loc_a.after"), "");
    Frame();
    EXPECT_EQ(Variable("loc_a.after"), "yes");
}

// A close-up's script makes the menu over the close-up, not over the game's location.
TEST_F(CommandCommandsTest, TheDifficultyMenuOfACloseUpsScriptIsMadeOverTheCloseUp)
{
    cLevelSelectForms forms;
    SetScreenForms(&forms);
    cLocationForm* locA =
        Open(Script("<s name=\"startup\"/>"), Script("<s name=\"startup\"><command><item name=\"ask_need_help\"/></command></s>"));
    ASSERT_NE(locA, nullptr);
    EXPECT_TRUE(forms.m_made.empty());
    // Building the close-up is enough to attach its script and make the menu; the close-up is not
    // opened here.
    ASSERT_NE(locA->GetSubLocations()->GetOrCreate("loc_a_cu"), nullptr);
    EXPECT_EQ(forms.m_made, std::vector<std::string>{"difficultyMenu under loc_a_cu"});
    // The game goes while `forms` still exists, and the global pointer is cleared before this
    // local object ends.
    delete m_game;
    m_game = nullptr;
    SetScreenForms(nullptr);
}

TEST_F(CommandCommandsTest, HelpFindsItsTargetsAndWaitsUntilNoHelpShows)
{
    // A bare name and "loc:" both look in the location. "gpanel:" walks down the panel and takes a
    // dot or a backslash between names, and "inventory:" asks the strip for the item's slot. An
    // unknown prefix gives no anchor, but the help is still shown.
    struct cCase {
        const char* target;
        const char* anchor;  // "-" for none
    } cases[] = {
        {"box", "box"}, {"loc:box", "box"}, {"gpanel:a.b", "b"}, {"gpanel:a\\b", "b"},
        {"inventory:key", "slot_key"}, {"x:box", "-"},
    };
    // The first entry's help comes once the location works, not while it is built or appears.
    std::string script = "<s name=\"startup\"><command><item name=\"help\" arrow=\"d\" id=\"first\" at=\"box\"/>"
                         "<state name=\"idle\"/></command></s><s name=\"idle\"/>";
    // Each handler is named after its target, so the loop below can run a row by that string
    // alone.
    for (const cCase& c : cases)
        script += std::string("<h name=\"") + c.target + "\"><command><item name=\"help\" arrow=\"d\" id=\"tip\" at=\"" +
                  c.target + "\"/></command></h>";
    script += "<h name=\"both\"><command><item name=\"help\" arrow=\"lt\" id=\"two\" at=\"box\" on=\"door\"/>"
              "</command></h>";
    script += "<s name=\"wait\"><command><item name=\"help\" arrow=\"rt\" id=\"three\" at=\"door\"/><delay>"
              "<set_variables><item name=\"loc_a.after\" arg=\"yes\"/><state name=\"idle\"/></set_variables>"
              "</delay></command></s>";
    cLocationForm* locA = Open(Script(script));
    ASSERT_NE(locA, nullptr);
    cCommandHelp* help = m_commands.m_help;
    ASSERT_TRUE(FramesUntil([this] { return !m_commands.m_lines.lines.empty(); }));
    EXPECT_EQ(Lines(), std::vector<std::string>{"help d first box - 0"});
    // Exactly one call, made in kWorking, shows that the help was held back through building and
    // appearing and was not asked for twice.
    EXPECT_EQ(help->m_locationStates, std::vector<int32_t>{cGameForm::kWorking});
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.target);
        // Each help shown leaves the recorder busy, and a busy help would keep the next row's
        // command waiting.
        help->m_busy = false;
        Run(locA, c.target);
        EXPECT_EQ(Lines(), std::vector<std::string>{std::string("help d tip ") + c.anchor + " - 0"});
    }
    help->m_busy = false;
    Run(locA, "both");
    // `at` gives the anchor and `on` the target. The final 0 says that the script did not force
    // the help.
    EXPECT_EQ(Lines(), std::vector<std::string>{"help lt two box door 0"});

    // A help showing holds the next one back; a timeless delay below waits while it shows.
    help->m_busy = true;
    Enter(locA, "wait");
    Frame();
    // Two frames pass with a help on screen, so the command has to keep asking and not give up
    // after its first try.
    Frame();
    EXPECT_TRUE(Lines().empty());
    help->m_busy = false;
    Frame();
    EXPECT_EQ(Lines(), std::vector<std::string>{"help rt three door - 0"});
    // ShowHelp has set the busy mark again, so a full second passes without the delay below
    // ending.
    cLocationTest::Run(1.0f);
    EXPECT_EQ(Variable("loc_a.after"), "");
    help->m_busy = false;
    ASSERT_TRUE(FramesUntil([this] { return Variable("loc_a.after") == "yes"; }));
}

// Both halves run the same state. The first has no edition flags, so the variable is set and the
// children run in the same frame. The second sets flag value 2 with no window scene written.
TEST_F(CommandCommandsTest, TheBetaEndWindowWaitsForItsButtonOutsideABetaBuildOnlyTheFlagIsSet)
{
    const std::string script = Script("<s name=\"startup\"/><s name=\"end\"><command><item name=\"beta_test\"/>"
                                      "<set_variables><item name=\"loc_a.after\" arg=\"yes\"/><state name=\"startup\"/>"
                                      "</set_variables></command></s>");
    cLocationForm* locA = Open(script);
    ASSERT_NE(locA, nullptr);
    Enter(locA, "end");
    Frame();
    EXPECT_EQ(Variable("global.__beta_complete"), "true");
    EXPECT_EQ(Variable("loc_a.after"), "yes");
    EXPECT_FALSE(GetApplication()->IsQuitRequested());

    // A beta build without the model: an error line and the game quits.
    GetEditionFlags()->SetFlags(2);
    Variable("loc_a.after") = "";
    Enter(locA, "end");
    Frame();
    EXPECT_EQ(LogCount("beta_window model not found!"), 1u);
    EXPECT_TRUE(GetApplication()->IsQuitRequested());
}

TEST_F(CommandCommandsTest, TheBetaEndWindowIsModalUnderTheCameraAndItsButtonQuits)
{
    // Written before the game opens so that the model can be found, the one difference from the
    // test that quits with an error line.
    WriteScene("beta_window", "<m><object name=\"beta_window\"><object name=\"button_ok\"/></object></m>");
    cLocationForm* locA = Open(Script("<s name=\"startup\"/><s name=\"end\"><command><item name=\"beta_test\"/>"
                                      "<set_variables><item name=\"loc_a.after\" arg=\"yes\"/></set_variables>"
                                      "</command></s>"));
    ASSERT_NE(locA, nullptr);
    GetEditionFlags()->SetFlags(2);
    Enter(locA, "end");
    Frame();
    // The window is looked up under the default camera, not in the location, and it has to be the
    // top modal object as well.
    cGameObject* screen = GetObjectManager()->GetDefaultCamera()->FindChild("beta screen");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetObjectManager()->GetModalTop(), screen);
    // A second without a click changes nothing: the children wait and the game runs on.
    cLocationTest::Run(1.0f);
    EXPECT_EQ(Variable("loc_a.after"), "");
    EXPECT_FALSE(GetApplication()->IsQuitRequested());
    cGameObject* ok = screen->FindDescendant("button_ok");
    ASSERT_NE(ok, nullptr);
    ok->FireEvent("on_click");
    EXPECT_TRUE(GetApplication()->IsQuitRequested());
}

TEST_F(CommandCommandsTest, UnknownSubKeywordsWarnAtLoad)
{
    cLocationForm* locA = Open(Script("<s name=\"startup\"><command><item name=\"jump\"/></command></s>"));
    ASSERT_NE(locA, nullptr);
    // Nothing has been run by hand here; the count is taken as soon as the game is open.
    EXPECT_EQ(LogCount("<command> \"jump\" is no sub-keyword it knows"), 1u);
}

TEST_F(CommandCommandsTest, JourneyKeepsObjectivesJournalEntriesAndGoalsOnceEach)
{
    // Only a1 has a phrase under "aims". The ids b2 and c3 have none, so one of them shows below
    // what text an objective gets without a phrase.
    cXmlDocument texts;
    ASSERT_TRUE(ParseXml(texts, "<s><group><group name=\"texts\"><group name=\"common\"><group name=\"default\">"
                                "<group name=\"aims\"><phrase name=\"a1\" text=\"Find the key\"/></group>"
                                "</group></group></group></group></s>"));
    ASSERT_TRUE(GetTextManager()->LoadDocument(texts.m_root, "pc"));
    const auto journey = [](const char* name, const char* items) {
        return std::string("<h name=\"") + name + "\"><journey>" + items + "</journey></h>";
    };
    cLocationForm* locA = Open(Script(
        "<s name=\"startup\"/>" + journey("add", "<item name=\"add_aim\" id=\"a1\" n=\"5\"/>") +
        journey("complete", "<item name=\"complete_aim\" id=\"a1\"/><item name=\"complete_aim\" id=\"b2\"/>") +
        journey("done", "<item name=\"complete_aim\" id=\"c3\"/>") +
        journey("diary", "<item name=\"diary\" id=\"d1\"/>") +
        journey("goal", "<item name=\"add_goal\" id=\"g1\"/><item name=\"add_goal\" id=\"g2\"/>") +
        journey("drop", "<item name=\"remove_goal\" id=\"g1\"/>") +
        journey("bad", "<item name=\"diary\"/><item name=\"add_note\" id=\"n\"/>")));
    ASSERT_NE(locA, nullptr);
    // Both warnings are already there before any handler runs, so they come from loading the
    // script.
    EXPECT_EQ(LogCount("<journey> item \"diary\" names no id"), 1u);
    EXPECT_EQ(LogCount("<journey> item \"add_note\" is none it knows"), 1u);
    cGameProfile* profile = GetCurrentGameProfile();
    // Writes an objective as state, id and text. Each wide character is narrowed on its own, which
    // is enough for the plain ASCII text used here.
    const auto objectives = [profile] {
        std::vector<std::string> out;
        for (const ObjectiveEntry& objective : profile->m_objectives)
            out.push_back(std::to_string(objective.state) + " " + objective.id + " " +
                          std::string(objective.text.begin(), objective.text.end()));
        return out;
    };
    Run(locA, "add");
    EXPECT_EQ(objectives(), std::vector<std::string>{"1 a1 Find the key"});
    // A second add finds a1 in the list and leaves a single entry.
    Run(locA, "add");
    EXPECT_EQ(objectives(), std::vector<std::string>{"1 a1 Find the key"});
    // Put in by hand with state 3, to see whether "complete_aim" would pull an objective in that
    // state back to 2.
    profile->m_objectives.push_back({3, "c3", L""});
    Run(locA, "complete");
    Run(locA, "done");
    // a1 goes from 1 to 2. b2 was not in the list, so it is appended as completed with an empty
    // text, after the c3 added by hand. c3 keeps its 3.
    EXPECT_EQ(objectives(), (std::vector<std::string>{"2 a1 Find the key", "3 c3 ", "2 b2 "}));
    // Adding a completed objective again must not put it back to 1.
    Run(locA, "add");
    EXPECT_EQ(objectives()[0], "2 a1 Find the key");

    Lines();
    Run(locA, "diary");
    Run(locA, "diary");
    EXPECT_EQ(profile->m_diaryEntries, std::vector<std::string>{"d1"});
    // The entry is stored once, but the book opens each time the command runs.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"book", "book"}));

    Run(locA, "goal");
    // Goals follow the same rule: a repeated add changes neither the count nor the order.
    Run(locA, "goal");
    EXPECT_EQ(profile->m_goals, (std::vector<std::string>{"g1", "g2"}));
    Run(locA, "drop");
    EXPECT_EQ(profile->m_goals, std::vector<std::string>{"g2"});
    // Entries without an id, and names it does not know, change nothing.
    Run(locA, "bad");
    EXPECT_EQ(profile->m_diaryEntries, std::vector<std::string>{"d1"});
    // The book stays shut as well, so an entry without an id is dropped whole and not merely left
    // unsaved.
    EXPECT_TRUE(Lines().empty());
}
