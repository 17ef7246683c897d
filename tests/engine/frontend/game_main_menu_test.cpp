/*
 * Plays the main menu through whole runs, from the first name prompt to quitting, with the message
 * boxes, reports, events and opened links recorded instead of shown or started. A test registers
 * the scene models it needs, builds the menu under the root and passes frames until the menu
 * works, then clicks buttons by name. Which scenes, profiles, settings and cheat mode exist before
 * the menu is built decides what it offers. Prompts and notices wait for the working state, and
 * some come once per run, so the fixture resets that static state for each test.
 */
#include "engine/frontend/game_main_menu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/win32_application.h"
#include "engine/frontend/rating_prompt.h"
#include "engine/objects/cheat_manager.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_edit_box.h"
#include "engine/profiles/rating_manager.h"
#include "platform/window/key_codes.h"
#include "tests/engine/frontend/menu_test_support.h"

namespace {

constexpr uint32_t kF1 = 59;

// Every button the menu binds, the welcome text under "text_parent", and "game_start" as a 0.5 s
// motion clip.
std::string MenuModel(const std::string& extra = "")
{
    return R"(<m>
      <button name="start"/><button name="options"/><button name="quit"/><button name="high_score"/>
      <button name="help"/><button name="cheats"/><button name="jump"/><button name="rating"/>
      <button name="appstore"/>
      <object name="text_parent"><text name="text_profile_welcome"/><button name="text_profile_select"/></object>
      <object name="clips" motion="anim.move"><add_motion name="game_start" first="0" last="3" length="0.5" loop="0"/></object>
      )" + extra + "</m>";
}
// Tests that leave this scene out get no profile menu, and with it no name prompt on a first run.
constexpr const char* kProfileMenu = R"(<m><object name="window_users"><button name="user_text_0"/>
    <button name="create"/><button name="ok"/></object></m>)";

// Tokens 6, 8, 9, 10, 11 and 17 as values of event 2.
constexpr const char* kMenuTokens = R"(<events><event id="2" name="menu"><param name="button">
    <value val="rating" id="6"/><value val="start" id="8"/><value val="options" id="9"/>
    <value val="profiles" id="10"/><value val="high_score" id="11"/><value val="help" id="17"/>
  </param></event></events>)";

class MainMenuTest : public cMenuTest {
protected:
    void SetUp() override
    {
        cMenuTest::SetUp();
        if (IsSkipped())
            return;
        // The first working state is static and outlives a menu. Without the reset, a test would
        // depend on whether an earlier one had already used up the once-per-run notices.
        cGameMainMenu::ResetFirstWorkingState();
        AddMoveTrack();
        cXmlDocument events;
        // A report reads as the event's name and the value's text, so the value with id 8 comes
        // back as "menu start".
        ASSERT_TRUE(ParseXml(events, kMenuTokens));
        GetReportingAPI()->ReadEvents(events.m_root);
        // Title() uses the headless window without a null check, so the window must exist before a
        // test asks for the title.
        OpenWindow();
        InitProfiles();
    }
    // The menu under the root, queued as its slot would, with its events watched.
    cGameMainMenu* Build()
    {
        auto* menu = new cGameMainMenu();
        // The menu is only queued here. The frame that follows attaches it, and watching starts
        // after that, so events from the build itself are not recorded.
        GetObjectManager()->AttachLater(menu, Root(), tEventHandler());
        Pass();
        m_events.Watch(menu, {"on_game", "on_options", "on_high_score", "on_help", "on_profile", "on_change_profile"});
        return menu;
    }
    // Shown, then frames until it works.
    cGameMainMenu* Open()
    {
        cGameMainMenu* menu = Build();
        menu->Show();
        // A freshly shown menu is disabled and asks nothing. These frames take it to the working
        // state.
        for (int i = 0; i < 3; ++i)
            Pass(0.03f);
        return menu;
    }
    // Fires the event directly on the button, so neither its place nor its visibility matters to
    // the helper. The name must exist in the model, as the result is used unchecked.
    static void Click(cGameMainMenu* menu, const std::string& name) { menu->FindDescendant(name)->FireEvent("on_click"); }
    static std::string Welcome(cGameMainMenu* menu) { return Shown(menu->GetWelcomeText()); }
    static std::string Title()
    {
        return dynamic_cast<cHeadlessWindow*>(GetApplication()->GetPlatformWindow())->GetTitle();
    }
};

