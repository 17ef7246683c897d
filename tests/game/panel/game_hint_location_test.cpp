// The hint button on real locations: the location stage's forms, scripts, graph and animation
// queue with the real game panel. A press skips a minigame, asks the search, lets a puzzle of the
// open close-up point, or lights the graph's next step; a needed item gets the arrow over its slot
// or its source lit first; with nothing to do the heroine says so. Effects keep their depth limits.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/xml.h"
#include "engine/objects/object_manager.h"
#include "engine/resources/text_manager.h"
#include "game/core/animation_queue.h"
#include "game/core/game_main_form.h"
#include "game/core/hc_base.h"
#include "game/core/location_form.h"
#include "game/core/minigame_base.h"
#include "game/core/minigame_registry.h"
#include "game/core/object_animation.h"
#include "game/core/play_statistics.h"
#include "game/core/scene_helpers.h"
#include "game/core/sub_location_list.h"
#include "game/panel/game_hint.h"
#include "game/panel/game_panel.h"
#include "game/panel/inventory_cmds.h"
#include "game/panel/inventory_slot.h"
#include "game/panel/panel_parts.h"
#include "game/scenario/command_factory.h"
#include "tests/engine/objects/control_test_support.h"
#include "tests/game/core/location_test_support.h"
#include "tests/game/panel/square_models.h"
#include "tests/support/record_keyword.h"

