#pragma once
// The game's screen forms: screen 1 is the engine main menu, whose "on_game" enters the first
// location, until the game's own main menu takes the game half over. It holds the high-score
// window its "high_score" button shows, and its "credits" button rolls the credits. The other
// screens keep the default forms; the menus' small forms come from cMenuFormMakers.

#include <cstdint>
#include <string>

#include "game/menus/menu_form_makers.h"

class Game;

class cGameScreenForms : public cMenuFormMakers {
public:
    // The game whose first location "on_game" starts; it must outlive the menu's use.
    explicit cGameScreenForms(Game& game)
        : m_game(game)
    {
    }

    // Screen 1: a cGameMainMenu with "on_game", "credits" and "high_score" bound and its
    // high-score window queued below it; any thread.
    cGameForm* CreateMenuForm(int32_t screen, const std::string& name) override;
    // The menu's own refresh.
    void RefreshButtons(cGameForm* menu) override;

    // The high-score window of the menu that holds the clicked button.
    void OnHighScoreClick(cGameObject* sender);
    // A new credits roll, shown.
    void OnCreditsClick(cGameObject* sender);

private:
    Game& m_game;
};
