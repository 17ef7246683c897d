/*
 * Drives the options window with simulated pointer input and checks what follows: settings,
 * reports, events, box states and graphics resets. The fixture builds the window's model from XML
 * and keeps a table of the same positions, so a click can be aimed at a control by name. A typical
 * test writes the settings first, opens the window, since opening reads and partly rewrites them,
 * then clicks and reads back the outcome. Reports and events are taken off their lists when read,
 * so the order of those reads matters.
 */
#include "engine/frontend/game_options.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/property_set.h"
#include "engine/core/settings.h"
#include "engine/core/win32_application.h"
#include "engine/objects/cursor_set.h"
#include "engine/objects/game_text.h"
#include "engine/objects/message_boxes.h"
#include "engine/render/render_globals.h"
#include "platform/window/headless_window.h"
#include "tests/engine/frontend/frontend_test_support.h"

namespace {

// The window's layout: every control on the unit square at its own x (sliders and their buttons
// at y 10), the link buttons in a panel of their own.
std::string OptionsModel()
{
    // Nine numbers of an identity rotation, then the translation x, y, 0. With the help button's x
    // of 20 the square runs from 20 to 21, which is why Click aims half a unit further in.
    auto at = [](float x, float y) {
        return " model=\"quad\" local=\"1 0 0 0 1 0 0 0 1 " + std::to_string(x) + " " + std::to_string(y) + " 0\"";
    };
    std::string xml = "<m><object name=\"window_options\">";
    // A step of 2 between squares one unit wide leaves a gap, so a ray through one centre can't
    // touch the neighbour. The order here has to match kPlaces: the fourth name, index 3, stands
    // at x 6.
    const char* boxes[] = {"fullscreen", "widescreen", "low_quality", "hardware_cursor", "system_cursor", "color_cursor"};
    for (int i = 0; i < 6; ++i)
        xml += "<checkbox name=\"" + std::string(boxes[i]) + "\"" + at(2.0f * i, 0.0f) + "/>";
    const char* buttons[] = {"help", "to_main_menu", "close", "gc_of"};
    for (int i = 0; i < 4; ++i)
        xml += "<button name=\"" + std::string(buttons[i]) + "\"" + at(20.0f + 2.0f * i, 0.0f) + "/>";
    // The buttons are children of the slider, so their places add up: 40, 0 inside a slider at 0,
    // 10 gives the 40, 10 listed in kPlaces.
    xml += "<slider name=\"sound\" local=\"1 0 0 0 1 0 0 0 1 0 10 0\"><button name=\"plus\"" + at(40, 0) +
           "/><button name=\"minus\"" + at(42, 0) + "/></slider>";
    // At y 20 these buttons can share x 40 and 42 with the sound slider's.
    xml += "<slider name=\"music\" local=\"1 0 0 0 1 0 0 0 1 0 20 0\"><button name=\"plus\"" + at(40, 0) +
           "/><button name=\"minus\"" + at(42, 0) + "/></slider>";
    // The links sit beside window_options, not inside it, so Control and Checked, which prefix
    // that name, can't reach them; tests get at them through Click.
    xml += "</object><object name=\"links\">";
    const char* links[] = {"support", "tell_a_friend", "subscribe", "newsletter", "more_games"};
    for (int i = 0; i < 5; ++i)
        xml += "<button name=\"" + std::string(links[i]) + "\"" + at(60.0f + 2.0f * i, 0.0f) + "/>";
    return xml + "</object></m>";
}

// Where each control's square is, in the window's plane.
const std::map<std::string, std::pair<float, float>> kPlaces = {
    {"fullscreen", {0, 0}},     {"widescreen", {2, 0}},     {"low_quality", {4, 0}},    {"hardware_cursor", {6, 0}},
    {"system_cursor", {8, 0}},  {"color_cursor", {10, 0}},  {"help", {20, 0}},          {"to_main_menu", {22, 0}},
    {"close", {24, 0}},         {"gc_of", {26, 0}},         {"sound/plus", {40, 10}},   {"sound/minus", {42, 10}},
    {"music/plus", {40, 20}},   {"music/minus", {42, 20}},  {"support", {60, 0}},       {"tell_a_friend", {62, 0}},
    {"subscribe", {64, 0}},     {"newsletter", {66, 0}},    {"more_games", {68, 0}},
};

// Stage for the window's tests: a model, one message box, the texts and helpers to click and to
// read state. Settings that should shape the opened window have to be written before Open.
class OptionsTest : public cFrontEndTest {
protected:
    void SetUp() override
    {
        cFrontEndTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be tested for
        // here before going on.
        if (IsSkipped())
            return;
        GetCursorSet();  // binds the cursor settings, as at start-up
        AddXmlScene("options", OptionsModel());
        AddXmlScene("mb_ok", "<m><object name=\"window_profile_small\"><text name=\"text_title\"/>"
                             "<text name=\"text_window\"/><button name=\"ok\"/></object></m>");
        // The model and the texts are in place before the message boxes are created from them. A
        // failed ASSERT inside LoadTexts marks the test as failed but leaves just that function,
        // so SetUp still goes on.
        LoadTexts();
        CreateMessageBoxes();
        Pass();
    }

