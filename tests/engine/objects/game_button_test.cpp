#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/property_set.h"
#include "engine/objects/game_anim_button.h"
#include "engine/objects/game_api_button.h"
#include "engine/objects/game_button.h"
#include "engine/objects/game_text_button.h"
#include "engine/profiles/rating_manager.h"
#include "tests/engine/objects/control_test_support.h"

namespace {

const std::vector<std::string> kMouseEvents = {"on_click", "on_mouse_down", "on_mouse_up", "on_mouse_over",
                                               "on_mouse_out", "on_input"};

// A button that counts the input passes that reached it.
class cCountingButton : public cGameButton {
public:
    using cGameButton::cGameButton;
    void OnInputBegin() override { ++begins; }
    int begins = 0;
};

// Over the unit square every button here is drawn as, and far off it.
constexpr float kOn = 0.5f;
constexpr float kOff = 5.0f;

class ButtonTest : public cControlTest {
protected:
    // A one-variant "button" on the quad under the root, watched for its mouse events.
    template <class T = cGameButton>
    T* MakeButton(const std::string& name, const std::string& model = "quad")
    {
        auto* button = new T(name, Root());
        button->SetModel(model);
        m_events.Watch(button, kMouseEvents);
        return button;
    }
    // The animations started since the journal was cleared.
    static std::vector<std::string> Plays()
    {
        std::vector<std::string> plays;
        for (const std::string& line : cRecordingAnimator::s_journal)
            if (line.rfind("Play ", 0) == 0)
                plays.push_back(line);
        return plays;
    }
    // The events other than "on_input" since the last call.
    std::vector<std::string> MouseEvents()
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_events.Take())
            if (line.rfind("on_input", 0) != 0)
                lines.push_back(line);
        return lines;
    }
};

TEST_F(ButtonTest, AClickIsAPressAndAReleaseOverTheButton)
{
    cGameButton* button = MakeButton("b");
    EXPECT_STREQ(button->GetType(), "button");
    Frame(false, kOn, kOn);
    EXPECT_EQ(MouseEvents(), (std::vector<std::string>{"on_mouse_over b"}));

    // Pressed, off, back on, released: the press survives leaving.
    Frame(true, kOn, kOn);
    Frame(true, kOff, kOn);
    EXPECT_FALSE(button->IsPressed());
    EXPECT_TRUE(button->IsArmed());
    Frame(true, kOn, kOn);
    Frame(false, kOn, kOn);
    EXPECT_EQ(MouseEvents(), (std::vector<std::string>{"on_mouse_down b", "on_mouse_out b", "on_mouse_over b",
                                                       "on_click b", "on_mouse_up b"}));

    // Pressed, off, released off: no click, but the release reaches it.
    Frame(true, kOn, kOn);
    Frame(true, kOff, kOn);
    Frame(false, kOff, kOn);
    EXPECT_EQ(MouseEvents(), (std::vector<std::string>{"on_mouse_down b", "on_mouse_out b", "on_mouse_up b"}));

    // Pressed outside, moved over, released over: no click.
    Frame(true, kOff, kOn);
    Frame(true, kOn, kOn);
    Frame(false, kOn, kOn);
    EXPECT_EQ(MouseEvents(), (std::vector<std::string>{"on_mouse_over b", "on_mouse_up b"}));
}

TEST_F(ButtonTest, TheClickEndsTheInputPass)
{
    auto* first = MakeButton<cCountingButton>("first");
    auto* second = MakeButton<cCountingButton>("second");
    Frame(false, kOn, kOn);
    Frame(true, kOn, kOn);
    m_events.Take();
    const int secondBefore = second->begins;
    Frame(false, kOn, kOn);
    EXPECT_EQ(MouseEvents(), (std::vector<std::string>{"on_click first", "on_mouse_up first"}));
    EXPECT_EQ(second->begins, secondBefore);  // not even OnInputBegin
    EXPECT_EQ(first->begins, secondBefore + 1);
    Frame(false, kOn, kOn);
    EXPECT_EQ(second->begins, secondBefore + 1);
}

TEST_F(ButtonTest, ATransparentButtonOnlyFiresOnInput)
{
    cGameButton* button = MakeButton("b");
    button->GetTransform().m_color[3] = 0.0f;
    button->GetTransform().m_colorDirty = true;
    Pass();  // the world alpha follows in the update
    m_events.Take();
    for (bool down : {false, true, false})
        Frame(down, kOn, kOn);
    EXPECT_EQ(m_events.Take(), (std::vector<std::string>{"on_input b", "on_input b", "on_input b"}));
    EXPECT_FALSE(button->IsOver());
}

