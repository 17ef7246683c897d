// The panel's buttons and effects on a panel written in code over a real location "hall": the
// menu button and Escape, the exit button, the journal book frame by frame, the doll-house
// button's conditions, the end and one-shot effects, the slides and the minigame caption. The
// journal, the help and the dialogue are doubles whose state the tests set.
//
// Panel layout (panel space, y 0..100): "book_back" x 420..520, "smallbox" 500..600, "menu"
// 580..680, "panel_menu/exit" 800..900; "smallbox" overlaps the book at 500..520 and the menu at
// 580..600. The book's clips play on "cover" and "pages", the slides on "diary" and "house".

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/input_manager.h"
#include "engine/core/property_set.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_camera.h"
#include "engine/render/motion_player.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/panel/game_panel.h"
#include "platform/window/key_codes.h"
#include "tests/game/core/location_test_support.h"
#include "tests/game/core/object_probes.h"

namespace {

// Builds one <add_motion> for each name, all over the same keys 0 to 3. The length is text because
// it goes straight into the XML; with the default, a clip lasts 1 s.
std::string Clips(const std::vector<std::string>& names, const char* length = "1")
{
    std::string xml;
    for (const std::string& name : names)
        xml += "<add_motion name=\"" + name + "\" first=\"0\" last=\"3\" length=\"" + length + "\"/>";
    return xml;
}

// Two objects are called "minigame", and the one inside "frame" comes first, so a search by name
// alone could end on the wrong one; the caption test relies on this. "cover" and "pages" carry
// different clips so that a test can tell the two halves of the book's animation apart.
std::string PanelModel()
{
    return "<m><object name=\"hide_panel_parent\"/><object name=\"inv_panel\"/>"
           "<object name=\"minigame_panel\"><object name=\"frame\"><object name=\"minigame\"/></object>"
           "<object name=\"minigame\"/></object><object name=\"ispy_panel\"/>"
           "<object name=\"book_back\"/><object name=\"smallbox\" click_enable=\"true\"/><button name=\"menu\"/>"
           "<object name=\"panel_menu\"><button name=\"exit\"/></object>"
           "<object name=\"cover\" motion=\"anim.move\">" +
           Clips({"book_glow_start", "book_glow_stop", "book_open", "book_close"}) +
           "</object><object name=\"pages\" motion=\"anim.move\">" + Clips({"book_list", "book_list2"}) +
           "</object><object name=\"diary\" motion=\"anim.move\">" + Clips({"show_diary", "hide_diary"}) +
           "</object><object name=\"house\" motion=\"anim.move\">" + Clips({"show_house", "hide_house"}) +
           "</object></m>";
}

// A journal that is its own form. It counts the calls of Show and then runs the form's own Show,
// so the form still changes state as usual and tests can move it on with SelectState.
class cRecordingDiary : public cGameForm, public cInGameDiary {
public:
    explicit cRecordingDiary(cGameObject* parent) : cGameForm("diary", parent) {}
    cGameForm* GetForm() override { return this; }
    void Show() override
    {
        ++m_shows;
        cGameForm::Show();
    }
    int m_shows = 0;
};

// A help whose busy state is a plain flag, so a test can claim that help is showing without
// running any.
class cBusyHelp : public cGameForm, public cInGameHelp {
public:
    explicit cBusyHelp(cGameObject* parent) : cGameForm("help", parent) {}
    cGameForm* GetForm() override { return this; }
    bool IsBusy() const override { return m_busy; }
    bool m_busy = false;
};

// Hands the game the real panel and doubles for its companions. The pointers are kept so that
// tests can reach the doubles; they are null until the matching Make function has run, so use them
// after Open. A later call replaces the pointer with the newer object.
class cButtonCompanions : public cInGameCompanions {
public:
    cInGamePanel* MakeGamePanel(cGameObject* parent) override { return new cGamePanel(parent); }
    cInGameDialog* MakeDialogManager(cGameObject* parent) override { return m_dialog = new cTestDialog(parent); }
    cInGameHelp* MakeHelpManager(cGameObject* parent) override { return m_help = new cBusyHelp(parent); }
    cInGameDiary* MakeDiary(cGameObject* parent) override { return m_diary = new cRecordingDiary(parent); }
    cTestDialog* m_dialog = nullptr;
    cBusyHelp* m_help = nullptr;
    cRecordingDiary* m_diary = nullptr;
};

// Fixture for the tests below: SetUp writes two locations and registers the doubles, Open starts
// the game and lays out the clickable squares, and At and Escape drive one frame of input each. A
// click takes two calls of At, one with the button down and one with it up.
class PanelButtonsTest : public cLocationTest {
protected:
    void SetUp() override
    {
        cLocationTest::SetUp();
        if (IsSkipped())
            return;
        SetInGameCompanions(&m_buttons);
        // The end effect's model uses the tag <clip>, so the type must be known before that scene
        // is loaded.
        GetObjectManager()->RegisterType("clip", &CreateObjectOfType<cClipObject>);
        GetObjectManager()->GetDefaultCamera()->SetSetsPointerRay(false);
        WriteScene("hall", LocationScene("hall", ""));
        // The location's "exit" event leaves a trace in a variable, which is how the exit button's
        // test sees that the event ran.
        AddScript("hall", "<r><s name=\"startup\"><event name=\"exit\"><set_variables>"
                          "<item name=\"hall.exited\" arg=\"true\"/></set_variables></event></s></r>");
        // A real second location, so that a switch to it can finish and the button can also be
        // tried from inside it.
        WriteScene("dollhouse", LocationScene("dollhouse", ""));
        AddScript("dollhouse", "<r><s name=\"startup\"/></r>");
        // At y 500 the pointer is clear of all the squares, which end at y 100, so no test starts
        // with something hovered.
        Point(0.0f, 500.0f);
    }
    void TearDown() override
    {
        // The keyboard table belongs to the global input manager. An Escape left down would look
        // like a held key to the next test, and its first press would go unnoticed.
        ReleaseKeys();
        cLocationTest::TearDown();
    }