    // The texts the window shows or opens.
    static void LoadTexts()
    {
        // Two groups of phrases under common/default: "default" holds the words of the message
        // box, "tell_a_friend" the support link and the two halves of the message to a friend.
        cXmlDocument texts;
        ASSERT_TRUE(ParseXml(texts, "<s><group><group name=\"texts\"><group name=\"common\"><group name=\"default\">"
                                    "<group name=\"default\"><phrase name=\"window_mode_title\" text=\"Window\"/>"
                                    "<phrase name=\"window_mode_text\" text=\"Full screen only\"/></group>"
                                    "<group name=\"tell_a_friend\">"
                                    "<phrase name=\"support\" text=\"https://support.example.invalid/?q=1\"/>"
                                    "<phrase name=\"tell_a_friend_1\" text=\"Hello\"/>"
                                    "<phrase name=\"tell_a_friend_2\" text=\"Get it at %link% now\"/>"
                                    "</group></group></group></group></group></s>"));
        ASSERT_TRUE(GetTextManager()->LoadDocument(texts.m_root, "pc"));
    }

    // The window under the root, shown, with its events watched.
    cGameOptions* Open()
    {
        auto* options = new cGameOptions("options", Root());
        Pass();
        m_events.Watch(options, {"help", "back_to_mmenu", "close"});
        options->Show();
        Pass();
        // Drops what was reported during opening, so a test's first TakeReports holds just what
        // its own steps caused.
        TakeReports();
        return options;
    }
    // A press and release over the control's square; the ray spans the window's depth.
    void Click(const std::string& control)
    {
        // A name missing from kPlaces throws std::out_of_range here, so a new control needs an
        // entry in both the model and the table.
        const auto [x, y] = kPlaces.at(control);
        // The first frame brings the pointer over the control with the button up, so the second is
        // seen as a fresh press there and the third as its release.
        for (const bool down : {false, true, false}) {
            NextInput();
            SetButton(down);
            // Starts at z -2000 and runs 4000 along z, through the window's plane at -1000. For
            // "help" at 20, 0 it passes through 20.5, 0.5.
            GetObjectManager()->SetPointerRay({{x + 0.5f, y + 0.5f, -2000.0f}, {0.0f, 0.0f, 4000.0f}});
            Pass();
        }
    }
    static std::string Setting(const std::string& key)
    {
        std::string value;
        GetSettings()->GetValue(key, value);
        return value;
    }
    static void Set(const std::string& key, const std::string& value) { GetSettings()->SetValue(key, value); }
    // The box has to exist in the model, as the object found is used at once. The answer is the
    // property's text, "true" or "false", not a bool.
    static std::string Checked(cGameObject* options, const std::string& box)
    {
        return GetPropertyValue(options->FindByPath("window_options/" + box)->GetProperties(), "checked");
    }
    static cGameObject* Control(cGameObject* options, const std::string& path)
    {
        return options->FindByPath("window_options/" + path);
    }
    // A running total: take it before an action and compare with that number plus the resets
    // expected.
    int Resets() const { return CountCalls("Reset("); }
    static std::wstring Text(cGameObject* box, const std::string& path)
    {
        auto* text = dynamic_cast<cGameText*>(box->FindByPath(path));
        return text != nullptr ? text->GetTextRenderObject().GetText() : L"<none>";
    }
};

// The same on a desktop of 800 x 600.
class SmallDesktopOptionsTest : public OptionsTest {
protected:
    void SetUp() override
    {
        // Chosen before the base SetUp, so that what is set up there already finds the small
        // desktop.
        m_desktop = Desktop(800, 600);
        OptionsTest::SetUp();
    }
};

} // namespace

