#pragma once
// The menu screens' forms as the screen manager asks for them: screen 1 is the game's main menu,
// screen 3 the extras, screen 4 the strategy guide. The menu calls reach the main menu when the form is one; the menus' small forms
// come from cMenuFormMakers.

#include <cstdint>
#include <string>

#include "game/menus/menu_form_makers.h"

class cMenuScreenForms : public cMenuFormMakers {
public:
    // Screen 1: a MainMenuForm (its own name); 3: the extras; 4: the guide, both of the name. Any thread.
    cGameForm* CreateMenuForm(int32_t screen, const std::string& name) override;
    void UpdateStartButtons(cGameForm* menu, bool bonus) override;
    void RefreshButtons(cGameForm* menu) override;
    // `on` starts the ambience, otherwise it stops.
    void PlayAmbience(cGameForm* menu, bool on) override;
};
