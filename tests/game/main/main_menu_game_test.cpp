// The game's main menu in the started game: the intro of the first showing, a new player's main
// chapter from "start_se", its end unlocking the bonus chapter, the bonus chapter's end, and the
// screens the menu opens. The chapters end as the script command "command" "finish_game" ends
// them (EndChapter below).

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/objects/cursor_set.h"
#include "engine/objects/game_text.h"
#include "engine/objects/message_boxes.h"
#include "engine/profiles/profile_file.h"
#include "engine/sound/sound_call_recorder.h"
#include "engine/sound/sound_player.h"
#include "game/core/game_profile.h"
#include "game/core/object_animation.h"
#include "game/core/platform_config.h"
#include "game/core/play_statistics.h"
#include "game/core/screen_manager.h"
#include "game/menus/main_menu_form.h"
#include "platform/window/key_codes.h"
#include "platform/window/platform_window.h"
#include "tests/game/main/game_main_test_support.h"
#include "tests/support/sound_builders.h"

namespace {

std::string Clip(const std::string& name, float length)
{
    return "<add_motion name=\"" + name + "\" first=\"0\" last=\"3\" length=\"" + std::to_string(length) +
           "\" loop=\"0\"/>";
}


class MainMenuGameTest : public cGameMainTest {
protected:
    void SetUp() override
    {
        cGameMainTest::SetUp();
        if (IsSkipped())
            return;
        WriteMoveTrack();
        std::string clips;
        for (const char* clip : {"unlock_extra_content", "reset_extra_content", "open_extra_content"})
            clips += Clip(clip, 0.3f);
        WriteRoot("data/mainmenu.rscene",
                  "<m><button name=\"start\"/><button name=\"start_se\"/><button name=\"start_ce\"/>"
                  "<button name=\"extra_content\"/><button name=\"strategy\"/><button name=\"credits\"/>"
                  "<button name=\"high_score\"/><button name=\"options\"/><button name=\"quit\"/>"
                  "<object name=\"text_parent\"><text name=\"text_profile_welcome\"/></object>"
                  "<object name=\"the_great_plane_of_visibility\"><object name=\"ce\"/><object name=\"se\"/></object>"
                  "<object name=\"clips\" motion=\"anim.move\">" +
                      Clip("firstrun", 0.3f) + Clip("game_start", 0.1f) + clips +
                      "</object><object name=\"movie\" motion=\"anim.move\">" + Clip("movie_play", 1.0f) +
                      "</object></m>");
        for (const char* screen : {"extracontent_diary", "extracontent_strategy"})
            WriteRoot(std::string("data/") + screen + ".rscene", "<m><button name=\"close\"/></m>");
        WriteRoot("data/profile_menu.rscene", "<m><object name=\"window_users\"><button name=\"user_text_0\"/>"
                                              "<button name=\"create\"/><button name=\"ok\"/></object></m>");
        WriteRoot("data/mb_ok.rscene", BoxModel("window_profile_small", "<button name=\"ok\"/>"));
        WriteRoot("data/mb_yn.rscene", BoxModel("window_profile_small", "<button name=\"yes\"/><button name=\"no\"/>"));
        WriteRoot("data/edit_box.rscene", BoxModel("window_profile_small_q", "<editbox name=\"edit_box\"/>"
                                                                             "<button name=\"ok\"/><button name=\"cancel\"/>"));
        for (const char* location : {"location_1_1", "ce_location_1_1"}) {
            WriteRoot(std::string("data/") + location + ".rscene",
                      std::string("<m><object name=\"") + location + "\"/></m>");
            WriteRoot(std::string("data/") + location + ".xml", "<r><s name=\"startup\"/></r>");
        }
        for (const char* sound : {"3-2-ambient", "3-1-rain", "main_menu_track", "music_menu_1", "splash_screen_sounds",
                                  "start_game"})
            WriteRoot(std::string("data/") + sound + ".wav",
                      sound_builder::Wav(sound_builder::cFmt(), std::string(4000, '\0')));
        std::string phrases;
        for (const auto& [key, text] : std::vector<std::pair<std::string, std::string>>{
                 {"extracontent_finishgame_text", "Both chapters are done"},
                 {"repeat_game", "Play again?"},
                 {"enter_title", "New player"},
                 {"save_failed_title", "Game not saved"},
                 {"save_failed_text_0", "The game of "},
                 {"save_failed_text_1", " could not be saved: "}})
            phrases += "<phrase name=\"" + key + "\" text=\"" + text + "\"/>";
        m_top.WriteFile("game/localization.en/strings.xml",
                        "<s><group><group name=\"texts\"><group name=\"common\"><group name=\"default\">"
                        "<group name=\"default\">" + phrases + "</group></group></group></group></group></s>");
    }
    void TearDown() override
    {
        if (cSoundPlayer::IsCreated())
            GetSoundPlayer()->SetCallListener(nullptr);
        if (m_main)
            m_main->ShutDown();
        cGameMainTest::TearDown();
    }

