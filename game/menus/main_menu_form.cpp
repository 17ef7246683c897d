/*
 * Runs the main menu from its first showing to the start of a game. Show either plays the intro
 * movie, which UpdateAppear watches until it ends, or goes straight to EnterMenu, which brings
 * back the hidden children, sets the buttons and starts music and ambience. The chapter on offer
 * comes from the current profile and the edition flags, and UpdateStartButtons may reset that
 * profile when it does not match the chapter asked for. OnGame later reads the same profile to
 * pick the location. The first-run flag is shared by all menus of the process and is cleared only
 * in EnterMenu.
 */
#include "game/menus/main_menu_form.h"

#include "engine/core/log.h"
#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/objects/control_support.h"
#include "engine/objects/cursor_set.h"
#include "engine/objects/game_edit_box.h"
#include "engine/objects/message_boxes.h"
#include "engine/objects/object_manager.h"
#include "engine/resources/text_manager.h"
#include "engine/sound/sound_player.h"
#include "game/core/game_profile.h"
#include "game/core/menu_extras.h"
#include "game/core/object_animation.h"
#include "game/core/platform_config.h"
#include "game/core/pointer_support.h"
#include "game/core/screen_manager.h"
#include "game/menus/credits_form.h"
#include "game/menus/high_scores_form.h"

namespace {

constexpr float kAmbienceFadeIn = 0.3f;
constexpr float kAmbienceFadeOut = 0.2f;
constexpr float kIntroMusicFadeOut = 0.5f;
constexpr float kSplashSoundFadeOut = 1.0f;
constexpr float kMenuTrackFadeOut = 1.0f;
constexpr float kWatchdogFadeOut = 2.0f;

// Process-wide: the intro plays on the first showing of the menu in each run, whichever profile.
bool g_firstRun = true;

bool IsCollectorsEdition()
{
    return GetEditionFlags()->IsCollectorsEdition();
}

// Only the exact text "true" counts; any other value reads as false.
bool IsTrue(const cGameProfile& profile, const std::string& name)
{
    return profile.FindVariable(name) == "true";
}

// Asking must not build the screens.
bool IsScreenSwitching()
{
    return cScreenManager::IsCreated() && GetScreenManager()->IsSwitching();
}

void ShowChild(cGameObject* parent, const std::string& name, bool visible)
{
    if (cGameObject* child = parent != nullptr ? parent->FindChild(name) : nullptr)
        child->SetVisible(visible);
}

void PlayMusicByName(const std::string& name, float fadeTime, float volume)
{
    cResourceHandle music;
    music.AssignSoundString(name);
    GetSoundPlayer()->PlayMusic(music, fadeTime, volume);
    ReleaseResourceHandle(&music);
}

void StopSoundByName(const std::string& name, float fadeOut)
{
    cResourceHandle sound;
    sound.AssignSoundString(name);
    GetSoundPlayer()->StopSound(sound, fadeOut);
    ReleaseResourceHandle(&sound);
}

}  // namespace

MainMenuForm::MainMenuForm()
{
    // Built with each menu, so it shows the table as it stands now; it lives under the menu.
    m_highScores = new HighScoresForm(this);

    // Both start buttons share one handler: OnGame takes the chapter from the profile, not from
    // the button that was clicked.
    SetChildEventHandler("start_se", "on_click", MakeCallback(this, &cGameMainMenu::OnStart));
    SetChildEventHandler("start_ce", "on_click", MakeCallback(this, &cGameMainMenu::OnStart));
    SetChildEventHandler("extra_content", "on_click", MakeCallback(this, &MainMenuForm::OnExtraContentClick));
    SetChildEventHandler("strategy", "on_click", MakeCallback(this, &MainMenuForm::OnStrategyClick));
    SetChildEventHandler("credits", "on_click", MakeCallback(this, &MainMenuForm::OnCreditsClick));
    SetChildEventHandler("high_score", "on_click", MakeCallback(this, &MainMenuForm::OnHighScoreClick));

    for (cGameForm* window : {GetOptions(), GetProfileMenu()}) {
        if (window == nullptr)
            continue;
        window->SetShowSound("window");
        window->SetHideSound("close_window");
    }
    // The cheat word stays the engine menu's build setting: only the chapter words are the game's.
    for (const char* name : {"start", "start_ce", "start_se"})
        if (cGameObject* button = FindChild(name))
            SetPropertyValue(button->GetProperties(), "click_snd", "");

    SetHideSound("journal_page");
    m_startSound.AssignSoundString("start_game");
    SetMusic("music_menu_1");
    SetEventHandler("on_game", MakeCallback(this, &MainMenuForm::OnGame));

    // The movie stays hidden until StartIntro shows it. A model without this child is allowed, and
    // the menu then opens with no intro.
    m_introMovie = FindChild("movie");
    if (m_introMovie != nullptr)
        m_introMovie->SetVisible(false);

    m_ambience.AssignSoundString("3-2-ambient");
    m_rain.AssignSoundString("3-1-rain");
    m_menuTrack.AssignSoundString("main_menu_track");
}

