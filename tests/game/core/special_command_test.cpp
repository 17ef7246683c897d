// "special" on a running game: repeated clicks, counters, texts and properties, the held item,
// selection and taking, arrow events, other threads, hover, pop-up forms, movies and handler
// calls, with what the action walk lists for them.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/property_set.h"
#include "engine/objects/game_object.h"
#include "engine/render/gscene.h"
#include "engine/video/movie_types.h"
#include "engine/video/webm_resource.h"
#include "game/core/commands/special_cmd.h"
#include "game/core/form_list.h"
#include "game/core/game_profile.h"
#include "game/core/location_sounds.h"
#include "game/core/movie_form.h"
#include "game/core/selection_highlighter.h"
#include "tests/engine/render/render_owner_test_support.h"
#include "tests/engine/video/movie_test_support.h"
#include "tests/game/core/game_commands_test_support.h"
#include "tests/game/core/location_extras_test_support.h"

namespace {

// The strip's double: drops of the item in hand and the hold lock.
class cLockingInventory : public cHeldItemInventory {
public:
    // Only counts the call and leaves m_held alone, so a test can tell how many drops were asked
    // for while the held item stays what it has set.
    void ReleaseSelectedItem() override { ++m_releases; }
    // Keeps the last value given, so a test can read the lock directly.
    void SetHoldLock(bool locked) override { m_holdLock = locked; }
    int m_releases = 0;
    bool m_holdLock = false;
};

class cLockingPanel : public cTestPanel {
public:
    using cTestPanel::cTestPanel;
    // Hands out the panel's own recording inventory, so whatever reaches the inventory through the
    // panel lands in the double.
    cInGameInventory& GetInventory() override { return m_inventory; }
    cLockingInventory m_inventory;
};

// Puts the recording panel in the place of the one the base double would make, which is how the
// inventory above gets into a running game.
class cLockingCompanions : public cRecordingCompanions {
public:
    cInGamePanel* MakeGamePanel(cGameObject* parent) override
    {
        // The panel is kept twice: m_panel is the base's pointer, m_lockingPanel the typed one
        // through which Inventory() reaches the double. It is null until a panel has been asked
        // for.
        m_lockingPanel = new cLockingPanel(parent, m_cursor);
        m_panel = m_lockingPanel;
        return m_lockingPanel;
    }
    cLockingPanel* m_lockingPanel = nullptr;
};

// Most tests write a script whose commands hold counters as children, open it, and then click, run
// handlers or step frames. The counters tell which children ran and how often.
class SpecialCommandTest : public cGameCommandsTest {
protected:
    void SetUp() override
    {
        cGameCommandsTest::SetUp();
        // A skipped base SetUp() is not built upon; the companions and the scene are left as they
        // are.
        if (IsSkipped())
            return;
        // Has to come before a test opens its game, or the panel would be made by the base's
        // companions and Inventory() would have nothing to return.
        SetInGameCompanions(&m_locking);
        WriteScene("loc_a", LocationScene("loc_a", "<object name=\"door\" tooltip=\"true\"/>"
                                                   "<object name=\"box\" tooltip=\"true\" selectable=\"true\"/>"));
    }
    // Valid only once the game has made its panel, so call it after Open().
    cLockingInventory& Inventory() { return m_locking.m_lockingPanel->m_inventory; }

    cLockingCompanions m_locking;
};

std::string Script(const std::string& body)
{
    return "<r>" + body + "</r>";
}

// A "special" of that sub-keyword and arguments around the children.
std::string Special(const std::string& name, const std::string& arguments, const std::string& children = "",
                    const std::string& result = "")
{
    // The result goes on the command itself and the arguments on its first item. With "inc", an
    // `a` of "left" and the result "mouse_leave", the outer element carries the result, and its
    // item carries the name "inc" and a="left".
    return "<special" + (result.empty() ? std::string() : " result=\"" + result + "\"") + "><item name=\"" + name +
           "\" " + arguments + "/>" + children + "</special>";
}

std::string Inc(const std::string& variable)
{
    // Used as a probe: the variable tells how many times the place holding it was run.
    return Special("inc", "a=\"" + variable + "\"");
}

}  // namespace

