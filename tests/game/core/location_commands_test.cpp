// "location", "sublocation" and "game" on a running game: the footsteps and the switch, close-ups
// made ahead, opened, waited for and closed, minigames and their results, the moves the action
// walk lists, and what the commands do with targets that read nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/render/object_manager_host.h"
#include "game/core/commands/location_cmds.h"
#include "game/core/game_form_cache.h"
#include "game/core/game_script_world.h"
#include "game/core/minigame_registry.h"
#include "tests/game/core/game_commands_test_support.h"

namespace {

// Runs the script commands on a running game and checks what they leave behind. A test opens
// "loc_a" with script text, starts a handler by name or clicks an object, advances frames, and
// then reads the recorded sound calls, script variables, form states and log counts. The game, the
// sound record and the companions belong to the shared fixture, so earlier steps show up in later
// checks. That is why Silence() comes before an action whose sounds are compared. Form pointers
// hold for one visit to a location and are fetched again after a switch.
class LocationCommandsTest : public cGameCommandsTest {};

// Puts the single root element around the body, so that several <s> and <h> elements can stand
// side by side in one script. Constants that already carry their own <r>, such as kCloseUpScript
// and kGameScript, are passed to Open without it.
std::string Script(const std::string& body)
{
    return "<r>" + body + "</r>";
}

}  // namespace

// Each row is one handler with the sound and the target it must give. The row "up_in_down" decides
// the nesting rule: the inner cursor says "up", the outer one "down", and the outdoor steps are
// expected, so the outer one wins. Without a cursor the outdoor steps are the default, and
// "dollhouse" is silent although no item asks for it.
TEST_F(LocationCommandsTest, TheFootstepsFollowTheOutermostCursorAboveAndPlayOnce)
{
    struct cCase {
        const char* handler;
        const char* body;
        const char* sound;  // "" for none
        const char* target;
    } cases[] = {
        {"down", "<command><item name=\"cursor\" arg=\"down\"/><location><item name=\"loc_b\"/></location></command>",
         "footsteps_outdoors", "loc_b"},
        {"up", "<command><item name=\"cursor\" arg=\"up\"/><location><item name=\"loc_b\"/></location></command>",
         "footsteps_indoors", "loc_b"},
        {"up_in_down", "<command><item name=\"cursor\" arg=\"down\"/><command><item name=\"cursor\" arg=\"up\"/>"
                       "<location><item name=\"loc_b\"/></location></command></command>",
         "footsteps_outdoors", "loc_b"},
        {"none", "<location><item name=\"loc_b\"/></location>", "footsteps_outdoors", "loc_b"},
        {"creak", "<location><item name=\"with_sound\" arg=\"creak\"/><item name=\"loc_b\"/></location>", "creak", "loc_b"},
        {"quiet", "<location><item name=\"loc_b\"/><item name=\"with_sound\" arg=\"no_sound\"/></location>", "", "loc_b"},
        {"dollhouse", "<location><item name=\"dollhouse\"/></location>", "", "dollhouse"},
    };
    std::string script;
    // All rows go into one script as named handlers, so the location is opened once and the rows
    // run one after another on the same form.
    for (const cCase& c : cases)
        script += std::string("<h name=\"") + c.handler + "\">" + c.body + "</h>";
    cLocationForm* locA = Open(Script("<s name=\"startup\"/>" + script));
    ASSERT_NE(locA, nullptr);
    GameMainForm* game = m_game;
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.handler);
        // Needed before every row: three rows expect "footsteps_outdoors", and steps still playing
        // from an earlier row would keep a later one from starting them.
        Silence();
        Run(locA, c.handler);
        const std::string expected = std::string("PlaySound ") + c.sound + " loop 0 time 0 volume 1";
        // The whole list of play calls is compared, so an empty sound name means that nothing at
        // all was played, and a named one that exactly one sound was.
        EXPECT_EQ(Calls(cSoundCall::kPlaySound),
                  *c.sound != '\0' ? std::vector<std::string>{expected} : std::vector<std::string>{});
        // Read straight after the run, without waiting for the switch, so that locA can still be
        // used for the next row.
        EXPECT_EQ(game->GetPendingLocation(), c.target);
    }
    // Footsteps still playing (the loopback clock stands still) play nothing more.
    Silence();
    Run(locA, "none");
    Run(locA, "none");
    // The first run starts the steps and the second finds them playing, which makes one call for
    // two runs.
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "footsteps_outdoors"), 1u);
}