namespace {

// The panel: "slide" carries "show_panel" (0.5 s); "inv_panel" holds the mascot's "bird" (a 1 s
// "hint_reload" stretched to the recharge, "hint_ready" 0.2 s, "hint_activate" 0.5 s), the arrow
// (its "pointer" plays "arrow" 2 s, "hide_arrow" 0.3 s), the cut frame and four slots 100 apart from x 100; the
// button "hint" with its "text".
std::string HintPanelModel()
{
    std::string xml = "<m><object name=\"slide\" motion=\"anim.move\">"
                      "<add_motion name=\"show_panel\" first=\"0\" last=\"1\" length=\"0.5\"/></object>"
                      "<object name=\"inv_panel\"><object name=\"bird\" motion=\"anim.move\">"
                      "<add_motion name=\"hint_reload\" first=\"0\" last=\"1\" length=\"1\"/>"
                      "<add_motion name=\"hint_ready\" first=\"1\" last=\"2\" length=\"0.2\"/>"
                      "<add_motion name=\"hint_activate\" first=\"2\" last=\"3\" length=\"0.5\"/>"
                      "<add_motion name=\"hint_ready_loop\" first=\"0\" last=\"1\" length=\"0.5\"/></object>"
                      "<object name=\"hint_arrow\"><object name=\"pointer\" motion=\"anim.move\">"
                      "<add_motion name=\"arrow\" first=\"0\" last=\"3\" length=\"2\"/>"
                      "<add_motion name=\"hide_arrow\" first=\"3\" last=\"0\" length=\"0.3\"/></object></object>"
                      "<geometry name=\"cut_frame\" model=\"frame\" local=\"1 0 0 0 1 0 0 0 1 95 0 0\">"
                      "<object name=\"center\" local=\"1 0 0 0 1 0 0 0 1 345 60 0\"/></geometry>"
                      "<object name=\"left\"/><object name=\"right\"/><object name=\"slots_parent\">";
    // The last three numbers of "local" are the position, after nine for the rotation: the slots
    // stand at x 100, 200, 300 and 400, all at y 20.
    for (int i = 0; i < 4; ++i)
        xml += "<inventory name=\"inventory_" + std::to_string(i) + "\" model=\"slot\" local=\"1 0 0 0 1 0 0 0 1 " +
               std::to_string(100 + 100 * i) + " 20 0\"/>";
    return xml + "</object></object><object name=\"hint\"><object name=\"text\"/></object></m>";
}

// An effect model whose "hint" lasts `length` seconds.
std::string EffectModel(const std::string& length)
{
    return "<m><object name=\"fx\" motion=\"anim.move\"><add_motion name=\"hint\" first=\"0\" last=\"3\" length=\"" +
           length + "\"/></object></m>";
}

// A 50-unit square with a tooltip at (x, y) and scene depth z, a child of a location's root.
std::string Box(const std::string& name, float x, float y, float z = 0.0f)
{
    return "<geometry name=\"" + name + "\" model=\"box\" tooltip=\"true\" local=\"1 0 0 0 1 0 0 0 1 " +
           std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\"/>";
}

// A puzzle whose hint query places a point at P, 0.5 s on.
class cPointingPuzzle : public HcBase {
public:
    static constexpr cVector3 kPoint{640.0f, 320.0f, -20.0f};
    using HcBase::HcBase;
    // The query has a side effect: it adds the point itself, to the hint of whichever panel the
    // current game has, and one more on every call. Returning true tells the hint that the puzzle
    // has dealt with the press.
    bool IsHintAvailable() override
    {
        GetGameMainForm()->GetGamePanel()->GetHint().AddHintPoint(kPoint, 0.5f);
        return true;
    }
};

// The search as the hint asks it: whether it pointed, and how often it was asked.
class cAskedSearch : public cInGameIspy {
public:
    bool ShowHint() override
    {
        // Counted before answering, so a test can tell a search that was asked and did not point
        // from one that was never asked.
        ++asked;
        return points;
    }
    int asked = 0;
    bool points = false;
};

// Hands the panel a search the test can steer. Ownership goes to the caller; "made" is a bare
// pointer to the latest one and is good only while that search lives.
class cAskedSearchMaker : public cPanelPartMaker {
public:
    std::unique_ptr<cInGameIspy> MakeIspyManager(cGamePanel*) override
    {
        auto search = std::make_unique<cAskedSearch>();
        made = search.get();
        return search;
    }
    cAskedSearch* made = nullptr;
};

// Form and help interface in one object, so GetForm can return the object itself. A test flips
// "busy" to act as a help message on the screen.
class cBusyHelp : public cGameForm, public cInGameHelp {
public:
    explicit cBusyHelp(cGameObject* parent) : cGameForm("help", parent) {}
    cGameForm* GetForm() override { return this; }
    bool IsBusy() const override { return busy; }
    bool busy = false;
};

// The location stage's companions with the real panel and a help form that can be busy.
class cHintCompanions : public cRecordingCompanions {
public:
    cInGamePanel* MakeGamePanel(cGameObject* parent) override { return new cGamePanel(parent); }
    // The form is remembered so that a test can make it busy after the game has created it.
    cInGameHelp* MakeHelpManager(cGameObject* parent) override { return help = new cBusyHelp(parent); }
    cBusyHelp* help = nullptr;
};

// Runs the real panel and hint over locations written by the test. SetUp registers everything the
// game looks up by name, and the tests then open a hall, press the hint and look for effect
// objects among the children of the location. Opening the game has to come last, as the panel and
// its search are made at that point.
class GameHintLocationTest : public cLocationTest {
protected:
    void SetUp() override
    {
        cLocationTest::SetUp();
        if (IsSkipped())
            return;
        // Both are asked while the game builds its panel, so they are installed before any
        // OpenHall.
        SetInGameCompanions(&m_hintCompanions);
        SetPanelPartMaker(&m_searchMaker);
        // Lets the "inventory" elements of the panel's model become real slots, which the arrow
        // test finds by item name.
        GetObjectManager()->RegisterType("inventory", &CreateObjectOfType<cInventorySlot>);
        // Keeps the camera from moving the pointer ray, so the pointer stays where it is parked
        // next, at (5, 700), which lies on none of the boxes.
        GetObjectManager()->GetDefaultCamera()->SetSetsPointerRay(false);
        Point(5.0f, 700.0f);
        RegisterInventoryCommands();
        // "take" gives its item, as an item use of the way-finding.
        GetCommandFactory()->Register("take", [] () -> cCommand* { return new cRecordKeyword("take", 7); });
        UseSounds({"hint"});
        for (const auto& [name, nodes] : std::vector<std::pair<std::string, std::vector<cSquareNode>>>{
                 {"box", {{"dummy", 50, 50}}}, {"slot", {{"dummy", 80, 80}}}, {"frame", {{"dummy", 690, 120}}},
                 {"inventory", {{"key", 40, 20}, {"coin", 20, 20}}}}) {
            // The resources are kept in m_models so that TearDown can take them out of the
            // registry again. "inventory" carries the pictures of the two items, key and coin.
            m_models.push_back(std::make_unique<cGSceneResource>(name, MemoryLocation(SquareModelBytes(nodes))));
            m_models.back()->Register();
        }
        WriteScene("gamepanel", HintPanelModel());
        WriteScene("gamehint_effect_all", EffectModel("1"));
        WriteScene("gamehint_effect_down", EffectModel("1"));
        WriteScene("ispy_hint_effect", EffectModel("1"));
        // The close-ups and the yard have empty startup scripts: they offer no step of their own,
        // so a hint that appears there comes from what a test adds.
        WriteScene("hall_cu", LocationScene("hall_cu", Box("frame_cu", 400, 400)));
        AddScript("hall_cu", "<r><s name=\"startup\"/></r>");
        WriteScene("hall_cu2", LocationScene("hall_cu2", Box("inner", 400, 400)));
        AddScript("hall_cu2", "<r><s name=\"startup\"/></r>");
        WriteScene("yard", LocationScene("yard", Box("well", 400, 400)));
        AddScript("yard", "<r><s name=\"startup\"/></r>");
    }
    void TearDown() override
    {
        // The minigame is found through a global pointer. It is cleared first, so that a test that
        // stopped early does not leave it pointing at an object deleted with the game.
        g_currentMinigame = nullptr;
        if (!IsSkipped()) {
            // The game goes before the models are unregistered, since its scene objects are built
            // on them. The pointer is nulled so that nothing after this meets the deleted game.
            delete m_game;
            m_game = nullptr;
        }
        SetPanelPartMaker(nullptr);
        cLocationTest::TearDown();
        for (auto& model : m_models)
            model->Unregister();
    }