TEST_F(ButtonTest, AReleaseTheButtonNeverSawLeavesItUnarmed)
{
    cGameButton* button = MakeButton("b");
    Frame(false, kOn, kOn);
    Frame(true, kOn, kOn);
    EXPECT_TRUE(button->IsArmed());
    // The release happens while the button takes no input (a modal window, a disabled parent).
    button->SetEnabled(false);
    Frame(false, kOn, kOn);
    button->SetEnabled(true);
    m_events.Take();
    // A press elsewhere, dragged over the button and released there, is no click.
    Frame(true, kOff, kOn);
    EXPECT_FALSE(button->IsArmed());
    Frame(true, kOn, kOn);
    Frame(false, kOn, kOn);
    EXPECT_EQ(MouseEvents(), (std::vector<std::string>{"on_mouse_over b", "on_mouse_up b"}));

    // Nor is a press that a frame with the button up ever after forgot.
    Frame(true, kOn, kOn);
    button->SetEnabled(false);
    Frame(false, kOn, kOn);
    button->SetEnabled(true);
    Frame(false, kOn, kOn);
    EXPECT_FALSE(button->IsArmed());
}

TEST_F(ButtonTest, PressAndHoverPlayTheirSounds)
{
    MakeButton("b");
    MakeButton<cGameAnimButton>("anim", "quad");
    Frame(false, kOn, kOn);
    EXPECT_EQ(m_sounds.Lines(), (std::vector<std::string>{"PlaySound button_select loop 0 time 0 volume 1",
                                                          "PlaySound button_select loop 0 time 0 volume 1"}));
    m_sounds.Clear();
    Frame(true, kOn, kOn);
    // The first takes the press without ending the pass; the click ends it on release.
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "button_click"), 2u);
    EXPECT_EQ(GetSoundPlayer()->GetEffects().size(), 4u);  // played for real

    // "click_snd" and "select_snd" name others; an unknown name plays nothing.
    auto* other = new cGameButton("other", Root());
    other->SetModel("quad");
    SetPropertyValue(other->GetProperties(), "click_snd", "other_click");
    SetPropertyValue(other->GetProperties(), "select_snd", "no_such_sound");
    EXPECT_EQ(GetPropertyValue(other->GetProperties(), "click_snd"), "");
    Frame(false, kOff, kOff);
    m_sounds.Clear();
    for (cGameObject* button : {Root()->FindChild("b"), Root()->FindChild("anim")})
        button->SetVisible(false);
    Frame(false, kOn, kOn);
    Frame(true, kOn, kOn);
    EXPECT_EQ(m_sounds.Lines(), (std::vector<std::string>{"PlaySound other_click loop 0 time 0 volume 1"}));
}

TEST_F(ButtonTest, VariantsAreReadOnceAndReportedWhenMoreThanOne)
{
    // variants text -> reports at the first visible update, and at a click
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"3", {"shown three_0"}}, {"0", {}}, {"", {}}, {"1", {}}};
    for (const auto& [variants, shown] : cases) {
        m_reports.lines.clear();
        auto* button = MakeButton("three");
        SetPropertyValue(button->GetProperties(), "variants", variants);
        button->SetVisible(false);
        Pass();
        EXPECT_TRUE(m_reports.lines.empty()) << variants;  // not before it is visible
        button->SetVisible(true);
        Pass();
        Pass();
        EXPECT_EQ(m_reports.lines, shown) << variants;
        EXPECT_EQ(button->GetVariantCount(), variants == "3" ? 3 : 1) << variants;
        delete button;
    }

    auto* button = MakeButton("two");
    SetPropertyValue(button->GetProperties(), "variants", "2");
    Pass();
    button->SetVariant(1);
    m_reports.lines.clear();
    Frame(false, kOn, kOn);
    Frame(true, kOn, kOn);
    Frame(false, kOn, kOn);
    EXPECT_EQ(m_reports.lines, (std::vector<std::string>{"click two_1"}));
}

