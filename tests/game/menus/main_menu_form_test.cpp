/*
 * Runs the main menu form on a small XML scene and checks what a player would see and hear. The
 * edition flags and the selected profile are set before a menu opens, since they decide which
 * start buttons it shows. The fixture attaches the form to the root and runs frames until it
 * works, except in the intro test, which does this by hand to stop while the movie plays. Results
 * are read from the buttons, the recorded sound calls, the message box, the log and the profile's
 * variables.
 */
#include "game/menus/main_menu_form.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/game_edit_box.h"
#include "engine/sound/sound_player.h"
#include "game/core/game_profile.h"
#include "game/core/object_animation.h"
#include "game/core/platform_config.h"
#include "tests/engine/frontend/menu_test_support.h"
#include "tests/support/log_capture.h"

namespace {

// The buttons the game's menu binds or shows, the painted scene with its variants, and the menu's
// clips (on "clips", half a second each).
std::string MenuModel(const std::string& extra = "")
{
    std::string clips;
    for (const char* clip : {"firstrun", "unlock_extra_content", "reset_extra_content", "open_extra_content", "main"})
        clips += std::string("<add_motion name=\"") + clip + "\" first=\"0\" last=\"3\" length=\"0.5\" loop=\"0\"/>";
    // Only extra_content has a model, which gives the pointer tests something to hit. The extra
    // argument lands just before the closing tag, as one more child of the menu; the intro test
    // passes its movie there.
    return R"(<m>
      <button name="start"/><button name="start_se"/><button name="start_ce"/>
      <button name="extra_content" model="quad"/><button name="strategy"/><button name="credits"/>
      <button name="high_score"/><button name="options"/><button name="quit"/>
      <object name="the_great_plane_of_visibility"><object name="ce"/><object name="se"/><object name="lite"/>
        <object name="hospital"><object name="doorback_01"/></object></object>
      <object name="text_parent"><text name="text_profile_welcome"/></object>
      <object name="clips" motion="anim.move">)" +
           clips + "</object>" + extra + "</m>";
}

// Holds what the menu tests share: the reset of state that outlives a form, opening a menu, and
// short readable summaries of what it shows.
class MainMenuFormTest : public cMenuTest {
protected:
    void SetUp() override
    {
        cMenuTest::SetUp();
        if (IsSkipped())
            return;
        // Both states are static and survive the form, so without these resets a test's result
        // would depend on the tests run before it.
        MainMenuForm::ResetFirstRun();
        cGameMainMenu::ResetFirstWorkingState();
        // With flags 1 the menu offers the edition's start button, the extras and the strategy
        // guide. The edition test sets other values itself.
        GetEditionFlags()->SetFlags(1);
        AddMoveTrack();
        for (const char* sound : {"3-2-ambient", "3-1-rain", "main_menu_track", "music_menu_1", "start_game"})
            AddSound(sound);
        LoadPhrase("extracontent_open_text", "Finish the story first");
        OpenWindow();
        GetProfileManager()->Init(&CreateGameProfile, nullptr, 12, 1);
        // Created last, so messages from the set-up are not counted by the tests.
        m_log = std::make_unique<cLogCapture>();
    }
    // After a skipped set-up the log pointer is still null, and resetting it does nothing.
    void TearDown() override
    {
        m_log.reset();
        cMenuTest::TearDown();
    }

    // Built under the root as the screen's slot queues it, shown, and run until it works.
    MainMenuForm* Open(const std::string& model = MenuModel())
    {
        AddXmlScene("mainmenu", model);
        auto* menu = new MainMenuForm();
        // The form is only queued here, and the Pass that follows attaches it, so Show comes after
        // that.
        GetObjectManager()->AttachLater(menu, Root(), tEventHandler());
        Pass();
        menu->Show();
        // At most 40 frames of 0.05 s, which is 2 s. The limit turns a menu that does not start
        // working into a failed check instead of an endless loop.
        for (int i = 0; i < 40 && menu->GetState() != cGameForm::kWorking; ++i)
            Pass(0.05f);
        return menu;
    }
    // Creates the profile and makes it current. The pointer returned is the one the menu will
    // read, so tests may change the profile through it while the menu is open.
    static cGameProfile* NewProfile(const std::wstring& name = L"Ann")
    {
        GetProfileManager()->CreateProfile(name);
        GetProfileManager()->SelectProfile(name);
        return GetCurrentGameProfile();
    }
    // Which of the menu's buttons show, in the order start, start_se, start_ce, extra_content,
    // strategy; "+" after the extras when they are enabled.
    static std::string Shown(MainMenuForm* menu)
    {
        // Gives one string per state, such as "start_ce extra_content+ strategy", so a failure
        // prints the whole set of buttons. Disabled extras are listed without the plus.
        std::string shown;
        for (const char* name : {"start", "start_se", "start_ce", "extra_content", "strategy"}) {
            if (!menu->FindChild(name)->IsVisible())
                continue;
            shown += std::string(shown.empty() ? "" : " ") + name;
            if (std::string(name) == "extra_content" && menu->FindChild(name)->IsEnabled())
                shown += "+";
        }
        return shown;
    }
    // Enters a text as the player would: the text is set first because the event's handler reads
    // it, and the frame afterwards lets the result appear.
    void Console(MainMenuForm* menu, const std::string& text)
    {
        SetPropertyValue(menu->GetConsole()->GetProperties(), "text", text);
        menu->GetConsole()->FireEvent("on_enter");
        Pass();
    }