    // The game at the location (the hall's objects and that script), working, the mascot ready.
    cLocationForm* OpenHall(const std::string& script, const std::string& name = "hall")
    {
        // These four names are what the scripts refer to in "result". The door alone has a depth,
        // -500; the others lie at 0.
        WriteScene(name, LocationScene(name, Box("box", 100, 400) + Box("door", 700, 300, -500) +
                                                 Box("drawer", 300, 200) + Box("gate", 900, 400)));
        AddScript(name, script);
        GameMainForm* game = OpenGame(name);
        // A function that returns a value cannot use ASSERT_TRUE, so a failed wait is only
        // recorded here. The callers check the returned location themselves.
        EXPECT_TRUE(FramesUntil([game] {
            return !game->IsBusy() && game->GetLocation() != nullptr && game->GetLocation()->GetState() == cGameForm::kWorking;
        }));
        EXPECT_TRUE(Mascot()->IsReady());
        // Opening the game may play sounds of its own; clearing them lets the tests count from the
        // press.
        m_sounds.Clear();
        return game->GetLocation();
    }
    // The open close-up of `parent`, working.
    cLocationForm* OpenCloseUp(cLocationForm* parent, const std::string& name)
    {
        cSubLocationList* closeUps = parent->GetSubLocations();
        // Close-ups are opened by name from the list of the location they belong to, so a close-up
        // inside a close-up needs the outer one as parent.
        closeUps->Open(closeUps->GetOrCreate(name));
        cLocationForm* closeUp = closeUps->GetOpen();
        EXPECT_TRUE(FramesUntil([closeUp] { return closeUp->GetState() == cGameForm::kWorking; }));
        return closeUp;
    }

    cGamePanel& Panel() { return *GetCurrentGamePanel(); }
    cGameHint& Hint() { return Panel().GetHint(); }
    GamePanelMascot* Mascot() { return Panel().GetMascot(); }
    // The statistics are not part of the game object, so this count goes on from one game to the
    // next unless a test sets it back.
    static int32_t HintsCounted() { return GetPlayStatistics()->GetRecord().counters[4]; }
    size_t HintSounds() const { return m_sounds.Count(cSoundCall::kPlaySound, "hint"); }
    // The location's effect objects of that name.
    static std::vector<cGameObject*> Effects(cLocationForm* location, const std::string& name)
    {
        std::vector<cGameObject*> found;
        // An object scheduled for deletion can still be among the children, so it is left out. The
        // result keeps the order of the children.
        for (const auto& child : location->GetChildren())
            if (child->GetName() == name && !child->IsPendingDelete())
                found.push_back(child.get());
        return found;
    }
    static cVector3 WorldOf(cGameObject* object) { return CurrentWorldMatrix(object).GetTranslation(); }
    // Where a hint rings a box: the middle of its square, not the corner its place is.
    static cVector3 MiddleOf(cGameObject* box)
    {
        // The boxes are 50 wide with their origin in a corner, so the middle is 25 further each
        // way: the box at (100, 400) gives (125, 425).
        const cVector3 at = WorldOf(box);
        return {at.x + 25.0f, at.y + 25.0f, at.z};
    }
    static void LoadAskText(const std::string& group, const std::string& name, const std::string& text)
    {
        // The path a line is looked up by is spelled out in nested groups, "texts", "common",
        // "ask", then the given group and phrase. A failed ASSERT leaves this helper but not the
        // test that called it.
        cXmlDocument texts;
        ASSERT_TRUE(ParseXml(texts, "<s><group><group name=\"texts\"><group name=\"common\"><group name=\"ask\">"
                                    "<group name=\"" + group + "\"><phrase name=\"" + name + "\" text=\"" + text +
                                        "\"/></group></group></group></group></group></s>"));
        ASSERT_TRUE(GetTextManager()->LoadDocument(texts.m_root, "pc"));
    }

    cHintCompanions m_hintCompanions;
    cAskedSearchMaker m_searchMaker;
    std::vector<std::unique_ptr<cGSceneResource>> m_models;
};

std::string Startup(const std::string& body)
{
    return "<r><s name=\"startup\">" + body + "</s></r>";
}

// The simplest step a hint can find: a click on "box" gives a coin and needs nothing beforehand.
const std::string kTakeCoinAtBox = "<click><addinventory result=\"box\"><item name=\"coin\"/></addinventory></click>";

}  // namespace