    // The game at that location ("" for none) with the panel of the model, working.
    cGamePanel* Open(const std::string& location, const std::string& model = PanelModel())
    {
        // Written before the game opens, because the panel is built from this scene.
        WriteScene("gamepanel", model);
        OpenGame(location);
        if (!location.empty()) {
            // Waits for more than the name: the switch must be over and the location working, or
            // the panel's rules would refuse input for reasons a test does not mean.
            EXPECT_TRUE(FramesUntil([this, &location] {
                cLocationForm* open = m_game->GetLocation();
                return !m_game->IsBusy() && open != nullptr && open->GetName() == location &&
                       open->GetState() == cGameForm::kWorking;
            }));
        }
        m_panel = GetCurrentGamePanel();
        EXPECT_NE(m_panel, nullptr);
        if (m_panel == nullptr)
            return nullptr;
        // A new player's game keeps the panel in.
        m_game->SetPanelVisible(true, true);
        const struct {
            const char* path;
            float x;
        } squares[] = {{"book_back", 420}, {"smallbox", 500}, {"menu", 580}, {"panel_menu/exit", 800}};
        // Objects missing from the model are passed over, so a panel without the buttons can be
        // opened the same way.
        for (const auto& square : squares)
            if (cGameObject* object = m_panel->FindByPath(square.path))
                SetSquare(object, square.x);
        Frame();
        return m_panel;
    }
    // Gives the object a square of 100 by 100 with its left edge at x and its top at y 0, so 580
    // covers 580 to 680. The same box goes into the shape and into the object's local bounds, so
    // the two agree.
    static void SetSquare(cGameObject* object, float x)
    {
        cCollisionPart square;
        square.kind = cCollisionPart::kPolygon;
        square.points = {{x, 0, 0}, {x + 100, 0, 0}, {x + 100, 100, 0}, {x, 100, 0}};
        square.bounds = cBoundingBox({x, 0, 0}, {x + 100, 100, 0});
        object->GetTransform().m_collisionShape.SetPartData(square);
        object->GetTransform().m_localBounds = square.bounds;
    }
    // The next frame's keyboard table with Escape as given.
    static void Escape(bool down)
    {
        cInputDeviceTable& keys = GetInputManager()->m_tables[cInputManager::SLOT_KEYBOARD];
        // The old table becomes the previous one and is copied back as the current one, so Escape
        // alone differs between the frames. Calling Escape(true) twice therefore gives a held key:
        // down in both tables, with no new press.
        keys.Exchange();
        std::copy(keys.m_previous, keys.m_previous + 256, keys.m_current);
        keys.m_current[KEY_ESCAPE] = down ? 0x80 : 0;
    }
    static void ReleaseKeys()
    {
        // Both tables are cleared. Clearing the current one alone would leave a key that looks
        // just released.
        cInputDeviceTable& keys = GetInputManager()->m_tables[cInputManager::SLOT_KEYBOARD];
        std::fill(keys.m_current, keys.m_current + 256, 0);
        std::fill(keys.m_previous, keys.m_previous + 256, 0);
    }
    // A frame with the pointer at (x, 50) and the primary button as given.
    void At(float x, bool down = false)
    {
        // The y of 50 is the middle of the squares, so x alone decides what is hit. Pointer and
        // button are set before the frame, which then sees both together.
        Point(x, 50.0f);
        Button(down);
        Frame();
    }
    // The clip current on the object, "-" when none plays.
    std::string Playing(const std::string& object) const
    {
        // The object must exist in the model and have a motion, as neither is checked here. A clip
        // that has run out gives "-", whatever name the player still holds.
        const cMotionPlayer* player = m_panel->FindDescendant(object)->GetMotionPlayer();
        return player->m_playing ? player->m_currentName : "-";
    }
    float ClipTime(const std::string& object) const { return m_panel->FindDescendant(object)->GetMotionPlayer()->m_time; }
    cGameForm* Options() const { return m_panel->GetOptionsForm()->GetForm(); }
    // True when three things hold together: the form is visible, it is the last child of its
    // parent, and its local translation is (0, 0, -1600). The list of siblings cannot be empty,
    // since the form itself is in it.
    bool OptionsShownLast() const
    {
        cGameForm* options = Options();
        const auto& siblings = options->GetParent()->GetChildren();
        const float* m = options->GetTransform().m_localMatrix.m;
        return options->IsVisible() && siblings.back().get() == options && m[12] == 0.0f && m[13] == 0.0f &&
               m[14] == -1600.0f;
    }
    // Undoes what OptionsShownLast looks for, not just the visibility. Otherwise the place and the
    // depth left by an earlier showing would let the next check pass without the panel having set
    // them again.
    void HideOptions()
    {
        Options()->SetVisible(false);
        Options()->MoveInParent(true);
        Options()->GetTransform().m_localMatrix.MakeTranslation({0.0f, 0.0f, 0.0f});
    }