// Opening writes both volumes back in six-decimal form, "0.5" becoming "0.500000", and that alone
// raises both changed flags. So the first close reports "menu both" though no slider was touched.
TEST_F(OptionsTest, OpeningRewritesTheVolumesAndClosingReportsWhatChanged)
{
    Set("sound_volume", "0.5");
    Set("music_volume", "0.25");
    cGameOptions* options = Open();
    EXPECT_EQ(Setting("sound_volume"), "0.500000");
    EXPECT_EQ(Setting("music_volume"), "0.250000");
    EXPECT_TRUE(options->m_soundChanged);
    EXPECT_TRUE(options->m_musicChanged);
    EXPECT_EQ(GetObjectManager()->GetModalTop(), options);
    // Element 14 of the matrix is the z translation: the window stands at -1000, inside the span
    // of Click's ray.
    EXPECT_FLOAT_EQ(options->GetTransform().m_worldMatrix.m[14], -1000.0f);
    options->Hide();
    options->Show();
    EXPECT_EQ(TakeReports(), (std::vector<std::string>{"options_shown"}));
    Pass();
    Click("close");
    EXPECT_EQ(TakeReports(), (std::vector<std::string>{"menu both"}));
    EXPECT_EQ(options->GetState(), cGameForm::kDone);
    EXPECT_EQ(m_events.Take(), (std::vector<std::string>{"close Options Menu"}));

    // One volume changed since the window opened reports that one.
    options->Show();
    Pass();
    // Clears by hand the flags that opening raised; the click on plus then raises the music one
    // alone, and closing reports "menu music".
    options->m_soundChanged = options->m_musicChanged = false;
    Click("music/plus");
    Click("close");
    EXPECT_EQ(TakeReports(), (std::vector<std::string>{"options_shown", "menu music"}));
}

// A click moves the slider by 10 on a scale of 0 to 100, and the setting is that value over 100.
// From 95 plus stops at 100, from 5 minus stops at 0, and from 50 minus gives 40, stored as
// "0.400000".
TEST_F(OptionsTest, PlusAndMinusStepTheVolumeWithinItsRange)
{
    cGameOptions* options = Open();
    cGameObject* sound = Control(options, "sound");
    struct cCase {
        int from;
        const char* button;
        const char* volume;
    };
    for (const cCase& c : {cCase{95, "sound/plus", "1.000000"}, cCase{100, "sound/plus", "1.000000"},
                           cCase{5, "sound/minus", "0.000000"}, cCase{50, "sound/minus", "0.400000"}}) {
        // Placing the slider directly makes the cases independent of one another; the volume
        // setting is read only after the click.
        SetPropertyValue(sound->GetProperties(), "cur", std::to_string(c.from));
        Click(c.button);
        EXPECT_EQ(Setting("sound_volume"), c.volume) << c.from << " " << c.button;
    }
    // The slider itself has moved too, as the last case went from 50 to 40.
    EXPECT_EQ(GetPropertyValue(sound->GetProperties(), "cur"), "40");
}

// Starts from a window of 800 x 600 with low texture quality, for which the box opens checked.
// Unchecking it changes size and texture quality together, and the device must be reset once for
// both, not once per change.
TEST_F(OptionsTest, LeavingLowQualityRestoresTheFullModeInOneResetBehindAHiddenWindow)
{
    cHeadlessWindow* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    Set("video.window", "true");
    Set("video.width", "800");
    Set("video.height", "600");
    Set("hardware_cursor", "true");
    GetGraphics()->SetHighQualityTextures(false);
    cGameOptions* options = Open();
    EXPECT_EQ(Checked(options, "low_quality"), "true");
    EXPECT_EQ(GetRenderGlobals().defaultTextureFormat, 14);

    std::vector<bool> shownAtReset;
    // Notes at each placement of the window whether it was showing. The single false expected
    // below means one placement, made while hidden.
    cGraphicsTest::m_host.m_onPlacement = [&] { shownAtReset.push_back(window->IsShown()); };
    const int resets = Resets();
    Click("low_quality");
    EXPECT_EQ(Checked(options, "low_quality"), "false");
    EXPECT_EQ(Setting("video.width"), "1024");
    EXPECT_EQ(Setting("video.height"), "768");
    EXPECT_EQ(Resets(), resets + 1);
    EXPECT_EQ(GetRenderGlobals().defaultTextureFormat, 2) << "full texture quality";
    EXPECT_FALSE(GetCursorSet()->IsHardwareCursor());
    EXPECT_EQ(shownAtReset, (std::vector<bool>{false}));
    EXPECT_TRUE(window->IsShown());

    // A click the settings already agree with changes nothing.
    Control(options, "low_quality")->FireEvent("on_click");
    EXPECT_EQ(Resets(), resets + 1);
    EXPECT_EQ(Setting("video.width"), "1024");
    // The callback refers to this test's local variables, so it has to be taken off before they go
    // out of scope.
    cGraphicsTest::m_host.m_onPlacement = nullptr;
}