MainMenuForm::~MainMenuForm()
{
    ReleaseResourceHandle(&m_ambience);
    ReleaseResourceHandle(&m_rain);
    ReleaseResourceHandle(&m_menuTrack);
}

void MainMenuForm::ResetFirstRun()
{
    g_firstRun = true;
}

bool MainMenuForm::IsFirstRun()
{
    return g_firstRun;
}

// ---- showing --------------------------------------------------------------------------------------

void MainMenuForm::Show()
{
    GetMenuExtrasHandler()->BindNewsletterButton(this);
    cGameMainMenu::Show();
    m_skipFirstFrame = false;
    // The flag is left set here, because EnterMenu still needs it after the intro to know that
    // "firstrun" must play.
    if (g_firstRun)
        StartIntro();
    else
        EnterMenu();
}

void MainMenuForm::Hide()
{
    cGameMainMenu::Hide();
    StopAmbience();
    GetMenuExtrasHandler()->BindNewsletterButton(nullptr);
}

void MainMenuForm::StartIntro()
{
    if (m_introMovie == nullptr) {
        EnterMenu();
        return;
    }
    // The first UpdateAppear after this ignores the mouse, so the press that led to this menu
    // cannot end the intro at once.
    m_skipFirstFrame = true;
    // Only what shows now is shown again: the console and the buttons the build or the settings
    // hid stay hidden.
    m_hiddenForIntro.clear();
    for (const auto& child : m_children) {
        if (child.get() == m_introMovie || !child->IsVisible())
            continue;
        m_hiddenForIntro.emplace_back(child.get());
        child->SetVisible(false);
    }
    m_introMovie->SetVisible(true);
    // The video is named before the clip starts, so that "movie_play" runs on the intro.
    SetPropertyValue(m_introMovie->GetProperties(), "video", "main_menu_intro");
    PlayObjectAnimation(m_introMovie, "movie_play");
    m_introPlaying = true;

    cSoundPlayer* player = GetSoundPlayer();
    player->StopMusic(kIntroMusicFadeOut);
    StopSoundByName("splash_screen_sounds", kSplashSoundFadeOut);
    GetCursorSet()->SetCursor("cursor");
}

bool MainMenuForm::IsIntroClipPlaying()
{
    return IsObjectAnimationPlaying(m_introMovie, "movie_play");
}

// While the intro or the "firstrun" clip plays this returns false without asking the base, so the
// form cannot finish appearing before they end. The base gets its turn only when both are over.
bool MainMenuForm::UpdateAppear(float dt)
{
    if (m_introPlaying) {
        if (m_skipFirstFrame) {
            m_skipFirstFrame = false;
        } else if (m_introMovie != nullptr && IsPrimaryButtonPressed() && GetCurrentGameProfile() != nullptr) {
            m_introMovie->StopNamedMotion("movie_play");
            m_introMovie->StopNamedAnimation("movie_play");
        }
        if (!IsIntroClipPlaying())
            EnterMenu();
        // Still false in the frame that entered the menu, since EnterMenu may just have started
        // "firstrun".
        return false;
    }
    if (IsObjectAnimationPlaying(this, "firstrun"))
        return false;
    return cGameForm::UpdateAppear(dt);
}

