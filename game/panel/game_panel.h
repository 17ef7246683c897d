#pragma once
// The in-game panel: the form "game_panel" at the bottom of the game screen, built from the model
// "gamepanel". It carries the inventory strip, the hint button with its mascot, the score and the
// menu, exit, journal and doll-house buttons, slides in and out ("show_panel"), and cross-fades
// between three sub-panels: 0 inventory ("inv_panel"), 1 minigame ("minigame_panel"), 2
// hidden-object search ("ispy_panel"). It owns the game's panel-wide services: the cursor manager
// (its child "cursor_manager"), the hint, the strip, the search manager, the effects and the
// in-game options form; cheat mode adds developer keys and a console (game_panel_console.cpp).
// The buttons (journal book, doll house, menu, exit, Escape) and the end and one-shot effects are
// in game_panel_buttons.cpp.
//
// GameMainForm makes one per game screen through the companions' maker; every other part of the
// game reaches it through GetCurrentGamePanel(). Scripts address its objects with the owner
// "gpanel", below its child "hide_panel_parent", on which the profile's record "gpanel" is bound
// and replayed, so script changes to panel objects survive like a location's.
//
// Every part exists with or without the model; a missing named object is kept as null and every
// use of it skipped. Main thread only, except the constructor, which runs on the game screen's
// loader thread before the panel is in the scene.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/objects/game_form.h"
#include "game/core/key_animator.h"
#include "game/core/location_form_profile.h"
#include "game/core/neighbour_seams.h"
#include "game/panel/cursor_manager.h"
#include "game/panel/game_hint.h"
#include "game/panel/game_panel_mascot.h"
#include "game/panel/inventory_panel.h"
#include "game/panel/panel_effects.h"
#include "game/panel/panel_parts.h"
#include "game/panel/panel_services.h"
#include "game/panel/score_display.h"

class cLocationForm;
class cMessageBoxEdit;

class cGamePanel : public cGameForm, public cInGamePanel, public cPanelServices, public cJournalTarget {
public:
    // Seconds the panel stays out after the pointer has left "mouse_over".
    static constexpr float kAutoHideTime = 2.0f;
    enum eMode : int { kModeInventory = 0, kModeMinigame = 1, kModeSearch = 2, kModeCount = 3 };

    // A child of `parent`'s "rt/target", else of `parent`. With the model "gamepanel": its root
    // node, scale (1, 1, 0.1) and depth -1500, the "gpanel" record bound to "hide_panel_parent"
    // and replayed ("hide_panel_parent not found" logged without it), "reset" started. Then, model
    // or not: every part, mode 0, the score bound and the console queued under the panel.
    explicit cGamePanel(cGameObject* parent);
    // Unbinds the "gpanel" record (only when it is still bound to this panel), stores the hint
    // state, then drops the fades and the owned parts before the form.
    ~cGamePanel() override;

    // HandlePanelInput (only with a location open), the hint's step, the cursor manager, the
    // strip, the base's (whose answer is returned); then a right press releases the held item
    // and the pointer over the panel asks for the plain cursor.
    bool OnInput() override;
    // The form's draw, then the effects'.
    void Draw() override;
    // The auto-hide countdown, the book, the form and its children, the hint, the search, the
    // strip, the mode fades (finished ones dropped), the end and one-shot effects, the effects
    // table's current system, then the score.
    void Update(float dt) override;
    // "inv_panel" enabled, "start" played, the tooltip cleared, the strip back at its start, the
    // form's show, the arrows, "main" played.
    void Show() override;
    // The form's hide, then a visible options form is hidden too.
    void Hide() override;
    // Takes input exactly while working.
    void OnStateSelected(int32_t state) override;

