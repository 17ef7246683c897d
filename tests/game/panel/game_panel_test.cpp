// The panel on a "gamepanel" written in code: its construction with and without the model, the
// sub-panel modes and their cross-fades, sliding in and out, the "gpanel" record, the score, the
// options form and the message boxes. Keys, the console and the pointer in a running game are in
// tests/game/main/game_panel_game_test.cpp.

#include "game/panel/game_panel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/cheat_manager.h"
#include "engine/objects/game_edit_box.h"
#include "engine/objects/game_text.h"
#include "engine/objects/message_boxes.h"
#include "engine/render/font_resource.h"
#include "engine/render/motion_player.h"
#include "engine/render/text_renderer.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form_profile.h"
#include "tests/game/panel/panel_test_support.h"
#include "platform/window/key_codes.h"
#include "tests/support/log_capture.h"

namespace {

// 7.101's named objects. "slide" carries the clips on the track "anim.move" (keys a second apart,
// x 10 per key): "show_panel" keys 0 to 2 in 1 s, "reset" 0.25 s, "start" 0.5 s, "main" 2 s.
std::string PanelModel(bool withHidePanelParent = true)
{
    std::string xml = "<m>";
    // Leaving this object out gives a model that loads but has nothing to bind the "gpanel" record
    // to, which is a different case from having no model at all.
    if (withHidePanelParent)
        xml += "<object name=\"hide_panel_parent\"><object name=\"box\"/></object>";
    // The three sub-panels and "bird" are children of "slide", so its clips carry them along while
    // their own local matrices stay put. "panel_menu" stands beside it and does not slide.
    return xml +
           "<object name=\"slide\" motion=\"anim.move\">"
           "<add_motion name=\"show_panel\" first=\"0\" last=\"2\" length=\"1\"/>"
           "<add_motion name=\"reset\" first=\"0\" last=\"1\" length=\"0.25\"/>"
           "<add_motion name=\"start\" first=\"0\" last=\"1\" length=\"0.5\"/>"
           "<add_motion name=\"main\" first=\"1\" last=\"2\" length=\"2\"/>"
           "<object name=\"inv_panel\"><object name=\"mouse_over\"/></object>"
           "<object name=\"minigame_panel\"/><object name=\"ispy_panel\"/>"
           "<object name=\"bird\" motion=\"anim.move\"><add_motion name=\"hint_reload\" first=\"0\" last=\"2\" length=\"1\"/></object>"
           "<object name=\"menu\"/><object name=\"smallbox\"/><object name=\"book_back\"/>"
           "</object><object name=\"panel_menu\"><object name=\"exit\"/><text name=\"score_add\"/>"
           "<object name=\"window_points\"><text name=\"text_points\"/></object></object></m>";
}

// Sub-panels that slide with "show_panel" themselves (x 0 out, 20 in, in 0.4 s), beside
// "buttons", which slides alone.
std::string SlidingSubPanels()
{
    // This also closes the start tag that each object below opens, so it must come last among the
    // attributes.
    const std::string slides = "motion=\"anim.move\"><add_motion name=\"show_panel\" first=\"0\" last=\"2\" length=\"0.4\"/>";
    // "ispy_panel" gets no clip here, so only the other two sub-panels move by themselves.
    return "<m><object name=\"hide_panel_parent\"/><object name=\"buttons\" " + slides +
           "</object><object name=\"inv_panel\" " + slides + "<object name=\"mouse_over\"/></object>"
           "<object name=\"minigame_panel\" " + slides + "</object><object name=\"ispy_panel\"/></m>";
}

// Keeps the order of the children, so a comparison checks their order as well as which ones exist.
std::vector<std::string> ChildNames(const cGameObject* object)
{
    std::vector<std::string> names;
    for (const auto& child : object->GetChildren())
        names.push_back(child->GetName());
    return names;
}

class GamePanelTest : public cPanelTest {
protected:
    void SetUp() override
    {
        cPanelTest::SetUp();
        // The base SetUp may skip the test, which returns from that function only; nothing below
        // may run then.
        if (IsSkipped())
            return;
        AddMoveTrack();
        // The console's font.
        auto* font = new cFontResource("console_font", cResourceLocation());
        font->Register();
        // The fixture's list keeps the font, and TearDown ends the text service before the base
        // class clears up.
        m_resources.emplace_back(font);
        // The construction test expects the console's input field to use this id. A result of 0 is
        // taken as a failure to add the font.
        ASSERT_NE(GetTextRenderer()->AddFont(63, "console_font"), 0);
        // The scene the console is built from. The tests reach its title and its field by these
        // nested names.
        AddXmlScene("edit_box", "<m><object name=\"window_profile_small_q\"><text name=\"text_title\"/>"
                                "<text name=\"text_window\"/><editbox name=\"edit_box\"/><button name=\"ok\"/>"
                                "<button name=\"cancel\"/></object></m>");
    }

    void TearDown() override
    {
        // The texts hold the font through the text service.
        GameMainForm::Publish(nullptr);
        // The order matters: first the objects with their texts, then the text service, and the
        // resources last in the base class. The checks keep a skipped SetUp, which may have
        // created neither service, from failing here.
        if (cObjectManager::IsCreated())
            SingletoneBase::Destroy(GetObjectManager());
        if (cTextRenderer::IsCreated())
            SingletoneBase::Destroy(GetTextRenderer());
        cPanelTest::TearDown();
    }