// The target is given as "#dest", a variable of the script's own location. Both the walk and the
// click must resolve it to "loc_b", and the <set_variables> inside the command is there to show
// that a <location> leaves its children alone.
TEST_F(LocationCommandsTest, AClickOnTheDoorAsksForTheTargetWithItsFadeAndRunsNoChild)
{
    cLocationForm* locA = Open(Script(
        "<s name=\"startup\"><click><location result=\"door\"><item name=\"#dest\"/>"
        "<set_variables><item name=\"loc_a.child\" arg=\"ran\"/></set_variables></location></click></s>"
        "<h name=\"leave\"><location><item name=\"exit_to_root\"/><item name=\"loc_b\" arg=\"rt_door_fade\"/></location></h>"
        "<h name=\"stay\"><location><item name=\"loc_b\"/></location></h>"));
    ASSERT_NE(locA, nullptr);
    // "#dest" without a location prefix reads "loc_a.dest". It is set before the walk because the
    // walk already lists the resolved name.
    Variable("loc_a.dest") = "loc_b";
    SetClickEnabled(locA->FindObject("door"), true);
    EXPECT_EQ(Moves(Walk(locA)), "1:door:[5:door:loc_b]");

    Silence();
    ClickFrame(locA, "door");
    EXPECT_EQ(Calls(cSoundCall::kPlaySound), (std::vector<std::string>{"PlaySound footsteps_outdoors loop 0 time 0 volume 1"}));
    EXPECT_EQ(m_game->GetPendingLocation(), "loc_b");
    // Still empty after the click has asked for the switch: the nested <set_variables> was not
    // run.
    EXPECT_EQ(Variable("loc_a.child"), "");

    // Every run sets the current location's flag as its own says; "arg" is the fade's scene.
    Run(locA, "leave");
    // "leave" sets both the flag and the fade model. "stay" then runs while that request is
    // pending and has neither item, so it must put the flag back to false and the model back to
    // empty instead of inheriting them.
    EXPECT_TRUE(locA->IsLeavingToRoot());
    EXPECT_EQ(m_game->GetTransitionModel(), "rt_door_fade");
    Run(locA, "stay");
    EXPECT_FALSE(locA->IsLeavingToRoot());
    EXPECT_EQ(m_game->GetTransitionModel(), "");
    EXPECT_TRUE(FramesUntil([this] { return IsWorkingAt(m_game, "loc_b"); }));
}

// Three ways to have no target: no item at all, a variable of the own location without a value,
// and a variable under an unknown prefix. None of them may change the pending location, the
// current location's variable or the sounds.
TEST_F(LocationCommandsTest, ATargetThatReadsNothingWarnsOnceAndSwitchesNowhere)
{
    cLocationForm* locA = Open(Script("<s name=\"startup\"/><h name=\"bare\"><location/></h>"
                                      "<h name=\"unset\"><location><item name=\"#dest\"/></location></h>"
                                      "<h name=\"unknown\"><location><item name=\"#nowhere.dest\"/></location></h>"));
    ASSERT_NE(locA, nullptr);
    // Counted before any handler has run, so this warning about the bare <location/> comes from
    // loading the script.
    EXPECT_EQ(LogCount("<location> names no location to go to"), 1u);
    // A known value put in beforehand, so that the check after the loop can tell whether a failed
    // command wrote to it.
    Variable("global.location") = "loc_a";
    Silence();
    for (const char* handler : {"bare", "unset", "unknown"}) {
        SCOPED_TRACE(handler);
        Run(locA, handler);
        Run(locA, handler);
        EXPECT_EQ(m_game->GetPendingLocation(), "");
    }
    // Three commands run twice each make six runs but three warnings: a command warns at its first
    // failed run and stays quiet at the second.
    EXPECT_EQ(LogCount("reads no location; nothing happens"), 3u);
    EXPECT_EQ(Variable("global.location"), "loc_a");
    EXPECT_TRUE(m_sounds.Lines().empty());
    // The game still switches when asked.
    ASSERT_TRUE(m_game->RequestLocation("loc_b", ""));
    EXPECT_TRUE(FramesUntil([this] { return IsWorkingAt(m_game, "loc_b"); }));
}

// ---- "sublocation" -----------------------------------------------------------------------------