    bool StartRecording()
    {
        if (!Start())
            return false;
        GetSoundPlayer()->SetCallListener(&m_sounds);
        return true;
    }
    static MainMenuForm* Menu()
    {
        auto* menu = dynamic_cast<MainMenuForm*>(GetScreenManager()->GetSlot(cScreenManager::kMainMenu).GetForm());
        return menu != nullptr && menu->GetParent() != nullptr ? menu : nullptr;
    }
    // A menu working, the switch over, once the menu `shown` refers to is gone (a weak
    // reference, taken while that menu lived: the new one may be built at its address).
    bool MenuWorks(const cObjectRef<MainMenuForm>& shown = {})
    {
        return FramesUntil([&shown] {
            MainMenuForm* menu = Menu();
            return menu != nullptr && !shown && menu->GetState() == cGameForm::kWorking &&
                   !GetScreenManager()->IsSwitching();
        });
    }
    static bool Shows(const std::string& name) { return Menu()->FindChild(name)->IsVisible(); }
    static std::string Text(cMessageBox* box, const std::string& name)
    {
        auto* text = dynamic_cast<cGameText*>(box->FindByPath("window_profile_small/" + name));
        return text != nullptr ? WideToUtf8String(text->GetTextRenderObject().GetText()) : "<none>";
    }
    bool HasLine(const std::string& line) const
    {
        for (const std::string& l : m_sounds.Lines())
            if (l == line)
                return true;
        return false;
    }
    bool HasLineStarting(const std::string& start) const
    {
        for (const std::string& l : m_sounds.Lines())
            if (l.rfind(start, 0) == 0)
                return true;
        return false;
    }
    // What the script command "command" "finish_game" does at a chapter's end.
    static void EndChapter()
    {
        cGameProfile* profile = GetCurrentGameProfile();
        if (profile->IsCeMode()) {
            profile->GetVariable("global.ce_finished") = "true";
        } else {
            profile->GetVariable("global.game_finished") = "true";
            profile->m_finishPending = true;
        }
        profile->GetVariable("global.ce_mode") = "true";
        GetPlayStatistics()->FinishChapter(GetEditionFlags()->IsCollectorsEdition());
        GetScreenManager()->ShowMainMenu();
    }
    // The first showing's intro waited out, and a player "Ann" named.
    void EnterAsANewPlayer()
    {
        ASSERT_TRUE(MenuWorks());
        ASSERT_TRUE(FramesUntil([] { return GetEditBox() != nullptr && GetEditBox()->GetState() == cGameForm::kWorking; }));
        GetEditBox()->SetEditText("Ann");
        GetEditBox()->Accept(nullptr);
        ASSERT_TRUE(FramesUntil([] { return GetCurrentGameProfile() != nullptr; }));
    }
    // The button's click, then frames until `done`.
    bool Click(const std::string& name, const std::function<bool()>& done)
    {
        Menu()->FindChild(name)->FireEvent("on_click");
        return FramesUntil(done);
    }