// Without a sound device (the ctest entry of that name).
class MainMenuNoSound : public MainMenuTest {
protected:
    // A fixture's constructor runs before SetUp, so the default options are in place before the
    // stage is set up.
    MainMenuNoSound() { cSoundManager::SetOptions(cSoundManagerOptions()); }
};

} // namespace

TEST_F(MainMenuTest, AFirstRunAsksForANameOffersToQuitAndWelcomesThePlayer)
{
    AddXmlScene("mainmenu", MenuModel());
    AddXmlScene("profile_menu", kProfileMenu);
    cGameMainMenu* menu = Build();
    // Showing alone opens no box: the name prompt belongs to the working state, a few frames
    // later.
    menu->Show();
    EXPECT_FALSE(menu->IsEnabled());
    EXPECT_EQ(BoxUp(), "");
    for (int i = 0; i < 3; ++i)
        Pass(0.03f);
    ASSERT_EQ(menu->GetState(), cGameForm::kWorking);
    EXPECT_TRUE(menu->IsEnabled());
    EXPECT_EQ(BoxUp(), "edit Name/Your name? []");
    // Escape: the quit question; "no": the empty name box again.
    Tap(KEY_ESCAPE);
    EXPECT_EQ(BoxUp(), "yn Leave/Quit the game?");
    // Declining to quit cannot leave the player without a profile, so the name is asked for again.
    No();
    EXPECT_EQ(BoxUp(), "edit Name/Your name? []");
    GetEditBox()->SetEditText("Ann");
    Tap(kKeyEnter);
    EXPECT_EQ(ProfileNames(), (std::vector<std::wstring>{L"Ann"}));
    EXPECT_EQ(Current(), L"Ann");
    // The name is stored with two bytes a character, low byte first. The length 6 is needed
    // because a string built from the bare literal would end at its first zero byte.
    EXPECT_NE(m_dir->ReadFile("engine/profiles.data").find(std::string("A\0n\0n\0", 6)), std::string::npos);
    Pass();
    EXPECT_EQ(Welcome(menu), "Welcome, Ann!");
    for (int i = 0; i < 3; ++i)
        Pass(0.03f);
    // Creating the profile fires one change event. Taking it here empties the list, so the checks
    // below see just what "start" causes.
    EXPECT_EQ(m_events.Take(), (std::vector<std::string>{"on_change_profile Main Menu"}));

    // "start": disabled until "game_start" has ended, then "on_game" once.
    TakeReports();
    Click(menu, "start");
    EXPECT_EQ(TakeReports(), (std::vector<std::string>{"menu start"}));
    EXPECT_FALSE(menu->IsEnabled());
    // 0.3 s is short of the 0.5 s clip, so the menu must still be disabled and silent.
    Pass(0.3f);
    EXPECT_TRUE(m_events.Take().empty());
    EXPECT_FALSE(menu->IsEnabled());
    // One more second takes the total to 1.3 s, well past the clip's end, and enough to show a
    // second "on_game" if there were one.
    for (int i = 0; i < 10; ++i)
        Pass(0.1f);
    EXPECT_EQ(m_events.Take(), (std::vector<std::string>{"on_game Main Menu"}));
    EXPECT_TRUE(menu->IsEnabled());
}