TEST_F(SpecialCommandTest, ThreeClicksWithinTheIntervalCompleteTheCountOnce)
{
    // Three clicks on "box" are wanted, at most 1.5 seconds apart; "done" counts how often the
    // command was completed.
    cLocationForm* locA = Open(Script("<s name=\"startup\">" +
                                      Special("click", "a=\"box\" b=\"3\" c=\"1.5\"", Inc("done")) + "</s>"));
    ASSERT_NE(locA, nullptr);
    std::string& done = Variable("loc_a.done");
    // Each click comes that many seconds of the location's clock after the one before.
    ClickFrame(locA, "box");
    ClickFrame(locA, "box", 1.4f);
    EXPECT_EQ(done, "");
    // The interval is measured from the click before, not from the first one: the third click
    // comes 2.8 seconds after the first and still completes the count.
    ClickFrame(locA, "box", 1.4f);
    EXPECT_EQ(done, "1");
    // A fourth quick one goes past the count.
    ClickFrame(locA, "box", 1.4f);
    EXPECT_EQ(done, "1");

    // A pause longer than the interval starts again ...
    Frame(1.6f);
    ClickFrame(locA, "box");
    ClickFrame(locA, "box");
    EXPECT_EQ(done, "1");
    // The third click since the pause completes the count, so the pause also ended the run that
    // had gone past 3.
    ClickFrame(locA, "box");
    EXPECT_EQ(done, "2");
    // ... and so does a click elsewhere.
    Frame(1.6f);
    ClickFrame(locA, "box");
    ClickFrame(locA, "box");
    // Two clicks on "box" were counted, and this one on another object throws them away. The two
    // that follow are numbers one and two again, so "done" stays at 2.
    ClickFrame(locA, "door");
    ClickFrame(locA, "box");
    ClickFrame(locA, "box", 1.0f);
    EXPECT_EQ(done, "2");
    Frame(0.4f);  // frames without a click keep the count
    // 0.4 seconds without a click and 0.9 more make 1.3, still under 1.5, so this is the third
    // click of the run.
    ClickFrame(locA, "box", 0.9f);
    EXPECT_EQ(done, "3");
}

TEST_F(SpecialCommandTest, ACountMissingOrBelowOneIsCompletedByTheFirstClick)
{
    // The count is left out, 0 and -4 in turn; one click on each object must be enough.
    cLocationForm* locA = Open(Script("<s name=\"startup\">" + Special("click", "a=\"door\"", Inc("door")) +
                                      Special("click", "a=\"box\" b=\"0\"", Inc("box")) +
                                      Special("click", "a=\"close\" b=\"-4\"", Inc("close")) + "</s>"));
    ASSERT_NE(locA, nullptr);
    ClickFrame(locA, "door");
    ClickFrame(locA, "box");
    ClickFrame(locA, "close");
    EXPECT_EQ(Variable("loc_a.door"), "1");
    EXPECT_EQ(Variable("loc_a.box"), "1");
    EXPECT_EQ(Variable("loc_a.close"), "1");
}

