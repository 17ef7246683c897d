#pragma once
// The four top-level screens: 1 the main menu, 2 the game, 3 the extra content, 4 the strategy
// guide. One shows at a time; a switch covers the old screen with the screen fade, takes the
// menu's or the game's form out of the tree and deletes it (the extras' and the guide's are only
// hidden: they keep their place for the run), then opens the new screen's slot, which builds
// the form on a loader thread when it has none. The guide can also open over the game without
// leaving it.
//
// Main thread, except PreloadStep (the splash worker).

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/core/singletone_base.h"
#include "engine/objects/form_slot.h"

class cGameForm;
class GameMainForm;

class cScreenManager : public cSingleton<cScreenManager> {
public:
    enum eScreen : int32_t { kNoScreen = 0, kMainMenu = 1, kGame = 2, kExtraContent = 3, kStrategyGuide = 4 };

    cScreenManager();
    ~cScreenManager() override;

    // Starts a switch to the screen; 1 when one started. With the guide open over the game it
    // only closes the guide. Ignored during a switch and for the current screen.
    int32_t SwitchTo(int32_t screen);
    void ShowMainMenu() { SwitchTo(kMainMenu); }
    // The name becomes the current profile's location (an empty one is refused and logged),
    // then the game opens.
    void StartGame(const std::string& location);
    void ShowExtraContent();
    // With `overGame` the guide opens over the game, the game panel hidden; otherwise the guide
    // becomes the screen.
    void ShowStrategyGuide(bool overGame);
    // Once a frame: shows a save failure waiting to be told, and finishes a pending switch.
    void Update();
    // After a save of the player's file at a location switch or the game's leave. A failure is
    // told once in an ok box naming the player whose game was not saved and the reason, when the
    // screen has settled (no switch, no other box up, the screen's form or location working); the
    // next failure is told only after a save has succeeded, which also drops one not shown yet.
    void OnGameSaved(bool saved, const std::wstring& player, const std::string& reason);
    // A failure waits to be told and the ok box exists to tell it.
    bool HasSaveFailureToTell() const;
    // After the exit save, with the screens closed: the failure waiting goes up in the ok box
    // alone (every other object under the screen camera hidden but the pointer's, other boxes
    // put down), its button running `onOk`. Nothing when none waits.
    void TellSaveFailureAlone(const tEventHandler& onOk);

    bool IsSwitching() const { return m_switching; }
    bool IsStrategyGuideOpen() const { return m_currentScreen == kStrategyGuide; }
    // During a switch, unless "global.logic_freezed" is exactly "false".
    bool IsGameLogicFrozen() const;
    bool IsMainMenuWorking() const;
    void UpdateMainMenuButtons(bool on);
    void SetMainMenuVisible(bool visible);
    // Shows the game panel again when the guide over the game hid it (the exit save).
    void RestorePanelOnExit();
    // One step of the splash's preloading: the "effect" form, then the main menu; true from the
    // third call on. Splash worker.
    bool PreloadStep();
    // How often PreloadStep ran. Any thread.
    int32_t GetPreloadCalls() const { return m_preloadCalls.load(std::memory_order_relaxed); }
    // Ends every running screen loader (the exit sequence), deleting forms not yet attached.
    void StopLoaders();

    int32_t GetCurrentScreen() const { return m_currentScreen; }
    int32_t GetOverlay() const { return m_overlay; }
    cGameForm* GetEffectForm() const { return m_effectForm.load(std::memory_order_acquire); }
    cFormSlot& GetSlot(int32_t screen);
    // The game slot's form, once attached; null otherwise.
    GameMainForm* GetGameForm() const;

private:
    void DetachThenOpen(cGameForm* form);
    void OpenCurrent(cGameObject* form);
    void OnOverlayOpened(cGameObject* form);
    void OnOverlayClosed(cGameObject* form);
    void OnGameFormAttached(cGameObject* form);
    void ShowSaveFailure();

    int32_t m_currentScreen = kNoScreen;
    int32_t m_overlay = 0;
    bool m_switching = false;
    bool m_panelWasVisible = false;
    std::atomic<cGameForm*> m_effectForm{nullptr};  // written by the splash worker
    int32_t m_preloadCount = 0;
    std::atomic<int32_t> m_preloadCalls{0};
    bool m_backToMenu = true;
    cGameForm* m_closingForm = nullptr;
    bool m_detachClosingForm = false;
    // A form queued to leave the tree; the switch waits for it.
    bool m_detaching = false;
    // The save failure's message until it is shown; told once until a save succeeds.
    std::wstring m_saveFailure;
    bool m_saveFailureTold = false;
    // Destroyed in reverse: guide, extra content, main menu, game.
    cFormSlot m_gameSlot;
    cFormSlot m_mainMenuSlot;
    cFormSlot m_extraContentSlot;
    cFormSlot m_strategyGuideSlot;
};

inline cScreenManager* GetScreenManager() { return cScreenManager::GetInstance(); }