namespace {

// A click on "box" opens the close-up "loc_a_cu". The nested <set_variables> marks the moment when
// the opening command stops waiting, which the tests read from "loc_a.seen".
const char* const kBoxOpens =
    "<s name=\"startup\"><click><sublocation result=\"box\"><item name=\"loc_a_cu\"/>"
    "<set_variables><item name=\"loc_a.seen\" arg=\"true\"/></set_variables></sublocation></click></s>";

// A <sublocation> that names no location closes the close-up it runs in. The three states hold
// three separate closing commands: directly under the click, under a <delay> of 0, and under such
// a delay with "no_fade".
const char* const kCloseUpScript =
    "<r><s name=\"startup\"><click><sublocation result=\"close\"><set_variables>"
    "<item name=\"loc_a_cu.closed\" arg=\"yes\"/></set_variables></sublocation></click></s>"
    "<s name=\"by_delay\"><click><delay result=\"close\"><item name=\"0\"/><sublocation/></delay></click></s>"
    "<s name=\"no_fade\"><click><delay result=\"close\"><item name=\"0\"/><sublocation><item name=\"no_fade\"/>"
    "</sublocation></delay></click></s></r>";

}  // namespace

// Follows one close-up through its life: made hidden while "loc_a" opens, shown by a click, closed
// late the first time and at once afterwards, then closed through the two delayed states. The
// steps build on each other, since the closing command remembers that it has closed before.
TEST_F(LocationCommandsTest, ACloseUpIsMadeLazilyWhenTheScriptAttachesAndWaitedForUntilItCloses)
{
    std::vector<bool> binding;
    // Set before Open, because both forms are built inside it. The record then reads true for the
    // location and false for the close-up, so the close-up is built with immediate binding turned
    // off, and the check after it shows the setting restored.
    m_companions.m_onBuild = [&binding] { binding.push_back(GetObjectManagerHost().IsImmediateBinding()); };
    cLocationForm* locA = Open(Script(kBoxOpens), kCloseUpScript);
    ASSERT_NE(locA, nullptr);
    cLocationForm* closeUp = CloseUp(locA);
    ASSERT_NE(closeUp, nullptr);
    EXPECT_EQ(locA->GetSubLocations()->GetSubLocations().size(), 1u);
    EXPECT_EQ(binding, (std::vector<bool>{true, false}));
    EXPECT_TRUE(GetObjectManagerHost().IsImmediateBinding());
    EXPECT_EQ(closeUp->GetState(), cGameForm::kHidden);
    SetClickEnabled(locA->FindObject("box"), true);
    SetClickEnabled(closeUp->FindObject("close"), true);
    // The opening command appears as a nested move to "loc_a_cu", while the closing command in the
    // close-up adds no nested move.
    EXPECT_EQ(Moves(Walk(locA)), "1:box:[2:loc_a_cu:]");
    EXPECT_EQ(Moves(Walk(closeUp)), "1:close:");

    // The click opens it with the window sound and waits while it shows.
    Silence();
    ClickFrame(locA, "box");
    EXPECT_EQ(locA->GetSubLocations()->GetOpen(), closeUp);
    EXPECT_EQ(closeUp->GetState(), cGameForm::kAppear);
    EXPECT_EQ(Calls(cSoundCall::kPlaySound), (std::vector<std::string>{"PlaySound window loop 0 time 0 volume 1"}));
    ASSERT_TRUE(FramesUntil([closeUp] { return closeUp->GetState() == cGameForm::kWorking; }));
    // The close-up is fully shown and the opening command's child has still not run, so the
    // command is waiting and did not finish when the fade ended.
    EXPECT_EQ(Variable("loc_a.seen"), "");

    // Under a click the close comes 1.3 s later; its children run with it.
    ClickFrame(closeUp, "close");
    // Twelve frames stay short of the 1.3 s, so neither the close nor its children may have
    // happened yet. Both are then found together in the first frame in which the state changes.
    for (int i = 0; i < 12; ++i)
        Frame();
    EXPECT_EQ(closeUp->GetState(), cGameForm::kWorking);
    EXPECT_EQ(Variable("loc_a_cu.closed"), "");
    ASSERT_TRUE(FramesUntil([closeUp] { return closeUp->GetState() != cGameForm::kWorking; }));
    EXPECT_EQ(closeUp->GetState(), cGameForm::kDisappear);
    EXPECT_EQ(Variable("loc_a_cu.closed"), "yes");
    // The waiting command's children run once the close-up is gone, not before.
    ASSERT_TRUE(FramesUntil([&] {
        if (Variable("loc_a.seen").empty())
            return false;
        EXPECT_FALSE(closeUp->IsVisible());
        return true;
    }));
    // Gone from its location's list too, so that the location takes clicks again.
    const auto gone = [&] {
        return FramesUntil([&] { return !closeUp->IsVisible() && locA->GetSubLocations()->GetOpen() == nullptr; });
    };
    const auto reopen = [&] {
        ClickFrame(locA, "box");
        return FramesUntil([closeUp] { return closeUp->GetState() == cGameForm::kWorking; });
    };
    ASSERT_TRUE(gone());

    // From now on the same command closes at once.
    ASSERT_TRUE(reopen());
    ClickFrame(closeUp, "close");
    EXPECT_EQ(closeUp->GetState(), cGameForm::kDisappear);
    // The path goes from the state to its <click> and on to the closing command. The script gives
    // that command no target, but after its first close the target reads "!", and this mark goes
    // with the immediate close checked above.
    EXPECT_EQ(static_cast<cSublocationCmd*>(closeUp->GetLogic()->FindScript("startup")->GetChildren()[0]->GetChildren()[0].get())
                  ->GetTarget(),
              "!");
    ASSERT_TRUE(gone());

    // Directly under a "delay" it closes at once; with "no_fade" without the disappear fade.
    closeUp->GetLogic()->SetScriptState("by_delay");
    ASSERT_TRUE(reopen());
    ClickFrame(closeUp, "close");
    EXPECT_EQ(closeUp->GetState(), cGameForm::kDisappear);
    ASSERT_TRUE(gone());
    closeUp->GetLogic()->SetScriptState("no_fade");
    ASSERT_TRUE(reopen());
    ClickFrame(closeUp, "close");
    // Straight through "done" (which hides at the same update), no disappear fade shown.
    EXPECT_EQ(closeUp->GetState(), cGameForm::kHidden);
    EXPECT_FALSE(closeUp->IsVisible());
}