TEST_F(SpecialCommandTest, CountersStepByOneAndSaturateAtTheEndsOfThirtyTwoBits)
{
    // "inc" names its variable with a "#" and "dec" without; both change loc_a.v.
    cLocationForm* locA = Open(Script("<s name=\"startup\"/><h name=\"inc\">" + Inc("#v") + "</h><h name=\"dec\">" +
                                      Special("dec", "a=\"v\"") + "</h>"));
    ASSERT_NE(locA, nullptr);
    struct cCase {
        const char* handler;
        // Null means that the variable does not exist at all, as opposed to an empty one.
        const char* before;
        const char* after;
    };
    // A missing, empty or non-numeric text counts as 0, so "inc" gives 1. A text outside the range
    // is first brought to its nearest end: 99999999999 becomes 2147483647, and the step then
    // leaves it there instead of wrapping round.
    const cCase cases[] = {
        {"inc", nullptr, "1"},           {"inc", "", "1"},
        {"inc", "abc", "1"},             {"inc", "41", "42"},
        {"dec", "5", "4"},               {"dec", "0", "-1"},
        {"inc", "2147483647", "2147483647"},
        {"inc", "99999999999", "2147483647"},
        {"dec", "-2147483648", "-2147483648"},
        {"dec", "-99999999999", "-2147483648"},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(std::string(c.handler) + " " + (c.before != nullptr ? c.before : "(missing)"));
        // The entry itself is erased, because assigning an empty string would only repeat the
        // second case.
        if (c.before == nullptr)
            Record("loc_a").m_variables.erase("v");
        else
            Variable("loc_a.v") = c.before;
        Run(locA, c.handler);
        EXPECT_EQ(Variable("loc_a.v"), c.after);
    }
}

TEST_F(SpecialCommandTest, TextsPropertiesSelectionTakingAndTheHoldLock)
{
    cLocationForm* locA = Open(Script(
        "<s name=\"startup\"/>"
        "<h name=\"write\">" + Special("output", "a=\"box\" b=\"#v\"") + "</h>"
        "<h name=\"set\">" + Special("set_var", "a=\"door\" b=\"text\" c=\"open\"") + "</h>"
        "<h name=\"select\">" + Special("select", "a=\"box\"", Inc("child")) + "</h>"
        "<h name=\"drop\">" + Special("select", "", Inc("child")) + "</h>"
        "<h name=\"take\">" + Special("take", "a=\"box\"", Inc("child")) + "</h>"
        "<h name=\"untake\">" + Special("take", "") + "</h>"
        "<h name=\"hold\">" + Special("dont_drop", "") + "</h>"));
    ASSERT_NE(locA, nullptr);
    Variable("loc_a.v") = "seven";
    Run(locA, "write");
    Run(locA, "set");
    // "output" resolves "#v" to the variable's value, so the text is "seven"; "set_var" writes its
    // own argument "open" as it stands.
    EXPECT_EQ(GetPropertyValue(locA->FindObject("box")->GetProperties(), "text"), "seven");
    EXPECT_EQ(GetPropertyValue(locA->FindObject("door")->GetProperties(), "text"), "open");

    Run(locA, "select");
    // "select" with a name sets the selection in the logic and leaves the item in hand alone.
    // Without a name it asks the inventory to release that item, once.
    EXPECT_EQ(locA->GetLogic()->GetSelectedName(), "box");
    EXPECT_EQ(Inventory().m_releases, 0);
    Run(locA, "drop");
    EXPECT_EQ(Inventory().m_releases, 1);

    Run(locA, "take");
    // "take" goes through the highlighter instead, and without a name it clears what was taken.
    EXPECT_EQ(locA->GetHighlighter()->GetSelected(), "box");
    Run(locA, "untake");
    EXPECT_EQ(locA->GetHighlighter()->GetSelected(), "");
    // "select" and "take" act, their children never run.
    EXPECT_EQ(Variable("loc_a.child"), "");

    EXPECT_FALSE(Inventory().m_holdLock);
    Run(locA, "hold");
    EXPECT_TRUE(Inventory().m_holdLock);
}