TEST_F(GameHintLocationTest, APressTakesTheFirstMatchOfMinigameSearchPuzzleAndHelp)
{
    cLocationForm* hall = OpenHall(Startup(kTakeCoinAtBox));
    ASSERT_NE(hall, nullptr);

    // A running minigame is only skipped.
    auto* minigame = new MinigameBase("mg", hall);
    // The global is what marks a minigame as running. The press gives it the result "win" and
    // stops there, so nothing is counted, played or asked.
    g_currentMinigame = minigame;
    Hint().OnClick();
    EXPECT_EQ(minigame->GetResult(), "win");
    EXPECT_EQ(HintsCounted(), 0);
    EXPECT_EQ(HintSounds(), 0u);
    EXPECT_TRUE(Effects(hall, "gamehint_effect_all").empty()) << "no location asked";
    EXPECT_EQ(m_searchMaker.made->asked, 0);
    // Cleared before the deletion is scheduled, so that the next press neither skips this minigame
    // again nor follows a dead pointer.
    g_currentMinigame = nullptr;
    minigame->ScheduleDelete();

    // In the search's mode the search is asked; pointing takes the hint.
    Panel().SetModeInstant(2);
    m_searchMaker.made->points = true;
    Hint().OnClick();
    EXPECT_EQ(m_searchMaker.made->asked, 1);
    // State 4 is how the tests recognise a mascot that has given its hint. The hint is used up
    // here although the statistics do not count it.
    EXPECT_EQ(Mascot()->GetState(), 4);
    EXPECT_TRUE(Mascot()->GetAnimatedObject()->IsMotionPlaying("hint_activate"));
    EXPECT_EQ(HintsCounted(), 0);
    EXPECT_TRUE(Effects(hall, "gamehint_effect_all").empty());
    // Not pointing: on to the location.
    Mascot()->SetReady();
    // Now the search is asked and declines, so the same press goes on to the location's graph,
    // which lights the box and is counted.
    m_searchMaker.made->points = false;
    Hint().OnClick();
    EXPECT_EQ(m_searchMaker.made->asked, 2);
    EXPECT_EQ(HintsCounted(), 1);
    EXPECT_EQ(Effects(hall, "gamehint_effect_all").size(), 1u);
    Panel().SetModeInstant(0);
    // The effect lasts 1 s. Waiting 1.5 s clears it from the hall, which is checked for having
    // none after the puzzle's hint.
    Run(1.5f);

    // A puzzle in the open close-up places its own point; the graph is not asked.
    cLocationForm* closeUp = OpenCloseUp(hall, "hall_cu");
    auto* puzzle = new cPointingPuzzle("lock", closeUp);
    puzzle->SetVisible(true);
    SetClickEnabled(puzzle, true);
    Mascot()->SetReady();
    m_sounds.Clear();
    Hint().OnClick();
    EXPECT_EQ(Mascot()->GetState(), 4);
    EXPECT_EQ(HintSounds(), 1u);
    // Still 1: the puzzle's hint uses up the mascot and plays the sound, but the counter stays
    // where the graph's hint left it.
    EXPECT_EQ(HintsCounted(), 1);
    // The point is due after 0.5 s, so the frames of 0.4 and 0.2 s fall on either side of that
    // moment.
    Frame(0.4f);
    EXPECT_TRUE(Effects(closeUp, "gamehint_effect_all").empty()) << "not before 0.5 s";
    Frame(0.2f);
    const std::vector<cGameObject*> shown = Effects(closeUp, "gamehint_effect_all");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NEAR(WorldOf(shown[0]).x, cPointingPuzzle::kPoint.x, 1e-3f);
    EXPECT_NEAR(WorldOf(shown[0]).y, cPointingPuzzle::kPoint.y, 1e-3f);
    EXPECT_TRUE(Effects(hall, "gamehint_effect_all").empty());
    puzzle->ScheduleDelete();
    // The frame lets the deletion happen, so that the puzzle cannot answer the next press.
    Frame();

    // A help message showing stops the press before it is counted.
    m_hintCompanions.help->busy = true;
    // With the mascot made ready, the help message is the one thing left that can stop this press.
    Mascot()->SetReady();
    m_sounds.Clear();
    Hint().OnClick();
    EXPECT_EQ(HintsCounted(), 1);
    EXPECT_EQ(HintSounds(), 0u);
    EXPECT_TRUE(m_hintCompanions.m_dialog == nullptr || m_hintCompanions.m_dialog->m_lines.empty());
}