// One state per opening item, all on the same close-up. The full close between two openings
// matters, because the next click must find the close-up hidden to show its own sound and first
// state.
TEST_F(LocationCommandsTest, TheOpeningItemsChooseTheSoundTheFadeTheWaitAndTheFullScreen)
{
    // Each state writes its own name to "loc_a.after" once its wait is over, so the variable tells
    // which opening has finished.
    const auto opening = [](const char* state, const char* items) {
        return std::string("<s name=\"") + state + "\"><click><sublocation result=\"box\">" + items +
               "<set_variables><item name=\"loc_a.after\" arg=\"" + state + "\"/></set_variables></sublocation></click></s>";
    };
    // The option items stand before the location name in one state and after it in others, so
    // their order must not matter.
    cLocationForm* locA = Open(Script("<s name=\"startup\"/>" +
                                      opening("chest", "<item name=\"loc_a_cu\" arg=\"chest\"/>") +
                                      opening("no_fade", "<item name=\"no_fade\"/><item name=\"loc_a_cu\"/>") +
                                      opening("fullscreen", "<item name=\"loc_a_cu\"/><item name=\"fullscreen\"/>") +
                                      opening("instant", "<item name=\"loc_a_cu\"/><item name=\"instant_close\"/>")));
    ASSERT_NE(locA, nullptr);
    cLocationForm* closeUp = CloseUp(locA);
    ASSERT_NE(closeUp, nullptr);
    const auto open = [&](const char* state) {
        locA->GetLogic()->SetScriptState(state);
        Silence();
        ClickFrame(locA, "box");
    };
    // Closes from outside the script and waits until the form is really hidden, since closing may
    // go through a fade.
    const auto closed = [&] {
        locA->GetSubLocations()->Close(false);
        return FramesUntil([closeUp] { return !closeUp->IsVisible(); });
    };

    open("chest");
    // The argument of the location item replaces the default "window" sound, here with "chest".
    EXPECT_EQ(Calls(cSoundCall::kPlaySound), (std::vector<std::string>{"PlaySound chest loop 0 time 0 volume 1"}));
    EXPECT_EQ(closeUp->GetState(), cGameForm::kAppear);
    EXPECT_FALSE(closeUp->IsFullscreen());
    ASSERT_TRUE(closed());

    open("no_fade");
    // Already working in the frame of the click, where the other openings are still appearing.
    EXPECT_EQ(closeUp->GetState(), cGameForm::kWorking);
    ASSERT_TRUE(closed());

    open("fullscreen");
    EXPECT_TRUE(Calls(cSoundCall::kPlaySound).empty());
    EXPECT_TRUE(closeUp->IsFullscreen());
    EXPECT_EQ(closeUp->GetState(), cGameForm::kAppear);
    ASSERT_TRUE(closed());
    // Checked before the last click, so that "instant" found afterwards can come from that click
    // alone.
    EXPECT_NE(Variable("loc_a.after"), "instant");

    // An instant close ends only the wait: the children run in the opening frame.
    open("instant");
    EXPECT_EQ(closeUp->GetState(), cGameForm::kAppear);
    EXPECT_EQ(Variable("loc_a.after"), "instant");
}