    // The game form and its panel built, not yet shown.
    cGamePanel* BuildPanel(const std::string* model)
    {
        // With null no scene is added by this call, but one added earlier in the same test stays
        // registered.
        if (model != nullptr)
            AddXmlScene("gamepanel", *model);
        // The former form is neither deleted nor remembered here, so a test that builds twice has
        // to keep the old pointer itself.
        m_game = new GameMainForm("game", Root());
        m_game->SetVisible(true);
        // Published before the panel is asked for, since GetCurrentGamePanel is told nothing about
        // which form is meant.
        GameMainForm::Publish(m_game);
        m_panel = GetCurrentGamePanel();
        return m_panel;
    }
    // Null for a name the panel does not have. The two helpers below use the result unchecked, so
    // they are only for names in the test's model.
    cGameObject* Find(const std::string& name) const { return m_panel->FindDescendant(name); }
    float Alpha(const std::string& name) const { return Find(name)->GetTransform().m_color[3]; }
    // Element 12 is the x of the translation. It is local: a sub-panel carried by "slide" does not
    // show that movement here, while one with a clip of its own does.
    float X(const std::string& name) const { return Find(name)->GetTransform().m_localMatrix.m[12]; }
    // The fades write the pose at their time, then advance: a frame of dt, then one of 0 to see
    // the pose at the new time.
    void Advance(float dt)
    {
        Step(dt);
        Step(0.0f);
    }
    // The part before the dot names the record and the rest the variable in it, as in
    // "gpanel.panel_visible".
    static std::string Variable(const std::string& name) { return GetCurrentGameProfile()->FindVariable(name); }
    // Needs a model in which "slide" exists and has a motion, as PanelModel does.
    cMotionPlayer& Slide() const { return *Find("slide")->GetMotionPlayer(); }
    static std::wstring Shown(cGameObject* text)
    {
        // The cast also gives null for a null object, so a text that was not found turns up as a
        // failed comparison and not as a crash.
        auto* object = dynamic_cast<cGameText*>(text);
        return object != nullptr ? object->GetTextRenderObject().GetText() : L"<none>";
    }
};

}  // namespace

TEST_F(GamePanelTest, TheModelGivesThePanelItsPlaceItsPartsItsRecordAndTheConsole)
{
    cLogCapture log;
    LocationFormProfile& record = GetCurrentGameProfile()->GetLocationProfile("gpanel");
    // Put into the record before the panel exists, so "box" can be hidden below only if
    // construction replays the record's commands.
    record.m_commands.push_back({"box", {"false"}, kJournalVisible, 0.0f});
    const std::string model = PanelModel();
    ASSERT_NE(BuildPanel(&model), nullptr);

    const cMatrix& local = m_panel->GetTransform().m_localMatrix;
    for (int i = 0; i < 16; ++i) {
        // An identity matrix except for the z scale of 0.1 at 10 and the z offset of -1500 at 14.
        const float expected = i == 0 || i == 5 ? 1.0f : i == 10 ? 0.1f : i == 14 ? -1500.0f : i == 15 ? 1.0f : 0.0f;
        EXPECT_FLOAT_EQ(local.m[i], expected) << i;
    }
    EXPECT_EQ(m_panel->GetParent(), m_game);
    // The record is bound to "hide_panel_parent" and replayed there.
    EXPECT_EQ(record.GetRoot(), m_panel->FindChild("hide_panel_parent"));
    EXPECT_FALSE(Find("box")->IsVisible());
    // The mascot rides on "inv_panel" with "bird"; the cursor manager, the strip's combine effect
    // and the options form follow the model's children; the console joins at the next update.
    ASSERT_NE(m_panel->GetMascot(), nullptr);
    EXPECT_EQ(m_panel->GetMascot()->GetParent(), Find("inv_panel"));
    EXPECT_EQ(m_panel->GetMascot()->GetAnimatedObject(), Find("bird"));
    EXPECT_EQ(ChildNames(m_panel), (std::vector<std::string>{"hide_panel_parent", "slide", "panel_menu", "cursor_manager", "combine", "in_game_options"}));
    EXPECT_TRUE(Slide().m_playing);
    // Construction itself starts the "reset" clip; no frame has been run yet.
    EXPECT_EQ(Slide().m_currentName, "reset");
    // The modes number the sub-panels: 0 is "inv_panel", 1 "minigame_panel", 2 "ispy_panel". Only
    // the current one is enabled.
    EXPECT_EQ(m_panel->GetMode(), 0);
    EXPECT_TRUE(Find("inv_panel")->IsEnabled());
    EXPECT_FALSE(Find("ispy_panel")->IsEnabled());
    EXPECT_FALSE(m_panel->GetOptionsForm()->GetForm()->IsVisible());
    EXPECT_FALSE(log.Contains("hide_panel_parent not found"));

    Step();
    // The console was not in the list before this frame and comes after the options form.
    EXPECT_EQ(ChildNames(m_panel).back(), "Edit Box");
    cMessageBoxEdit* console = m_panel->GetConsole();
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->GetParent(), m_panel);
    EXPECT_NE(console, GetEditBox()) << "the panel's own, not the engine's edit box";
    EXPECT_EQ(Shown(console->FindByPath("window_profile_small_q/text_title")), L"Cheat");
    auto* field = dynamic_cast<cGameEditBox*>(console->FindByPath("window_profile_small_q/edit_box"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetTextRenderObject().GetFontId(), 63);
    EXPECT_EQ(GetPropertyValue(field->GetProperties(), "max_length"), "50");
    EXPECT_EQ(GetPropertyValue(field->GetProperties(), "allow_any_char"), "true");
    EXPECT_EQ(GetPropertyValue(field->GetProperties(), "allow_paste"), "true");
}