    cSoundCallRecorder m_sounds;
};

TEST_F(MainMenuGameTest, TheIntroThenTheMainChapterUnlocksTheBonusChapterWhoseEndIsTheLast)
{
    ASSERT_TRUE(StartRecording());
    ASSERT_TRUE(FramesUntil([] { return Menu() != nullptr && Menu()->IsIntroPlaying(); }));
    MainMenuForm* menu = Menu();
    cObjectRef<MainMenuForm> shown(menu);
    for (const auto& child : menu->GetChildren())
        EXPECT_EQ(child->IsVisible(), child->GetName() == "movie") << child->GetName();
    EXPECT_EQ(GetPropertyValue(menu->GetIntroMovie()->GetProperties(), "video"), "main_menu_intro");
    EXPECT_TRUE(HasLine("StopMusic  loop 0 time 0.5 volume 0"));
    EXPECT_TRUE(HasLine("StopSound splash_screen_sounds loop 0 time 1 volume 0"));

    // No profile yet: a press does not end it; it runs its second.
    float played = 0.0f;
    for (int frame = 0; frame < 10; ++frame, played += 0.02f)
        Frame();
    m_window->InjectMouseButton(MOUSE_BUTTON_LEFT, true);
    m_sounds.Clear();
    while (menu->IsIntroPlaying() && played < 5.0f) {
        Frame();
        played += 0.02f;
        if (played > 0.4f)
            m_window->InjectMouseButton(MOUSE_BUTTON_LEFT, false);
    }
    EXPECT_GE(played, 0.98f);
    EXPECT_TRUE(HasLine("PlayMusic main_menu_track loop 1 time 1 volume 1"));
    EXPECT_TRUE(HasLine("PlaySound 3-2-ambient loop 1 time 0.3 volume 1"));
    EXPECT_TRUE(HasLine("PlaySound 3-1-rain loop 1 time 0.3 volume 1"));
    EXPECT_TRUE(HasLineStarting("SwitchToMusic main_menu_track loop 1 time 3 "));
    EXPECT_EQ(menu->GetState(), cGameForm::kAppear) << "\"firstrun\" plays";
    EXPECT_TRUE(IsObjectAnimationPlaying(menu, "firstrun"));
    EXPECT_FALSE(menu->GetIntroMovie()->IsVisible());

    // A new player: only the main chapter's start, the extras closed.
    EnterAsANewPlayer();
    EXPECT_TRUE(Shows("start_se"));
    EXPECT_FALSE(Shows("start_ce"));
    EXPECT_FALSE(Shows("start"));
    EXPECT_FALSE(menu->FindChild("extra_content")->IsEnabled());
    m_sounds.Clear();
    ASSERT_TRUE(Click("start_se", [] { return IsWorkingAt("location_1_1"); }));
    EXPECT_TRUE(HasLine("StopSound 3-2-ambient loop 0 time 0.2 volume 0"));
    EXPECT_TRUE(HasLine("StopSound 3-1-rain loop 0 time 0.2 volume 0"));
    EXPECT_TRUE(HasLine("FadeOutMusic  loop 0 time 0 volume 0"));

    // The main chapter's end: the bonus chapter's start, the extras open, the unlock clip, a new
    // game in the bonus chapter.
    EndChapter();
    ASSERT_TRUE(MenuWorks(shown));
    menu = Menu();
    shown = menu;
    EXPECT_FALSE(menu->IsIntroPlaying());
    EXPECT_FALSE(IsObjectAnimationPlaying(menu, "firstrun"));
    EXPECT_TRUE(Shows("start_ce"));
    EXPECT_FALSE(Shows("start_se"));
    EXPECT_TRUE(menu->FindChild("extra_content")->IsEnabled());
    cGameProfile* profile = GetCurrentGameProfile();
    EXPECT_EQ(profile->FindVariable("global.ce_mode"), "true");
    EXPECT_EQ(profile->FindVariable("global.game_finished"), "true");
    EXPECT_EQ(profile->GetCurrentLocation(), "");
    EXPECT_EQ(profile->FindVariable("global.extra_content_unlocked_anim_played"), "true");
    ASSERT_TRUE(Click("start_ce", [] { return IsWorkingAt("ce_location_1_1"); }));

    // The bonus chapter's end: the reset clip; a start only says that all is done.
    EndChapter();
    ASSERT_TRUE(MenuWorks(shown));
    menu = Menu();
    shown = menu;
    EXPECT_TRUE(Shows("start_ce"));
    EXPECT_FALSE(IsObjectAnimationPlaying(menu, "unlock_extra_content"));
    const cObjectRef<MainMenuForm> kept(menu);
    menu->FindChild("start_ce")->FireEvent("on_click");
    ASSERT_TRUE(FramesUntil([] { return GetOkBox()->GetState() == cGameForm::kWorking; }));
    EXPECT_EQ(Text(GetOkBox(), "text_title"), "");
    EXPECT_EQ(Text(GetOkBox(), "text_window"), "Both chapters are done");
    for (int frame = 0; frame < 10; ++frame)
        Frame();
    EXPECT_EQ(GetScreenManager()->GetCurrentScreen(), cScreenManager::kMainMenu);
    EXPECT_TRUE(kept);
    EXPECT_EQ(Menu(), menu);
}

// The game left for the menu while the player's file cannot be written (a full disk, through the
// replacement's failure hook): the file keeps its bytes, and once the menu works an ok box names
// the player and the system's reason (the menu's opening hides the boxes up before it).
TEST_F(MainMenuGameTest, ASaveThatFailsAsTheGameIsLeftIsToldOnTheMenu)
{
    ASSERT_TRUE(StartRecording());
    EnterAsANewPlayer();
    const cObjectRef<MainMenuForm> shown(Menu());
    ASSERT_TRUE(Click("start_se", [] { return IsWorkingAt("location_1_1"); }));
    const std::string file = ProfileFolder() + "65110110.profile";
    const std::string before = m_home.ReadFile(file);
    ASSERT_FALSE(before.empty());
    SetReplaceFailureHook([](const std::string& target) { return target.find(".profile") != std::string::npos ? ENOSPC : 0; });
    GetScreenManager()->ShowMainMenu();
    ASSERT_TRUE(MenuWorks(shown));
    ASSERT_TRUE(FramesUntil([] { return GetOkBox()->GetState() == cGameForm::kWorking; }));
    SetReplaceFailureHook(nullptr);
    EXPECT_EQ(m_home.ReadFile(file), before);
    const std::string text = Text(GetOkBox(), "text_window");
    EXPECT_NE(text.find("Ann"), std::string::npos) << text;
    EXPECT_NE(text.find("No space left on device"), std::string::npos) << text;
}

// How the exit came, and what the exit save meets.
struct cExitRow {
    const char* name;
    enum eQuit { kWindowClosed, kMenuQuit, kSignalAfterQuit, kNoQuitAsked, kQuitWithoutInput } quit;
    bool fails;           // the player's file cannot be written (a full disk)
    bool toldAtALeave;    // the failure was told already, on the menu after the game was left
    bool noProfileFolder; // the per-user folder cannot be made: nothing is ever saved
    bool box;             // the exit save's box is up alone and the loop is to run again
};

class ExitSaveNoticeTest : public MainMenuGameTest, public ::testing::WithParamInterface<cExitRow> {};

// A quit the player asked for (the window closed in the game, the menu's quit confirmed) while
// the player's file cannot be written, or without a profile folder: after the exit save the ok box
// is the one thing shown, naming the player and the system's reason, and the loop runs again until
// it is answered (its button quits) or the window closes. Never on a signal, when the loop ended
// without a quit, on a window nothing was ever put into, or when the player was told already (a
// leave to the menu tells it there). A failed exit save ends with kExitSaveFailedCode.
TEST_P(ExitSaveNoticeTest, AFailedExitSaveAfterAQuitIsToldAloneUntilAnswered)
{
    const cExitRow& row = GetParam();
    // The pointer's scene, which lives under the screen camera too.
    WriteRoot("data/cursors.rscene", "<m><object name=\"cursor\"/></m>");
    if (row.noProfileFolder) {
        m_home.WriteFile("not_a_folder", "");
        setenv("XDG_DATA_HOME", (m_home.Path() + "/not_a_folder").c_str(), 1);
    }
    ASSERT_TRUE(StartRecording());
    EnterAsANewPlayer();
    const std::string file = ProfileFolder() + "65110110.profile";
    const std::string before = row.noProfileFolder ? "" : m_home.ReadFile(file);
    ASSERT_EQ(before.empty(), row.noProfileFolder);
    const bool unsaved = row.fails || row.noProfileFolder;
    const char* reason = row.noProfileFolder ? "there is no folder to keep it in (Not a directory), so nothing of "
                                               "this game is saved"
                                             : "No space left on device";
    if (row.fails)
        SetReplaceFailureHook([](const std::string& target) { return target.find(".profile") != std::string::npos ? ENOSPC : 0; });
    if (row.toldAtALeave) {
        const cObjectRef<MainMenuForm> shown(Menu());
        ASSERT_TRUE(Click("start_se", [] { return IsWorkingAt("location_1_1"); }));
        GetScreenManager()->ShowMainMenu();
        ASSERT_TRUE(MenuWorks(shown));
        ASSERT_TRUE(FramesUntil([] { return GetOkBox()->GetState() == cGameForm::kWorking; }));
        EXPECT_EQ(Text(GetOkBox(), "text_window"), std::string("The game of Ann could not be saved: ") + reason);
        GetOkBox()->Ok(nullptr);
    }
    switch (row.quit) {
    case cExitRow::kWindowClosed:
    case cExitRow::kSignalAfterQuit:
        if (!row.toldAtALeave) {
            ASSERT_TRUE(Click("start_se", [] { return IsWorkingAt("location_1_1"); }));
        }
        m_window->InjectClose();
        Frame();
        if (row.quit == cExitRow::kSignalAfterQuit)
            RequestTermination();
        break;
    case cExitRow::kMenuQuit:
        m_window->InjectMouseMove(10, 10);
        Menu()->FindChild("quit")->FireEvent("on_click");
        ASSERT_TRUE(FramesUntil([] { return GetYesNoBox()->GetState() == cGameForm::kWorking; }));
        GetYesNoBox()->Yes(nullptr);
        break;
    case cExitRow::kNoQuitAsked:
        m_window->InjectMouseMove(10, 10);
        Frame();
        break;
    case cExitRow::kQuitWithoutInput:
        GetApplication()->Quit();
        break;
    }
    ASSERT_EQ(GetApplication()->IsQuitRequested(), row.quit != cExitRow::kNoQuitAsked);

    const bool waits = m_main->ExitSave();
    ClearTerminationRequest();
    EXPECT_EQ(waits, row.box);
    EXPECT_EQ(GetGameMainForm() != nullptr ? GetGameMainForm()->GetLocation() : nullptr, nullptr);
    EXPECT_EQ(m_log.Count("Saved on Exit"), unsaved ? 0u : 1u);
    EXPECT_EQ(m_main->GetExitCode(), unsaved ? kExitSaveFailedCode : 0);
    EXPECT_EQ(m_log.Count("Nothing was saved at exit: the per-user folder "), row.noProfileFolder ? 1u : 0u);
    if (!row.noProfileFolder) {
        EXPECT_EQ(m_home.ReadFile(file) == before, row.fails);
    }
    if (!row.box) {
        EXPECT_NE(GetOkBox()->GetState(), cGameForm::kAppear);
        EXPECT_FALSE(m_main->ExitSave()) << "it runs once";
        m_main->ShutDown();
        SetReplaceFailureHook(nullptr);
        return;
    }
    EXPECT_FALSE(GetApplication()->IsQuitRequested());
    ASSERT_TRUE(FramesUntil([] { return GetOkBox()->GetState() == cGameForm::kWorking; }));
    EXPECT_EQ(Text(GetOkBox(), "text_title"), "Game not saved");
    EXPECT_EQ(Text(GetOkBox(), "text_window"), std::string("The game of Ann could not be saved: ") + reason);
    const cGameObject* pointer = GetCursorSet()->GetSceneRoot();
    ASSERT_NE(pointer, nullptr);
    for (const auto& child : GetObjectManager()->GetDefaultCamera()->GetChildren())
        EXPECT_EQ(child->IsVisible(), child.get() == GetOkBox() || child.get() == pointer) << child->GetName();
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_FALSE(GetApplication()->IsQuitRequested()) << "it waits for its answer";
    // Answered by its key (Enter runs the ok button's step); then the loop ends again.
    m_window->InjectKey(KEY_RETURN, true);
    Frame();
    m_window->InjectKey(KEY_RETURN, false);
    Frame();
    EXPECT_TRUE(GetApplication()->IsQuitRequested());
    m_main->ShutDown();
    SetReplaceFailureHook(nullptr);
    EXPECT_EQ(m_main->GetExitCode(), kExitSaveFailedCode);
    if (row.noProfileFolder)
        return;
    EXPECT_EQ(m_home.ReadFile(file), before);
    EXPECT_EQ(m_log.Count("The exit save failed; these files keep their previous content: "), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ExitSaveNoticeTest,
    ::testing::Values(cExitRow{"WindowClosedInTheGame", cExitRow::kWindowClosed, true, false, false, true},
                      cExitRow{"MenuQuitConfirmed", cExitRow::kMenuQuit, true, false, false, true},
                      cExitRow{"SavedWell", cExitRow::kWindowClosed, false, false, false, false},
                      cExitRow{"SignalAfterTheQuit", cExitRow::kSignalAfterQuit, true, false, false, false},
                      cExitRow{"LoopEndedWithoutAQuit", cExitRow::kNoQuitAsked, true, false, false, false},
                      cExitRow{"NoInputEver", cExitRow::kQuitWithoutInput, true, false, false, false},
                      cExitRow{"NoProfileFolder", cExitRow::kWindowClosed, false, false, true, true},
                      cExitRow{"NoProfileFolderToldAtALeave", cExitRow::kWindowClosed, false, true, true, false},
                      cExitRow{"ToldAlreadyAtALeave", cExitRow::kWindowClosed, true, true, false, false}),
    [](const ::testing::TestParamInfo<cExitRow>& info) { return std::string(info.param.name); });

// The box up after the exit save: the main loop runs again and ends when the window closes,
// the box unanswered; and a process ended from inside one of its frames (the display gone) ends
// as it does from the game's own frames, without tearing the game down.
TEST_F(MainMenuGameTest, TheExitSavesBoxEndsWithTheWindowOrTheDisplay)
{
    ASSERT_TRUE(StartRecording());
    EnterAsANewPlayer();
    SetReplaceFailureHook([](const std::string& target) { return target.find(".profile") != std::string::npos ? ENOSPC : 0; });
    m_window->InjectClose();
    Frame();
    ASSERT_TRUE(m_main->ExitSave());
    ASSERT_TRUE(FramesUntil([] { return GetOkBox()->GetState() == cGameForm::kWorking; }));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Frame();
            GetLog()->SetStderr(true);
            std::exit(3);
        },
        ::testing::ExitedWithCode(1), "ending outside the game's shut-down");
    m_window->InjectClose();
    m_main->Run();
    EXPECT_TRUE(GetApplication()->IsQuitRequested());
    m_main->ShutDown();
    SetReplaceFailureHook(nullptr);
    EXPECT_EQ(m_log.Count("Saved on Exit"), 0u);
}