TEST_F(MainMenuTest, ALaterRunAsksNothingAndQuitAsksOnce)
{
    // With a profile selected before the menu is built, the working state has no name to ask for.
    GetProfileManager()->CreateProfile(L"Ann");
    GetProfileManager()->SelectProfile(L"Ann");
    AddXmlScene("mainmenu", MenuModel());
    AddXmlScene("profile_menu", kProfileMenu);
    cGameMainMenu* menu = Open();
    EXPECT_EQ(BoxUp(), "");
    EXPECT_EQ(Welcome(menu), "Welcome, Ann!");
    Click(menu, "quit");
    EXPECT_EQ(BoxUp(), "yn Leave/Quit the game?");
    // The answer "no" closes the question without a quit request, and the button can then ask
    // again.
    No();
    EXPECT_FALSE(GetApplication()->IsQuitRequested());
    Click(menu, "quit");
    Yes();
    EXPECT_TRUE(GetApplication()->IsQuitRequested());
    EXPECT_EQ(BoxUp(), "");
    // Shown again: enabled at once, nothing asked.
    menu->Hide();
    Pass();
    menu->Show();
    EXPECT_TRUE(menu->IsEnabled());
}

TEST_F(MainMenuTest, ARefusedFirstNameShowsTheConflictAndAsksAgain)
{
    AddXmlScene("mainmenu", MenuModel());
    AddXmlScene("profile_menu", kProfileMenu);
    Open();
    // No other profile exists here. The name is refused for its 200 characters, yet the player
    // gets the same notice as for a taken one.
    const std::string tooLong(200, 'q');
    Type(tooLong);
    EXPECT_EQ(BoxUp(), "ok Taken/That name is taken");
    Ok();
    // The refused name stays in the box, so the player can shorten it instead of typing it anew.
    EXPECT_EQ(BoxUp(), "edit Name/Your name? [" + tooLong + "]");
    Type("Ann");
    EXPECT_EQ(Current(), L"Ann");
}

TEST_F(MainMenuTest, TheModelForTheScreenSizeWinsAndTheWelcomeTextIsFoundBelowTheInnermostTextParent)
{
    // Both "mainmenu_1024x768" and plain "mainmenu" are registered, so the test shows which one is
    // preferred. The suffixed model has no "start" button, and failing to find one proves that it
    // was loaded.
    const std::string suffix = GetResolutionSuffix()->GetSuffix();
    EXPECT_EQ(suffix, "_1024x768");
    // Under a single child, two "text_parent" deep.
    AddXmlScene("mainmenu" + suffix, R"(<m><object name="back"><object name="text_parent"><object name="text_parent">
        <text name="text_profile_welcome"/></object></object></object></m>)");
    AddXmlScene("mainmenu", MenuModel());
    GetProfileManager()->CreateProfile(L"Ann");
    GetProfileManager()->SelectProfile(L"Ann");
    cGameMainMenu* menu = Open();
    EXPECT_EQ(menu->FindDescendant("start"), nullptr);
    // Comparing with the full path pins the text to the inner of the two objects that share a
    // name.
    ASSERT_EQ(menu->GetWelcomeText(), menu->FindByPath("back/text_parent/text_parent/text_profile_welcome"));
    EXPECT_EQ(Welcome(menu), "Welcome, Ann!");
}

TEST_F(MainMenuTest, LogoEndFalseHoldsThePromptAndWithoutAProfileMenuNothingIsAsked)
{
    AddXmlScene("mainmenu", MenuModel());
    AddXmlScene("profile_menu", kProfileMenu);
    cGameMainMenu* menu = Build();
    // Set before Show(), so the menu never gets a frame in which it could ask.
    SetPropertyValue(menu->GetProperties(), "logo_end", "false");
    menu->Show();
    // Four frames are one more than Open() needs to reach the working state, so the missing box is
    // due to the property and not to too short a wait.
    for (int i = 0; i < 4; ++i)
        Pass(0.03f);
    EXPECT_EQ(BoxUp(), "");
    EXPECT_FALSE(menu->IsEnabled());
    // The property is looked at again while the menu waits: one frame after the change the prompt
    // is up.
    SetPropertyValue(menu->GetProperties(), "logo_end", "true");
    Pass();
    EXPECT_EQ(BoxUp(), "edit Name/Your name? []");
    CancelEdit();
    No();
    CancelEdit();
}