TEST_F(GamePanelTest, ThePanelTakesTheAttachPointOfItsParent)
{
    auto* host = new cGameObject("host", Root());
    // The inner object is created first, which gives the chain host, "rt", "target". The panel is
    // handed the host but has to end up under "target".
    auto* target = new cGameObject("target", new cGameObject("rt", host));
    auto* panel = new cGamePanel(host);
    EXPECT_EQ(panel->GetParent(), target);
}

TEST_F(GamePanelTest, WithoutHidePanelParentOneErrorLineAndAnUnboundRecord)
{
    cLogCapture log;
    const std::string model = PanelModel(false);
    ASSERT_NE(BuildPanel(&model), nullptr);
    EXPECT_EQ(log.Count("hide_panel_parent not found"), 1u);
    // The first count finds the text at any level, this one only with the error prefix. Both being
    // 1 means a single line, logged as an error.
    EXPECT_EQ(log.Count("): Error: hide_panel_parent not found"), 1u) << "level 2";
    EXPECT_EQ(GetCurrentGameProfile()->GetLocationProfile("gpanel").GetRoot(), nullptr);
}

TEST_F(GamePanelTest, WithoutTheModelEveryPartExistsAndEveryCallRuns)
{
    cLogCapture log;
    ASSERT_NE(BuildPanel(nullptr), nullptr);
    Step();
    // With no model loaded the absent object is not reported; the error belongs to a model that
    // lacks it.
    EXPECT_FALSE(log.Contains("hide_panel_parent"));
    // Without "inv_panel" the panel itself becomes the mascot's parent.
    EXPECT_EQ(m_panel->GetMascot()->GetParent(), m_panel);
    EXPECT_NE(m_panel->GetOptionsForm(), nullptr);
    EXPECT_NE(m_panel->GetConsole(), nullptr);
    EXPECT_EQ(GetCurrentGameProfile()->GetLocationProfile("gpanel").GetRoot(), nullptr) << "nothing to bind it to";

    m_panel->Show();
    Add("key");
    EXPECT_EQ(Profile(), std::vector<std::string>{"key=1"});
    // From here on the calls work on a slide, sub-panels and a bird that do not exist. They have
    // to run through and still keep the mode and the variable, and the inventory must come out
    // unchanged.
    m_panel->ShowPanel(false);
    EXPECT_EQ(Variable("gpanel.panel_visible"), "false");
    m_panel->SwitchMode(2, 0.5f, 0.0f);
    EXPECT_EQ(m_panel->GetMode(), 2);
    Advance(1.0f);
    m_panel->RestoreFromProfile();
    m_panel->SetModeInstant(1);
    m_panel->SaveHintState();
    EXPECT_EQ(Profile(), std::vector<std::string>{"key=1"});
}