// The graph's step on the real scripts, each case in a fresh game at a location of its own.
TEST_F(GameHintLocationTest, ThePressShowsTheGraphsStepOrTheHeroinesLine)
{
    // One row is a startup script and what a press must do with it. "sounds" is the number of
    // "hint" sounds, "activated" whether the mascot is used up, "lines" what reaches the dialog.
    struct cCase {
        const char* what;
        std::string script;
        const char* effect;  // on "at" under hall; "" none
        const char* at;
        bool activated;
        size_t sounds;
        std::vector<std::string> lines;
    };
    // Sits inside a delay of -1, which does not end during the test. The step behind it is not
    // lit, and the heroine does not claim that there is nothing to do either.
    const std::string lever = "<click><addinventory result=\"drawer\"><item name=\"coin\"/></addinventory></click>";
    const cCase cases[] = {
        {"an action here", Startup(kTakeCoinAtBox), "gamehint_effect_all", "box", true, 2, {}},
        {"a way to a location never entered", Startup("<click><location result=\"gate\"><item name=\"yard\"/></location></click>"),
         "gamehint_effect_down", "gate", false, 1, {}},
        {"a running command waits", Startup("<delay><item name=\"-1\"/>" + lever + "</delay>"), "", "", false, 0, {}},
        {"nothing to do", Startup(""), "", "", false, 0, {"ask hint heroine exitkp", "start hint exitkp"}},
    };
    int n = 0;
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Numbered names, "hall0" to "hall3", keep the scene and script of one case away from the
        // next.
        cLocationForm* hall = OpenHall(c.script, "hall" + std::to_string(n++));
        ASSERT_NE(hall, nullptr);
        // A text is set beforehand so that finding it empty after the heroine's line proves that
        // the line cleared it.
        Panel().GetCursorManager().SetTooltipText(L"Box");
        Hint().OnClick();
        EXPECT_EQ(HintsCounted(), 1);
        // In this table the action here is the one case that uses up the mascot. Showing a way,
        // waiting and the heroine's line all leave it ready for another press, though each press
        // is counted.
        EXPECT_EQ(Mascot()->GetState() == 4, c.activated);
        EXPECT_EQ(Mascot()->IsReady(), !c.activated);
        EXPECT_EQ(HintSounds(), c.sounds);
        for (const char* name : {"gamehint_effect_all", "gamehint_effect_down"}) {
            const std::vector<cGameObject*> effects = Effects(hall, name);
            // One side is made a std::string because two char pointers would be compared by
            // address and not by text.
            if (name != std::string(c.effect)) {
                EXPECT_TRUE(effects.empty()) << name;
                continue;
            }
            ASSERT_EQ(effects.size(), 1u) << name;
            const cVector3 at = MiddleOf(hall->FindObject(c.at));
            EXPECT_NEAR(WorldOf(effects[0]).x, at.x, 1e-3f);
            EXPECT_NEAR(WorldOf(effects[0]).y, at.y, 1e-3f);
            // The effect is not just a child object: its "hint" motion is also entered in the
            // location's queue under the effect's name.
            EXPECT_TRUE(hall->GetActiveAreaStars()->Contains(name, "hint", 1));
        }
        EXPECT_EQ(m_hintCompanions.m_dialog->m_lines, c.lines);
        if (!c.lines.empty()) {
            EXPECT_EQ(Panel().GetCursorManager().GetTooltipText(), L"");
        }
        // The next case needs a new game, and the published pointer must not go on naming the
        // deleted one.
        delete m_game;
        m_game = nullptr;
        GameMainForm::Publish(nullptr);
        // Statistics and profile outlive the game, so both are set back by hand; otherwise the
        // next case would count from 1.
        GetPlayStatistics()->GetRecord().counters[4] = 0;
        // The next panel's mascot would take this one's recharge.
        GetCurrentGameProfile()->GetVariable("gpanel.__hint_state").clear();
    }
}

TEST_F(GameHintLocationTest, InTheBonusChapterTheHeroineSaysItsLineWhenItHasAText)
{
    // Set in the profile before the game opens, so the whole game runs as the bonus chapter.
    GetCurrentGameProfile()->GetVariable("global.ce_mode") = "true";
    OpenHall(Startup(""));
    Hint().OnClick();
    // A missing text must not leave the heroine silent: the hint falls back to the ordinary
    // "exitkp".
    EXPECT_EQ(m_hintCompanions.m_dialog->m_lines, (std::vector<std::string>{"ask hint heroine exitkp", "start hint exitkp"}))
        << "no text for the bonus line";
    m_hintCompanions.m_dialog->m_lines.clear();
    LoadAskText("hint", "exitkpce", "Nothing more here.");
    // No SetReady is needed between the presses, because a press that finds nothing to do leaves
    // the mascot ready.
    Hint().OnClick();
    EXPECT_EQ(m_hintCompanions.m_dialog->m_lines,
              (std::vector<std::string>{"ask hint heroine exitkpce", "start hint exitkpce"}));
}