// The flag set by "leave" makes the next <sublocation> give up: it opens nothing, plays nothing
// and resets the flag itself. The close-up exists all the same, as it was made when the script was
// attached, and stays hidden.
TEST_F(LocationCommandsTest, LeavingToTheRootInTheSameFrameOpensNothingAndClearsTheFlag)
{
    cLocationForm* locA = Open(Script(
        "<s name=\"startup\"/>"
        "<h name=\"leave\"><location><item name=\"exit_to_root\"/><item name=\"loc_b\"/></location></h>"
        "<h name=\"open\"><sublocation><item name=\"loc_a_cu\"/></sublocation></h>"));
    ASSERT_NE(locA, nullptr);
    Run(locA, "leave");
    ASSERT_TRUE(locA->IsLeavingToRoot());
    Silence();
    Run(locA, "open");
    EXPECT_EQ(locA->GetSubLocations()->GetOpen(), nullptr);
    EXPECT_EQ(CloseUp(locA)->GetState(), cGameForm::kHidden);
    EXPECT_FALSE(locA->IsLeavingToRoot());
    EXPECT_TRUE(m_sounds.Lines().empty());
}

// A close-up may not bear the name of its own location or of one that encloses it, since making it
// would nest the same locations without end. The refusal happens at loading, and the command stays
// in the script as one that finishes at once.
TEST_F(LocationCommandsTest, ACloseUpNamedLikeItsOwnLocationOrOneAroundItIsRefused)
{
    // kBoxOpens is joined without its opening tag, so its <click> falls into the "startup" state
    // begun here and its closing tag ends that state. "loc_a" thus has one refused command and one
    // good one in the same state.
    cLocationForm* locA = Open(
        Script("<s name=\"startup\"><click><sublocation result=\"door\"><item name=\"loc_a\"/><set_variables>"
               "<item name=\"loc_a.went\" arg=\"on\"/></set_variables></sublocation></click>" +
               std::string(kBoxOpens).substr(std::string("<s name=\"startup\">").size())),
        "<r><s name=\"startup\"><sublocation><item name=\"loc_a_cu\"/></sublocation>"
        "<sublocation><item name=\"loc_a\"/></sublocation></s></r>");
    ASSERT_NE(locA, nullptr);
    cLocationForm* closeUp = CloseUp(locA);
    ASSERT_NE(closeUp, nullptr);
    // Only the good command made a close-up; the two refused ones inside the close-up made none.
    EXPECT_TRUE(locA->GetSubLocations()->GetSubLocations().size() == 1u);
    EXPECT_TRUE(closeUp->GetSubLocations()->GetSubLocations().empty());
    // "loc_a" is refused twice, in its own script and in the close-up it encloses. "loc_a_cu" is
    // refused once, in its own script.
    EXPECT_EQ(LogCount("<sublocation> \"loc_a\" is the script's own location or one around it"), 2u);
    EXPECT_EQ(LogCount("<sublocation> \"loc_a_cu\" is the script's own location or one around it"), 1u);

    // Run, it opens nothing and finishes at once.
    ClickFrame(locA, "door");
    EXPECT_EQ(locA->GetSubLocations()->GetOpen(), nullptr);
    EXPECT_EQ(Variable("loc_a.went"), "on");
    // Still the 2 + 1 warnings from loading: running the refused command adds none, yet its
    // children run.
    EXPECT_EQ(LogCount("is the script's own location or one around it"), 3u);
}

// ---- "game" ------------------------------------------------------------------------------------

