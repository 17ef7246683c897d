// Dialogues in the real game: a location written in code whose guard starts a dialogue through the
// real keyword under the dialogue shadow, its lines pressed on with the headless window's mouse
// (the shadow holds every other input), skipped, held back by the journal, cut off by leaving the
// location and started again on coming back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/game_text.h"
#include "engine/sound/sound_call_recorder.h"
#include "engine/sound/sound_player.h"
#include "game/core/form_list.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/neighbour_seams.h"
#include "game/core/scene_helpers.h"
#include "game/dialogue/dialog_manager.h"
#include "game/dialogue/phrase_bubble_form.h"
#include "game/scenario/command.h"
#include "game/scenario/command_factory.h"
#include "tests/game/main/game_main_test_support.h"
#include "tests/game/panel/square_models.h"
#include "tests/support/sound_builders.h"

namespace {

// The numbers index the four keys of the "move" track in data/anim.gscene, counted from 0. A first
// key above the last one makes the clip run backwards, as "move_out" does from 1 to 0.
std::string Clip(const std::string& name, int first, int last)
{
    return "<add_motion name=\"" + name + "\" first=\"" + std::to_string(first) + "\" last=\"" + std::to_string(last) +
           "\" length=\"0.2\"/>";
}

// The twelve numbers are three identity rows and then the translation, so At(200, 250) ends in the
// place 200, 250, 0. The leading space lets callers append it straight after another attribute.
std::string At(float x, float y)
{
    return " local=\"1 0 0 0 1 0 0 0 1 " + std::to_string(x) + " " + std::to_string(y) + " 0\"";
}

// A window whose "click" square lies at (x, y).
std::string Window(float x, float y)
{
    // The clips join end to end: move_in stops on key 1 where dialogue_start begins,
    // dialogue_start on key 2 where smile_show begins, and the reversed ones lead back the same
    // way. The moving body is placed 150 away in y from the "click" square, which has no motion
    // and so stays put for the mouse.
    return "<m><geometry name=\"body\" model=\"box.dummy\" motion=\"anim.move\"" + At(x, y - 150.0f) + ">" +
           Clip("move_in", 0, 1) + Clip("move_out", 1, 0) + Clip("dialogue_start", 1, 2) + Clip("dialogue_stop", 2, 1) +
           Clip("smile_show", 2, 3) + Clip("smile_hide", 3, 2) + "</geometry><geometry name=\"click\" model=\"box.dummy\"" +
           At(x, y) + "/><object name=\"cloud\"><text name=\"text\"/></object></m>";
}

std::string Placed(const std::string& name, float x, float y)
{
    return "<geometry name=\"" + name + "\" model=\"box.dummy\" tooltip=\"true\"" + At(x, y) + "/>";
}

// The guard's click: "talk" (a skip keeps its last line), then "loc_d.done"; the bell's: 0.3 s,
// then "talk" and "loc_d.rang".
constexpr const char* kScript = R"(<r><s name="startup"><click>
  <dialog result="guard"><item name="talk"/><item name="skip"/>
    <set_variables><item name="loc_d.done" arg="yes"/></set_variables></dialog>
  <delay result="bell"><item name="0.3"/>
    <dialog><item name="talk"/><set_variables><item name="loc_d.rang" arg="yes"/></set_variables></dialog></delay>
</click></s></r>)";

