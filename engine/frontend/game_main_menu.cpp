/*
 * Builds the main menu from its scene and then runs it through callbacks and a few flags that
 * Update polls. Starting a game and the first name prompt are both deferred: a flag is set, and
 * Update acts once the animations, the logo and the message boxes allow it. Build runs inside the
 * constructor, because the later methods use the slots, console and text objects it stores. Naming
 * a player is a loop of message boxes whose callbacks lead back to the prompt until a profile is
 * created or the player quits.
 */
#include "engine/frontend/game_main_menu.h"

#include "engine/core/input_manager.h"
#include "engine/core/log.h"
#include "engine/core/property_set.h"
#include "engine/core/settings.h"
#include "engine/core/text_convert.h"
#include "engine/core/win32_application.h"
#include "engine/frontend/game_options.h"
#include "engine/frontend/paged_profile_menu.h"
#include "engine/frontend/profile_menu.h"
#include "engine/frontend/rating_prompt.h"
#include "engine/frontend/right_to_left.h"
#include "engine/frontend/store_links.h"
#include "engine/objects/cheat_manager.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/game_edit_box.h"
#include "engine/objects/message_boxes.h"
#include "engine/objects/object_manager.h"
#include "engine/profiles/profile_manager.h"
#include "engine/profiles/rating_manager.h"
#include "engine/profiles/reporting_api.h"
#include "engine/render/graphics.h"
#include "engine/render/scene_resource.h"
#include "engine/resources/text_manager.h"
#include "engine/sound/sound_manager.h"
#include "engine/sound/sound_player.h"

#ifndef CURIO_CHEAT_WORD
#error "CURIO_CHEAT_WORD must be set by the build"
#endif

namespace {

constexpr uint32_t kKeyF1 = 59;

// The sound-device notice is given once per run, not on every return to the menu.
bool g_firstWorkingState = true;

const std::wstring& Text(const std::string& key)
{
    return GetTextManager()->GetText(key);
}

// The value starts empty, so a key for which nothing is written reads as an empty string.
std::string Setting(const std::string& key)
{
    std::string value;
    GetSettings()->GetValue(key, value);
    return value;
}

// Probes by pointing a temporary handle at the scene; the handle is released whether or not the
// scene was found.
bool SceneExists(const std::string& name)
{
    cResourceHandle handle;
    handle.AssignScene(name);
    const bool exists = handle.Get() != nullptr;
    ReleaseResourceHandle(&handle);
    return exists;
}

} // namespace

// ---- resolution suffix --------------------------------------------------------------------------

cResolutionSuffix::cResolutionSuffix()
{
    // The mode is read only here, so a later change of resolution leaves the suffix as it was.
    const cVideoMode& mode = GetGraphics()->GetCurrentMode();
    m_suffix = "_" + IntToString(mode.width) + "x" + IntToString(mode.height);
}

// At 1024x768 the name "mainmenu" is tried as "mainmenu_1024x768" first, then as "mainmenu". The
// plain name is not checked, so the caller must test Get() for null, and it also releases the
// handle.
void cResolutionSuffix::FindModel(cResourceHandle& handle, const std::string& name) const
{
    handle.AssignScene(name + m_suffix);
    if (handle.Get() == nullptr)
        handle.AssignScene(name);
}

void OpenAppLink()
{
    const std::string link = Setting("app_link");
    if (!link.empty())
        OpenUrl(link);
}

// ---- the menu -----------------------------------------------------------------------------------

cGameMainMenu::cGameMainMenu()
    : cModalForm("Main Menu", nullptr)
    , m_onGame(GetEventEntry("on_game"))
    , m_onOptions(GetEventEntry("on_options"))
    , m_onHighScore(GetEventEntry("on_high_score"))
    , m_onHelp(GetEventEntry("on_help"))
    , m_onProfile(GetEventEntry("on_profile"))
    , m_onChangeProfile(GetEventEntry("on_change_profile"))
{
    // Virtual calls made during Build reach this class's versions, not those of a derived menu.
    // Handlers bound there through pointers to virtual members, such as ShowOptions, still reach
    // the derived override when they are clicked later.
    Build(GetObjectManager()->GetDefaultCamera());
}

cGameMainMenu::~cGameMainMenu()
{
    ReleaseResourceHandle(&m_menuMusic);
    ReleaseResourceHandle(&m_startSound);
}

void cGameMainMenu::ResetFirstWorkingState()
{
    g_firstWorkingState = true;
}