TEST_F(GamePanelTest, SwitchingModesHoldsThenCrossFadesTheSubPanels)
{
    ASSERT_NE(OpenPanel(PanelModel()), nullptr);
    // The fade takes 0.8 s after a hold of 0.7 s. Which sub-panel takes input changes in the call
    // itself, while the alphas wait for the hold: at 1.1 s the fade is 0.4 / 0.8, half way.
    m_panel->SwitchMode(2, 0.8f, 0.7f);
    EXPECT_FALSE(Find("inv_panel")->IsEnabled()) << "at once";
    EXPECT_TRUE(Find("ispy_panel")->IsEnabled());
    EXPECT_TRUE(Find("ispy_panel")->IsVisible());
    EXPECT_TRUE(m_panel->IsIspyMode());
    // t = 0, 0.7, 1.1, 1.5.
    const float steps[] = {0.0f, 0.7f, 0.4f, 0.4f};
    const float invAlpha[] = {1.0f, 1.0f, 0.5f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        Advance(steps[i]);
        EXPECT_NEAR(Alpha("inv_panel"), invAlpha[i], 1e-4f) << i;
        // The two alphas add up to 1 at each checked moment, so the sub-panels swap without a gap.
        EXPECT_NEAR(Alpha("ispy_panel"), 1.0f - invAlpha[i], 1e-4f) << i;
    }
    EXPECT_TRUE(m_panel->GetModeFades().empty()) << "finished fades are dropped";

    // Brings the panel back to a complete mode 0, so the interrupted switch below starts from
    // known alphas.
    m_panel->SwitchMode(0, 0.8f, 0.7f);
    Advance(2.0f);
    ASSERT_NEAR(Alpha("inv_panel"), 1.0f, 1e-4f);

    // Back to 0 at t = 1.0: both fades dropped, new ones from where the sub-panels are now.
    m_panel->SwitchMode(2, 0.8f, 0.7f);
    Advance(1.0f);
    // Moved by hand in the middle of the fade. Keys still holding the earlier pose would pull the
    // sub-panel back from 5, 6, 7.
    Find("inv_panel")->GetTransform().m_localMatrix.MakeTranslation({5.0f, 6.0f, 7.0f});
    m_panel->SwitchMode(0, 0.8f, 0.7f);
    ASSERT_EQ(m_panel->GetModeFades().size(), 2u);
    // The sub-panel being left comes first, the one being entered second.
    EXPECT_EQ(m_panel->GetModeFades()[0]->target, Find("ispy_panel"));
    EXPECT_EQ(m_panel->GetModeFades()[1]->target, Find("inv_panel"));
    for (const auto& fade : m_panel->GetModeFades()) {
        const float* local = fade->target->GetTransform().m_localMatrix.m;
        // Each key of a new fade holds the present matrix, so the fade changes the alpha and
        // leaves the place alone.
        for (const cTransformKey& key : fade->keys)
            EXPECT_EQ(std::vector<float>(key.matrix.m, key.matrix.m + 16), std::vector<float>(local, local + 16));
    }
    Advance(2.0f);
    EXPECT_FLOAT_EQ(Find("inv_panel")->GetTransform().m_localMatrix.m[12], 5.0f);
    EXPECT_NEAR(Alpha("inv_panel"), 1.0f, 1e-4f);
    EXPECT_NEAR(Alpha("ispy_panel"), 0.0f, 1e-4f);

    // The current mode without a fade running is only made whole again.
    Find("inv_panel")->SetEnabled(false);
    // Disabled and dimmed by hand; the call for the mode already set has to repair both at once,
    // without starting a fade.
    Find("inv_panel")->GetTransform().m_color[3] = 0.3f;
    m_panel->SwitchMode(0, 0.8f, 0.7f);
    EXPECT_TRUE(Find("inv_panel")->IsEnabled());
    EXPECT_FLOAT_EQ(Alpha("inv_panel"), 1.0f);
    EXPECT_TRUE(m_panel->GetModeFades().empty());
}

// A minigame opened with the panel out slides it in (0.4 s) while the strip fades out (0.5 s);
// closed, the strip fades in where the rest of the panel is.
TEST_F(GamePanelTest, ThePanelSlidInDuringAModeFadeTakesTheStripAlong)
{
    ASSERT_NE(OpenPanel(SlidingSubPanels()), nullptr);
    // Everything with a clip goes to x 0, so the switch to the minigame finds the panel out and
    // has to bring it in.
    m_panel->ShowPanel(false);
    Advance(1.0f);
    ASSERT_NEAR(X("buttons"), 0.0f, 1e-3f);
    ASSERT_NEAR(X("inv_panel"), 0.0f, 1e-3f);
    // "inv_panel" is now moved by two things at once: its own slide from 0 to 20, and a fade whose
    // keys hold a matrix too. The fade must not pin it to the place where it stood when the switch
    // began.
    m_panel->SwitchMode(1, 0.5f, 0.0f);
    Advance(1.0f);
    for (const char* name : {"buttons", "inv_panel", "minigame_panel"})
        EXPECT_NEAR(X(name), 20.0f, 1e-3f) << name;
    // The strip was at 0 when the panel was last out. It has to fade in at 20, beside the other
    // parts.
    m_panel->SwitchMode(0, 0.5f, 0.0f);
    Advance(1.0f);
    EXPECT_NEAR(X("inv_panel"), 20.0f, 1e-3f);
    EXPECT_NEAR(Alpha("inv_panel"), 1.0f, 1e-4f);
}

// Slid out as the strip fades back in after a minigame: all of it goes.
TEST_F(GamePanelTest, ThePanelSlidOutDuringAModeFadeTakesTheStripAlong)
{
    ASSERT_NE(OpenPanel(SlidingSubPanels()), nullptr);
    m_panel->ShowPanel(false);
    Advance(1.0f);
    // Out and back in, so the parts have played "show_panel" and rest at 20 before the mode
    // changes.
    m_panel->ShowPanel(true);
    Advance(1.0f);
    m_panel->SwitchMode(1, 0.5f, 0.0f);
    Advance(1.0f);
    ASSERT_NEAR(X("buttons"), 20.0f, 1e-3f);
    ASSERT_NEAR(X("inv_panel"), 20.0f, 1e-3f);
    m_panel->SwitchMode(0, 0.5f, 0.0f);
    // The slide is asked for after the fade was set up and before any frame, so the fade's keys
    // were taken at 20 while the parts are about to leave for 0.
    m_panel->ShowPanel(false);
    Advance(1.0f);
    for (const char* name : {"buttons", "inv_panel", "minigame_panel"})
        EXPECT_NEAR(X(name), 0.0f, 1e-3f) << name;
    // Sliding out does not cut the cross-fade short: the alphas still reach the values of mode 0.
    EXPECT_NEAR(Alpha("inv_panel"), 1.0f, 1e-4f);
    EXPECT_NEAR(Alpha("minigame_panel"), 0.0f, 1e-4f);
}