TEST_F(MainMenuTest, WithoutAProfileMenuModelThereIsNoPromptAndProfileSelectDoesNothing)
{
    AddXmlScene("mainmenu", MenuModel());
    cGameMainMenu* menu = Open();
    EXPECT_EQ(BoxUp(), "");
    EXPECT_TRUE(menu->IsEnabled());
    EXPECT_EQ(menu->GetProfileMenu(), nullptr);
    // "on_profile" is among the watched events, so an empty list means that the click was dropped,
    // not that it went unseen.
    Click(menu, "text_profile_select");
    EXPECT_TRUE(m_events.Take().empty());
    // And "jump" stays as the model has it.
    EXPECT_TRUE(menu->FindDescendant("jump")->IsVisible());
}

TEST_F(MainMenuTest, TheConsoleTakesTheCheatWordAloneOrAfterOneCharacterAndLogsNoText)
{
    AddXmlScene("mainmenu", MenuModel());
    cGameMainMenu* menu = Open();
    cGameEditBox* console = menu->GetConsole();
    ASSERT_NE(console, nullptr);
    EXPECT_FALSE(console->IsVisible());
    const std::string word = CURIO_CHEAT_WORD;
    struct cRow {
        std::string typed;
        bool cheat;
    };
    // The word counts when it is the whole text or follows exactly one other character. A missing
    // first letter or an added last one is enough to fail it.
    const std::vector<cRow> rows = {
        {"", false}, {"plain words", false}, {word.substr(1), false}, {word + "s", false}, {"Z" + word, true},
        {word, true},
    };
    for (const cRow& row : rows) {
        SCOPED_TRACE(row.typed);
        // A matching row turns cheat mode on and changes the title, so both are put back before
        // each row.
        GetCheatManager()->SetEnabled(false, false, false);
        GetApplication()->SetTitle(std::string("Curio"));
        // Leaves text behind on purpose, to show that opening the console clears it.
        SetPropertyValue(console->GetProperties(), "text", "leftover");
        Tap(kF1);
        ASSERT_TRUE(console->IsVisible());
        EXPECT_EQ(Property(console, "text"), "");
        SetPropertyValue(console->GetProperties(), "text", row.typed);
        console->FireEvent("on_enter");
        EXPECT_FALSE(console->IsVisible());
        EXPECT_EQ(GetCheatManager()->IsEnabled(), row.cheat);
        EXPECT_EQ(Title(), row.cheat ? "Cheat mode" : "Curio");
        // Unlike the "cheats" button, the console gives its answer through the title alone and
        // opens no box.
        EXPECT_EQ(BoxUp(), "");
        EXPECT_TRUE(Logged("console word entered"));
        // The log may say that a word was entered but must not hold the word itself. The empty row
        // has no text to look for.
        if (!row.typed.empty()) {
            EXPECT_FALSE(Logged(row.typed));
        }
    }
    // F1 again hides it.
    Tap(kF1);
    Tap(kF1);
    EXPECT_FALSE(console->IsVisible());
}