    std::unique_ptr<cLogCapture> m_log;
};

// Shows that the edition flags outrank the profile: the same bonus-chapter profile gives start_ce
// with flags 1, plain start with flags 0 and start_se with flags 3.
TEST_F(MainMenuFormTest, TheStartButtonsFollowTheEditionAndTheProfilesChapter)
{
    struct cCase {
        const char* what;
        int32_t flags;
        int profile;  // 0 none, 1 a new game, 2 the bonus chapter
        const char* shown;
    };
    // The order matters. The first case needs a run in which no profile has been created, and the
    // later ones leave theirs behind.
    const cCase cases[] = {
        {"no profile", 1, 0, "start_se extra_content strategy"},  // first: no profile exists yet
        {"a new game", 1, 1, "start_se extra_content strategy"},
        {"the bonus chapter", 1, 2, "start_ce extra_content+ strategy"},
        {"the standard edition", 0, 2, "start"},
        {"a beta takes the main chapter", 3, 2, "start_se extra_content strategy"},
    };
    int player = 0;
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.what);
        GetEditionFlags()->SetFlags(c.flags);
        if (c.profile > 0) {
            // A new name for each case keeps a profile changed by an earlier menu out of the next
            // one.
            cGameProfile* profile = NewProfile(L"player" + std::to_wstring(player++));
            profile->Reset(c.profile == 2);
            // A known place to look for later: if the menu reset the profile, this location would
            // be gone.
            profile->SetCurrentLocation("ce_location_1_1");
        }
        MainMenuForm* menu = Open();
        EXPECT_EQ(Shown(menu), c.shown);
        cGameObject* scene = menu->FindChild("the_great_plane_of_visibility");
        // The ce variant of the painted scene is the one shown in every case, even for the
        // standard edition.
        EXPECT_TRUE(scene->FindChild("ce")->IsVisible());
        for (const char* hidden : {"se", "lite", "hospital/doorback_01"})
            EXPECT_FALSE(scene->FindByPath(hidden)->IsVisible()) << hidden;
        if (c.profile == 2 && c.flags == 1) {
            EXPECT_EQ(GetCurrentGameProfile()->GetCurrentLocation(), "ce_location_1_1") << "no reset";
        }
        // Here the bonus profile is turned into a new main game on opening, which shows in its
        // ce_mode variable.
        if (c.flags == 3) {
            EXPECT_EQ(GetCurrentGameProfile()->FindVariable("global.ce_mode"), "false") << "a new main game";
        }
        delete menu;
        Pass();
    }
}

// The model has no movie object, so the intro is skipped and still counts as the first run. The
// second half follows the ambience through repeated, stopped and restarted play.
TEST_F(MainMenuFormTest, WithoutAMovieTheMenuIsEnteredAtOnceAndKeepsOneChannelPerLoop)
{
    MainMenuForm* menu = Open();
    EXPECT_FALSE(menu->IsIntroPlaying());
    EXPECT_FALSE(MainMenuForm::IsFirstRun());
    EXPECT_EQ(menu->GetState(), cGameForm::kWorking);
    // A copy, so the checks below do not depend on the recorder, which is cleared afterwards.
    std::vector<std::string> lines = m_sounds.Lines();
    // Looks for a whole line anywhere in the list, so the order in which music and loops start is
    // left open.
    auto has = [&lines](const std::string& line) {
        for (const std::string& l : lines)
            if (l == line)
                return true;
        return false;
    };
    EXPECT_TRUE(has("PlayMusic main_menu_track loop 1 time 1 volume 1"));
    EXPECT_TRUE(has("PlaySound 3-2-ambient loop 1 time 0.3 volume 1"));
    EXPECT_TRUE(has("PlaySound 3-1-rain loop 1 time 0.3 volume 1"));
    EXPECT_EQ(m_sounds.Count(cSoundCall::kSwitchToMusic, "main_menu_track"), 1u);

    // Asked again while they play: no second channel. Stopped, they start anew.
    m_sounds.Clear();
    // Note the sense of the argument: false asks for the ambience to play and true stops it.
    menu->PlayAmbience(false);
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound), 0u);
    m_sounds.Clear();
    menu->PlayAmbience(true);
    EXPECT_EQ(m_sounds.Lines(), (std::vector<std::string>{"StopSound 3-2-ambient loop 0 time 0.2 volume 0",
                                                          "StopSound 3-1-rain loop 0 time 0.2 volume 0",
                                                          "FadeOutMusic  loop 0 time 0 volume 0"}));
    menu->PlayAmbience(false);
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "3-2-ambient"), 1u);
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "3-1-rain"), 1u);

    // The watchdog: nothing while the top waits stopped; with no music at all, the menu's.
    GetSoundPlayer()->FadeOutMusic(0.0f);
    m_sounds.Clear();
    Pass(0.05f);
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlayMusic), 0u);
    // Empties the stack for the second half of the check. Update runs after each stop so that the
    // stopped track leaves the stack and the loop can end.
    while (!GetSoundPlayer()->GetMusicStack().empty()) {
        GetSoundPlayer()->StopMusic(0.0f);
        GetSoundPlayer()->Update();
    }
    m_sounds.Clear();
    Pass(0.05f);
    // The replacement is music_menu_1 and not the track that played on entering.
    EXPECT_EQ(m_sounds.Lines(), (std::vector<std::string>{"PlayMusic music_menu_1 loop 1 time 2 volume 1"}));
}