TEST_F(GamePanelTest, TheMinigameModeShowsThePanelAndInstantModesSetEverySubPanel)
{
    ASSERT_NE(OpenPanel(PanelModel()), nullptr);
    m_panel->ShowPanel(false);
    Advance(2.0f);
    ASSERT_EQ(Variable("gpanel.panel_visible"), "false");
    // Asking for the minigame mode is enough to bring a hidden panel back; ShowPanel(true) is not
    // called.
    m_panel->SwitchMode(1, 0.5f, 0.0f);
    EXPECT_EQ(Variable("gpanel.panel_visible"), "true");

    // Called while the 0.5 s fade from the line above is still waiting to run, which is what makes
    // the empty list below worth checking.
    m_panel->SetModeInstant(1);
    EXPECT_TRUE(m_panel->GetModeFades().empty()) << "a running fade would carry the sub-panels off";
    const char* names[] = {"inv_panel", "minigame_panel", "ispy_panel"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(Alpha(names[i]), i == 1 ? 1.0f : 0.0f) << names[i];
        EXPECT_EQ(Find(names[i])->IsEnabled(), i == 1) << names[i];
        // Expected for all three, not just for the sub-panel now shown, since the call writes the
        // color of each.
        EXPECT_TRUE(Find(names[i])->GetTransform().m_colorDirty) << names[i];
    }
    EXPECT_EQ(m_panel->GetMode(), 1);
}

TEST_F(GamePanelTest, AModeOutsideTheThreeIsRefused)
{
    ASSERT_NE(OpenPanel(PanelModel()), nullptr);
    cLogCapture log;
    // The nearest values on either side of the valid range 0 to 2. Each call logs one error, hence
    // two lines per method, and leaves the mode, the enabled flags and the alpha as they were.
    for (int mode : {-1, 3}) {
        m_panel->SwitchMode(mode, 0.5f, 0.0f);
        m_panel->SetModeInstant(mode);
    }
    EXPECT_EQ(log.Count("): Error: SwitchMode: mode"), 2u);
    EXPECT_EQ(log.Count("): Error: SetModeInstant: mode"), 2u);
    EXPECT_EQ(m_panel->GetMode(), 0);
    EXPECT_TRUE(Find("inv_panel")->IsEnabled());
    EXPECT_FLOAT_EQ(Alpha("inv_panel"), 1.0f);
}

TEST_F(GamePanelTest, ShowPanelSlidesAlongShowPanelAndKeepsItsVariable)
{
    ASSERT_NE(OpenPanel(PanelModel()), nullptr);
    ASSERT_EQ(Variable("gpanel.panel_visible"), "true");
    // A new panel's countdown runs its whole length before it first slides out.
    EXPECT_FLOAT_EQ(m_panel->GetAutoHideCountdown(), cGamePanel::kAutoHideTime);
    auto slideX = [this] { return Find("slide")->GetTransform().m_localMatrix.m[12]; };

    // Asked for the state it is in: only the countdown restarts.
    Step(0.5f);
    // The countdown has to be under 2 s first, or the restart to 2 s could not be told from no
    // change.
    ASSERT_LT(m_panel->GetAutoHideCountdown(), 2.0f);
    m_panel->ShowPanel(true);
    EXPECT_FLOAT_EQ(m_panel->GetAutoHideCountdown(), 2.0f);
    EXPECT_FALSE(m_panel->IsShowPanelMoving());

    // Out: backwards from the end.
    m_panel->ShowPanel(false);
    EXPECT_EQ(Variable("gpanel.panel_visible"), "false");
    EXPECT_TRUE(m_panel->IsShowPanelMoving());
    EXPECT_FALSE(Slide().m_forward);
    // Still at the far end, because the clip starts from its last key and no frame has run.
    EXPECT_NEAR(slideX(), 20.0f, 1e-3f);
    // A quarter of the 1 s clip covers 5 of its 20 units, so x goes from 20 to 15.
    Step(0.25f);
    EXPECT_NEAR(slideX(), 15.0f, 1e-3f);
    // Reversed half way: on from the current time, the other way.
    m_panel->ShowPanel(true);
    EXPECT_EQ(Variable("gpanel.panel_visible"), "true");
    EXPECT_TRUE(Slide().m_forward);
    // The time is counted from the start of the clip whichever way it plays: 1 s less the 0.25 s
    // run backwards. Starting over from 0 would make the panel jump.
    EXPECT_NEAR(Slide().m_time, 0.75f, 1e-4f);
    EXPECT_NEAR(slideX(), 15.0f, 1e-3f);
    // Exactly the 0.25 s left to the end, after which the slide no longer counts as moving.
    Step(0.25f);
    EXPECT_NEAR(slideX(), 20.0f, 1e-3f);
    EXPECT_FALSE(m_panel->IsShowPanelMoving());
    m_panel->ShowPanel(false);
    Step(2.0f);
    EXPECT_NEAR(slideX(), 0.0f, 1e-3f);

    // The journal open keeps it out; the minigame mode keeps it in.
    GetCurrentGameProfile()->m_diaryOpen = true;
    // The panel was slid out just above. The minigame mode would normally bring it in, but the
    // open journal wins and the variable stays "false".
    m_panel->SwitchMode(1, 0.0f, 0.0f);
    EXPECT_EQ(Variable("gpanel.panel_visible"), "false");
    GetCurrentGameProfile()->m_diaryOpen = false;
    // With the journal closed and mode 1 still set, a request to hide ends in the panel being
    // shown.
    m_panel->ShowPanel(false);
    EXPECT_EQ(Variable("gpanel.panel_visible"), "true");
}