TEST_F(ButtonTest, OutlinesFollowTheManagersSwitch)
{
    cGameButton* button = MakeButton("b");
    auto* special = MakeButton("special");
    special->SetDrawMode(1);
    GetObjectManager()->SetShowOutlines(true);
    Pass();
    EXPECT_EQ(button->GetDrawMode(), 2);
    EXPECT_EQ(special->GetDrawMode(), 1);
    GetObjectManager()->SetShowOutlines(false);
    Pass();
    EXPECT_EQ(button->GetDrawMode(), 0);
    EXPECT_EQ(special->GetDrawMode(), 1);
}

TEST_F(ButtonTest, ButtonLooksAreTextureCells)
{
    cGameButton* button = MakeButton("b");
    Pass();
    using tOffset = std::pair<float, float>;
    EXPECT_EQ(Offset(button->GetModelRenderObject()), tOffset(0.0f, 0.0f));
    Frame(false, kOn, kOn);
    EXPECT_EQ(Offset(button->GetModelRenderObject()), tOffset(0.5f, 0.0f));
    Frame(true, kOn, kOn);
    EXPECT_EQ(Offset(button->GetModelRenderObject()), tOffset(0.0f, 0.5f));
    button->SetEnabled(false);
    EXPECT_EQ(Offset(button->GetModelRenderObject()), tOffset(0.5f, 0.5f));
    button->SetEnabled(true);
    Frame(false, kOff, kOff);
    EXPECT_EQ(Offset(button->GetModelRenderObject()), tOffset(0.0f, 0.0f));

    // Three variants, the third in use: rows of two cells; pressed and disabled keep the last.
    SetPropertyValue(button->GetProperties(), "variants", "3");
    auto* fresh = MakeButton("three");
    SetPropertyValue(fresh->GetProperties(), "variants", "3");
    Pass();
    fresh->SetVariant(2);
    const float row = 2.0f / 3.0f;
    EXPECT_EQ(Offset(fresh->GetModelRenderObject()), tOffset(0.0f, row));
    EXPECT_NEAR(row, 0.6667f, 1e-4f);
    button->SetVisible(false);  // the other button leaves the pointer to this one
    Frame(false, kOn, kOn);
    EXPECT_EQ(Offset(fresh->GetModelRenderObject()), tOffset(0.5f, row));
    Frame(true, kOn, kOn);
    EXPECT_EQ(Offset(fresh->GetModelRenderObject()), tOffset(0.5f, row));
    fresh->SetEnabled(false);
    EXPECT_EQ(Offset(fresh->GetModelRenderObject()), tOffset(0.5f, row));
}

TEST_F(ButtonTest, AnimButtonsPlayTheLookOfTheirState)
{
    auto* button = MakeButton<cGameAnimButton>("a", "quad.anim");
    SetPropertyValue(button->GetProperties(), "variants", "2");
    cRecordingAnimator::s_journal.clear();
    Pass();
    ASSERT_EQ(Plays().size(), 1u);
    EXPECT_EQ(Plays()[0].substr(0, 15), "Play 0 normal_1");
    Frame(false, kOn, kOn);
    EXPECT_EQ(button->GetAnimationName(), "mouse_over_1");
    EXPECT_TRUE(button->IsAnimationPlaying("mouse_over_1"));
    // The look asked for again while it plays is not restarted.
    button->UpdateLook();
    button->SetEnabled(true);
    EXPECT_EQ(Plays().size(), 2u);
    Frame(true, kOn, kOn);
    EXPECT_EQ(button->GetAnimationName(), "pushed_1");
    button->SetEnabled(false);
    EXPECT_EQ(button->GetAnimationName(), "disabled_1");

    // One variant: the bare names.
    auto* single = MakeButton<cGameAnimButton>("single", "quad.anim");
    Frame(false, kOff, kOff);
    EXPECT_EQ(single->GetAnimationName(), "normal");
    EXPECT_STREQ(single->GetType(), "anim_button");
}

