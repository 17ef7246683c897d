#pragma once
// The game's screen forms: screen 1 is the engine main menu, whose "on_game" enters the first
// location, until the game's own main menu takes the game half over. Screen 4 is the strategy
// guide; screen 3 keeps the default form.

#include <cstdint>
#include <string>

#include "game/core/screen_forms.h"

class Game;

class cGameScreenForms : public cScreenForms {
public:
    // The game whose first location "on_game" starts; it must outlive the menu's use.
    explicit cGameScreenForms(Game& game)
        : m_game(game)
    {
    }

    // Screen 1: a cGameMainMenu with "on_game" bound; any thread.
    cGameForm* CreateMenuForm(int32_t screen, const std::string& name) override;
    // The menu's own refresh.
    void RefreshButtons(cGameForm* menu) override;

private:
    Game& m_game;
};