// Reached from Show, from StartIntro when there is no movie, and from UpdateAppear when the movie
// ends. The hidden children come back before the buttons are set: the other way round, the restore
// could show a start button that the profile has just ruled out.
void MainMenuForm::EnterMenu()
{
    PlayMusicByName("main_menu_track", kMenuTrackFadeOut, 1.0f);
    if (m_introMovie != nullptr) {
        // Covers an entry made while the clip is still running; after a natural end there is
        // nothing to stop.
        if (IsIntroClipPlaying()) {
            m_introMovie->StopNamedMotion("movie_play");
            m_introMovie->StopNamedAnimation("movie_play");
        }
        // A reference may have become empty since the intro began, so each one is tested before
        // use.
        for (const cObjectRef<cGameObject>& child : m_hiddenForIntro)
            if (child)
                child->SetVisible(true);
        m_hiddenForIntro.clear();
        m_introMovie->SetVisible(false);
    }
    RefreshButtons();
    m_introPlaying = false;
    cGameProfile* profile = GetCurrentGameProfile();
    // The profile's own mode is passed in, so outside a beta the modes agree and only a pending
    // finish can cause a reset here. Without a profile the main chapter is offered.
    UpdateStartButtons(profile != nullptr && profile->IsCeMode());
    // Cleared before the clip starts; from here on every showing in this run skips the intro.
    if (g_firstRun) {
        g_firstRun = false;
        PlayObjectAnimation(this, "firstrun");
    }
    GetCursorSet()->SetCursor("cursor");
    PlayAmbience(false);
    PlayObjectAnimation(this, "main");
}

// ---- buttons --------------------------------------------------------------------------------------

void MainMenuForm::RefreshButtons(cGameObject* sender)
{
    // The engine menu goes first, so that the visibility set below has the last word.
    cGameMainMenu::RefreshButtons(sender);
    if (cGameObject* scene = FindChild("the_great_plane_of_visibility")) {
        ShowChild(scene, "ce", true);
        ShowChild(scene, "se", false);
        ShowChild(scene, "lite", false);
        if (cGameObject* door = scene->FindByPath("hospital/doorback_01"))
            door->SetVisible(false);
    }
    const bool edition = IsCollectorsEdition();
    cGameProfile* profile = GetCurrentGameProfile();
    const bool bonus = profile != nullptr && profile->IsCeMode();
    ShowChild(this, "extra_content", edition);
    ShowChild(this, "strategy", edition);
    ShowChild(this, "start", !edition);
    // In the collector's edition exactly one of the two chapter buttons shows, otherwise only
    // "start". Example: edition true and bonus true give mainStart false, so "start_ce" shows and
    // "start_se" hides.
    const bool mainStart = edition && !bonus;
    ShowChild(this, "start_se", mainStart);
    ShowChild(this, "start_ce", edition && !mainStart);
    // Outside "working" the scene's clip is left as it is.
    if (m_state == kWorking)
        PlayObjectAnimation(FindChild("the_great_plane_of_visibility"), "working");
}