// Starts the game in "loc_d" from files written for each test and drives it with mouse presses and
// frames. The static helpers look the manager, shadow and windows up anew at each call, so nothing
// is held across a change of location.
class DialogueGameTest : public cGameMainTest {
protected:
    void SetUp() override
    {
        cGameMainTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be asked for
        // here, or the rest would run without a prepared game.
        if (IsSkipped())
            return;
        // "strings" names the dialogue too; "dialogs" replaces it with the lines the game plays.
        WriteRoot("localization.en/strings.xml",
                  "<s><group><group name=\"texts\"><group name=\"common\"><group name=\"default\"><group name=\"default\">"
                  "<phrase name=\"game_title\" text=\"Probe Title\"/><phrase name=\"l1\" text=\"Good evening.\"/>"
                  "<phrase name=\"l2\" text=\"Halt.\"/><phrase name=\"l3\" text=\"Boo.\"/></group></group></group>"
                  "</group></group><group name=\"dialogs\"><group name=\"loc_d\"><d name=\"talk\">"
                  "<l name=\"guard\" text=\"Old\"/></d></group></group></s>");
        // The ghost speaks the third line but gets no dialog_window_ghost scene below. That gives
        // the tests a speaker whose window has no "click" object.
        WriteRoot("data/dialogs.xml", "<d><group name=\"loc_d\"><dialog name=\"talk\"><line name=\"heroine\" text_id=\"l1\" "
                                      "anim=\"smile\"/><line name=\"guard\" text_id=\"l2\"/><line name=\"ghost\" "
                                      "text_id=\"l3\"/></dialog></group></d>");
        WriteRoot("data/box.gscene", SquareModelBytes({{"dummy", 100, 100}}));
        // Four keys at y 0, 10, 20 and 30, one for each key number the window clips use (0 to 3).
        cTrackKeys move{"move", {0, 1, 2, 3}, {}, {}, {}, {}};
        for (int i = 0; i < 4; ++i)
            move.translations.push_back({0.0f, 10.0f * i, 0.0f});
        WriteRoot("data/anim.gscene", MotionTrackBytes({move}));
        WriteRoot("data/dialog_window_heroine.rscene", Window(200.0f, 250.0f));
        WriteRoot("data/dialog_window_guard.rscene", Window(650.0f, 250.0f));
        WriteRoot("data/bubble_window.rscene", "<m><text name=\"text\"/><geometry name=\"close\" model=\"box.dummy\"/>"
                                               "<object name=\"circle\"><object name=\"portrait_guard\"/></object></m>");
        WriteRoot("data/form_dialog_shadow.rscene",
                  "<m><object name=\"shadow\"><button name=\"skip\" model=\"box.dummy\"" + At(850.0f, 50.0f) + "/></object></m>");
        WriteRoot("data/loc_d.rscene", "<m><object name=\"loc_d\">" + Placed("guard", 400.0f, 450.0f) +
                                           Placed("bell", 100.0f, 450.0f) + "</object></m>");
        WriteRoot("data/loc_d.xml", kScript);
        WriteRoot("data/loc_e.rscene", "<m><object name=\"loc_e\">" + Placed("door", 400.0f, 450.0f) + "</object></m>");
        WriteRoot("data/loc_e.xml", "<r><s name=\"startup\"/></r>");
        WriteRoot("data/l02_mv_flyout.wav", sound_builder::Wav(sound_builder::cFmt(), std::string(400, '\0')));
        // Every file must be written by now, as the start goes straight to the location. If this
        // fails, the test body is not run but TearDown still is.
        ASSERT_TRUE(Start("-location loc_d"));
        // Sounds played during Start itself are not recorded; Flyouts() counts from here on.
        GetSoundPlayer()->SetCallListener(&m_sounds);
        ASSERT_TRUE(InLocation("loc_d"));
    }
    void TearDown() override
    {
        // The player holds a pointer to m_sounds, a member of this fixture, so it is taken back
        // before the fixture dies. The check covers a SetUp that ended before there was a player;
        // m_main is tested for the same reason.
        if (cSoundPlayer::IsCreated())
            GetSoundPlayer()->SetCallListener(nullptr);
        if (m_main)
            m_main->ShutDown();
        cGameMainTest::TearDown();
    }