namespace {

// Shows and hides as a form does; the test sets its result.
class cTestMinigame : public MinigameBase {
public:
    using MinigameBase::MinigameBase;
};

// Three states for one object: a normal minigame whose children are chosen by their "result", a
// locked full-screen one without sound, and one whose name is not registered in the factory.
const char* const kGameScript =
    "<r><s name=\"startup\"><click><game result=\"box\"><item name=\"mg\"/>"
    "<set_variables result=\"lost\"><item name=\"loc_a.result\" arg=\"lost\"/></set_variables>"
    "<set_variables result=\"win\"><item name=\"loc_a.result\" arg=\"win\"/></set_variables></game></click></s>"
    "<s name=\"locked\"><click><game result=\"box\"><item name=\"fullscreen\"/><item name=\"mg\" arg=\"mg_locked\"/>"
    "<item name=\"with_sound\" arg=\"no_sound\"/></game></click></s>"
    "<s name=\"unregistered\"><click><game result=\"box\"><item name=\"nope\"/>"
    "<set_variables result=\"win\"><item name=\"loc_a.result\" arg=\"win\"/></set_variables></game></click></s></r>";

}  // namespace

// Adds a registered minigame "mg" to the fixture, so that <game> has something to create.
class GameCommandTest : public LocationCommandsTest {
protected:
    void SetUp() override
    {
        LocationCommandsTest::SetUp();
        // A skip in the base SetUp leaves that function alone and control comes back here, so the
        // rest has to be left out by hand.
        if (IsSkipped())
            return;
        GetMinigameFactory()->Register("mg", [](const std::string& name, cGameObject* parent) -> MinigameBase* {
            return new cTestMinigame(name, parent);
        });
    }
    // Looks the minigame up anew at each call, because it can be deleted and made again during a
    // test.
    MinigameBase* Minigame() { return m_game->GetFormCache()->GetMinigame("mg"); }
};

// The normal course: the click shows the minigame over the location, the command waits while it is
// open, and the result set before hiding picks the one child to run.
TEST_F(GameCommandTest, AMinigameIsShownWaitedForAndItsResultChoosesTheChild)
{
    cLocationForm* locA = Open(kGameScript);
    ASSERT_NE(locA, nullptr);
    SetClickEnabled(locA->FindObject("box"), true);
    EXPECT_EQ(Moves(Walk(locA)), "1:box:[4:mg:]");

    Silence();
    // Cleared so that the single empty text found below is known to come from the click.
    m_companions.m_cursor.m_tooltips.clear();
    ClickFrame(locA, "box");
    EXPECT_EQ(m_sounds.Lines(), (std::vector<std::string>{"PlaySound show_score loop 0 time 0 volume 1"}));
    EXPECT_EQ(m_companions.m_cursor.m_tooltips, (std::vector<std::wstring>{L""}));
    MinigameBase* minigame = Minigame();
    ASSERT_NE(minigame, nullptr);
    EXPECT_EQ(minigame->GetParent(), locA);
    EXPECT_TRUE(minigame->IsVisible());
    // No owner location without "fullscreen"; the locked state, which has that item, expects the
    // location here.
    EXPECT_EQ(minigame->GetOwnerLocation(), nullptr);
    // It waits while the minigame appears and works.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(minigame->GetState() == cGameForm::kAppear || minigame->GetState() == cGameForm::kWorking);
        EXPECT_EQ(Variable("loc_a.result"), "");
        Frame();
    }

    // Closed with "lost": that child alone, and the items no longer fly from the clicked object.
    locA->GetLogic()->SetLastClickedObject(locA->FindObject("box"));
    minigame->SetResult("lost");
    minigame->Hide();
    Frame();
    EXPECT_EQ(Variable("loc_a.result"), "lost");
    EXPECT_EQ(locA->GetLogic()->GetLastClickedObject(), nullptr);
}

// The argument of the minigame item names the line to start in "loc_a". The minigame is still
// created, but it is disabled and kept off the modal stack.
TEST_F(GameCommandTest, ALockedMinigameIsSaidDisabledAndNotModalAndAFullScreenOneKnowsItsLocation)
{
    cLocationForm* locA = Open(kGameScript);
    ASSERT_NE(locA, nullptr);
    locA->GetLogic()->SetScriptState("locked");
    Silence();
    ClickFrame(locA, "box");
    MinigameBase* minigame = Minigame();
    ASSERT_NE(minigame, nullptr);
    // The "no_sound" item silences "show_score", which the normal state plays.
    EXPECT_TRUE(m_sounds.Lines().empty());
    EXPECT_EQ(minigame->GetOwnerLocation(), locA);
    EXPECT_EQ(m_companions.m_dialog->m_lines, (std::vector<std::string>{"start loc_a mg_locked"}));
    EXPECT_FALSE(minigame->IsEnabled());
    const std::vector<cGameObject*>& modal = GetObjectManager()->GetModalStack();
    EXPECT_EQ(std::find(modal.begin(), modal.end(), minigame), modal.end());
}