TEST_F(GamePanelTest, RestoringRestsTheSlideAsSavedAndHandsTheMascotItsState)
{
    ASSERT_NE(OpenPanel(PanelModel()), nullptr);
    auto slideX = [this] { return Find("slide")->GetTransform().m_localMatrix.m[12]; };
    // GetVariable hands out a reference that can be written to; the Variable helper reads through
    // FindVariable.
    GetCurrentGameProfile()->GetVariable("gpanel.__hint_state") = "f0.500000";
    m_panel->RestoreFromProfile();
    EXPECT_FALSE(m_panel->IsShowPanelMoving());
    // The "reset" clip begun by construction is replaced by "show_panel", standing at the end that
    // matches the saved visibility: x 20 for shown, 0 for hidden. No slide is played.
    EXPECT_EQ(Slide().m_currentName, "show_panel");
    EXPECT_NEAR(slideX(), 20.0f, 1e-3f);
    // No frame has run since the restore, so the progress is still the one loaded.
    EXPECT_EQ(m_panel->GetMascot()->GetSavedState(), "f0.500000");

    GetCurrentGameProfile()->GetVariable("gpanel.panel_visible") = "false";
    m_panel->RestoreFromProfile();
    EXPECT_FALSE(m_panel->IsShowPanelMoving());
    EXPECT_NEAR(slideX(), 0.0f, 1e-3f);
}

TEST_F(GamePanelTest, TheHintStateGoesToTheRecordOfThatNameEvenAfterAProfileLoad)
{
    ASSERT_NE(OpenPanel(PanelModel()), nullptr);
    m_panel->GetMascot()->LoadState("r");
    m_panel->SaveHintState();
    EXPECT_EQ(Variable("gpanel.__hint_state"), "r");

    // A load replaces the records whole: the panel finds the new one by name.
    GetCurrentGameProfile()->m_locations = {};
    m_panel->GetMascot()->LoadState("e");
    GameMainForm::Publish(nullptr);
    // SaveHintState is not called after the load of "e". The value found below was written by the
    // panel as it was destroyed along with its form.
    delete m_game;
    m_game = nullptr;
    EXPECT_EQ(Variable("gpanel.__hint_state"), "e");
    EXPECT_FALSE(IsGamePanelAlive());
    // The panel went with the form, so the fixture's pointer is cleared before anything can use
    // it.
    m_panel = nullptr;
}

TEST_F(GamePanelTest, AnOldPanelLeavesTheRecordBoundToTheNewOne)
{
    const std::string model = PanelModel();
    ASSERT_NE(BuildPanel(&model), nullptr);
    GameMainForm* oldGame = m_game;
    // The next game screen's panel, built before the old one goes.
    ASSERT_NE(BuildPanel(nullptr), nullptr);
    cGameObject* root = m_panel->FindChild("hide_panel_parent");
    LocationFormProfile& record = GetCurrentGameProfile()->GetLocationProfile("gpanel");
    ASSERT_EQ(record.GetRoot(), root);
    // The older panel goes last here. It may unbind the record only if the record still points at
    // its own object, or the new panel would lose its binding.
    delete oldGame;
    EXPECT_EQ(record.GetRoot(), root);
    EXPECT_TRUE(IsGamePanelAlive());
    m_panel->GetMascot()->LoadState("r");
    m_panel->SaveHintState();
    EXPECT_EQ(Variable("gpanel.__hint_state"), "r") << "still saved while a panel lives";
    delete m_game;
    m_game = nullptr;
    m_panel = nullptr;
    // With the last panel gone the record must not keep a root that has been deleted.
    EXPECT_EQ(record.GetRoot(), nullptr);
    EXPECT_FALSE(IsGamePanelAlive());
}