TEST_F(SpecialCommandTest, TheHeldItemChoosesTheChildrenThatRunAndAreWalked)
{
    // The "take" and "set_variables" children carry the result "true" or "false". The same
    // condition is tested twice below: by the walk, which only lists moves, and by a frame, which
    // runs the children.
    cLocationForm* locA = Open(Script(
        "<s name=\"startup\">" +
        Special("mouse_check", "a=\"key\"",
                Special("take", "a=\"box\"", "", "true") + Special("take", "a=\"door\"", "", "false") +
                    "<set_variables result=\"true\"><item name=\"loc_a.held\" arg=\"yes\"/></set_variables>"
                    "<set_variables result=\"false\"><item name=\"loc_a.held\" arg=\"no\"/></set_variables>") +
        "</s>"));
    ASSERT_NE(locA, nullptr);
    // Set after Open(), since the inventory exists only from then on.
    Inventory().m_held = "key";
    // With "key" in hand the walk lists only the "true" child, the move on "box"; with "rope" it
    // lists only the "false" one, on "door".
    EXPECT_EQ(Moves(Walk(locA)), "7:box:");
    Inventory().m_held = "rope";
    EXPECT_EQ(Moves(Walk(locA)), "7:door:");

    Inventory().m_held = "key";
    Frame();
    EXPECT_EQ(Variable("loc_a.held"), "yes");
    // The frame ran both "true" children: the variable was written and the object taken.
    EXPECT_EQ(locA->GetHighlighter()->GetSelected(), "box");
    Inventory().m_held = "rope";
    // The held item is looked at again in each step, so the change shows after a single frame.
    Frame();
    EXPECT_EQ(Variable("loc_a.held"), "no");
}

TEST_F(SpecialCommandTest, AnArrowEventRunsItsWaitersOnTheNextStep)
{
    cLocationForm* locA = Open(Script("<s name=\"startup\"><event name=\"exit\">" + Inc("fired") + "</event></s>"
                                      "<h name=\"raise\">" + Special("set_event", "a=\"exit\"", Inc("child")) + "</h>"
                                      "<h name=\"raise_var\">" + Special("set_event", "a=\"#v\"") + "</h>"));
    ASSERT_NE(locA, nullptr);
    // A frame without the event: the waiter stays quiet.
    Frame();
    EXPECT_EQ(Variable("loc_a.fired"), "");
    Run(locA, "raise");
    // The handler raises the event, and the waiter is given its turn in the frame that follows.
    Frame();
    EXPECT_EQ(Variable("loc_a.fired"), "1");
    // "set_event" does not run its own children.
    EXPECT_EQ(Variable("loc_a.child"), "");
    Variable("loc_a.v") = "exit";
    Run(locA, "raise_var");
    Frame();
    // The argument "#v" is resolved to "exit" when the command runs, and the same waiter answers a
    // second time, so one firing does not use it up.
    EXPECT_EQ(Variable("loc_a.fired"), "2");
}

TEST_F(SpecialCommandTest, AbortEndsTheOtherThreadsAndTheRestAnswerAsTheirTableSays)
{
    // The long delay in the startup part keeps one thread waiting, so that "abort" has something
    // to end.
    cLocationForm* locA = Open(Script("<s name=\"startup\"><delay><item name=\"100\"/></delay></s>"
                                      "<h name=\"abort\">" + Special("abort", "", Inc("abort")) + "</h>"
                                      "<h name=\"add\">" + Special("add_parent", "", Inc("added")) + "</h>"
                                      "<h name=\"unknown\">" + Special("fly_away", "a=\"box\"", Inc("unknown")) + "</h>"));
    ASSERT_NE(locA, nullptr);
    // Reported when the script is loaded, before the handler has run.
    EXPECT_EQ(LogCount("no sub-keyword \"fly_away\""), 1u);
    cScenarioManager& manager = locA->GetLogic()->GetScenarioManager();
    Frame();
    ASSERT_EQ(manager.GetThreads().size(), 1u);
    Run(locA, "abort");
    // The waiting thread is gone, but the one running "abort" goes on to its children, as the
    // counter below shows.
    EXPECT_TRUE(manager.GetThreads().empty());
    EXPECT_EQ(Variable("loc_a.abort"), "1");
    Run(locA, "add");
    Run(locA, "unknown");
    EXPECT_EQ(Variable("loc_a.added"), "1");
    // The children of an unknown sub-keyword are left out, while those of "add_parent" ran.
    EXPECT_EQ(Variable("loc_a.unknown"), "");
}