// When there is nothing to wait for, the command must not hang: an unknown name and a minigame
// deleted from outside both count as "win".
TEST_F(GameCommandTest, WithoutAMinigameOrWithOneDeletedTheResultIsWinAtOnce)
{
    cLocationForm* locA = Open(kGameScript);
    ASSERT_NE(locA, nullptr);
    locA->GetLogic()->SetScriptState("unregistered");
    ClickFrame(locA, "box");
    EXPECT_EQ(Variable("loc_a.result"), "win");

    // Emptied so that the "win" of the first half cannot pass for the second.
    Variable("loc_a.result").clear();
    locA->GetLogic()->SetScriptState("startup");
    ClickFrame(locA, "box");
    MinigameBase* minigame = Minigame();
    ASSERT_NE(minigame, nullptr);
    // One frame with the minigame alive shows the command waiting, so the result after the
    // deletion comes from the deletion itself.
    Frame();
    EXPECT_EQ(Variable("loc_a.result"), "");
    delete minigame;
    Frame();
    EXPECT_EQ(Variable("loc_a.result"), "win");
}

// Leaving the location destroys the minigame without giving a result. On return it is opened again
// without a click, already working, and the command waits for it as before.
TEST_F(GameCommandTest, AMinigameLeftWhileItWorksIsOpenedAgainWorkingWhenTheLocationIsEntered)
{
    cLocationForm* locA = Open(kGameScript);
    ASSERT_NE(locA, nullptr);
    ClickFrame(locA, "box");
    // A reference that turns null when its object is deleted, which the check after the switch
    // relies on; a plain pointer would be left dangling.
    cObjectRef<MinigameBase> first = Minigame();
    ASSERT_TRUE(FramesUntil([&first] { return first->GetState() == cGameForm::kWorking; }));

    ASSERT_TRUE(m_game->RequestLocation("loc_b", ""));
    ASSERT_TRUE(FramesUntil([this] { return IsWorkingAt(m_game, "loc_b"); }));
    EXPECT_EQ(first.Get(), nullptr);
    ASSERT_TRUE(m_game->RequestLocation("loc_a", ""));
    ASSERT_TRUE(FramesUntil([this] { return m_game->GetFormCache()->IsMinigameActive(); }));
    MinigameBase* again = Minigame();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetState(), cGameForm::kWorking);
    // Several frames show that the new minigame stays open and that its command neither finishes
    // nor takes a default result.
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(again->GetState(), cGameForm::kWorking);
    EXPECT_EQ(Variable("loc_a.result"), "");
    again->SetResult("lost");
    again->Hide();
    Frame();
    EXPECT_EQ(Variable("loc_a.result"), "lost");
}

// The commands run on a location that stands outside any game. They must get through without a
// main form: the waiting ones finish at once and run their children, and the others change no
// sound or variable.
TEST_F(LocationCommandsTest, WithoutAGameScreenTheCommandsActOnNothing)
{
    // Registered so that the "win" below cannot be put down to an unknown minigame name.
    GetMinigameFactory()->Register("mg", [](const std::string& name, cGameObject* parent) {
        return new MinigameBase(name, parent);
    });
    AddScript("loc_a", Script("<s name=\"startup\"/>"
                              "<h name=\"go\"><location><item name=\"loc_b\"/></location></h>"
                              "<h name=\"open\"><sublocation><item name=\"loc_a_cu\"/><set_variables>"
                              "<item name=\"loc_a.opened\" arg=\"passed\"/></set_variables></sublocation></h>"
                              "<h name=\"play\"><game><item name=\"mg\"/><set_variables result=\"win\">"
                              "<item name=\"loc_a.played\" arg=\"win\"/></set_variables></game></h>"
                              "<h name=\"sounds\"><sound><item name=\"play\" arg=\"owl\"/>"
                              "<item name=\"loop\" arg=\"rain\"/></sound><music><item name=\"suspend\"/></music></h>"));
    AddScript("loc_a_cu", kStartupOnly);
    ASSERT_EQ(GetGameMainForm(), nullptr);
    // The profile's variables, as the game installs them at start-up.
    cGameProfileScriptWorld world;
    // The script world is a local object set by pointer, so it has to be unset before this
    // function ends. The location is deleted first, while its variables can still be reached.
    SetScriptWorld(&world);
    auto* loose = new cLocationForm("loc_a", GetObjectManager()->GetDefaultCamera());
    ASSERT_TRUE(loose->LoadScenario());
    Silence();
    for (const char* handler : {"go", "open", "play", "sounds"})
        Run(loose, handler);
    EXPECT_TRUE(m_sounds.Lines().empty());
    EXPECT_EQ(loose->GetSubLocations()->GetOpen(), nullptr);
    EXPECT_EQ(Variable("loc_a.opened"), "passed");
    EXPECT_EQ(Variable("loc_a.played"), "win");
    EXPECT_EQ(Variable("loc_a.loop_sounds"), "");
    EXPECT_EQ(Variable("global.__sys_music_stopped"), "");
    delete loose;
    SetScriptWorld(nullptr);
}

