#pragma once
// What the screen manager needs of the menu screens' forms (main menu, extra content, strategy
// guide), filled by the menus. The default builds plain forms from the scenes "mainmenu",
// "extra_content" and "strategy_guide", gives closable forms their close handler, and the menu
// calls do nothing.

#include <cstdint>
#include <string>

#include "engine/objects/game_object.h"

class cGameForm;

class cScreenForms {
public:
    virtual ~cScreenForms() = default;
    // The form of screen 1, 3 or 4, named, with no parent; any thread (screen loaders and the
    // splash worker build them). Null when it cannot be built.
    virtual cGameForm* CreateMenuForm(int32_t screen, const std::string& name);
    // `MainMenuForm::UpdateStartButtons`.
    virtual void UpdateStartButtons(cGameForm*, bool) {}
    // The main menu's button refresh.
    virtual void RefreshButtons(cGameForm*) {}
    // `MainMenuForm::PlayAmbience`: starts (true) or stops the menu's ambience.
    virtual void PlayAmbience(cGameForm*, bool) {}
    // The close handler of the extra-content and guide forms, called when their "close" child
    // is clicked. Here: handed to a closable form as its close callback; other forms ignore it.
    virtual void SetCloseHandler(cGameForm* form, const tEventHandler& handler);
    // The help question of a new game, named and built under `parent` (the location form), not
    // shown yet; the caller keeps it in the game's form list. Null when the menus give none.
    virtual cGameForm* CreateLevelSelectForm(const std::string& /*name*/, cGameObject* /*parent*/) { return nullptr; }
};

// Never null: the installed forms, or the default.
cScreenForms& GetScreenForms();
// Set at start-up, before any loader runs; must outlive its use. Null restores the default.
void SetScreenForms(cScreenForms* forms);