TEST_F(MainMenuTest, CheatsShowsOnlyWhenOnAtBuildAndTogglesCheatModeAndJump)
{
    AddXmlScene("mainmenu", MenuModel());
    AddXmlScene("profile_menu", kProfileMenu);
    GetProfileManager()->CreateProfile(L"Ann");
    GetProfileManager()->SelectProfile(L"Ann");
    {
        // With cheat mode off at build, the buttons are hidden and the save slots menu is not even
        // created. This menu is deleted so that the next one stands alone under the root.
        cGameMainMenu* off = Open();
        EXPECT_FALSE(off->FindDescendant("cheats")->IsVisible());
        EXPECT_FALSE(off->FindDescendant("jump")->IsVisible());
        EXPECT_EQ(off->GetSaveSlotsMenu(), nullptr);
        delete off;
    }
    // A new run, with cheat mode on.
    cGameMainMenu::ResetFirstWorkingState();
    // Has to come before Open(), because the build decides whether "cheats" is shown and the save
    // slots menu exists.
    GetCheatManager()->SetEnabled(true, false, false);
    cGameMainMenu* menu = Open();
    // The announcement of the first working state.
    EXPECT_EQ(BoxUp(), "ok Cheats/Cheat mode enabled.");
    Ok();
    EXPECT_TRUE(menu->FindDescendant("cheats")->IsVisible());
    EXPECT_NE(menu->GetSaveSlotsMenu(), nullptr);
    // One click switches the mode, hides "jump" and announces the change. The next click undoes
    // all of it, while "cheats" itself remains usable.
    Click(menu, "cheats");
    EXPECT_EQ(BoxUp(), "ok Cheats/Cheat mode disabled.");
    EXPECT_FALSE(GetCheatManager()->IsEnabled());
    EXPECT_FALSE(menu->FindDescendant("jump")->IsVisible());
    Ok();
    Click(menu, "cheats");
    EXPECT_EQ(BoxUp(), "ok Cheats/Cheat mode enabled.");
    EXPECT_TRUE(menu->FindDescendant("jump")->IsVisible());
    Ok();
    Click(menu, "jump");
    // The slots menu is checked a frame after the click, not straight away.
    Pass();
    EXPECT_TRUE(menu->GetSaveSlotsMenu()->IsOpen());
}

TEST_F(MainMenuTest, TheRatingButtonFollowsTheAnswers)
{
    AddXmlScene("mainmenu", MenuModel());
    AddXmlScene("rating", R"(<m><button name="rate"/><button name="no"/><button name="remind"/></m>)");
    cGameMainMenu* menu = Open();
    cGameObject* rating = menu->GetRatingButton();
    ASSERT_NE(rating, nullptr);
    EXPECT_TRUE(rating->IsVisible());
    // "rate" comes last because it hides the button for good, while after "remind" and "no" it
    // stays for the next round.
    for (const auto& [button, visible] : std::vector<std::pair<std::string, bool>>{{"remind", true}, {"no", true}, {"rate", false}}) {
        SCOPED_TRACE(button);
        TakeReports();
        Click(menu, "rating");
        EXPECT_EQ(TakeReports(), (std::vector<std::string>{"menu rating"}));
        // The prompt's form is there a frame after the click, so it is fetched only now.
        Pass();
        ASSERT_NE(GetRatingPrompt()->GetForm(), nullptr);
        GetRatingPrompt()->GetForm()->FindDescendant(button)->FireEvent("on_click");
        for (int i = 0; i < 3; ++i)
            Pass(0.1f);
        EXPECT_EQ(rating->IsVisible(), visible);
    }
    // Made visible by force, so that the check after the menu is shown again proves that Show()
    // applies the given rating anew.
    rating->SetVisible(true);
    menu->Hide();
    Pass();
    menu->Show();
    EXPECT_FALSE(rating->IsVisible());
}

