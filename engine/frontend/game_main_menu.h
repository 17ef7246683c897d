#pragma once
// The engine's main menu "Main Menu", built from the scene "mainmenu" (or its variant for the
// screen size): it owns the front-end sub-windows (options, profile menu, save slots), asks a
// first-time player for a name, welcomes the current player, confirms leaving, hides a
// developer console (F1) and plays "game_start" before its event "on_game". It knows nothing of
// the game's chapters: it raises events, and the game's own menu derives from it.
//
// Built whole on a loader thread (its sub-windows queue themselves through their slots); the
// screen manager's slot queues the menu itself. Everything else is the main thread's.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/singletone_base.h"
#include "engine/objects/form_slot.h"
#include "engine/objects/game_form.h"
#include "engine/resources/resource.h"

class cGameEditBox;

// "_" + screen width + "x" + screen height, built once on first use (e.g. "_1024x768").
class cResolutionSuffix : public cSingleton<cResolutionSuffix> {
public:
    cResolutionSuffix();
    const std::string& GetSuffix() const { return m_suffix; }
    // Points the handle at the scene `name` + suffix when one exists, else at `name`.
    void FindModel(cResourceHandle& handle, const std::string& name) const;

private:
    std::string m_suffix;
};

inline cResolutionSuffix* GetResolutionSuffix() { return cResolutionSuffix::GetInstance(); }

// Opens the setting "app_link" in the browser; nothing when it is empty.
void OpenAppLink();

class cGameMainMenu : public cModalForm {
public:
    static constexpr int32_t kTokenRating = 6;
    static constexpr int32_t kTokenStart = 8;
    static constexpr int32_t kTokenOptions = 9;
    static constexpr int32_t kTokenProfileMenu = 10;
    static constexpr int32_t kTokenHighScore = 11;
    static constexpr int32_t kTokenHelp = 17;

    // Builds the menu and its sub-windows (queued under the default camera); the menu itself is
    // left for its owner to queue.
    cGameMainMenu();
    ~cGameMainMenu() override;

    // ---- The overrides, in their slot order ------------------------------------------------------
    bool OnInput() override;
    void OnParentChanged() override;
    // The form's update, then the console key, the name prompt, the end of "game_start" (which
    // ends the update) and the welcome text.
    void Update(float dt) override;
    // Buttons refreshed, "start" played, message boxes hidden, the modal show; the first show
    // leaves the menu disabled until the name prompt, later ones enable it.
    void Show() override;
    void Hide() override;
    bool UpdateDisappear(float dt) override;
    // On "working": the sound-device notice and the cheat-mode announcement, once per run.
    void OnStateSelected(int32_t state) override;

    // ---- The menu's own operations, in their slot order ------------------------------------------
    virtual void ShowProfileMenu(cGameObject* sender = nullptr);
    virtual void ShowOptions(cGameObject* sender = nullptr);
    // With a sender (a click) asks "quit_game" first; without one quits.
    virtual void ConfirmExit(cGameObject* sender);
    // "more_games/mark", else "main_menu_back/more_games/mark"; null when neither exists.
    virtual cGameObject* UpdateMoreGamesMark();
    // The cheat word, alone or after one leading character, turns cheat mode on and sets the
    // window title "Cheat mode"; any text is then logged (never the text itself) and the console
    // hidden.
    virtual void OnConsoleEnter(cGameObject* console);
    // The rating button is visible exactly while the player has not rated.
    virtual void RefreshButtons(cGameObject* sender = nullptr);
    virtual void OnMoreGames(cGameObject* sender = nullptr);

    // ---- Handlers ----------------------------------------------------------------------------------
    void OnStart(cGameObject* sender);
    void OnJumpClick(cGameObject* sender);
    void OnHighScoreClick(cGameObject* sender);
    void OnHelpClick(cGameObject* sender);
    void OnCheatsClick(cGameObject* sender);
    void OnRatingClick(cGameObject* sender);
    void OnRatingPromptClosed(int32_t answer);
    void OnAppLinkClick(cGameObject* sender);
    // The edit box's answers to the name prompt.
    void OnNameAccepted(cGameObject*);
    void OnNameCancelled(cGameObject*);
    // The yes of the exit question.
    void OnExitConfirmed(cGameObject*);
    // The name box again, holding the refused name.
    void AskPlayerNameAgain(cGameObject*);
    // The empty name box after "no" to the quit question.
    void AskPlayerNameAgainEmpty(cGameObject*);

    // The name box when there is no current profile and a profile menu; then the damaged-profile
    // check, whose result it returns.
    bool AskPlayerName();

    // The menu, its single child (the console left aside), or the innermost "text_parent" below
    // either.
    cGameObject* FindTextParent();

    cGameForm* GetOptions() const { return m_optionsSlot ? m_optionsSlot->GetForm() : nullptr; }
    cGameForm* GetProfileMenu() const { return m_profileSlot ? m_profileSlot->GetForm() : nullptr; }
    cGameForm* GetSaveSlotsMenu() const { return m_saveSlotsSlot ? m_saveSlotsSlot->GetForm() : nullptr; }
    cGameEditBox* GetConsole() const { return m_console; }
    cGameObject* GetWelcomeText() const { return m_welcomeText; }
    cGameObject* GetRatingButton() const { return m_ratingButton; }
    bool IsGameStartPending() const { return m_gameStartPending; }
    bool IsNamePromptPending() const { return m_namePromptPending; }
    // The sound-device check runs once per run; tests start a new run.
    static void ResetFirstWorkingState();

    tEventHandler& m_onGame;
    tEventHandler& m_onOptions;
    tEventHandler& m_onHighScore;
    tEventHandler& m_onHelp;
    tEventHandler& m_onProfile;
    tEventHandler& m_onChangeProfile;

protected:
    // Loads the model, makes the sub-windows and the console and binds the buttons.
    void Build(cGameObject* subWindowParent);
    void ShowNamePrompt(const std::string& initialInput);

    // In the order of the design's record.
    std::wstring m_cheatWord;
    std::unique_ptr<cFormSlot> m_optionsSlot;
    std::unique_ptr<cFormSlot> m_profileSlot;
    std::unique_ptr<cFormSlot> m_saveSlotsSlot;
    cGameObject* m_welcomeText = nullptr;   // below the menu
    cGameObject* m_ratingButton = nullptr;  // below the menu
    cGameEditBox* m_console = nullptr;      // a child of the menu
    std::wstring m_shownName;
    std::wstring m_welcomePrefix;
    std::wstring m_welcomeSuffix;
    bool m_gameStartPending = false;
    bool m_logoEnded = true;
    bool m_namePromptPending = false;
    bool m_firstShow = true;
    cResourceHandle m_menuMusic;
    cResourceHandle m_startSound;
};
