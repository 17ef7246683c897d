#pragma once
// The in-game panel: the form "game_panel" at the bottom of the game screen, built from the model
// "gamepanel", that carries the inventory strip and owns the game's cursor manager (its child
// "cursor_manager"). GameMainForm makes one per game screen through the companions' maker and
// every other part of the game reaches it through GetCurrentGamePanel(); scripts address its
// objects with the owner "gpanel".
//
// This is the panel's first cut: the strip, the cursor and the queries the game core asks. The
// sub-panel modes, sliding in and out, the panel's own saved record, the hint, the buttons and
// the panel effects join later; until then the services its parts ask for (cPanelServices:
// ShowPanel, PlayOneShotEffect, PlayPanelEffect) do nothing. Main thread only, except the
// constructor, which may run on the game screen's loader thread before the panel is in the scene.

#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/objects/game_form.h"
#include "game/core/neighbour_seams.h"
#include "game/panel/cursor_manager.h"
#include "game/panel/inventory_panel.h"
#include "game/panel/panel_services.h"

class cGamePanel : public cGameForm, public cInGamePanel, public cPanelServices {
public:
    // A child of `parent`. With the model "gamepanel" the panel takes its root node, scale
    // (1, 1, 0.1) and depth -1500; the cursor manager and the strip are made with it or without.
    explicit cGamePanel(cGameObject* parent);
    ~cGamePanel() override;

    // The cursor manager's and the strip's input steps, the base's (whose answer is returned),
    // then a right press releases the held item and the pointer over the panel asks for the
    // plain cursor.
    bool OnInput() override;
    // The form (its children with the cursor manager and the flights), then the strip.
    void Update(float dt) override;
    // "inv_panel" enabled, "start" played, the tooltip cleared, the strip back at its start, the
    // form's show, the arrows, "main" played.
    void Show() override;

    // ---- cInGamePanel ---------------------------------------------------------------------------
    cGameForm* GetForm() override { return this; }
    bool IsItemFlying() const override;
    bool IsMouseOverPanel() const override;
    // Rebuilds the strip from the profile's inventory: the list is emptied and every entry added
    // again in its stored order with its count, without flight.
    void RestoreFromProfile() override;
    cCursorManager& GetCursorManager() override { return *m_cursorManager; }
    cInventoryPanel& GetInventory() override { return *m_inventory; }

    // ---- cPanelServices: the sliding and the effects do nothing until their issues land -------
    void SetHintItem(const std::string& name) override { GetHint().SetHintItem(name); }

private:
    cCursorManager* m_cursorManager = nullptr;  // a child
    std::unique_ptr<cInventoryPanel> m_inventory;
};

// True when the pointer ray hits the object's collision shape, or, recursively, that of a child
// that is visible, enabled, not "transparent" and more than 0.0001 opaque.
bool IsMouseOverObjectTree(cGameObject* object);

// The game screen's panel; null outside the game screen (or with a panel of another kind).
cGamePanel* GetCurrentGamePanel();