TEST_F(OptionsTest, FullScreenAndWidescreenFollowTheSettingsAndTheMode)
{
    // A widescreen mode on a 4:3 desktop: the widescreen box shows.
    Set("video.width", "1280");
    Set("video.height", "720");
    Set("video.window", "true");
    Set("video.widescreen", "true");
    // Writing the settings doesn't change the running mode; it has to be applied before the window
    // opens, because the widescreen box depends on it. 1280 x 720 is 16:9, unlike the desktop.
    GetGraphics()->ApplyVideoMode(GetGraphics()->GetRequestedMode());
    cGameOptions* options = Open();
    cGameObject* widescreen = Control(options, "widescreen");
    EXPECT_EQ(Checked(options, "fullscreen"), "false");
    EXPECT_TRUE(widescreen->IsVisible());
    EXPECT_FALSE(widescreen->IsEnabled());
    EXPECT_EQ(Checked(options, "widescreen"), "false") << "whatever video.widescreen holds";

    const int resets = Resets();
    Click("fullscreen");
    EXPECT_EQ(Setting("video.window"), "false");
    EXPECT_EQ(Resets(), resets + 1);
    // In full screen the box comes to life and shows the stored "true", which the windowed mode
    // had kept hidden but not overwritten.
    EXPECT_TRUE(widescreen->IsEnabled());
    EXPECT_EQ(Checked(options, "widescreen"), "true");
    Click("widescreen");
    EXPECT_EQ(Setting("video.widescreen"), "false");
    EXPECT_EQ(Resets(), resets + 2);

    // At the desktop's own aspect the box is hidden.
    Set("video.width", "1024");
    Set("video.height", "768");
    GetGraphics()->ApplyVideoMode(GetGraphics()->GetRequestedMode());
    // Visibility is worked out on showing, so the window is hidden and shown again to take in the
    // new 4:3 mode.
    options->Hide();
    options->Show();
    EXPECT_FALSE(widescreen->IsVisible());
}

// On this desktop the box is disabled and checked even with video.window set to "true". A click on
// it changes no mode and opens the message box with the reason.
TEST_F(SmallDesktopOptionsTest, TheFullScreenBoxIsFixedAndExplainsItself)
{
    Set("video.window", "true");
    cGameOptions* options = Open();
    cGameObject* fullscreen = Control(options, "fullscreen");
    EXPECT_FALSE(fullscreen->IsEnabled());
    EXPECT_EQ(Checked(options, "fullscreen"), "true");
    EXPECT_TRUE(options->IsFullscreenChecked());
    const int resets = Resets();
    Click("fullscreen");
    EXPECT_EQ(Checked(options, "fullscreen"), "true");
    EXPECT_EQ(Resets(), resets);
    cMessageBoxOk* box = GetOkBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsOpen());
    EXPECT_EQ(Text(box, "window_profile_small/text_title"), L"Window");
    EXPECT_EQ(Text(box, "window_profile_small/text_window"), L"Full screen only");
}