void cGameMainMenu::Build(cGameObject* subWindowParent)
{
    {
        cResourceHandle model;
        GetResolutionSuffix()->FindModel(model, "mainmenu");
        const auto* scene = dynamic_cast<const cSceneResource*>(model.Get());
        // Without a usable scene the menu goes on with no layout, which is why many lookups below
        // test for null.
        if (scene != nullptr && scene->GetRootNode() != nullptr) {
            // The model has to be loaded before the buttons and texts below can be found by name,
            // and while the handle still holds the scene.
            LoadFromNode(*scene->GetRootNode());
            PlayAnimationToggle("working", true);
        }
        ReleaseResourceHandle(&model);
    }

    // Each slot builds its window at once and queues it under the parent.
    m_optionsSlot = std::make_unique<cFormSlot>("options", subWindowParent, [](const std::string& name) {
        return static_cast<cGameForm*>(new cGameOptions(name, nullptr));
    });
    m_optionsSlot->CreateNow();

    // Without this scene m_profileSlot stays null, which switches off both ShowProfileMenu and the
    // name prompt in AskPlayerName.
    if (SceneExists("profile_menu")) {
        m_profileSlot = std::make_unique<cFormSlot>("profile_menu", subWindowParent, [](const std::string&) {
            return static_cast<cGameForm*>(new cProfileMenu(nullptr));
        });
        m_profileSlot->CreateNow();
        if (cGameObject* jump = FindDescendant("jump")) {
            if (GetCheatManager()->IsEnabled()) {
                m_saveSlotsSlot =
                    std::make_unique<cFormSlot>("save_slots_menu", subWindowParent, [](const std::string& name) {
                        return static_cast<cGameForm*>(new cPagedProfileMenu(name, nullptr));
                    });
                m_saveSlotsSlot->CreateNow();
                jump->SetEventHandler("on_click", MakeCallback(this, &cGameMainMenu::OnJumpClick));
            } else {
                jump->SetVisible(false);
            }
        }
    }

    // m_console must be set before FindTextParent runs, since that method compares the children
    // with it to leave the console out.
    m_console = new cGameEditBox("console", this);
    m_console->SetVisible(false);
    SetPropertyValue(m_console->GetProperties(), "max_length", "16");
    SetPropertyValue(m_console->GetProperties(), "font_id", "0");
    m_console->SetEventHandler("on_enter", MakeCallback(this, &cGameMainMenu::OnConsoleEnter));

    // Never null: at the least it is the menu itself, so it is used without a test.
    cGameObject* textParent = FindTextParent();
    m_welcomeText = textParent->FindByPath("text_profile_welcome");
    if (m_welcomeText != nullptr)
        SetPropertyValue(m_welcomeText->GetProperties(), "replaceMissingCharacters", "true");
    if (cGameObject* select = textParent->FindChild("text_profile_select"))
        select->SetEventHandler("on_click", MakeCallback(this, &cGameMainMenu::ShowProfileMenu));

    if (cGameObject* appstore = FindChild("appstore")) {
        appstore->SetVisible(StringToBool(Setting("app_visible")));
        appstore->SetEnabled(StringToBool(Setting("app_enabled")));
        appstore->SetEventHandler("on_click", MakeCallback(this, &cGameMainMenu::OnAppLinkClick));
    }

    SetChildEventHandler("start", "on_click", MakeCallback(this, &cGameMainMenu::OnStart));
    SetEventHandlerByPath("text_parent/text_profile_select", "on_click",
                          MakeCallback(this, &cGameMainMenu::ShowProfileMenu));
    SetChildEventHandler("options", "on_click", MakeCallback(this, &cGameMainMenu::ShowOptions));
    SetChildEventHandler("quit", "on_click", MakeCallback(this, &cGameMainMenu::ConfirmExit));
    SetChildEventHandler("high_score", "on_click", MakeCallback(this, &cGameMainMenu::OnHighScoreClick));
    SetChildEventHandler("help", "on_click", MakeCallback(this, &cGameMainMenu::OnHelpClick));
    SetChildEventHandler("cheats", "on_click", MakeCallback(this, &cGameMainMenu::OnCheatsClick));

    m_welcomePrefix = Text("profile_welcome_0");
    m_welcomeSuffix = Text("profile_welcome_1");

    // Update holds the first name prompt back while this is false. It starts true, so a menu
    // without a logo does not wait.
    m_logoEnded = true;
    m_properties.BindBoolVariable("logo_end", &m_logoEnded);
    // Empty means that no name has been shown yet, so the first profile name Update meets counts
    // as a change.
    m_shownName.clear();
    m_cheatWord = ToWide(CURIO_CHEAT_WORD);
    m_firstShow = true;

    SetChildEventHandler("more_games", "on_click", MakeCallback(this, &cGameMainMenu::OnMoreGames));
    if (cGameObject* cheats = FindDescendant("cheats"))
        cheats->SetVisible(GetCheatManager()->IsEnabled());
    m_ratingButton = FindDescendant("rating");
    if (m_ratingButton != nullptr)
        m_ratingButton->SetEventHandler("on_click", MakeCallback(this, &cGameMainMenu::OnRatingClick));
    GetMoreGames()->BindNewsletterButton(this);
}