TEST_F(GamePanelTest, TheScoreShowsItsTotalAndARiseAsAPopup)
{
    ASSERT_NE(OpenPanel(PanelModel()), nullptr);
    cGameObject* popup = m_panel->FindByPath("panel_menu/score_add");
    cGameObject* total = m_panel->FindByPath("panel_menu/window_points/text_points");
    ASSERT_NE(popup, nullptr);
    cStatisticsRecord& statistics = GetCurrentGameProfile()->GetStatistics();
    // OpenPanel's frame was the first update: the total alone.
    EXPECT_EQ(Shown(total), L"0");
    EXPECT_EQ(Shown(popup), L"");
    EXPECT_EQ(m_panel->GetScoreDisplay().GetLastScore(), 0);

    // A finished main chapter a minute under its limit: 500 more.
    GetCurrentGameProfile()->GetVariable("global.game_finished") = "true";
    // 21540 s is 60 s short of 21600 s, and that one minute is worth 500.
    statistics.mainPlayTime = 21540.0f;
    Step();
    EXPECT_EQ(Shown(total), L"500");
    EXPECT_EQ(Shown(popup), L"+ 500");
    EXPECT_EQ(popup->GetMotionPlayer(), nullptr) << "no clip: nothing to see of appear_score here";

    // A drop: the total only. Unchanged: neither.
    SetPropertyValue(popup->GetProperties(), "text", "kept");
    // At the limit itself the bonus is gone, so the total falls from 500 back to 0.
    statistics.mainPlayTime = 21600.0f;
    Step();
    EXPECT_EQ(Shown(total), L"0");
    EXPECT_EQ(Shown(popup), L"kept");
    // The same marker on the total: with the score unchanged, the text must not be written again.
    SetPropertyValue(total->GetProperties(), "text", "kept");
    Step();
    EXPECT_EQ(Shown(total), L"kept");
    EXPECT_EQ(Shown(popup), L"kept");
}

TEST_F(GamePanelTest, TheScoreWaitsForItsObjectsAndAProfile)
{
    // The popup plays "appear_score" on its own clip.
    const std::string model = "<m><object name=\"panel_menu\"><text name=\"score_add\" motion=\"anim.move\">"
                              "<add_motion name=\"appear_score\" first=\"0\" last=\"1\" length=\"1\"/></text>"
                              "<object name=\"window_points\"><text name=\"text_points\"/></object></object></m>";
    ASSERT_NE(OpenPanel(model), nullptr);
    cGameObject* popup = m_panel->FindByPath("panel_menu/score_add");
    // A single find counts 1000, which is a rise from the 0 stored by OpenPanel's frame, so the
    // popup comes up.
    GetCurrentGameProfile()->GetStatistics().counters[cStatisticsRecord::kMorphsFound] = 1;
    Step();
    EXPECT_EQ(Shown(popup), L"+ 1000");
    EXPECT_TRUE(popup->IsMotionPlaying("appear_score"));

    // Without a profile nothing moves; a display without its objects neither.
    GetProfileManager()->SetCurrentProfile(nullptr, false);
    Step();
    // The frame without a profile leaves the last score alone; it is not reset to 0 or -1.
    EXPECT_EQ(m_panel->GetScoreDisplay().GetLastScore(), 1000);
    cScoreDisplay unbound;
    unbound.Bind(nullptr);
    unbound.Update();
    // -1 means no total has been stored yet, which keeps a first update with a score of 0 apart
    // from an unchanged one.
    EXPECT_EQ(unbound.GetLastScore(), -1);
}

TEST_F(GamePanelTest, ModalFormsAndTheOptionsForm)
{
    ASSERT_NE(OpenPanel(PanelModel()), nullptr);
    // GetOptionsForm gives the interface the panel talks to, and GetForm the object behind it in
    // the scene.
    cGameForm* options = m_panel->GetOptionsForm()->GetForm();
    EXPECT_EQ(options->GetName(), "in_game_options");
    EXPECT_EQ(options->GetParent(), m_panel);
    EXPECT_FALSE(m_panel->IsModalOpen());
    options->SetVisible(true);
    EXPECT_TRUE(m_panel->IsModalOpen());
    EXPECT_TRUE(m_panel->IsOptionsMenuVisible());

    // The panel's hide takes a visible options form with it.
    m_panel->Hide();
    // Hiding is carried out by the updates and not inside the call, so two frames are run before
    // looking.
    Step();
    Step();
    EXPECT_FALSE(options->IsVisible());
    EXPECT_FALSE(m_panel->IsModalOpen());

    // The message boxes count only when all three exist.
    AddXmlScene("mb_ok", "<m><object name=\"window_profile_small\"><text name=\"text_title\"/><text name=\"text_window\"/>"
                         "<button name=\"ok\"/></object></m>");
    CreateMessageBoxes();
    Step();
    ShowOkBox(L"t", L"x");
    EXPECT_TRUE(m_panel->IsModalOpen());
    // Only marks the box; it is gone after the next update, and the assertion below makes sure of
    // that.
    GetYesNoBox()->ScheduleDelete();
    Step();
    ASSERT_EQ(GetYesNoBox(), nullptr);
    EXPECT_TRUE(GetOkBox()->IsVisible());
    EXPECT_FALSE(AnyMessageBoxVisible());
    EXPECT_FALSE(m_panel->IsModalOpen());

    options->SetVisible(true);
    // The panel drops its link and nothing else: the form stays visible, no longer counts as
    // modal, and is left alone when the panel hides.
    m_panel->ForgetOptionsForm();
    EXPECT_EQ(m_panel->GetOptionsForm(), nullptr);
    EXPECT_FALSE(m_panel->IsOptionsMenuVisible());
    EXPECT_FALSE(m_panel->IsModalOpen());
    m_panel->Hide();
    EXPECT_TRUE(options->IsVisible()) << "forgotten";
}