    static cDialogManager* Manager() { return dynamic_cast<cDialogManager*>(GetGameMainForm()->GetDialogManager()); }
    static cGameForm* Shadow() { return GetGameMainForm()->GetFormList()->Find("form_dialog_shadow"); }
    static std::string Variable(const std::string& name) { return GetCurrentGameProfile()->FindVariable(name); }
    // A missing window, a missing text object and an empty text all give L"", so compare the
    // result with a line that has words.
    static std::wstring Said(const std::string& window)
    {
        cGameForm* form = Manager()->FindWindow(window);
        auto* text = form != nullptr ? dynamic_cast<cGameText*>(form->FindDescendant("text")) : nullptr;
        return text != nullptr ? text->GetTextRenderObject().GetText() : L"";
    }
    // A press and release 40 into the object's square.
    void Click(cGameObject* object)
    {
        // A failed assertion leaves this helper alone: the calling test goes on, with the failure
        // recorded.
        ASSERT_NE(object, nullptr);
        // The square starts at the object's translation. The guard, placed at (400, 450), is
        // pressed at (440, 490) as long as its parents add no offset.
        cVector3 at = CurrentWorldMatrix(object).GetTranslation();
        at.x += 40.0f;
        at.y += 40.0f;
        MovePointerTo(at);
        Press(true);
        Press(false);
    }
    void ClickScene(const std::string& name) { Click(GetGameMainForm()->GetLocation()->FindObject(name)); }
    // Past the press delay, then a press on the click object of the speaker's window (or beside
    // every window when it has none).
    void NextLine()
    {
        for (int i = 0; i < 15; ++i)
            Frame();
        cGameForm* speaker = Manager()->GetSpeakerWindow();
        ASSERT_NE(speaker, nullptr);
        cGameObject* click = speaker->FindDescendant("click");
        if (click != nullptr) {
            Click(click);
        } else {
            // Taken for the ghost. The point is also well away from the guard and the bell, which
            // stand at y 450 with squares of 100.
            MovePointerTo({500.0f, 700.0f, 0.0f});
            Press(true);
            Press(false);
        }
    }
    // The count runs on through the whole test and is never reset, so a second dialogue is
    // expected to bring it to 2.
    size_t Flyouts() const { return m_sounds.Count(cSoundCall::kPlaySound, "l02_mv_flyout"); }

    cSoundCallRecorder m_sounds;
};

}  // namespace

TEST_F(DialogueGameTest, TheGuardsDialogueRunsUnderTheShadowUntilItsWindowsHaveLeft)
{
    for (const char* keyword : {"dialog", "changedialog", "ask"})
        EXPECT_NE(std::unique_ptr<cCommand>(GetCommandFactory()->Create(keyword)), nullptr) << keyword;
    ASSERT_NE(Manager(), nullptr);
    ASSERT_NE(dynamic_cast<PhraseBubbleForm*>(GetGameMainForm()->GetPhraseBubble()), nullptr);
    EXPECT_EQ(GetGameMainForm()->GetPhraseBubble()->GetForm()->GetName(), "phrase_bubble_form");
    ASSERT_NE(Shadow(), nullptr);

    ClickScene("guard");
    EXPECT_EQ(Manager()->GetCurrentName(), "talk");
    // The "skip" item in the guard's script becomes a keep count of 1: of the three lines, a skip
    // leaves the last.
    EXPECT_EQ(Manager()->GetSkipKeep(), 1);
    // Three lines show that dialogs.xml replaced the "talk" in strings.xml, which has a single
    // line, "Old".
    EXPECT_EQ(Manager()->GetLineCount(), 3);
    EXPECT_TRUE(Shadow()->IsOpen());
    EXPECT_EQ(GetObjectManager()->GetModalTop(), Shadow());
    EXPECT_EQ(Flyouts(), 1u);
    EXPECT_TRUE(GetGameMainForm()->IsInputBlocked());

    // Presses on the windows' click objects reach the dialogue under the modal shadow.
    ASSERT_TRUE(FramesUntil([] { return Manager()->GetSpeakerWindow() != nullptr; }));
    EXPECT_EQ(Said("heroine"), L"Good evening.");
    NextLine();
    EXPECT_EQ(Manager()->GetSpeakerWindow(), Manager()->FindWindow("guard"));
    EXPECT_EQ(Said("guard"), L"Halt.");
    NextLine();
    // Two nulls would compare equal here; the speaker check inside the next NextLine() rules that
    // out.
    EXPECT_EQ(Manager()->GetSpeakerWindow(), Manager()->FindWindow("ghost"));
    EXPECT_EQ(m_log.Count("dialog_window_ghost"), 1u);
    EXPECT_EQ(Variable("loc_d.done"), "");

    // The last press: the shadow goes as the windows start to leave, "done" once they have.
    NextLine();
    EXPECT_TRUE(Manager()->IsIdleWithCharacters());
    EXPECT_NE(Shadow()->GetState(), cGameForm::kWorking);
    // The commands nested in the dialog wait for the windows to leave, not for the last press.
    EXPECT_EQ(Variable("loc_d.done"), "");
    ASSERT_TRUE(FramesUntil([] { return !Variable("loc_d.done").empty(); }));
    EXPECT_FALSE(Manager()->IsActive());
    // The window is still found by name after the dialogue, merely hidden.
    EXPECT_FALSE(Manager()->FindWindow("heroine")->IsVisible());
    EXPECT_FALSE(GetGameMainForm()->IsInputBlocked());
    EXPECT_EQ(Flyouts(), 1u);

    // Again, skipped after its first line: the last line stays, one press ends it.
    ASSERT_TRUE(FramesUntil([] { return Shadow()->GetState() == cGameForm::kHidden || Shadow()->GetState() == cGameForm::kDone; }));
    // The shadow is modal while open, so a click on the guard has to wait until it has gone.
    for (int i = 0; i < 30; ++i)
        Frame();
    ClickScene("guard");
    EXPECT_EQ(Flyouts(), 2u);
    ASSERT_TRUE(FramesUntil([] { return Manager()->GetSpeakerWindow() != nullptr; }));
    for (int i = 0; i < 15; ++i)
        Frame();
    Click(Shadow()->FindDescendant("skip"));
    ASSERT_TRUE(FramesUntil([] { return Manager()->GetSpeakerWindow() == Manager()->FindWindow("ghost"); }));
    // His window read "Halt." in the first run. Finding the opening line's text there now shows
    // that his own line was not set again.
    EXPECT_EQ(Said("guard"), L"Good evening.") << "the guard's line was skipped, not shown";
    // The ghost's line has already left the queue, so the next press ends the dialogue.
    EXPECT_TRUE(Manager()->GetQueue().empty());
    NextLine();
    EXPECT_TRUE(Manager()->IsIdleWithCharacters());
}