// Finds where the texts live in differently nested layouts. With the console and one other child,
// the search starts at that child; with two or more others it starts at the menu. From there it
// follows "text_parent" downwards.
cGameObject* cGameMainMenu::FindTextParent()
{
    // The console the menu makes for itself is not part of the model's layout.
    cGameObject* at = this;
    cGameObject* only = nullptr;
    size_t count = 0;
    for (const auto& child : m_children)
        if (child.get() != m_console) {
            only = child.get();
            ++count;
        }
    if (count == 1)
        at = only;
    // Ends at the first level with no "text_parent" child, which may be the starting object
    // itself.
    while (cGameObject* inner = at->FindChild("text_parent"))
        at = inner;
    return at;
}

// The qualified call goes straight to cGameObject, passing over any input handling of cModalForm
// and cGameForm.
bool cGameMainMenu::OnInput()
{
    return cGameObject::OnInput();
}

void cGameMainMenu::OnParentChanged() {}

// Names cGameForm directly, so any version in cModalForm is passed over.
bool cGameMainMenu::UpdateDisappear(float dt)
{
    return cGameForm::UpdateDisappear(dt);
}

void cGameMainMenu::Show()
{
    RefreshButtons();
    PlayMotion("start");
    PlayAnimation("start");
    HideMessageBoxes();
    cModalForm::Show();
    // Drops a start left over from before the menu was hidden; otherwise Update could raise
    // "on_game" on return.
    m_gameStartPending = false;
    // With no music assigned, whatever is playing is left alone.
    if (m_menuMusic.Get() != nullptr) {
        cSoundPlayer* player = GetSoundPlayer();
        player->PlayMusic(m_menuMusic, player->GetMusicFadeTime(), 1.0f);
    }
    // The disabled state is part of the handshake with Update, which shows the prompt only while
    // the menu is still disabled and then enables it.
    if (m_firstShow) {
        m_namePromptPending = true;
        m_firstShow = false;
        SetEnabled(false);
    } else {
        m_namePromptPending = false;
        SetEnabled(true);
    }
}

void cGameMainMenu::Hide()
{
    StopMotion();
    StopAnimation();
    cModalForm::Hide();
}

void cGameMainMenu::OnStateSelected(int32_t state)
{
    // Other states return without using up the flag, so the check waits for the first "working"
    // state of the run.
    if (state != kWorking || !g_firstWorkingState)
        return;
    g_firstWorkingState = false;
    bool announce = true;
    if (!GetSoundManager()->IsDeviceOpen()) {
        cMessageBoxService().ShowOkById("sound_error_title", "sound_error_text");
        announce = false;
    }
    // Cheats are already on here; the call is repeated for its announcement, which is held back
    // when the sound notice has just been shown.
    if (GetCheatManager()->IsEnabled())
        GetCheatManager()->SetEnabled(true, announce, true);
}