    // ---- cInGamePanel ---------------------------------------------------------------------------
    cGameForm* GetForm() override { return this; }
    // The options form is open, or one of the engine's three message boxes is visible.
    bool IsModalOpen() const override;
    bool IsItemFlying() const override;
    // The options form's own visible flag; false once forgotten.
    bool IsOptionsMenuVisible() const override;
    bool IsMouseOverPanel() const override;
    bool IsIspyMode() const override { return m_mode == kModeSearch; }
    // Each sub-panel shown (alpha 1, enabled) or hidden (alpha 0, disabled) at once; running fades
    // are dropped. A mode outside 0-2 is refused with an error line.
    void SetModeInstant(int mode) override;
    // From the current sub-panel to `mode`'s: both hold still for `delay` seconds, then cross-fade
    // over `fade`; the old one stops taking input at once. The same mode without a fade running
    // only makes its sub-panel whole again. Mode 1 also shows the panel. A mode outside 0-2 is
    // refused with an error line.
    void SwitchMode(int mode, float fade, float delay) override;
    // Slides the panel in (true) or out along "show_panel", from where it is when it still moves.
    // The journal open keeps it out; mode 1 and the location "location_1_1" keep it in. Asking for
    // the state it is in only restarts the auto-hide countdown.
    void ShowPanel(bool show) override;
    // The mode and the slide pose as saved, the strip rebuilt from the profile's inventory in its
    // order, the hint button enabled, the mascot given the saved "__hint_state".
    void RestoreFromProfile() override;
    // The mascot's state into the "gpanel" record's "__hint_state"; nothing without a profile or
    // once no panel is alive.
    void SaveHintState() override;
    void RewindMascotRecharge() override;
    cCursorManager& GetCursorManager() override { return *m_cursorManager; }
    cInventoryPanel& GetInventory() override { return *m_inventory; }
    cGameHint& GetHint() override { return *m_hint; }
    cInGameIspy& GetIspyManager() override { return *m_ispyManager; }
    // The journal book opened by a script ("book_open", then "book_list"); it closes once its
    // "book_open" has run out. Nothing without "book_back".
    void OpenBook() override;
    // The motions "show_diary" and "show_house" (true) or "hide_diary" and "hide_house".
    void ShowDiaryAndHouse(bool show) override;
    // "text_id" of the direct child "minigame" of "minigame_panel"; nothing without either.
    void SetMinigameCaption(const std::string& textKey) override;
    // The model "end_effect" as the panel's child "endeffect" playing "play_effect" (motion and
    // model animation), restarted on the same object while it lives; nothing without the model.
    void PlayEndEffect() override;
    // The end effect's motion "play_effect" plays, or else its model animation of that name.
    bool IsEndEffectPlaying() const override;
    // The motion's time over its length; the model animation's progress when the motion has no
    // length; 0 without an end effect.
    float GetEndEffectProgress() const override;

    // ---- cPanelServices -------------------------------------------------------------------------
    // A child "endeffect" from the model, playing "play_effect", deleted in the first update in
    // which nothing plays on it any more; nothing without the model.
    void PlayOneShotEffect(const std::string& model) override;
    void PlayPanelEffect(const std::string& name, const cVector3& at) override { m_effects->Play(name, at); }
    void SetHintItem(const std::string& name) override { GetHint().SetHintItem(name); }

    // ---- queries ---------------------------------------------------------------------------------
    int GetMode() const { return m_mode; }
    // "gpanel.panel_visible"; false without a profile.
    bool IsPanelVisible() const;
    void SetPanelVisibleVariable(bool visible);
    // The motion "show_panel" still plays.
    bool IsShowPanelMoving() const;
    // The pointer ray hits the shape of "inv_panel".
    bool IsPointerOverInventory() const;
    bool IsSearchRunning() const { return m_ispyManager->IsSearchRunning(); }
    float GetAutoHideCountdown() const { return m_hideCountdown; }
    const std::vector<std::unique_ptr<cKeyAnimator>>& GetModeFades() const { return m_modeFades; }
    // The sub-panel of a mode 0-2; null when the model has none.
    cGameObject* GetSubPanel(int mode) const;

    // GameMain's shut-down forgets the options form just before the exit save.
    void ForgetOptionsForm() { m_optionsForm.Reset(); }
    // Null once forgotten or deleted.
    cPanelOptionsForm* GetOptionsForm() const;
    GamePanelMascot* GetMascot() const { return m_mascot.Get(); }
    cPanelEffects& GetEffects() { return *m_effects; }
    // The end effect object until it is scheduled for deletion; null otherwise.
    cGameObject* GetEndEffect() const { return m_endEffect.Get(); }
    // The one-shot effect objects still playing, in the order they were made.
    std::vector<cGameObject*> GetOneShotEffects() const;
    bool IsBookGlowing() const { return m_bookGlow; }
    bool IsBookOpen() const { return m_bookOpen; }
    cScoreDisplay& GetScoreDisplay() { return m_score; }
    // The developer console; null once the scene has deleted it.
    cMessageBoxEdit* GetConsole() const;

    // ---- buttons (game_panel_buttons.cpp) ---------------------------------------------------------
    // "on_click" of "menu" and the Escape key: unless the game is busy, the options form last
    // among its siblings, shown at depth -1600; the strip leaves the tooltip alone this pass.
    void OnMenuClick(cGameObject*);
    // "on_click" of "panel_menu/exit": the event "exit" of the innermost open location (the open
    // close-up, else the location); nothing without a location.
    void OnExitClick(cGameObject*);