// The profile is changed while the menu is open, and UpdateStartButtons(true) then stands for
// entering it again.
TEST_F(MainMenuFormTest, TheUnlockClipPlaysOncePerProfileAndAFinishedChapterStartsAnew)
{
    cGameProfile* profile = NewProfile();
    MainMenuForm* menu = Open();
    // As the main chapter's end leaves the profile.
    profile->SetCurrentLocation("location_1_2");
    profile->GetVariable("global.game_finished") = "true";
    profile->GetVariable("global.ce_mode") = "true";
    // The pending finish is what makes the update clear the saved location. It is used up in doing
    // so, while game_finished stays true.
    profile->m_finishPending = true;
    menu->UpdateStartButtons(true);
    EXPECT_TRUE(IsObjectAnimationPlaying(menu, "unlock_extra_content"));
    EXPECT_EQ(Shown(menu), "start_ce extra_content+ strategy");
    EXPECT_EQ(profile->GetCurrentLocation(), "");
    EXPECT_FALSE(profile->m_finishPending);
    EXPECT_EQ(profile->FindVariable("global.game_finished"), "true");
    // This variable is the memory behind "once per profile": when it is set, the next entry plays
    // the reset clip instead.
    EXPECT_EQ(profile->FindVariable("global.extra_content_unlocked_anim_played"), "true");

    // The next entry: the reset clip, and the bonus game keeps its place.
    Pass(1.0f);
    // Set again because the first update cleared it. With no finish pending it must survive the
    // second update.
    profile->SetCurrentLocation("ce_location_1_1");
    menu->UpdateStartButtons(true);
    EXPECT_TRUE(IsObjectAnimationPlaying(menu, "reset_extra_content"));
    EXPECT_FALSE(IsObjectAnimationPlaying(menu, "unlock_extra_content"));
    EXPECT_EQ(profile->GetCurrentLocation(), "ce_location_1_1");
    // A finished bonus chapter pending a reset starts it anew.
    profile->m_finishPending = true;
    menu->UpdateStartButtons(true);
    EXPECT_EQ(profile->GetCurrentLocation(), "");
}

// The words are matched exactly and with case, after at most one leading mark: "#inkwells" works,
// "##inkwells" and "Parchment" do not. The second word finishes both chapters, the first only the
// main one.
TEST_F(MainMenuFormTest, TheChapterWordsFinishChaptersAndOtherTextsChangeNothing)
{
    struct cCase {
        const char* text;
        const char* gameFinished;
        const char* ceFinished;
        const char* box;
    };
    const cCase cases[] = {
        {"inkwells", "true", "false", "ok Cheat/SE Chapter finished!"},
        {"#inkwells", "true", "false", "ok Cheat/SE Chapter finished!"},
        {"parchment", "true", "true", "ok Cheat/CE Chapter finished!"},
        {"?parchment", "true", "true", "ok Cheat/CE Chapter finished!"},
        {"", "", "", ""},
        {"inkwell", "", "", ""},
        {"##inkwells", "", "", ""},
        {"Parchment", "", "", ""},
    };
    int player = 0;
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Finished chapters stay in the profile, so each case needs a new one to start from empty
        // variables.
        cGameProfile* profile = NewProfile(L"player" + std::to_wstring(player++));
        MainMenuForm* menu = Open();
        // Shown by hand so that its being hidden again proves the text was checked, for the
        // rejected words too.
        menu->GetConsole()->SetVisible(true);
        Console(menu, c.text);
        EXPECT_EQ(profile->FindVariable("global.game_finished"), c.gameFinished);
        EXPECT_EQ(profile->FindVariable("global.ce_finished"), c.ceFinished);
        EXPECT_EQ(BoxUp(), c.box);
        // An empty box column marks a text that must change nothing, so the buttons must then be
        // those of a new game.
        EXPECT_EQ(Shown(menu), *c.box ? "start_ce extra_content+ strategy" : "start_se extra_content strategy");
        EXPECT_FALSE(menu->GetConsole()->IsVisible()) << "the cheat word's check ran";
        if (*c.box)
            Ok();
        delete menu;
        Pass();
    }
}