TEST_F(GamePanelTest, ThePanelTakesInputOnlyWhileWorking)
{
    ASSERT_NE(OpenPanel(PanelModel()), nullptr);
    for (int32_t state : {cGameForm::kHidden, cGameForm::kAppear, cGameForm::kWorking, cGameForm::kDisappear,
                          cGameForm::kDone}) {
        // Input is off while the panel appears and disappears too, although it can already or
        // still be seen then.
        m_panel->SelectState(state);
        EXPECT_EQ(m_panel->IsEnabled(), state == cGameForm::kWorking) << state;
    }
}

TEST_F(GamePanelTest, APartMakerGivesTheSearchAndTheOptionsForm)
{
    // Notes the time step of each update, so the test can see that the panel's frames reach the
    // search.
    struct cSearch : cInGameIspy {
        void UpdateControls(float dt) override { steps.push_back(dt); }
        bool IsSearchRunning() const override { return true; }
        std::vector<float> steps;
    };
    // One object is both the form in the scene and the interface the panel asks. "open" is kept
    // apart from visibility so the two can disagree.
    struct cOptions : cGameForm, cPanelOptionsForm {
        explicit cOptions(cGameObject* parent) : cGameForm("in_game_options", parent) {}
        cGameForm* GetForm() override { return this; }
        bool IsOpen() const override { return open; }
        bool open = false;
    };
    struct cMaker : cPanelPartMaker {
        std::unique_ptr<cInGameIspy> MakeIspyManager(cGamePanel* panel) override
        {
            made = panel;
            auto owned = std::make_unique<cSearch>();
            // The panel takes ownership of the search; this plain pointer is only for looking at
            // it and is good as long as the panel lives.
            search = owned.get();
            return owned;
        }
        cPanelOptionsForm* MakeOptionsForm(cGameObject* parent) override { return options = new cOptions(parent); }
        cGamePanel* made = nullptr;
        cSearch* search = nullptr;
        cOptions* options = nullptr;
    } maker;
    // Set before the panel is opened, since the parts are made while it is built, and cleared
    // straight after, because the setter keeps a pointer to a local object.
    SetPanelPartMaker(&maker);
    ASSERT_NE(OpenPanel(PanelModel()), nullptr);
    SetPanelPartMaker(nullptr);
    EXPECT_EQ(maker.made, m_panel);
    EXPECT_EQ(&m_panel->GetIspyManager(), maker.search);
    EXPECT_TRUE(m_panel->IsSearchRunning());
    Step(0.25f);
    // The last entry, because the frames run while the panel was opened may have been noted as
    // well.
    EXPECT_EQ(maker.search->steps.back(), 0.25f);
    // The panel asks the form itself whether it is open, for both questions: an options window
    // of the form's own counts too.
    maker.options->open = true;
    EXPECT_TRUE(m_panel->IsModalOpen());
    EXPECT_TRUE(m_panel->IsOptionsMenuVisible());
    maker.options->open = false;
    // Visible but not open: the form's own answer decides, so the options menu does not count as
    // shown.
    maker.options->SetVisible(true);
    EXPECT_FALSE(m_panel->IsOptionsMenuVisible());
}

TEST_F(GamePanelTest, ThePanelDeletesAnOptionsFormItMadeOutsideItselfWhenItGoes)
{
    // One form placed under the scene's root, one waiting detached, one moved under the panel.
    struct cMaker : cPanelPartMaker {
        // Only the options form is replaced; the search is left to the default of the base class.
        cPanelOptionsForm* MakeOptionsForm(cGameObject* parent) override
        {
            // 0 places the form under the scene's root, 1 leaves it without a parent, and 2 uses
            // the parent the panel passes. In the first two cases, deleting the panel's children
            // would not reach the form.
            auto* form = new cPlacedForm(where == 0 ? GetObjectManager()->GetRoot() : where == 1 ? nullptr : parent);
            forms.push_back(form);
            return form;
        }
        struct cPlacedForm : cGameForm, cPanelOptionsForm {
            explicit cPlacedForm(cGameObject* parent) : cGameForm("in_game_options", parent) {}
            cGameForm* GetForm() override { return this; }
            bool IsOpen() const override { return false; }
        };
        int where = 0;
        std::vector<cGameForm*> forms;
    } maker;
    SetPanelPartMaker(&maker);
    for (int where : {0, 1, 2}) {
        SCOPED_TRACE(where);
        maker.where = where;
        ASSERT_NE(OpenPanel(PanelModel()), nullptr);
        // A watching reference that turns null when the form is deleted, so the check never
        // touches a freed pointer.
        cObjectRef<cGameForm> form(maker.forms.back());
        delete m_game;
        m_game = nullptr;
        // A frame in which a deletion put off to the next update can be carried out.
        Step();
        EXPECT_EQ(form.Get(), nullptr);
    }
    SetPanelPartMaker(nullptr);
}

TEST_F(GamePanelTest, WithoutALocationNoDeveloperKeyActs)
{
    ASSERT_NE(OpenPanel(PanelModel()), nullptr);
    // Developer keys are switched on, so the lack of a location is what keeps F4 from opening the
    // console.
    GetCheatManager()->SetEnabled(true, false, false);
    Tap(KEY_F4);
    EXPECT_FALSE(m_panel->GetConsole()->IsVisible());
    // The cheat manager is shared beyond this test, so it is switched off again.
    GetCheatManager()->SetEnabled(false, false, false);
}