TEST_F(SpecialCommandTest, HoverRunsTheChildrenEveryStepOverTheTargetThenOnceOnLeaving)
{
    // The child without a result runs while the pointer is over "box"; the one with the result
    // "mouse_leave" runs when it leaves.
    cLocationForm* locA = Open(Script(
        "<s name=\"startup\">" +
        Special("mouse_over", "a=\"box\"", Inc("over") + Special("inc", "a=\"left\"", "", "mouse_leave")) + "</s>"));
    ASSERT_NE(locA, nullptr);
    cGameObject* box = locA->FindObject("box");
    // The square holds the point (50, 50) used below and leaves (500, 500) outside.
    SetSquareShape(box, 0.0f, 0.0f, 100.0f);
    // The camera is kept from setting the pointer ray itself, so that the one given by Point()
    // stands during the frames.
    GetObjectManager()->GetDefaultCamera()->SetSetsPointerRay(false);
    SetClickEnabled(box, false);
    Point(50.0f, 50.0f);
    Frame();
    EXPECT_EQ(Variable("loc_a.over"), "") << "not click-enabled";
    SetClickEnabled(box, true);
    for (int i = 0; i < 3; ++i)
        Frame();
    // Three frames over the object give three runs, one per step.
    EXPECT_EQ(Variable("loc_a.over"), "3");
    EXPECT_EQ(Variable("loc_a.left"), "");
    Point(500.0f, 500.0f);
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(Variable("loc_a.over"), "3");
    // Three frames outside give one run: leaving is reported once, not for each frame spent
    // elsewhere.
    EXPECT_EQ(Variable("loc_a.left"), "1");

}

// The target deleted while hovered: the next frames step on without it (under the sanitizers a
// kept raw pointer fails here), as when the pointer leaves it.
TEST_F(SpecialCommandTest, AHoverTargetDeletedWhileHoveredIsLeft)
{
    // Replaces the scene written by SetUp(), so it has to come before Open(). The hover target is
    // a child of "box", which lets it be deleted while its parent stays.
    WriteScene("loc_a", LocationScene("loc_a", "<object name=\"box\" tooltip=\"true\"><object name=\"lid\"/></object>"));
    cLocationForm* locA = Open(Script(
        "<s name=\"startup\">" +
        Special("mouse_over", "a=\"box.lid\"", Inc("over") + Special("inc", "a=\"left\"", "", "mouse_leave")) + "</s>"));
    ASSERT_NE(locA, nullptr);
    cGameObject* lid = locA->FindObject("box.lid");
    ASSERT_NE(lid, nullptr);
    SetSquareShape(lid, 0.0f, 0.0f, 100.0f);
    SetClickEnabled(lid, true);
    GetObjectManager()->GetDefaultCamera()->SetSetsPointerRay(false);
    Point(50.0f, 50.0f);
    Frame();
    // The hover has to be under way before the delete, or there would be nothing to leave.
    EXPECT_EQ(Variable("loc_a.over"), "1");
    delete lid;
    for (int i = 0; i < 3; ++i)
        Frame();
    // The deleted target no longer counts as hovered, and the leaving child runs once over the
    // three frames.
    EXPECT_EQ(Variable("loc_a.over"), "1");
    EXPECT_EQ(Variable("loc_a.left"), "1");
}