TEST_F(MainMenuGameTest, TheExtrasAndTheGuideAreScreensOfTheirOwnAndABonusProfileKeepsItsPlace)
{
    ASSERT_TRUE(StartRecording());
    EnterAsANewPlayer();
    ASSERT_TRUE(MenuWorks());
    MainMenuForm* menu = Menu();
    cObjectRef<MainMenuForm> shown(menu);

    // A profile of the bonus chapter applied while the menu shows: its start, its place kept.
    cGameProfile* profile = GetCurrentGameProfile();
    profile->GetVariable("global.ce_mode") = "true";
    profile->SetCurrentLocation("ce_location_1_1");
    profile->ApplySettings();
    EXPECT_TRUE(Shows("start_ce"));
    EXPECT_FALSE(Shows("start_se"));
    EXPECT_EQ(profile->GetCurrentLocation(), "ce_location_1_1");
    profile->m_finishPending = true;
    profile->ApplySettings();
    EXPECT_EQ(profile->GetCurrentLocation(), "") << "a finished chapter starts anew";

    // The extras: the loops stop, the screen of its own, and back.
    m_sounds.Clear();
    menu->FindChild("extra_content")->FireEvent("on_click");
    EXPECT_TRUE(HasLine("StopSound 3-2-ambient loop 0 time 0.2 volume 0"));
    EXPECT_TRUE(IsObjectAnimationPlaying(menu, "open_extra_content"));
    ASSERT_TRUE(FramesUntil([] {
        cGameForm* extras = GetScreenManager()->GetSlot(cScreenManager::kExtraContent).GetForm();
        return extras != nullptr && extras->GetState() == cGameForm::kWorking;
    }));
    EXPECT_EQ(GetScreenManager()->GetCurrentScreen(), cScreenManager::kExtraContent);
    GetScreenManager()->GetSlot(cScreenManager::kExtraContent).GetForm()->FindChild("close")->FireEvent("on_click");
    ASSERT_TRUE(MenuWorks(shown));
    menu = Menu();
    shown = menu;
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "3-2-ambient"), 1u);

    // The guide, not over the game; the loops go on and are not doubled on the way back.
    m_sounds.Clear();
    menu->FindChild("strategy")->FireEvent("on_click");
    ASSERT_TRUE(FramesUntil([] {
        cGameForm* guide = GetScreenManager()->GetSlot(cScreenManager::kStrategyGuide).GetForm();
        return guide != nullptr && guide->GetState() == cGameForm::kWorking;
    }));
    EXPECT_EQ(GetScreenManager()->GetOverlay(), 0);
    GetScreenManager()->GetSlot(cScreenManager::kStrategyGuide).GetForm()->FindChild("close")->FireEvent("on_click");
    ASSERT_TRUE(MenuWorks(shown));
    EXPECT_EQ(m_sounds.Count(cSoundCall::kStopSound, "3-2-ambient"), 0u);
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "3-2-ambient"), 0u);
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "3-1-rain"), 0u);

    // A finished beta asks whether to play again; yes starts the main chapter anew.
    GetEditionFlags()->SetFlags(3);
    Menu()->UpdateStartButtons(true);
    EXPECT_TRUE(Shows("start_se")) << "a beta plays the main chapter";
    EXPECT_EQ(profile->FindVariable("global.ce_mode"), "false");
    profile->GetVariable("global.__beta_complete") = "true";
    Menu()->FindChild("start_se")->FireEvent("on_click");
    ASSERT_TRUE(FramesUntil([] { return GetYesNoBox()->GetState() == cGameForm::kWorking; }));
    EXPECT_EQ(Text(GetYesNoBox(), "text_title"), "");
    EXPECT_EQ(Text(GetYesNoBox(), "text_window"), "Play again?");
    GetYesNoBox()->Yes(nullptr);
    ASSERT_TRUE(FramesUntil([] { return IsWorkingAt("location_1_1"); }));
    EXPECT_EQ(profile->FindVariable("global.__beta_complete"), "false");
}

}  // namespace