    void CheckEndEffect(bool withMotion);

    // A member of the fixture, because SetInGameCompanions is given its address: it outlives
    // TearDown, which runs before the fixture's members are destroyed.
    cButtonCompanions m_buttons;
    cGamePanel* m_panel = nullptr;
};

}  // namespace

TEST_F(PanelButtonsTest, MenuAndEscapeShowTheOptionsFormLastAtItsDepth)
{
    ASSERT_NE(Open("hall"), nullptr);
    ASSERT_FALSE(OptionsShownLast());

    // The button: shown last at depth -1600, and the strip keeps the tooltip in this frame.
    At(650.0f, true);
    // 650 lies in "menu" alone, as "smallbox" ends at 600.
    At(650.0f, false);
    EXPECT_TRUE(OptionsShownLast());
    EXPECT_TRUE(m_panel->GetInventory().IsHovered());

    // Escape the same way, once for a held key.
    HideOptions();
    // Moving off the button first clears the strip's hover, so the check after Escape shows that
    // Escape itself does not set it.
    At(0.0f);
    Escape(true);
    Frame();
    EXPECT_TRUE(OptionsShownLast());
    EXPECT_FALSE(m_panel->GetInventory().IsHovered()) << "the tooltip rule is the button's";
    HideOptions();
    // The key was never let go, so this frame has it down in both tables. The form was hidden just
    // before and must stay so.
    Escape(true);
    Frame();
    EXPECT_FALSE(Options()->IsVisible()) << "held";
    Escape(false);
    Frame();

    // Escape needs "menu" visible and enabled and the panel shown.
    cGameObject* menu = m_panel->FindDescendant("menu");
    // Each row breaks one condition when called with false and restores it when called with true.
    // The flag is passed straight to the setter, so "undo" doubles as the value to set.
    const struct {
        const char* label;
        void (*fail)(GameMainForm*, cGamePanel*, cGameObject*, bool);
    } rows[] = {
        {"menu hidden", [](GameMainForm*, cGamePanel*, cGameObject* m, bool undo) { m->SetVisible(undo); }},
        {"menu disabled", [](GameMainForm*, cGamePanel*, cGameObject* m, bool undo) { m->SetEnabled(undo); }},
        {"panel not shown",
         [](GameMainForm* game, cGamePanel* panel, cGameObject*, bool undo) {
             game->SetPanelVisible(undo, true);
             // Still taking input: only the game's flag says it is not shown.
             panel->SelectState(cGameForm::kWorking);
             panel->SetVisible(true);
         }},
    };
    for (const auto& row : rows) {
        row.fail(m_game, m_panel, menu, false);
        Frame();
        Escape(true);
        Frame();
        EXPECT_FALSE(Options()->IsVisible()) << row.label;
        // The key is let go before the condition is restored, so that the frame after it cannot
        // take the old press for a valid one.
        Escape(false);
        row.fail(m_game, m_panel, menu, true);
        Frame();
        // A panel left disabled would make the next row pass for the wrong reason.
        ASSERT_TRUE(m_panel->IsEnabled()) << row.label;
    }

    // Busy with a switch: nothing.
    ASSERT_TRUE(m_game->RequestLocation("dollhouse", ""));
    Frame();
    ASSERT_TRUE(m_game->IsBusy());
    // Called directly, as a switch turns the panel off and a click might not reach it. This way
    // the busy check itself is tested.
    m_panel->OnMenuClick(nullptr);
    EXPECT_FALSE(Options()->IsVisible());
}