TEST_F(GameHintLocationTest, EffectsKeepTheirDepthLimitsAndShowOncePerQueue)
{
    cLocationForm* hall = OpenHall(Startup(kTakeCoinAtBox));
    ASSERT_NE(hall, nullptr);
    // The effect's world z for a point's z, by the open close-ups.
    const auto shownZ = [this](cLocationForm* at, float z) {
        EXPECT_TRUE(Hint().ShowHintEffectAt({200.0f, 300.0f, z}, "gamehint_effect_all", ""));
        const std::vector<cGameObject*> shown = Effects(at, "gamehint_effect_all");
        // Clearing the queue takes the effect away, so that the next call finds its own effect
        // alone. Any number other than one is turned into 1e9, which fails the comparison.
        at->GetActiveAreaStars()->Clear();
        return shown.size() == 1 ? WorldOf(shown[0]).z : 1e9f;
    };
    // An effect is put 0.1 in front of its point, -10 giving -10.1, but no further than a limit.
    // In a location without a close-up that limit is -35, so -50 is pulled back to it.
    EXPECT_NEAR(shownZ(hall, -10.0f), -10.1f, 1e-4f);
    EXPECT_NEAR(shownZ(hall, -50.0f), -35.0f, 1e-4f);
    cLocationForm* closeUp = OpenCloseUp(hall, "hall_cu");
    // An open close-up moves the limit to -59, and a close-up inside that one moves it to -200.
    EXPECT_NEAR(shownZ(closeUp, -100.0f), -59.0f, 1e-4f);
    cLocationForm* inner = OpenCloseUp(closeUp, "hall_cu2");
    EXPECT_NEAR(shownZ(inner, -300.0f), -200.0f, 1e-4f);
    EXPECT_NEAR(shownZ(inner, -150.0f), -150.1f, 1e-4f) << "farther than the limit stays";
    // Closed from the inside out, waiting for each, as closing takes some frames. The presses that
    // follow have to reach the hall itself.
    closeUp->GetSubLocations()->Close(false);
    ASSERT_TRUE(FramesUntil([closeUp] { return closeUp->GetSubLocations()->GetOpen() == nullptr; }));
    hall->GetSubLocations()->Close(false);
    ASSERT_TRUE(FramesUntil([hall] { return hall->GetSubLocations()->GetOpen() == nullptr; }));
    Run(0.5f);

    // No model: false, no sound; a path naming nothing: found, nothing shown, one line.
    EXPECT_FALSE(Hint().ShowHintEffect("box", "gamehint_effect_", "up"));
    // Kind 5 with the cursor "up" asks for "gamehint_effect_up", the prefix joined with the
    // cursor. The fixture writes no such scene, so nothing can be shown and no sound may be
    // played.
    cHintTarget up;
    up.m_kind = 5;
    up.m_name = "gate";
    up.m_cursor = "up";
    m_sounds.Clear();
    Hint().ApplyResult(up);
    EXPECT_EQ(HintSounds(), 0u);
    EXPECT_TRUE(Hint().ShowHintEffect("nowhere", "gamehint_effect_all", ""));
    EXPECT_EQ(LogCount("Hint: no object \"nowhere\" in location \"hall\""), 1u);
    EXPECT_TRUE(Effects(hall, "gamehint_effect_all").empty());

    // Two presses while the first effect is queued: one effect, deleted once its "hint" has run.
    Hint().OnClick();
    Frame(0.1f);
    // Lets the second press through while the first effect, 1 s long, is still in the queue. It is
    // the queued entry that has to prevent a second effect, not a mascot that is recharging.
    Mascot()->SetReady();
    Hint().OnClick();
    std::vector<cGameObject*> shown = Effects(hall, "gamehint_effect_all");
    ASSERT_EQ(shown.size(), 1u);
    // A plain pointer would dangle once the effect is deleted during the run; the reference can be
    // tested afterwards.
    cObjectRef<cGameObject> effect(shown[0]);
    Frame(0.1f);
    EXPECT_TRUE(IsObjectAnimationPlaying(effect.Get(), "hint"));
    Run(1.2f);
    EXPECT_TRUE(effect.Get() == nullptr || effect->IsPendingDelete());
    EXPECT_FALSE(hall->GetActiveAreaStars()->Contains("gamehint_effect_all", "hint", 1));

    // Points of delay 0 and 0.5 in order; two due in one update both.
    Hint().AddHintPoint({100.0f, 100.0f, -10.0f}, 0.0f);
    // The prefix and "down" are joined into "gamehint_effect_down", so the two points can be told
    // apart by the effect they show. After 0.1 s only the point without a delay is due.
    Hint().AddHintPointForObject("drawer", "gamehint_effect_", 0.5f, "down");
    Frame(0.1f);
    EXPECT_EQ(Effects(hall, "gamehint_effect_all").size(), 1u);
    EXPECT_TRUE(Effects(hall, "gamehint_effect_down").empty());
    Run(0.5f);
    EXPECT_EQ(Effects(hall, "gamehint_effect_down").size(), 1u);
    // Both effects are removed, with a short run to carry that out, before the same two names are
    // counted again.
    hall->GetActiveAreaStars()->Clear();
    Run(0.1f);
    Hint().AddHintPoint({100.0f, 100.0f, -10.0f}, 0.1f);
    Hint().AddHintPointForObject("drawer", "gamehint_effect_", 0.2f, "down");
    // A single long frame passes both delays, 0.1 and 0.2 s. Showing one point per update would
    // leave the other waiting in the list.
    Frame(0.3f);
    EXPECT_EQ(Hint().GetHintPointCount(), 0u);
    EXPECT_EQ(Effects(hall, "gamehint_effect_all").size(), 1u);
    EXPECT_EQ(Effects(hall, "gamehint_effect_down").size(), 1u);
}