TEST_F(ButtonTest, TextButtonsShowHoverByFontAndColour)
{
    auto* button = new cGameTextButton("t", Root());
    EXPECT_STREQ(button->GetType(), "button_text");
    button->SetModel("quad");
    SetPropertyValue(button->GetProperties(), "color_s", "ffff0000");
    SetPropertyValue(button->GetProperties(), "color_n", "0");
    Pass();
    const float* own = button->GetTransform().m_color;
    EXPECT_EQ(std::vector<float>(own, own + 4), (std::vector<float>{1, 1, 1, 1}));
    Frame(false, kOn, kOn);
    EXPECT_EQ(std::vector<float>(own, own + 4), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(button->GetTransform().m_worldColor[1], 0.0f);
    Frame(false, kOff, kOff);
    EXPECT_EQ(std::vector<float>(own, own + 4), (std::vector<float>{1, 0, 0, 1}));  // "0" keeps it
    EXPECT_EQ(GetPropertyValue(button->GetProperties(), "color_s"), "ffff0000");

    // A disabled text button keeps its look; the defaults are a faint green and white.
    auto* plain = new cGameTextButton("plain", Root());
    plain->SetModel("quad");
    button->SetVisible(false);
    Frame(false, kOn, kOn);
    const float* look = plain->GetTransform().m_color;
    EXPECT_EQ(std::vector<float>(look, look + 4), (std::vector<float>{0, 1, 0, 0x20 / 255.0f}));
    plain->SetEnabled(false);
    Frame(false, kOff, kOff);
    EXPECT_EQ(look[3], 0x20 / 255.0f);
    plain->SetEnabled(true);
    EXPECT_EQ(std::vector<float>(look, look + 4), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(plain->GetTextRenderObject().GetFontId(), -1);  // "fontid_n" -1 keeps the font
    SetPropertyValue(plain->GetProperties(), "fontid_n", "0");
    plain->UpdateLook();
    EXPECT_EQ(plain->GetTextRenderObject().GetFontId(), 0);
}

// ---- api buttons ------------------------------------------------------------------------------

class ApiButtonTest : public ButtonTest {
protected:
    // Pressed and released over it.
    void Click()
    {
        Frame(false, kOn, kOn);
        Frame(true, kOn, kOn);
        Frame(false, kOn, kOn);
        Frame(false, kOff, kOff);
    }
};

TEST_F(ApiButtonTest, ClicksActByName)
{
    auto* subscribe = MakeButton<cGameApiButton>("subscribe");
    EXPECT_STREQ(subscribe->GetType(), "api_button");
    Click();
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "button_click"), 1u);
    EXPECT_EQ(MouseEvents(), (std::vector<std::string>{"on_mouse_over subscribe", "on_mouse_down subscribe",
                                                       "on_mouse_up subscribe", "on_mouse_out subscribe"}));
    EXPECT_TRUE(m_frontEnd.lines.empty());
    EXPECT_TRUE(m_reports.lines.empty());
    subscribe->SetVisible(false);

    auto* more = MakeButton<cGameApiButton>("more_games");
    auto* mark = new cGameObject("mark", more);
    Click();
    EXPECT_EQ(m_frontEnd.lines, (std::vector<std::string>{"link 0"}));
    EXPECT_FALSE(mark->IsVisible());
    EXPECT_EQ(m_reports.lines, (std::vector<std::string>{"api more_games"}));
    more->SetVisible(false);

    // "invite_friend" reports only when its text is not empty.
    LoadPhrase("invite", "Invite a friend");
    auto* invite = MakeButton<cGameApiButton>("invite_friend");
    m_reports.lines.clear();
    SetPropertyValue(invite->GetProperties(), "text_id", "missing");
    Click();
    EXPECT_TRUE(m_reports.lines.empty());
    SetPropertyValue(invite->GetProperties(), "text_id", "invite");
    Click();
    EXPECT_EQ(m_reports.lines, (std::vector<std::string>{"api invite"}));
    invite->SetVisible(false);

    auto* other = MakeButton<cGameApiButton>("other");
    m_events.Take();
    Click();
    EXPECT_EQ(m_events.Take().size(), 8u);  // four frames of "on_input" and the four mouse events
    EXPECT_TRUE(m_frontEnd.lines.size() == 1 && m_reports.lines.size() == 1);
    EXPECT_TRUE(other->IsVisible());
}

TEST_F(ApiButtonTest, RateHidesItselfOnceTheRatingIsAnswered)
{
    auto* rate = MakeButton<cGameApiButton>("rate");
    Click();
    EXPECT_EQ(m_frontEnd.lines, (std::vector<std::string>{"rate -1"}));
    ASSERT_TRUE(m_frontEnd.completion);
    // Closed without an answer: the button stays.
    m_frontEnd.completion.Invoke(0);
    EXPECT_TRUE(rate->IsVisible());
    GetRatingManager()->m_rated = true;
    m_frontEnd.completion.Invoke(1);
    EXPECT_FALSE(rate->IsVisible());

    // A completion that outlives its button does nothing.
    rate->SetVisible(true);
    Click();
    delete rate;
    m_frontEnd.completion.Invoke(1);
}

}  // namespace