TEST_F(PanelButtonsTest, TheExitButtonFiresTheLocationsExitEvent)
{
    ASSERT_NE(Open("hall"), nullptr);
    At(850.0f, true);
    At(850.0f, false);
    EXPECT_TRUE(m_panel->GetInventory().IsHovered());
    // The button fires an event that a script answers, so the variable is polled over frames
    // instead of being read at once.
    ASSERT_TRUE(FramesUntil([this] { return Variable("hall.exited") == "true"; }));
}

TEST_F(PanelButtonsTest, TheBookGlowsOpensWithTheJournalAndClosesAfterIt)
{
    ASSERT_NE(Open("hall"), nullptr);
    cRecordingDiary* diary = m_buttons.m_diary;

    // Onto the book: the glow starts once; off it: it stops.
    At(450.0f);
    EXPECT_EQ(Playing("cover"), "book_glow_start");
    EXPECT_TRUE(m_panel->IsBookGlowing());
    // A glow started anew on each frame would put the clip back to its beginning, so its time
    // would not grow from one frame to the next.
    const float glowTime = ClipTime("cover");
    At(450.0f);
    EXPECT_GT(ClipTime("cover"), glowTime) << "not started again";
    At(0.0f);
    EXPECT_EQ(Playing("cover"), "book_glow_stop");
    EXPECT_FALSE(m_panel->IsBookGlowing());

    // A press while a dialogue runs: nothing.
    At(450.0f);
    // The pointer is already on the book and the glow is on, so the running dialogue is the one
    // thing that stops the press.
    m_buttons.m_dialog->m_active = true;
    At(450.0f, true);
    At(450.0f, false);
    EXPECT_EQ(diary->m_shows, 0);
    EXPECT_TRUE(m_panel->IsBookGlowing());
    m_buttons.m_dialog->m_active = false;

    // A press while glowing: the glow stops, the book opens, the journal shows.
    At(450.0f, true);
    // Checked after the press and before any release: the journal opens on the button going down.
    EXPECT_EQ(diary->m_shows, 1);
    EXPECT_EQ(Playing("cover"), "book_open");
    EXPECT_EQ(Playing("pages"), "book_list");
    EXPECT_FALSE(m_panel->IsBookGlowing());
    EXPECT_TRUE(m_panel->IsBookOpen());

    // While the journal appears or works the glow is left alone and the book stays open.
    for (int32_t state : {cGameForm::kAppear, cGameForm::kWorking}) {
        // On, off and on again, since the glow starts when the pointer comes onto the book.
        // "pages" still on "book_list" shows that the closing has not begun either.
        diary->SelectState(state);
        At(450.0f);
        At(0.0f);
        At(450.0f);
        EXPECT_FALSE(m_panel->IsBookGlowing()) << state;
        EXPECT_TRUE(m_panel->IsBookOpen()) << state;
        EXPECT_EQ(Playing("pages"), "book_list") << state;
    }
    At(0.0f);
    At(450.0f);
    EXPECT_FALSE(m_panel->IsBookGlowing());

    // The journal closed, pointer on the book: the first update closes the book, and the input
    // pass glows it again; leaving stops the glow.
    diary->SelectState(cGameForm::kHidden);
    At(450.0f);
    EXPECT_FALSE(m_panel->IsBookOpen());
    // Read from "pages", because "cover" carries both the closing clip and the glow, and the glow
    // starts in the same frame.
    EXPECT_EQ(Playing("pages"), "book_list2");
    EXPECT_TRUE(m_panel->IsBookGlowing());
    At(0.0f);
    EXPECT_EQ(Playing("cover"), "book_glow_stop");
}