void cGameMainMenu::Update(float dt)
{
    cGameForm::Update(dt);

    if (m_console != nullptr && IsKeyCodePressed(kKeyF1)) {
        m_console->SetVisible(!m_console->IsVisible());
        // Cleared on opening and on closing alike, so the console never reopens with old text.
        SetPropertyValue(m_console->GetProperties(), "text", "");
    }

    // All conditions are tested again on each update, so an open message box or an unfinished logo
    // only delays the prompt. The flag is cleared first, which keeps it to one prompt per first
    // show.
    if (!IsMessageBoxVisible() && m_namePromptPending && m_logoEnded && m_state == kWorking && !IsEnabled()) {
        m_namePromptPending = false;
        SetEnabled(true);
        AskPlayerName();
    }

    // Waits for both the motion and the animation, so the longer one decides. If neither is
    // playing, the event follows on the next update.
    if (m_gameStartPending && !IsMotionPlaying("game_start") && !IsAnimationPlaying("game_start")) {
        SetEnabled(true);
        m_gameStartPending = false;
        m_onGame.Invoke(this);
        // The handler may have changed or hidden the menu, so nothing more is done in this update.
        return;
    }

    const std::wstring name = GetProfileManager()->GetCurrentProfileName();
    // Compares the name in its stored order; the right-to-left reordering is applied only to the
    // displayed text. Without a welcome text this block is skipped, and "on_change_profile" is not
    // raised either.
    if (name != m_shownName && m_welcomeText != nullptr) {
        m_shownName = name;
        // A space is put after the prefix but none before the suffix: "Welcome", "Ann" and "!"
        // give "Welcome Ann!".
        const std::wstring text = m_welcomePrefix + L" " + ReorderRightToLeft(name) + m_welcomeSuffix;
        SetPropertyValue(m_welcomeText->GetProperties(), "text", WideToUtf8String(text));
        // Losing the profile updates the text to an empty name but raises no event.
        if (!name.empty())
            m_onChangeProfile.Invoke(this);
    }
}

void cGameMainMenu::ShowNamePrompt(const std::string& initialInput)
{
    cMessageBoxService().ShowEdit(Text("enter_title"), Text("enter_your_name"), initialInput,
                                  MakeCallback(this, &cGameMainMenu::OnNameAccepted),
                                  MakeCallback(this, &cGameMainMenu::OnNameCancelled), tMessageBoxCallback());
}

// The damaged-profile check runs whether or not the prompt was shown.
bool cGameMainMenu::AskPlayerName()
{
    cProfileManager* profiles = GetProfileManager();
    if (profiles->GetCurrentProfileName().empty() && m_profileSlot != nullptr)
        ShowNamePrompt(std::string());
    return profiles->CheckDamagedProfile();
}

// Creates the profile and only then selects it. With no edit box the name is empty and
// CreateProfile decides. A refusal leads through the notice to AskPlayerNameAgain, and from there
// back here.
void cGameMainMenu::OnNameAccepted(cGameObject*)
{
    std::string typed;
    if (cMessageBoxEdit* box = GetEditBox())
        box->GetEditText(typed);
    const std::wstring name = ToWide(typed);
    cProfileManager* profiles = GetProfileManager();
    if (profiles->CreateProfile(name)) {
        profiles->SelectProfile(name);
        return;
    }
    // A listed name or one too long for a file: without this the player would play with no
    // profile and nothing saved.
    cMessageBoxService().ShowOkThen(Text("name_conflict_title"), Text("name_conflict_text"),
                                    MakeCallback(this, &cGameMainMenu::AskPlayerNameAgain));
}

// Reads the edit box a second time, relying on it still holding the refused text after the notice
// closes.
void cGameMainMenu::AskPlayerNameAgain(cGameObject*)
{
    std::string typed;
    if (cMessageBoxEdit* box = GetEditBox())
        box->GetEditText(typed);
    ShowNamePrompt(typed);
}

// Cancelling is no way past the prompt: yes quits, and no brings the name box back.
void cGameMainMenu::OnNameCancelled(cGameObject*)
{
    cMessageBoxService().ShowYesNo(Text("exit_title"), Text("quit_game"),
                                   MakeCallback(this, &cGameMainMenu::OnExitConfirmed),
                                   MakeCallback(this, &cGameMainMenu::AskPlayerNameAgainEmpty));
}

// Goes through AskPlayerName rather than straight to the box, so the current profile is tested
// again first.
void cGameMainMenu::AskPlayerNameAgainEmpty(cGameObject*)
{
    AskPlayerName();
}

// Quits through the virtual ConfirmExit, so a derived menu's override also handles a confirmed
// exit.
void cGameMainMenu::OnExitConfirmed(cGameObject*)
{
    ConfirmExit(nullptr);
}

// A null sender means already confirmed. A click on "quit" arrives with its sender and asks; yes
// calls OnExitConfirmed, which comes back with null and quits. No has an empty callback and leaves
// the menu as it is.
void cGameMainMenu::ConfirmExit(cGameObject* sender)
{
    if (sender == nullptr) {
        GetApplication()->Quit();
        return;
    }
    cMessageBoxService().ShowYesNo(Text("exit_title"), Text("quit_game"),
                                   MakeCallback(this, &cGameMainMenu::OnExitConfirmed), tMessageBoxCallback());
}