// This can wipe progress: it resets the profile when its mode differs from the chapter asked for
// or when a finish is pending. Callers that only want the buttons redrawn use RefreshButtons,
// which never touches the profile.
void MainMenuForm::UpdateStartButtons(bool bonus)
{
    // Changed before anything reads it, so the buttons, the clip and the reset below all follow
    // the main chapter in a beta.
    if (GetEditionFlags()->IsBeta())
        bonus = false;
    cGameProfile* profile = GetCurrentGameProfile();
    // Outside the collector's edition there is no chapter to choose: the buttons stay as they are,
    // and only a pending finish restarts the main chapter.
    if (!IsCollectorsEdition()) {
        if (profile != nullptr && profile->m_finishPending)
            profile->Reset(false);
        return;
    }
    ShowChild(this, "start", false);
    ShowChild(this, "start_se", !bonus);
    ShowChild(this, "start_ce", bonus);
    if (cGameObject* extras = FindChild("extra_content"))
        extras->SetEnabled(bonus);
    // The buttons above are right even without a player; the clip and the reset need a profile.
    if (profile == nullptr)
        return;
    static const std::string kUnlockPlayed = "global.extra_content_unlocked_anim_played";
    // Decided before the reset, while the variable still holds what the profile remembers.
    // Example: bonus asked for the first time gives true and the unlock clip; the next time the
    // variable is "true" and the reset clip plays.
    const bool unlocking = bonus && !IsTrue(*profile, kUnlockPlayed);
    const char* clip = !bonus ? "?" : unlocking ? "unlock_extra_content" : "reset_extra_content";
    PlayObjectAnimation(this, clip);
    // Example: a profile in the main chapter with bonus true is reset into the bonus chapter; one
    // already there with no finish pending keeps its progress.
    if (profile->IsCeMode() != bonus || profile->m_finishPending)
        profile->Reset(bonus);
    // After the reset, which clears every variable but the chapter results: set before it, the
    // unlock clip would play again on every later entry.
    if (unlocking)
        profile->GetVariable(kUnlockPlayed) = "true";
}

// ---- sound ----------------------------------------------------------------------------------------

void MainMenuForm::PlayAmbience(bool stop)
{
    cSoundPlayer* player = GetSoundPlayer();
    if (stop) {
        StopAmbience();
        player->FadeOutMusic(0.0f);
        return;
    }
    // A menu deleted by a screen switch never stops its loops: the next one must not double them.
    for (const cResourceHandle* loop : {&m_ambience, &m_rain})
        if (!player->IsSoundPlayingUnfaded(*loop))
            player->PlaySound(*loop, true, kAmbienceFadeIn, 1.0f);
    // Uses the player's own fade time, unlike the loops, which have a fixed one.
    player->SwitchToMusic(m_menuTrack, player->GetMusicFadeTime());
}

void MainMenuForm::StopAmbience()
{
    cSoundPlayer* player = GetSoundPlayer();
    player->StopSound(m_ambience, kAmbienceFadeOut);
    player->StopSound(m_rain, kAmbienceFadeOut);
}

void MainMenuForm::Update(float dt)
{
    cSoundPlayer* player = GetSoundPlayer();
    // Both tests are needed: music that was faded out on purpose, as PlayAmbience(true) does,
    // waits as stopped and must not be started again by this check.
    if (!player->IsAnyMusicPlaying() && !player->IsMusicStopped())
        player->PlayMusic(m_music, kWatchdogFadeOut, 1.0f);
    cGameMainMenu::Update(dt);
}

// ---- input ----------------------------------------------------------------------------------------

bool MainMenuForm::OnInput()
{
    // The disabled button's press is caught here by a hit test. The visible message box is ruled
    // out so that a press on it, above the button, does not open a second one. The press still
    // goes on to the engine menu.
    if (m_state != kDisappear && !IsScreenSwitching() && IsPrimaryButtonPressed() &&
        !IsMessageBoxVisible() && IsCollectorsEdition()) {
        cGameObject* extras = FindChild("extra_content");
        if (extras != nullptr && !extras->IsEnabled() && IsObjectHit(extras))
            cMessageBoxService().ShowOkById("", "extracontent_open_text");
    }
    return cGameMainMenu::OnInput();
}

void MainMenuForm::ShowOptions(cGameObject* sender)
{
    // Bound before the window shows, so its extra buttons already work when it appears.
    GetMenuExtrasHandler()->BindButtons(GetOptions());
    cGameMainMenu::ShowOptions(sender);
}