TEST_F(PanelButtonsTest, ABookAScriptOpenedClosesOnceItsOpeningHasPlayed)
{
    ASSERT_NE(Open("hall"), nullptr);
    // Opened without the journal, so no working form holds the book open and the length of the
    // opening clip decides.
    m_panel->OpenBook();
    EXPECT_EQ(Playing("cover"), "book_open");
    EXPECT_EQ(Playing("pages"), "book_list");
    // "book_open" lasts 1 s.
    for (int i = 0; i < 9; ++i)
        Frame(0.1f);
    // 9 frames of 0.1 s make 0.9 s, just short of the clip's 1 s.
    EXPECT_TRUE(m_panel->IsBookOpen());
    EXPECT_EQ(Playing("cover"), "book_open");
    // This takes the time to 1.1 s, past the end of the clip. The panel notices the stopped clip
    // in its next update, so the book counts as open for one more frame.
    Frame(0.2f);
    EXPECT_EQ(Playing("cover"), "-");
    EXPECT_TRUE(m_panel->IsBookOpen()) << "closed in the update after it ends";
    Frame(0.1f);
    EXPECT_FALSE(m_panel->IsBookOpen());
    EXPECT_EQ(Playing("cover"), "book_close");
    EXPECT_EQ(Playing("pages"), "book_list2");
}