TEST_F(MainMenuTest, TheAppStoreButtonFollowsItsSettingsAndOpensItsLink)
{
    AddXmlScene("mainmenu", MenuModel());
    struct cRow {
        std::string visible, enabled, link;
        bool shown, usable;
        std::vector<std::string> opened;
    };
    // Switches are accepted as words or digits: "true" and "1" turn one on, "false" and "0" turn
    // it off. The last row has a usable button with no link, and its click opens nothing.
    const std::vector<cRow> rows = {
        {"true", "1", "https://apps.example.invalid/x", true, true, {"https://apps.example.invalid/x"}},
        {"0", "false", "", false, false, {}},
        {"1", "true", "", true, true, {}},
    };
    for (const cRow& row : rows) {
        SCOPED_TRACE(row.link);
        GetSettings()->SetValue("app_visible", row.visible);
        GetSettings()->SetValue("app_enabled", row.enabled);
        GetSettings()->SetValue("app_link", row.link);
        // The starter keeps its links over all rows, so the count taken here separates this row's
        // links from the earlier ones.
        const size_t before = m_starter.OpenedLinks().size();
        cGameMainMenu* menu = Open();
        // A menu is built anew for each row, after the settings are written, and deleted at the
        // row's end.
        cGameObject* appstore = menu->FindChild("appstore");
        EXPECT_EQ(appstore->IsVisible(), row.shown);
        EXPECT_EQ(appstore->IsEnabled(), row.usable);
        appstore->FireEvent("on_click");
        const std::vector<std::string> links = m_starter.OpenedLinks();
        EXPECT_EQ(std::vector<std::string>(links.begin() + static_cast<std::ptrdiff_t>(before), links.end()), row.opened);
        delete menu;
    }
}

TEST_F(MainMenuTest, EachButtonReportsItsTokenAndFiresItsEvent)
{
    AddXmlScene("mainmenu", MenuModel());
    AddXmlScene("profile_menu", kProfileMenu);
    GetProfileManager()->CreateProfile(L"Ann");
    GetProfileManager()->SelectProfile(L"Ann");
    cGameMainMenu* menu = Open();
    // Drops what opening the menu produced, so the first row sees its own click alone.
    m_events.Take();
    TakeReports();
    struct cRow {
        const char* button;
        const char* report;
        const char* event;
    };
    const cRow rows[] = {
        {"options", "menu options", "on_options Main Menu"},
        {"text_profile_select", "menu profiles", "on_profile Main Menu"},
        {"high_score", "menu high_score", "on_high_score Main Menu"},
        {"help", "menu help", "on_help Main Menu"},
    };
    for (const cRow& row : rows) {
        SCOPED_TRACE(row.button);
        Click(menu, row.button);
        std::vector<std::string> reports = TakeReports();
        ASSERT_FALSE(reports.empty());
        // Only the last report is compared, which leaves room for others that the same click makes
        // earlier.
        EXPECT_EQ(reports.back(), row.report);
        EXPECT_EQ(m_events.Take(), (std::vector<std::string>{row.event}));
    }
    // The windows behind "options" and "text_profile_select" are checked after a frame, and one
    // does not close the other.
    Pass();
    EXPECT_TRUE(menu->GetOptions()->IsOpen());
    EXPECT_TRUE(menu->GetProfileMenu()->IsOpen());
    EXPECT_FALSE(Logged("invalide token"));
}

TEST_F(MainMenuNoSound, TheSoundDeviceNoticeShowsOncePerRun)
{
    // The variable marks a process started without a sound device. In an ordinary run the
    // condition below would not hold, so the test steps aside.
    if (std::getenv("CURIO_SOUND_NO_DEVICE") == nullptr)
        GTEST_SKIP() << "runs as the ctest entry MainMenuNoSound";
    ASSERT_FALSE(GetSoundManager()->IsDeviceOpen());
    AddXmlScene("mainmenu", MenuModel());
    GetProfileManager()->CreateProfile(L"Ann");
    GetProfileManager()->SelectProfile(L"Ann");
    cGameMainMenu* menu = Open();
    EXPECT_EQ(BoxUp(), "ok Sound/No sound device");
    Ok();
    // Hiding and showing takes the menu to the working state a second time, where the notice must
    // stay away.
    menu->Hide();
    Pass();
    menu->Show();
    for (int i = 0; i < 3; ++i)
        Pass(0.03f);
    ASSERT_EQ(menu->GetState(), cGameForm::kWorking);
    EXPECT_EQ(BoxUp(), "");
    // Another menu of the same run says nothing either.
    delete menu;
    // Opened without ResetFirstWorkingState(), so the new menu counts as part of the same run.
    // This shows that the notice is remembered outside the menu object.
    Open();
    EXPECT_EQ(BoxUp(), "");
}