TEST_F(DialogueGameTest, NothingStartsWhileTheJournalIsOpen)
{
    ClickScene("bell");
    cGameForm* diary = GetGameMainForm()->GetDiary()->GetForm();
    // The journal has to open within the bell's 0.3 s delay, so no frames are run between the
    // click and this call.
    diary->Show();
    // These outlast the 0.3 s if a frame takes more than 6 ms (0.3 s / 50). With shorter frames
    // the two checks below would pass without the journal holding anything back.
    for (int i = 0; i < 50; ++i)
        Frame();
    EXPECT_EQ(Manager()->GetCurrentName(), "");
    // No start sound either: the dialogue is held before it begins, not begun and paused. Hiding
    // the journal then starts it without a second click.
    EXPECT_EQ(Flyouts(), 0u);
    diary->Hide();
    ASSERT_TRUE(FramesUntil([] { return Manager()->GetCurrentName() == "talk"; }));
    EXPECT_TRUE(Shadow()->IsOpen());
    EXPECT_EQ(Flyouts(), 1u);
}

TEST_F(DialogueGameTest, ADialogueCutOffByLeavingStartsAgainOnComingBack)
{
    ClickScene("guard");
    ASSERT_TRUE(FramesUntil([] { return Manager()->GetSpeakerWindow() != nullptr; }));
    // Moving on to the second line lets the end of the test tell a restart, with the heroine
    // speaking, from a resume, with the guard speaking.
    NextLine();
    ASSERT_EQ(Manager()->GetSpeakerWindow(), Manager()->FindWindow("guard"));

    ASSERT_TRUE(GetGameMainForm()->RequestLocation("loc_e", ""));
    ASSERT_TRUE(InLocation("loc_e"));
    EXPECT_FALSE(Manager()->IsActive());
    EXPECT_EQ(Manager()->GetCurrentName(), "");
    // Being cut off does not count as finishing, so the commands after the dialogue have not run.
    EXPECT_EQ(Variable("loc_d.done"), "");

    // Nobody clicks the guard this time; coming back is enough to start the dialogue.
    ASSERT_TRUE(GetGameMainForm()->RequestLocation("loc_d", ""));
    ASSERT_TRUE(FramesUntil([] { return Manager()->GetSpeakerWindow() != nullptr; }));
    EXPECT_EQ(Manager()->GetCurrentName(), "talk");
    EXPECT_EQ(Manager()->GetSpeakerWindow(), Manager()->FindWindow("heroine"));
    EXPECT_TRUE(Shadow()->IsOpen());
    EXPECT_EQ(Variable("loc_d.done"), "");
}