TEST_F(PanelButtonsTest, TheDollhouseButtonTakesThePlayerThereOnlyWhenEveryConditionHolds)
{
    ASSERT_NE(Open("hall"), nullptr);
    // The item in hand is what a successful press writes to "global.dollhouse".
    m_panel->GetInventory().HoldItem("key");
    cGameObject* box = m_panel->FindDescendant("smallbox");
    // Marker values the game would not write by itself, so a refused press can be told from one
    // that wrote an empty string.
    Variable("global.location") = "before";
    Variable("global.dollhouse") = "before";

    // One way for the press to be refused. The default x of 550 lies in "smallbox" alone, between
    // the book's end at 520 and the menu's start at 580; 510 and 590 fall in the overlaps, and 700
    // hits nothing.
    struct cRow {
        const char* label;
        std::function<void(bool)> fail;  // false: make the condition fail; true: undo
        float x = 550.0f;
        bool press = true;
    };
    GameMainForm* game = m_game;
    cGamePanel* panel = m_panel;
    cBusyHelp* help = m_buttons.m_help;
    // The last row must stay last: it leaves a switch pending, which would refuse the press in any
    // row after it. The nearly transparent box uses 0.0001 instead of 0, so the rule has to work
    // with a threshold and not with an exact zero.
    const cRow rows[] = {
        {"help showing", [help](bool undo) { help->m_busy = !undo; }},
        {"no press", [](bool) {}, 550.0f, false},
        {"smallbox hidden", [box](bool undo) { box->SetVisible(undo); }},
        {"smallbox transparent", [box](bool undo) { box->GetTransform().m_color[3] = undo ? 1.0f : 0.0001f; }},
        {"smallbox not click-enabled", [box](bool undo) { SetClickEnabled(box, undo); }},
        {"bonus chapter",
         [](bool undo) { GetCurrentGameProfile()->GetVariable("global.ce_mode") = undo ? "false" : "true"; }},
        {"minigame mode", [panel](bool undo) { panel->SetModeInstant(undo ? 0 : 1); }},
        {"pointer off smallbox", [](bool) {}, 700.0f},
        {"pointer also on menu", [](bool) {}, 590.0f},
        {"pointer also on book_back", [](bool) {}, 510.0f},
        {"request refused",
         [game, panel](bool undo) {
             // Nothing to put back here: the switch to "hall" finishes in the wait after the loop.
             if (undo)
                 return;
             // A switch pending; the panel, which the switch turns off, kept on.
             ASSERT_TRUE(game->RequestLocation("hall", ""));
             panel->SetEnabled(true);
         }},
    };
    for (const cRow& row : rows) {
        row.fail(false);
        // The game's own request writes "global.location" too.
        const std::string location = Variable("global.location");
        // A full click, down and then up, so the next row starts with the button released. In the
        // "no press" row both frames merely hover.
        At(row.x, row.press);
        At(row.x, false);
        // In the refused row the pending location is the row's own "hall". Seeing "dollhouse"
        // there would mean that the press had replaced a switch already under way.
        EXPECT_EQ(m_game->GetPendingLocation(), row.label == std::string("request refused") ? "hall" : "") << row.label;
        EXPECT_EQ(Variable("global.location"), location) << row.label;
        EXPECT_EQ(Variable("global.dollhouse"), "before") << row.label;
        row.fail(true);
    }
    // Lets the switch left by the last row finish, since a busy game would refuse the press below
    // too.
    ASSERT_TRUE(FramesUntil([this] {
        return !m_game->IsBusy() && m_game->GetLocation() != nullptr && m_game->GetLocation()->GetState() == 2;
    }));
    // Put in hand again after "hall" was loaded anew, so the check does not rest on the item
    // surviving a switch.
    m_panel->GetInventory().HoldItem("key");

    // Every condition holds: the request, the location left and the item in hand.
    At(550.0f, true);
    // The request is made in the frame of the press. "global.location" gets the place being left,
    // not the destination.
    EXPECT_EQ(m_game->GetPendingLocation(), "dollhouse");
    EXPECT_EQ(Variable("global.location"), "hall");
    EXPECT_EQ(Variable("global.dollhouse"), "key");
    ASSERT_TRUE(FramesUntil([this] {
        return !m_game->IsBusy() && m_game->GetLocation() != nullptr && m_game->GetLocation()->GetName() == "dollhouse";
    }));

    // In the doll house itself: nothing.
    Variable("global.location") = "before";
    // The same click that worked a moment ago. The request would lead to where the player already
    // is, and the variable must keep its marker.
    At(550.0f, true);
    At(550.0f, false);
    EXPECT_EQ(m_game->GetPendingLocation(), "");
    EXPECT_EQ(Variable("global.location"), "before");
}

TEST_F(PanelButtonsTest, WithNothingInHandTheDollhouseGetsAnEmptyItem)
{
    ASSERT_NE(Open("hall"), nullptr);
    // Set beforehand so that the empty string found afterwards is known to have been written by
    // the press.
    Variable("global.dollhouse") = "before";
    At(550.0f, true);
    EXPECT_EQ(m_game->GetPendingLocation(), "dollhouse");
    EXPECT_EQ(Variable("global.dollhouse"), "");
}