    // The console's answers (game_panel_console.cpp). "owner.name=value" sets a variable of the
    // owner's record (no record of that owner: the open location's variable of the whole name);
    // without "=" the value shows in the "Value" box; a leading "#" is dropped.
    void OnVariableAccepted(cGameObject* sender);
    // Adds one of a valid item, flying in; otherwise the "Error" box.
    void OnItemAccepted(cGameObject* sender);

private:
    // The panel's part of the input pass, with a location open: developer keys, book, auto show
    // and hide, Escape and the doll-house button.
    void HandlePanelInput();
    // Cheat mode only (game_panel_console.cpp).
    void HandleDeveloperKeys();
    void AutoShowAndHide();
    void CreateConsole();
    // A key animator holding the sub-panel at its alpha `from` for `delay`, then to `to` by
    // delay + fade, started, advanced by 0 and kept running. It writes the colour alone, so the
    // slide moves the sub-panel meanwhile.
    void StartModeFade(cGameObject* subPanel, float from, float to, float fade, float delay);

    // game_panel_buttons.cpp.
    // The journal is appearing or working.
    static bool IsJournalBusy();
    // The book's glow follows the pointer while the journal is closed; a press while it glows
    // opens the book and the journal, unless a dialogue runs.
    void BookInput();
    // Once per update: an open book closes once the journal is neither appearing nor working,
    // but a book a script opened waits for its "book_open" to end.
    void UpdateBook();
    // Escape shows the options form, as "menu" does, while "menu" is visible and enabled and the
    // game shows its panel.
    void EscapeInput();
    // A press on "smallbox" (alone of the buttons under the pointer) takes the player to the
    // "dollhouse", noting the location left and the item in hand.
    void DollhouseInput();
    // Deletes the end effect and the one-shot effects that no longer play.
    void UpdateEffects();

    cCursorManager* m_cursorManager = nullptr;  // a child
    std::unique_ptr<cGameHint> m_hint;
    std::unique_ptr<cInventoryPanel> m_inventory;
    std::unique_ptr<cInGameIspy> m_ispyManager;
    std::unique_ptr<cPanelEffects> m_effects;
    cObjectRef<GamePanelMascot> m_mascot;
    cObjectRef<cGameForm> m_optionsForm;
    cObjectRef<cMessageBoxEdit> m_console;
    cScoreDisplay m_score;

    // Binds the "gpanel" record to "hide_panel_parent" and replays it there (main thread).
    void BindRecord();

    // What the "gpanel" record was bound to; only compared, never followed, since a profile load
    // replaces the record.
    const cGameObject* m_journalRoot = nullptr;
    bool m_journalBound = false;
    // The model is there and the record not bound yet (built on a loader thread).
    bool m_recordPending = false;
    // Full at the start: a panel in view stays so for a while before it first slides out.
    float m_hideCountdown = kAutoHideTime;
    int m_mode = kModeInventory;
    cObjectRef<cGameObject> m_subPanels[kModeCount];
    cObjectRef<cGameObject> m_mouseOver;
    std::vector<std::unique_ptr<cKeyAnimator>> m_modeFades;

    cObjectRef<cGameObject> m_smallbox;
    cObjectRef<cGameObject> m_bookBack;
    cObjectRef<cGameObject> m_menu;
    cObjectRef<cGameObject> m_endEffect;
    std::vector<cObjectRef<cGameObject>> m_oneShotEffects;
    bool m_bookGlow = false;
    bool m_bookOpen = false;
    bool m_bookOpenedByScript = false;
};

// True when the pointer ray hits the object's collision shape, or, recursively, that of a child
// that is visible, enabled, not "transparent" and more than 0.0001 opaque.
bool IsMouseOverObjectTree(cGameObject* object);

// The pointer ray hits the object's own collision shape; false for null.
bool IsPointerOnShape(cGameObject* object);
// The game screen's open location; null outside the game screen or between locations.
cLocationForm* GetPanelLocation();

// True when the engine's ok, yes/no and edit boxes all exist and one of them is visible.
bool AnyMessageBoxVisible();

// A game panel is alive (from the end of its constructor until its destructor runs).
bool IsGamePanelAlive();

// The game screen's panel; null outside the game screen (or with a panel of another kind).
cGamePanel* GetCurrentGamePanel();