TEST_F(GameHintLocationTest, ANeededItemInTheStripGetsTheArrowOnceThePanelIsIn)
{
    // The key is in the profile before the game opens, so the strip has a slot for it from the
    // start.
    GetCurrentGameProfile()->ChangeInventoryCount("key", 1);
    cLocationForm* hall = OpenHall(Startup("<click name=\"key\"><dropinventory result=\"door\"><item name=\"key\"/>"
                                           "</dropinventory></click>"));
    ASSERT_NE(hall, nullptr);
    ASSERT_NE(Panel().GetInventory().FindSlot("key"), nullptr);
    // The panel is sent out and given 0.6 s for its 0.5 s slide, so the press finds it away and
    // has to bring it back first.
    Panel().ShowPanel(false);
    Run(0.6f);
    Hint().OnClick();
    // Action 4 is the arrow over a held item's slot. It stays pending while the panel moves,
    // because the slot has not reached its final place yet.
    EXPECT_EQ(Hint().GetPendingAction(), 4);
    EXPECT_TRUE(Panel().IsShowPanelMoving()) << "slides in";
    cGameObject* arrow = Panel().FindDescendant("hint_arrow");
    Frame(0.1f);
    EXPECT_EQ(Hint().GetPendingAction(), 4) << "waits for \"show_panel\"";
    EXPECT_TRUE(Effects(hall, "gamehint_effect_all").empty());
    // Once the slide is over, the same hint lights the door and starts the arrow; the pending
    // action returns to 0 when both have been shown.
    ASSERT_TRUE(FramesUntil([this] { return Hint().GetPendingAction() == 0; }, 0.1f));
    EXPECT_FALSE(Panel().IsShowPanelMoving());
    EXPECT_EQ(Effects(hall, "gamehint_effect_all").size(), 1u) << "on the door";
    EXPECT_TRUE(arrow->IsVisible());
    EXPECT_TRUE(IsObjectAnimationPlaying(arrow, "arrow"));
    // The strip must not scroll while the arrow points, or the slot would move away from under it.
    EXPECT_TRUE(Panel().GetInventory().IsScrollLocked());
    // The arrow takes the slot's position but no rotation or scale, so it is compared with the
    // identity apart from the translation.
    const cMatrix world = CurrentWorldMatrix(arrow);
    const cVector3 slot = WorldOf(Panel().GetInventory().FindSlot("key"));
    EXPECT_NEAR(world.m[0], 1.0f, 1e-4f) << "identity rotation";
    EXPECT_NEAR(world.m[1], 0.0f, 1e-4f);
    EXPECT_NEAR(world.m[4], 0.0f, 1e-4f);
    EXPECT_NEAR(world.m[5], 1.0f, 1e-4f);
    EXPECT_NEAR(world.m[12], slot.x, 1e-3f);
    EXPECT_NEAR(world.m[13], slot.y, 1e-3f);

    Hint().SetHintItem("coin");
    EXPECT_FALSE(IsObjectAnimationPlaying(arrow, "hide_arrow")) << "another item";
    // Naming the very item the arrow points at sends the arrow away early, before its 2 s are
    // over.
    Hint().SetHintItem("key");
    EXPECT_TRUE(IsObjectAnimationPlaying(arrow, "hide_arrow"));
    // "hide_arrow" takes 0.3 s, so 0.4 s sees it through to the end.
    Run(0.4f);
    EXPECT_FALSE(Panel().GetInventory().IsScrollLocked()) << "unlocked once \"arrow\" has ended";
}

// A close-up with nothing left to do leads back out through its close button to the work in the
// location that opened it; one in a close-up of a close-up leads out of both.
TEST_F(GameHintLocationTest, ACloseUpWhoseWorkIsDoneLeadsBackThroughItsCloseButton)
{
    // What makes a button a way out is its script: a click, a delay of 0 and a "sublocation"
    // without an item. The inner close-up calls its button "shut", so the object's name cannot be
    // what the hint goes by.
    const std::string closes = "<r><s name=\"startup\"><click><delay result=\"close\"><item name=\"0\"/><sublocation/>"
                               "</delay></click></s></r>";
    WriteScene("done_cu", LocationScene("done_cu", Box("frame_cu", 400, 400) + Box("close", 600, 600)));
    AddScript("done_cu", closes);
    WriteScene("done_cu2", LocationScene("done_cu2", Box("inner", 400, 400) + Box("shut", 500, 500)));
    AddScript("done_cu2", "<r><s name=\"startup\"><click><delay result=\"shut\"><item name=\"0\"/><sublocation/>"
                          "</delay></click></s></r>");
    // The hall still has work, the coin at "box", and that is what the close-ups should lead back
    // to. The click on "drawer" is the way from the hall into the close-up.
    cLocationForm* hall = OpenHall(Startup(kTakeCoinAtBox + "<click><sublocation result=\"drawer\"><item name=\"done_cu\"/>"
                                                            "</sublocation></click>"));
    ASSERT_NE(hall, nullptr);
    cLocationForm* closeUp = OpenCloseUp(hall, "done_cu");
    ASSERT_NE(closeUp, nullptr);
    cLocationForm* inner = nullptr;
    for (const char* button : {"close", "shut"}) {
        SCOPED_TRACE(button);
        // The inner close-up is opened in the second round only, so the first round presses with
        // one close-up open and the second with two. The light is looked for in the innermost one.
        if (inner == nullptr && std::string(button) == "shut") {
            inner = OpenCloseUp(closeUp, "done_cu2");
            ASSERT_NE(inner, nullptr);
        }
        cLocationForm* open = inner != nullptr ? inner : closeUp;
        Mascot()->SetReady();
        Hint().OnClick();
        const std::vector<cGameObject*> lit = Effects(open, "gamehint_effect_all");
        ASSERT_EQ(lit.size(), 1u);
        // The x alone tells the objects apart: "close" has its middle at 625 and "shut" at 525,
        // while the other box in either close-up is at 425.
        EXPECT_NEAR(WorldOf(lit[0]).x, MiddleOf(open->FindObject(button)).x, 1e-3f);
        EXPECT_TRUE(m_hintCompanions.m_dialog == nullptr || m_hintCompanions.m_dialog->m_lines.empty())
            << "no \"nothing to do\"";
    }
}