// "play_effect" lasts 2 s: as a motion beside the model animation, or as the model animation alone.
void PanelButtonsTest::CheckEndEffect(bool withMotion)
{
    // With a motion the tag becomes <clip name="burst" motion="anim.move"> holding a "play_effect"
    // of 2 s; without one it is a bare <clip name="burst"> that has its model animation alone.
    // Everything after this expects the same from both, apart from IsMotionPlaying.
    WriteScene("end_effect", std::string("<m><clip name=\"burst\"") +
                                 (withMotion ? " motion=\"anim.move\">" + Clips({"play_effect"}, "2") : ">") +
                                 "</clip></m>");
    ASSERT_NE(Open("hall"), nullptr);
    m_panel->PlayEndEffect();
    // A reference that reads null once the object is gone. A plain pointer could not show the
    // deletion checked further down.
    cObjectRef<cGameObject> effect = m_panel->GetEndEffect();
    ASSERT_NE(effect.Get(), nullptr);
    EXPECT_EQ(effect->GetName(), "endeffect");
    EXPECT_EQ(effect->GetParent(), m_panel);
    EXPECT_TRUE(effect->IsAnimationPlaying("play_effect"));
    EXPECT_EQ(effect->IsMotionPlaying("play_effect"), withMotion);
    EXPECT_TRUE(m_panel->IsEndEffectPlaying());
    Frame(0.5f);
    // 0.5 s of 2 s is 0.25.
    EXPECT_NEAR(m_panel->GetEndEffectProgress(), 0.25f, 1e-4f);
    Frame(0.5f);
    // Again at 1 s: the same object from the start.
    m_panel->PlayEndEffect();
    EXPECT_EQ(m_panel->GetEndEffect(), effect.Get());
    EXPECT_NEAR(m_panel->GetEndEffectProgress(), 0.0f, 1e-4f);
    // Counted from the restart at 1 s: 1.9 s is still inside the 2 s, so the effect would have
    // ended by now had the second call not started it over.
    Frame(1.9f);
    EXPECT_TRUE(m_panel->IsEndEffectPlaying());
    // At 2.1 s it has stopped. The panel drops its reference in this frame, while the object
    // itself goes in the next one, which is why the two are checked apart.
    Frame(0.2f);
    EXPECT_FALSE(m_panel->IsEndEffectPlaying());
    EXPECT_EQ(m_panel->GetEndEffect(), nullptr) << "forgotten in the first update after it stopped";
    EXPECT_FLOAT_EQ(m_panel->GetEndEffectProgress(), 0.0f);
    Frame();
    EXPECT_EQ(effect.Get(), nullptr) << "deleted";
    m_panel->PlayEndEffect();
    EXPECT_NE(m_panel->GetEndEffect(), nullptr) << "a new one";
}

TEST_F(PanelButtonsTest, TheEndEffectPlaysRestartsAndGoesOnceItHasPlayed)
{
    // The effect's progress comes from a motion that runs beside the model animation.
    CheckEndEffect(true);
}

TEST_F(PanelButtonsTest, AnEndEffectOfAModelAnimationAloneHasItsProgress)
{
    // There is no motion to ask here, so the progress has to come from the model animation.
    CheckEndEffect(false);
}

TEST_F(PanelButtonsTest, OneShotEffectsEachGoOnceNothingPlaysOnThem)
{
    WriteScene("slowdown_effect", "<m><object name=\"snail\" motion=\"anim.move\">" + Clips({"play_effect"}, "2") +
                                      "</object></m>");
    // A model without "play_effect" goes in the next update.
    WriteScene("still_effect", "<m><object name=\"still\"/></m>");
    ASSERT_NE(Open("hall"), nullptr);
    // Unlike the end effect, a second call while one plays adds another object. The two start 1 s
    // apart so that their ends can be told apart.
    m_panel->PlayOneShotEffect("slowdown_effect");
    Frame(1.0f);
    m_panel->PlayOneShotEffect("slowdown_effect");
    m_panel->PlayOneShotEffect("still_effect");
    // A model that cannot be found adds nothing, hence three effects from four calls.
    m_panel->PlayOneShotEffect("no_such_model");
    // The list shrinks as effects end, so the references are taken now. They keep the order of the
    // calls: two slow ones, then the still one.
    std::vector<cObjectRef<cGameObject>> effects;
    for (cGameObject* effect : m_panel->GetOneShotEffects())
        effects.emplace_back(effect);
    ASSERT_EQ(effects.size(), 3u);
    for (const auto& effect : effects) {
        EXPECT_EQ(effect->GetName(), "endeffect");
        EXPECT_EQ(effect->GetParent(), m_panel);
    }
    // The still effect has nothing playing, so it leaves the list in this update and is deleted in
    // the next. The slow ones are at 1.1 s and 0.1 s.
    Frame(0.1f);
    EXPECT_EQ(m_panel->GetOneShotEffects().size(), 2u);
    Frame(0.1f);
    EXPECT_EQ(effects[2].Get(), nullptr);
    // The first is now at 2.2 s and has left the list. The second is at 1.2 s and stays.
    Frame(1.0f);
    EXPECT_EQ(m_panel->GetOneShotEffects().size(), 1u) << "the first has played";
    Frame(0.1f);
    EXPECT_EQ(effects[0].Get(), nullptr);
    EXPECT_NE(effects[1].Get(), nullptr);
    // The second reaches 2.3 s and ends. One more short frame sees it deleted.
    Frame(1.0f);
    Frame(0.1f);
    EXPECT_TRUE(m_panel->GetOneShotEffects().empty());
    EXPECT_EQ(effects[1].Get(), nullptr);
}