// The point 0.5, 0.5 lies on the button's model and 5, 5 lies beside it. The box's caption is
// empty, hence nothing before the slash.
TEST_F(MainMenuFormTest, APressOnTheDisabledExtrasTellsHowToOpenThem)
{
    NewProfile();
    MainMenuForm* menu = Open();
    Frame(true, 0.5f, 0.5f);
    EXPECT_EQ(BoxUp(), "ok /Finish the story first");
    Frame(false, 0.5f, 0.5f);
    Ok();
    // Beside it, or with the menu going: nothing.
    Frame(true, 5.0f, 5.0f);
    Frame(false, 5.0f, 5.0f);
    EXPECT_EQ(BoxUp(), "");
    // The press that follows is on the button again, so the silence comes from the menu's state
    // and not from the place pressed.
    menu->Hide();
    Frame(true, 0.5f, 0.5f);
    EXPECT_EQ(BoxUp(), "");
}

// Without a profile a press does not skip the movie, which has to run to its end. With a profile,
// a press made after the first frame ends it.
TEST_F(MainMenuFormTest, TheIntroEndsOnALaterPressOnlyWithAProfile)
{
    const std::string movie = R"(<object name="movie" motion="anim.move">
        <add_motion name="movie_play" first="0" last="3" length="1" loop="0"/></object>)";
    for (const bool withProfile : {false, true}) {
        SCOPED_TRACE(withProfile ? "a profile" : "no profile");
        // The intro belongs to the first run only, and the menu of the previous pass has used that
        // up.
        MainMenuForm::ResetFirstRun();
        if (withProfile)
            NewProfile();
        AddXmlScene("mainmenu", MenuModel(movie));
        // Open is not used here because it would run frames until the menu works, past the part
        // under test.
        auto* menu = new MainMenuForm();
        GetObjectManager()->AttachLater(menu, Root(), tEventHandler());
        Pass();
        menu->Show();
        ASSERT_TRUE(menu->IsIntroPlaying());
        EXPECT_TRUE(menu->GetIntroMovie()->IsVisible());
        EXPECT_FALSE(menu->FindChild("start_se")->IsVisible());
        // The press that opened the menu is still down in its first frame.
        Frame(true, 5.0f, 5.0f);
        EXPECT_TRUE(menu->IsIntroPlaying());
        // The release is needed for the next Frame to count as a new press.
        Frame(false, 5.0f, 5.0f);
        Frame(true, 5.0f, 5.0f);
        EXPECT_EQ(menu->IsIntroPlaying(), !withProfile);
        Frame(false, 5.0f, 5.0f);
        if (!withProfile) {
            // The clip lasts 1 s: after 0.5 s it still plays, after another 0.6 s it is over, and
            // the empty frame gives the menu a chance to notice.
            Pass(0.5f);
            EXPECT_TRUE(menu->IsIntroPlaying());
            Pass(0.6f);
            Pass(0.0f);
            EXPECT_FALSE(menu->IsIntroPlaying());
        }
        EXPECT_FALSE(menu->GetIntroMovie()->IsVisible());
        EXPECT_TRUE(menu->FindChild("start_se")->IsVisible());
        EXPECT_FALSE(menu->GetConsole()->IsVisible()) << "only what the intro hid shows again";
        delete menu;
        Pass();
    }
}

// Both ways of starting a game, directly and after the repeat question, must stop at the same
// check, so the warning is counted twice.
TEST_F(MainMenuFormTest, WithoutAProfileAStartWarnsAndStartsNothing)
{
    MainMenuForm* menu = Open();
    menu->OnGame(nullptr);
    menu->OnRepeatGameYes(nullptr);
    EXPECT_EQ(m_log->Count("no current profile, no game started"), 2u);
    EXPECT_EQ(BoxUp(), "");
    EXPECT_EQ(m_sounds.Count(cSoundCall::kFadeOutMusic), 0u) << "the ambience goes on";
}

}  // namespace