void MainMenuForm::OnConsoleEnter(cGameObject* console)
{
    // A call without a sender reads the menu's own console; with neither, the text is empty and no
    // word matches.
    cGameObject* box = console != nullptr ? console : m_console;
    const std::wstring typed = box != nullptr ? ToWide(GetPropertyValue(box->GetProperties(), "text")) : std::wstring();
    // An empty text has no first character to leave out.
    auto matches = [&typed](const wchar_t* word) {
        // The word itself matches, and so does the word after any single character. Two characters
        // in front do not match, because the comparison starts at index 1 and runs to the end of
        // the text.
        return typed == word || (!typed.empty() && typed.compare(1, std::wstring::npos, word) == 0);
    };
    cGameProfile* profile = GetCurrentGameProfile();
    if (matches(kMainChapterWord)) {
        // Comes before the variables are set: it may reset the profile, and the reset would clear
        // them again.
        UpdateStartButtons(true);
        if (profile != nullptr)
            profile->GetVariable("global.game_finished") = "true";
        cMessageBoxService().ShowOk(L"Cheat", L"SE Chapter finished!");
    } else if (matches(kBothChaptersWord)) {
        // Same order as above: the possible reset first, then both finished marks.
        UpdateStartButtons(true);
        if (profile != nullptr) {
            profile->GetVariable("global.game_finished") = "true";
            profile->GetVariable("global.ce_finished") = "true";
        }
        cMessageBoxService().ShowOk(L"Cheat", L"CE Chapter finished!");
    }
    // Called even after a match, so the engine menu always gets to handle the entry itself.
    cGameMainMenu::OnConsoleEnter(console);
}

// ---- starting ---------------------------------------------------------------------------------------

void MainMenuForm::OnGame(cGameObject*)
{
    // The tests run from the strongest stop to the start: no profile, then a completed beta, then
    // a finished bonus chapter. Only a profile that passes all three reaches the location.
    cGameProfile* profile = GetCurrentGameProfile();
    if (profile == nullptr) {
        ENGINE_LOG(LOG_WARNING, "MainMenuForm : no current profile, no game started");
        return;
    }
    if (GetEditionFlags()->IsBeta() && profile->IsBetaComplete()) {
        cMessageBoxService().ShowYesNoById("", "repeat_game", MakeCallback(this, &MainMenuForm::OnRepeatGameYes),
                                           tMessageBoxCallback());
        return;
    }
    if (profile->IsCeFinished()) {
        cMessageBoxService().ShowOk(std::wstring(), GetTextManager()->GetText("extracontent_finishgame_text"));
        return;
    }
    // A saved location continues the game. An empty one means a new game, for example
    // "location_1_1" for a profile in the main chapter.
    std::string location = profile->GetCurrentLocation();
    if (location.empty())
        location = profile->IsCeMode() ? "ce_location_1_1" : "location_1_1";
    // The loops and the music stop before the switch begins, so they do not run on into the game.
    PlayAmbience(true);
    GetScreenManager()->StartGame(location);
}

void MainMenuForm::OnRepeatGameYes(cGameObject* sender)
{
    cGameProfile* profile = GetCurrentGameProfile();
    if (profile == nullptr) {
        ENGINE_LOG(LOG_WARNING, "MainMenuForm : no current profile, no game started");
        return;
    }
    // The reset must come first: OnGame would ask the same question again for as long as the
    // profile counts as a completed beta.
    profile->Reset(false);
    OnGame(sender);
}

void MainMenuForm::OnExtraContentClick(cGameObject*)
{
    // A second click during the hide or the switch would otherwise ask for another screen.
    if (m_state == kDisappear || IsScreenSwitching())
        return;
    StopAmbience();
    PlayObjectAnimation(this, "open_extra_content");
    GetScreenManager()->ShowExtraContent();
}

void MainMenuForm::OnStrategyClick(cGameObject*)
{
    if (m_state == kDisappear || IsScreenSwitching())
        return;
    GetScreenManager()->ShowStrategyGuide(false);
}

// A new form on each click, unlike the high scores, which are built once with the menu and shown
// again.
void MainMenuForm::OnCreditsClick(cGameObject*)
{
    (new CreditsForm())->Show();
}

void MainMenuForm::OnHighScoreClick(cGameObject*)
{
    if (cGameForm* scores = m_highScores.Get())
        scores->Show();
}