TEST_F(SpecialCommandTest, APopupMadeAtAttachShowsAndATimelessDelayBelowWaitsUntilItCloses)
{
    // The pop-up's scene is written before Open(), because the form is made while the script
    // attaches and not when "run_form" runs.
    WriteScene("note", "<m><object name=\"form\"><object name=\"close\"/></object></m>");
    cLocationForm* locA = Open(Script("<s name=\"startup\"><click>" +
                                      Special("run_form", "a=\"note\"", "<delay>" + Inc("closed") + "</delay>", "box") +
                                      "</click></s><h name=\"hide\">" + Special("stop_form", "a=\"note\"") + "</h>"
                                      "<h name=\"movie\">" + Special("stop_form", "a=\"movie_form\"") + "</h>"));
    ASSERT_NE(locA, nullptr);
    cFormList* forms = m_game->GetFormList();
    auto* note = dynamic_cast<cPopupForm*>(forms->Find("note"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetParent(), locA);
    // Made but not shown: it waits in the form list until the click.
    EXPECT_FALSE(note->IsOpen());
    // The movie form is no pop-up: nothing of that name is made.
    EXPECT_EQ(forms->Find("movie_form"), nullptr);
    EXPECT_EQ(locA->FindChild("movie_form"), nullptr);

    ClickFrame(locA, "box");
    EXPECT_TRUE(note->IsOpen());
    // The delay names no time, so it depends on the form alone and holds through these frames.
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(note->GetState(), cGameForm::kWorking);
    EXPECT_EQ(Variable("loc_a.closed"), "");
    Run(locA, "hide");
    // "stop_form" only starts the closing. The form is already disappearing, and the next frame
    // lets the delay's child run.
    EXPECT_EQ(note->GetState(), cGameForm::kDisappear);
    Frame();
    EXPECT_EQ(Variable("loc_a.closed"), "1");
}

TEST_F(SpecialCommandTest, ACallToAWaitingHandlerRunsTheChildrenTheFrameItEnds)
{
    // "slow" counts its entry and then waits half a second before it writes loc_a.h, while "quick"
    // ends within its step. The children of the two calls show the difference.
    cLocationForm* locA = Open(Script(
        "<s name=\"startup\"><click>" +
        Special("call", "a=\"slow\"", Inc("after"), "box") +
        Special("call", "a=\"quick\"", Inc("quick_child"), "door") +
        "</click></s>"
        "<h name=\"slow\">" + Special("inc", "a=\"entered\"", "<delay><item name=\"0.5\"/>"
        "<set_variables><item name=\"loc_a.h\" arg=\"done\"/></set_variables></delay>") + "</h>"
        "<h name=\"quick\">" + Inc("quick") + "</h>"
        "<h name=\"nameless\">" + Special("call", "", Inc("nameless")) + "</h>"
        "<h name=\"itself\">" + Special("call", "a=\"itself\"") + "</h>"));
    ASSERT_NE(locA, nullptr);
    // No handler named: warned at load, and the command takes its own step.
    EXPECT_EQ(LogCount("\"call\" names no handler"), 1u);
    // Without a handler there is nothing to wait for, so the children run at once.
    Run(locA, "nameless");
    EXPECT_EQ(Variable("loc_a.nameless"), "1");
    // A handler that calls itself stops at the nesting limit, with one error line.
    Run(locA, "itself");
    EXPECT_EQ(LogCount("calls nest deeper than 64"), 1u);

    // A handler that ends at once gives its answer; the call's children do not run.
    ClickFrame(locA, "door");
    EXPECT_EQ(Variable("loc_a.quick"), "1");
    EXPECT_EQ(Variable("loc_a.quick_child"), "");

    ClickFrame(locA, "box");
    // The handler has been entered and now waits in its delay; loc_a.h is still unset.
    EXPECT_EQ(Variable("loc_a.entered"), "1");
    // Fresh threads skip the waiting chain: another click does not enter the handler again.
    ClickFrame(locA, "box");
    EXPECT_EQ(Variable("loc_a.entered"), "1");
    EXPECT_EQ(Variable("loc_a.after"), "");
    ASSERT_TRUE(FramesUntil([this] { return Variable("loc_a.h") == "done"; }));
    // FramesUntil() stops at the first frame in which loc_a.h is written, and no frame follows it,
    // so the counter must have been stepped in that same one.
    EXPECT_EQ(Variable("loc_a.after"), "1") << "in the frame the handler ended";
    // Over: the next click calls it again.
    ClickFrame(locA, "box");
    EXPECT_EQ(Variable("loc_a.entered"), "2");
}

TEST_F(SpecialCommandTest, TheWalkListsTakenObjectsAndTheCalledHandlersMovesUnderTheClick)
{
    // Two loops are built in: "go" calls itself, and the click on "close" calls the startup part
    // that contains it. The walk has to end all the same.
    cLocationForm* locA = Open(Script(
        "<s name=\"startup\"><click>" + Special("call", "a=\"go\"", "", "door") + Special("take", "a=\"box\"", "", "box") +
        Special("call", "a=\"startup\"", "", "close") + "</click></s>"
        "<h name=\"go\"><location><item name=\"loc_b\"/></location>" + Special("call", "a=\"go\"") + "</h>"));
    ASSERT_NE(locA, nullptr);
    // A handler the walk is inside, or the caller's own tree, is not walked again.
    EXPECT_EQ(Moves(Walk(locA)), "1:door:[5:door:loc_b] 1:box:[7:box:] 1:close:");
}

namespace {

// The game of the "special" tests with the movie types, a real movie "intro" of one second and
// the "movie_screen" its form plays it in.
class SpecialMovieTest : public SpecialCommandTest {
protected:
    void SetUp() override
    {
        // The base comes first: it prepares the fixture or decides to skip, and a skipped test
        // must register nothing.
        SpecialCommandTest::SetUp();
        if (IsSkipped())
            return;
        // The types are registered before a scene that uses a movie player is loaded.
        RegisterMovieTypes("movie_shader", 0, false);
        m_screen = std::make_unique<cGSceneResource>("screen", MemoryLocation(BoxedQuadScene({200, 60, 0}, "")));
        m_screen->Register();
        m_movie = std::make_unique<cWebmResource>(
            "intro", cResourceLocation(cSharedRef<cStream>(movie_test::MemoryOf(movie_test::AvMovie())), "", "", false));
        m_movie->Register();
        // The player refers to the model by the name "screen", under which it was registered
        // above.
        WriteScene("movie_screen", "<m><movie_player name=\"movie\" model=\"screen\"><animation name=\"movie_play\"/>"
                                   "</movie_player><object name=\"skip\"/></m>");
    }
    // The game and its movie form go before the movie and the model they play.
    void TearDown() override
    {
        if (!IsSkipped()) {
            // The loaders are stopped before the game is deleted, so none is still at work while
            // its forms and resources go.
            if (cScreenManager::IsCreated())
                GetScreenManager()->StopLoaders();
            delete m_game;
            // Cleared so that the base's TearDown(), which runs last, does not meet a pointer to
            // the deleted game.
            m_game = nullptr;
            m_movie->Unregister();
            m_screen->Unregister();
        }
        SpecialCommandTest::TearDown();
    }
    // Passing false asks for the form without making one, so the result is null until a movie has
    // been started.
    cMovieForm* MovieForm() const { return m_game->GetFormList()->GetMovieForm(false); }
    // Frames with the sound device's clock running, until `done` (at most 60).
    bool PlayUntil(const std::function<bool()>& done)
    {
        // The condition is tested before each step, so one that already holds costs no frame.
        // Sixty steps of 0.1 move the sound clock by at most 6 seconds, well beyond the one-second
        // movie.
        for (int i = 0; i < 60 && !done(); ++i) {
            m_device.Advance(0.1);
            Frame();
        }
        // Evaluates the condition once more for the answer, so it must bear being called again
        // after it has held.
        return done();
    }

    std::unique_ptr<cGSceneResource> m_screen;
    std::unique_ptr<cWebmResource> m_movie;
};

// Both clicks play the same movie; only the one on "door" passes "keep_movie", so a difference in
// how the form ends comes from that argument.
const std::string kMovieScript = Script(
    "<s name=\"startup\"><click>" + Special("play_movie", "a=\"intro\"", Inc("played"), "box") +
    Special("play_movie", "a=\"intro\" b=\"keep_movie\"", Inc("kept"), "door") + "</click></s>"
    "<h name=\"stop\">" + Special("stop_form", "a=\"movie_form\"") + "</h>");

}  // namespace

TEST_F(SpecialMovieTest, AMovieSuspendsTheLocationsSoundsUntilItsEndThenClosesAndResumesThem)
{
    cLocationForm* locA = Open(kMovieScript);
    ASSERT_NE(locA, nullptr);
    // Gives the location a music to suspend and resume.
    Variable("loc_a.music") = "theme";
    ClickFrame(locA, "box");
    cMovieForm* movie = MovieForm();
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->IsOpen());
    EXPECT_EQ(movie->GetMovieName(), "intro");
    EXPECT_TRUE(locA->GetSounds()->IsMusicSuspended());
    EXPECT_TRUE(locA->GetSounds()->IsSoundSuspended());

    // The children run when the movie ends, so the counter marks its end.
    ASSERT_TRUE(PlayUntil([this] { return Variable("loc_a.played") == "1"; }));
    EXPECT_TRUE(movie->IsFinished());
    EXPECT_FALSE(movie->IsVisible() && movie->GetState() == cGameForm::kWorking) << "closing";
    // By the time the children have run, both suspensions are lifted again, although the form may
    // still be closing.
    EXPECT_FALSE(locA->GetSounds()->IsMusicSuspended());
    EXPECT_FALSE(locA->GetSounds()->IsSoundSuspended());

    // Kept: open after its end, the music still suspended, until "stop_form" closes it.
    ASSERT_TRUE(PlayUntil([movie] { return !movie->IsOpen(); }));
    ClickFrame(locA, "door");
    // With "keep_movie" the children run at the movie's end as well; it is only the closing that
    // does not follow.
    ASSERT_TRUE(PlayUntil([this] { return Variable("loc_a.kept") == "1"; }));
    EXPECT_EQ(movie->GetState(), cGameForm::kWorking);
    EXPECT_TRUE(locA->GetSounds()->IsMusicSuspended());
    Run(locA, "stop");
    EXPECT_EQ(movie->GetState(), cGameForm::kDisappear);
}