TEST_F(PanelButtonsTest, SlidesAndTheMinigameCaption)
{
    ASSERT_NE(Open("hall"), nullptr);
    m_panel->ShowDiaryAndHouse(true);
    EXPECT_EQ(Playing("diary"), "show_diary");
    EXPECT_EQ(Playing("house"), "show_house");
    // The slides must not touch the book, whose clips have other names.
    EXPECT_EQ(Playing("cover"), "-") << "motions only, of those names";
    m_panel->ShowDiaryAndHouse(false);
    EXPECT_EQ(Playing("diary"), "hide_diary");
    EXPECT_EQ(Playing("house"), "hide_house");

    m_panel->SetMinigameCaption("minigames\\m1");
    // The caption belongs to the direct child of "minigame_panel". The one inside "frame" has the
    // same name and must stay empty.
    EXPECT_EQ(GetPropertyValue(m_panel->FindByPath("minigame_panel/minigame")->GetProperties(), "text_id"),
              "minigames\\m1");
    EXPECT_EQ(GetPropertyValue(m_panel->FindByPath("minigame_panel/frame/minigame")->GetProperties(), "text_id"), "")
        << "a deeper one";
}

TEST_F(PanelButtonsTest, WithoutItsObjectsModelsOrALocationNothingActs)
{
    // No location: no rule of the input acts, the exit does nothing.
    ASSERT_NE(Open(""), nullptr);
    // Over the book and then over "smallbox": hover, press and release, each in its own frame.
    for (float x : {450.0f, 550.0f}) {
        At(x);
        At(x, true);
        At(x, false);
    }
    Escape(true);
    Frame();
    EXPECT_FALSE(m_panel->IsBookGlowing());
    EXPECT_EQ(m_buttons.m_diary->m_shows, 0);
    EXPECT_EQ(m_game->GetPendingLocation(), "");
    EXPECT_FALSE(Options()->IsVisible());
    // Has no result to check. It passes by returning normally with no location there to receive
    // the event.
    m_panel->OnExitClick(nullptr);
}

TEST_F(PanelButtonsTest, APanelWithoutTheNamedObjectsRunsEveryOperation)
{
    // The model has none of the buttons, clips or captions, and Open skips the squares it cannot
    // place.
    ASSERT_NE(Open("hall", "<m><object name=\"hide_panel_parent\"/></m>"), nullptr);
    // Presses where the book and the box would be. With no objects there, neither the journal nor
    // a switch may start.
    At(450.0f, true);
    At(550.0f, true);
    Escape(true);
    Frame();
    EXPECT_EQ(m_game->GetPendingLocation(), "");
    EXPECT_EQ(m_buttons.m_diary->m_shows, 0);
    m_panel->OpenBook();
    // With neither "cover" nor "pages" to play on, the book must not count as open, as no clip
    // would ever end and close it.
    EXPECT_FALSE(m_panel->IsBookOpen());
    m_panel->ShowDiaryAndHouse(true);
    m_panel->SetMinigameCaption("minigames\\m1");
    // No scene was written for either effect in this test, so both calls have to cope with a model
    // that does not load.
    m_panel->PlayEndEffect();
    m_panel->PlayOneShotEffect("slowdown_effect");
    EXPECT_EQ(m_panel->GetEndEffect(), nullptr);
    EXPECT_FALSE(m_panel->IsEndEffectPlaying());
    EXPECT_FLOAT_EQ(m_panel->GetEndEffectProgress(), 0.0f);
    EXPECT_TRUE(m_panel->GetOneShotEffects().empty());
    EXPECT_FALSE(Options()->IsVisible());
    // One more update after all the calls, to show that none of them left a state behind that the
    // panel cannot run with.
    Frame();
}