// ---- a round of the locations, saved and resumed -------------------------------------------------

TEST_F(LocationCommandsTest, ARoundOfTheLocationsIsSavedAndResumedFromTheProfile)
{
    // The scripts are given in the order "loc_a", its close-up, "loc_b".
    cLocationForm* locA = Open(
        Script("<h name=\"on_run\"><sound><item name=\"loop\" arg=\"rain\"/></sound></h>"
               "<s name=\"startup\"><click><location result=\"door\"><item name=\"loc_b\"/></location>"
               "<sublocation result=\"box\"><item name=\"loc_a_cu\"/>"
               "<set_variables><item name=\"loc_a.seen\" arg=\"true\"/></set_variables></sublocation></click></s>"),
        Script("<s name=\"startup\"><click><sublocation result=\"close\"/></click></s>"),
        Script("<s name=\"startup\"><click><location result=\"back\"><item name=\"loc_a\"/></location></click></s>"));
    ASSERT_NE(locA, nullptr);
    // The loop is also noted in a variable, each name followed by "|". This saved text is what the
    // resumed game has to go by.
    EXPECT_EQ(Variable("loc_a.loop_sounds"), "rain|");
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "rain"), 1u);

    m_sounds.Clear();
    ClickFrame(locA, "door");
    ASSERT_TRUE(FramesUntil([this] { return IsWorkingAt(m_game, "loc_b"); }));
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "footsteps_outdoors"), 1u);
    ClickFrame(m_game->GetLocation(), "back");
    ASSERT_TRUE(FramesUntil([this] { return IsWorkingAt(m_game, "loc_a"); }));
    // Coming back to "loc_a" ends the earlier visit's form, so the pointer is fetched again before
    // it is clicked.
    locA = m_game->GetLocation();
    ClickFrame(locA, "box");
    cLocationForm* closeUp = CloseUp(locA);
    ASSERT_NE(closeUp, nullptr);
    ASSERT_TRUE(FramesUntil([closeUp] { return closeUp->GetState() == cGameForm::kWorking; }));
    ClickFrame(closeUp, "close");
    ASSERT_TRUE(FramesUntil([this] { return Variable("loc_a.seen") == "true"; }));

    // The game is left, its profile written and read back, and the game opened again.
    delete m_game;
    // The fixture's pointer is cleared by hand, as the form it named has just been deleted.
    m_game = nullptr;
    // Emptied so that the reopened game does not take over scripts held from the first round.
    GetScenarioScriptCache()->Clear();
    cGameProfile* profile = GetCurrentGameProfile();
    ASSERT_TRUE(profile->Save());
    // Reading the profile back means the values checked below come from what was saved and not
    // from what was still in memory.
    profile->Reload();
    ASSERT_TRUE(profile->IsLoaded());
    EXPECT_EQ(profile->GetCurrentLocation(), "loc_a");
    Silence();
    locA = Reopen();
    ASSERT_NE(locA, nullptr);
    EXPECT_EQ(Variable("loc_a.seen"), "true");
    // Still a single entry: resuming does not add "rain" a second time.
    EXPECT_EQ(Variable("loc_a.loop_sounds"), "rain|");
    EXPECT_EQ(locA->GetSubLocations()->GetOpen(), nullptr);
    cResourceHandle rain;
    rain.AssignSound("rain");
    // Asks the player itself and not the list of calls, so the loop must really be sounding again
    // after the resume.
    EXPECT_TRUE(GetSoundPlayer()->IsSoundPlaying(rain));
}