TEST_F(SpecialMovieTest, AMovieWaitsForTheGuideAndStartsAgainAfterASavedGameIsLoaded)
{
    cLocationForm* locA = Open(kMovieScript);
    ASSERT_NE(locA, nullptr);
    GetScreenManager()->ShowStrategyGuide(true);
    ClickFrame(locA, "box");
    // The click was taken while the guide is open, and it is not repeated: the movie that starts
    // below comes from this one.
    Frame();
    EXPECT_EQ(MovieForm(), nullptr) << "nothing starts while the guide is open";
    GetScreenManager()->SwitchTo(cScreenManager::kMainMenu);  // over the game: closes the guide
    Frame();
    ASSERT_NE(MovieForm(), nullptr);
    EXPECT_TRUE(MovieForm()->IsOpen());

    // Saved while it waits, and loaded: the movie starts again.
    delete m_game;
    m_game = nullptr;
    // Dropped along with the game, so that the reopened location does not go on with the script
    // objects of the old one.
    GetScenarioScriptCache()->Clear();
    cGameProfile* profile = GetCurrentGameProfile();
    // The save comes before the reload, which would otherwise lose the command's waiting state.
    ASSERT_TRUE(profile->Save());
    profile->Reload();
    locA = Reopen();
    ASSERT_NE(locA, nullptr);
    // No click is made after loading: the restored wait alone opens the movie again.
    ASSERT_TRUE(FramesUntil([this] { return MovieForm() != nullptr && MovieForm()->IsOpen(); }));
    EXPECT_EQ(MovieForm()->GetMovieName(), "intro");
    // The children run after the replayed movie too, so the saved command is carried through to
    // its end.
    ASSERT_TRUE(PlayUntil([this] { return Variable("loc_a.played") == "1"; }));
}