// Every command that gives the missing item is its source: a take, an "addinventory" on a
// plain click or on a held item's use, and one a minigame's win runs.
TEST_F(GameHintLocationTest, AMissingItemGivenByAnyCommandHasItsSourceLit)
{
    // Takes the place of the real command, so no minigame is started; the case is about the
    // commands nested under its "win" result.
    GetCommandFactory()->Register("game", [] () -> cCommand* { return new cRecordKeyword("game", 4); });
    const std::string use = "<click name=\"key\"><dropinventory result=\"door\"><item name=\"key\"/></dropinventory></click>";
    // The key comes second in the list, so a hint that looked at the first item alone would miss
    // this source.
    const std::string gives = "<addinventory><item name=\"coin\"/><item name=\"key\"/></addinventory>";
    const struct {
        const char* what;
        std::string source;
    } cases[] = {
        {"take", "<click><take result=\"drawer\" name=\"key\"/></click>"},
        {"addinventory", "<click><addinventory result=\"drawer\"><item name=\"key\"/></addinventory></click>"},
        {"a held item's use", "<click name=\"coin\"><addinventory result=\"drawer\"><item name=\"key\"/></addinventory></click>"},
        {"a minigame's win", "<click><game result=\"drawer\" name=\"mg\"><set_variables result=\"win\">" + gives +
                                 "</set_variables></game></click>"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cLocationForm* hall = OpenHall(Startup(use + c.source), "source" + std::to_string(n++));
        ASSERT_NE(hall, nullptr);
        Hint().OnClick();
        // Action 5 is the hint for an item not held: the source is lit on the next frame, and the
        // use is left for later.
        EXPECT_EQ(Hint().GetPendingAction(), 5);
        Frame(0.1f);
        // The source at once, the door's use waiting as a hint point.
        const std::vector<cGameObject*> lit = Effects(hall, "gamehint_effect_all");
        // Not an ASSERT, so that a failing case still reaches the cleanup below and the remaining
        // cases run; the guard after it protects the access to the first element.
        EXPECT_EQ(lit.size(), 1u);
        if (!lit.empty()) {
            EXPECT_NEAR(WorldOf(lit[0]).x, MiddleOf(hall->FindObject("drawer")).x, 1e-3f);
        }
        EXPECT_EQ(Hint().GetHintPointCount(), 1u);
        delete m_game;
        m_game = nullptr;
        GameMainForm::Publish(nullptr);
        // The recharge is stored in the profile, so without this the mascot of the next case would
        // not be ready.
        GetCurrentGameProfile()->GetVariable("gpanel.__hint_state").clear();
    }
}

TEST_F(GameHintLocationTest, AMissingItemsSourceLightsFirstAndItsUseHalfASecondLater)
{
    cLocationForm* hall = OpenHall(Startup("<click name=\"key\"><dropinventory result=\"door\"><item name=\"key\"/>"
                                           "</dropinventory></click><click><take result=\"drawer\" name=\"key\"/></click>"));
    ASSERT_NE(hall, nullptr);
    Hint().OnClick();
    EXPECT_EQ(Hint().GetPendingAction(), 5);
    EXPECT_EQ(HintSounds(), 2u) << "ApplyResult's and the step's";
    Frame(0.1f);
    // The pending action is finished after one frame, while the door goes on waiting as a hint
    // point with its own delay.
    EXPECT_EQ(Hint().GetPendingAction(), 0);
    std::vector<cGameObject*> lit = Effects(hall, "gamehint_effect_all");
    ASSERT_EQ(lit.size(), 1u);
    EXPECT_NEAR(WorldOf(lit[0]).x, MiddleOf(hall->FindObject("drawer")).x, 1e-3f) << "the source at once";
    EXPECT_EQ(Hint().GetHintPointCount(), 1u);
    // The door's effect, of the same name, shows while the drawer's still plays.
    Run(0.5f);
    // 0.6 s after the press the use is due and the drawer's 1 s effect is still playing, so there
    // are two. The later one is the second child, hence index 1.
    ASSERT_EQ(Effects(hall, "gamehint_effect_all").size(), 2u);
    EXPECT_NEAR(WorldOf(Effects(hall, "gamehint_effect_all")[1]).x, MiddleOf(hall->FindObject("door")).x, 1e-3f)
        << "the use 0.5 s later";

    // After a reset nothing of that hint shows.
    hall->GetActiveAreaStars()->Clear();
    Hint().OnClick();
    // A reset has to drop both halves of the hint, the pending source and the waiting use. The run
    // of 1 s is twice the 0.5 s delay, so a point left behind would have shown itself.
    Hint().Reset();
    Run(1.0f);
    EXPECT_TRUE(Effects(hall, "gamehint_effect_all").empty());
    EXPECT_EQ(Hint().GetHintPointCount(), 0u);
    EXPECT_EQ(Hint().GetPendingAction(), 0);
}