TEST_F(OptionsTest, TheCursorBoxesWriteBothCursorSettingsAndShowThemAsTheyStand)
{
    Set("hardware_cursor", "false");
    Set("system_cursor", "true");
    cGameOptions* options = Open();
    // Each box as the settings stand: the colour box is the system cursor's.
    const auto expectBoxes = [&](const char* hardware, const char* system, const char* step) {
        EXPECT_EQ(Setting("hardware_cursor"), hardware) << step;
        EXPECT_EQ(Setting("system_cursor"), system) << step;
        EXPECT_EQ(Checked(options, "hardware_cursor"), hardware) << step;
        EXPECT_EQ(Checked(options, "system_cursor"), system) << step;
        EXPECT_EQ(Checked(options, "color_cursor"), system) << step;
    };
    // Opened with all three boxes, the last step leaves the hardware cursor on, and its box
    // shows it.
    expectBoxes("true", "false", "opened");

    Click("color_cursor");
    expectBoxes("false", "true", "colour on");
    Click("color_cursor");
    expectBoxes("true", "false", "colour off");
    Click("system_cursor");
    expectBoxes("false", "true", "system on");
    Click("hardware_cursor");
    expectBoxes("true", "false", "hardware on");
    // Unchecking the hardware box doesn't turn the system cursor on in its place, so both settings
    // end up "false".
    Click("hardware_cursor");
    expectBoxes("false", "false", "hardware off: the game's own cursor drawn");
}

TEST_F(OptionsTest, TheButtonsReportOpenAndFire)
{
    cGameOptions* options = Open();
    Click("support");
    EXPECT_EQ(m_starter.OpenedLinks(), (std::vector<std::string>{"https://support.example.invalid/?q=1"}));
    // Subscribing gives the same "menu newsletter" report as the newsletter button, which is why
    // that line appears twice in the list below.
    Click("subscribe");
    EXPECT_TRUE(Logged("cGameOptions::OnSubscribe"));
    Click("gc_of");
    Click("newsletter");
    Click("more_games");
    EXPECT_EQ(TakeReports(), (std::vector<std::string>{"menu support", "menu newsletter", "menu gc_of",
                                                       "menu newsletter", "api more_games"}));
    EXPECT_EQ(m_starter.OpenedLinks().size(), 2u);
    Click("help");
    Click("to_main_menu");
    EXPECT_EQ(m_events.Take(), (std::vector<std::string>{"help Options Menu", "back_to_mmenu Options Menu"}));
    // Help and main menu fire their events but leave the window open, unlike close and
    // tell_a_friend.
    EXPECT_EQ(options->GetState(), cGameForm::kWorking);

    // Needed before the click, as the message is built with this link in place of %link%.
    Set("app_store_tell_a_friend_link", "https://store.example.invalid/x");
    Click("tell_a_friend");
    // Telling a friend also closes the window, so the volume report follows, "both" because
    // opening raised the two flags.
    EXPECT_EQ(TakeReports(), (std::vector<std::string>{"menu tell_a_friend", "menu both"}));
    EXPECT_EQ(options->GetState(), cGameForm::kDone);
    EXPECT_EQ(m_events.Take(), (std::vector<std::string>{"close Options Menu"}));
    EXPECT_EQ(options->GetTellAFriendMessage().m_first, "Hello");
    EXPECT_EQ(options->GetTellAFriendMessage().m_second,
              "<html><head/><body>Get it at https://store.example.invalid/x now</body></html>");
}

// Text with a marker has its first one replaced and is wrapped in a page; a second marker stays as
// written. Without a whole marker, as with the cut-off "%lin", the text comes back unwrapped.
TEST(TellAFriend, OnlyTheFirstMarkerBecomesTheLinkInAPage)
{
    EXPECT_EQ(MakeTellAFriendMessage("a", "%link%", "L").m_second, "<html><head/><body>L</body></html>");
    EXPECT_EQ(MakeTellAFriendMessage("a", "x %link% %link%", "L").m_second,
              "<html><head/><body>x L %link%</body></html>");
    const cTellAFriendMessage plain = MakeTellAFriendMessage("a", "no marker %lin", "L");
    EXPECT_EQ(plain.m_first, "a");
    EXPECT_EQ(plain.m_second, "no marker %lin");
}

TEST_F(OptionsTest, MissingControlsAreSkipped)
{
    AddXmlScene("bare", "<m><object name=\"window_options\"/></m>");
    auto* options = new cGameOptions("bare", Root());
    // Neither a model nor a parent: showing it must still work, and it stays outside the tree.
    auto* empty = new cGameOptions("no such model", nullptr);
    Pass();
    options->Show();
    empty->Show();
    Pass();
    EXPECT_EQ(options->GetParent(), Root());
    EXPECT_EQ(empty->GetParent(), nullptr);
    EXPECT_EQ(options->GetName(), "Options Menu");
    // Having no parent, this window is deleted by the test itself.
    delete empty;
}