// Only begins the start: the menu is disabled so that it takes no further clicks, and Update
// raises "on_game" when "game_start" has finished. The token is reported at the click, not at that
// event.
void cGameMainMenu::OnStart(cGameObject*)
{
    SetEnabled(false);
    PlaySoundOnce(m_startSound);
    m_gameStartPending = true;
    PlayMotion("game_start");
    PlayAnimation("game_start");
    GetReportingAPI()->ReportToken(kTokenStart);
}

void cGameMainMenu::ShowOptions(cGameObject*)
{
    cGameForm* options = GetOptions();
    // Without the window neither the event nor the token is sent.
    if (options == nullptr)
        return;
    options->MoveInParent(false);
    options->Show();
    m_onOptions.Invoke(this);
    GetReportingAPI()->ReportToken(kTokenOptions);
}

void cGameMainMenu::ShowProfileMenu(cGameObject*)
{
    cGameForm* menu = GetProfileMenu();
    if (menu == nullptr)
        return;
    menu->MoveInParent(false);
    menu->Show();
    // Coming back from the profile menu refreshes the rating button, because another player may be
    // current by then.
    menu->SetEventHandler("on_back", MakeCallback(this, &cGameMainMenu::RefreshButtons));
    m_onProfile.Invoke(this);
    GetReportingAPI()->ReportToken(kTokenProfileMenu);
}

void cGameMainMenu::OnJumpClick(cGameObject*)
{
    if (cGameForm* slots = GetSaveSlotsMenu()) {
        slots->MoveInParent(false);
        slots->Show();
    }
}

void cGameMainMenu::OnHighScoreClick(cGameObject*)
{
    m_onHighScore.Invoke(this);
    GetReportingAPI()->ReportToken(kTokenHighScore);
}

void cGameMainMenu::OnHelpClick(cGameObject*)
{
    m_onHelp.Invoke(this);
    GetReportingAPI()->ReportToken(kTokenHelp);
}

void cGameMainMenu::OnCheatsClick(cGameObject*)
{
    cCheatManager* cheats = GetCheatManager();
    cheats->SetEnabled(!cheats->IsEnabled(), true, true);
    if (cGameObject* jump = FindDescendant("jump"))
        jump->SetVisible(cheats->IsEnabled());
}

void cGameMainMenu::OnRatingClick(cGameObject*)
{
    cRatingPrompt* prompt = GetRatingPrompt();
    // Set before the window is shown, so that no answer can arrive without a receiver.
    prompt->SetAnswerCallback(MakeCallback(this, &cGameMainMenu::OnRatingPromptClosed));
    prompt->ShowWindow();
    GetReportingAPI()->ReportToken(kTokenRating);
}

void cGameMainMenu::OnRatingPromptClosed(int32_t answer)
{
    // The button stays for "never" and "later" and goes for any other answer. The next
    // RefreshButtons decides afresh from the rating manager.
    if (m_ratingButton != nullptr)
        m_ratingButton->SetVisible(answer == kRatingNever || answer == kRatingLater);
}

void cGameMainMenu::RefreshButtons(cGameObject*)
{
    if (m_ratingButton != nullptr)
        m_ratingButton->SetVisible(!GetRatingManager()->IsRated());
}

void cGameMainMenu::OnAppLinkClick(cGameObject*)
{
    OpenAppLink();
}

void cGameMainMenu::OnMoreGames(cGameObject*)
{
    GetMoreGames()->Open();
}

// Only looks the mark up and changes nothing. The second path serves layouts whose buttons sit
// under "main_menu_back" instead of directly under the menu.
cGameObject* cGameMainMenu::UpdateMoreGamesMark()
{
    if (cGameObject* mark = FindByPath("more_games/mark"))
        return mark;
    return FindByPath("main_menu_back/more_games/mark");
}

void cGameMainMenu::OnConsoleEnter(cGameObject*)
{
    const std::wstring typed = ToWide(GetPropertyValue(m_console->GetProperties(), "text"));
    // An empty text has no first character to leave out.
    const bool match = (!typed.empty() && typed.substr(1) == m_cheatWord) || typed == m_cheatWord;
    // If the word were "abc", then "abc" and "xabc" match, but "xxabc" does not, since just one
    // leading character is dropped.
    if (match) {
        // Enabled without an announcement; the window title is the visible sign.
        GetCheatManager()->SetEnabled(true, false, false);
        GetApplication()->SetTitle(std::string("Cheat mode"));
    }
    // The word itself never reaches the log.
    ENGINE_LOG_DEBUG("cGameMainMenu : console word entered");
    // Hidden after a wrong word too. The text stays in the box until F1 clears it.
    m_console->SetVisible(false);
}
