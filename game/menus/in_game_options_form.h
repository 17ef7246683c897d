#pragma once
// The game screen's pause menu "In Game Options Menu", built from a named scene (the panel's is
// "in_game_options"): back to the main menu, close, the options window and, in the collector's
// edition, the strategy guide over the game. Modal while shown; Escape closes it. The options
// window opens only once the menu has disappeared, a fresh one each time. The form has no parent:
// it queues itself under the default camera, and the two ways out of the game move it under the
// game panel, so that it leaves the scene with the game.
//
// Built on the game screen's loader thread with the panel; the rest on the main thread.

#include <cstdint>
#include <string>

#include "engine/objects/form_slot.h"
#include "engine/objects/game_form.h"

class InGameOptionsForm : public cModalForm {
public:
    // What to do once the menu has disappeared.
    enum eCloseAction : int32_t { kCloseNothing = 0, kCloseOpenOptions = 2 };

    explicit InGameOptionsForm(const std::string& sceneName);
    // The options slot first (its window is scheduled for deletion), then the form.
    ~InGameOptionsForm() override;

    // Asks for the plain cursor; in "working" an Escape press closes the menu. Then the base.
    bool OnInput() override;
    // With the options asked for, opens the options window (its extra buttons bound).
    void OnClosed() override;

    void OnToMainMenu(cGameObject* sender);
    // Both only in "working".
    void OnClose(cGameObject* sender);
    void OnOptions(cGameObject* sender);
    void OnStrategyGuide(cGameObject* sender);

    // The menu is visible, or its options window exists and is visible. Not cGameForm::IsOpen,
    // which it hides: this one is what the game panel asks.
    bool IsOpen() const;

    int32_t GetCloseAction() const { return m_closeAction; }
    cFormSlot& GetOptionsSlot() { return m_optionsSlot; }
    cGameObject* GetToMainMenuButton() const { return m_toMainMenu.Get(); }
    cGameObject* GetCloseButton() const { return m_close.Get(); }
    cGameObject* GetOptionsButton() const { return m_options.Get(); }

private:
    // Hidden (or leaving with the game) with nothing to follow; the strip keeps its tooltip.
    void Leave(int32_t action, bool hide);
    // Under the game panel, keeping where it shows.
    void MoveUnderPanel();

    cObjectRef<cGameObject> m_toMainMenu;
    cObjectRef<cGameObject> m_close;
    cObjectRef<cGameObject> m_options;
    int32_t m_closeAction = kCloseNothing;
    cFormSlot m_optionsSlot;
};
