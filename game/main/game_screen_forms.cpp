/*
 * Builds the main menu for screen 1 with its handlers bound, and leaves every other screen number
 * to the base class. The handlers hold a pointer to this object, so it must outlive the menu's
 * clicks.
 */
#include "game/main/game_screen_forms.h"

#include "engine/frontend/game_main_menu.h"
#include "game/core/game.h"
#include "game/menus/credits_form.h"
#include "game/menus/high_scores_form.h"

cGameForm* cGameScreenForms::CreateMenuForm(int32_t screen, const std::string& name)
{
    if (screen != 1)
        return cScreenForms::CreateMenuForm(screen, name);
    auto* menu = new cGameMainMenu();
    menu->SetEventHandler("on_game", MakeCallback(&m_game, &Game::StartFirstLocation));
    menu->SetChildEventHandler("high_score", "on_click", MakeCallback(this, &cGameScreenForms::OnHighScoreClick));
    menu->SetChildEventHandler("credits", "on_click", MakeCallback(this, &cGameScreenForms::OnCreditsClick));
    // No pointer is kept; OnHighScoreClick finds the window again by name.
    new HighScoresForm(menu);
    return menu;
}

void cGameScreenForms::RefreshButtons(cGameForm* menu)
{
    if (auto* mainMenu = dynamic_cast<cGameMainMenu*>(menu))
        mainMenu->RefreshButtons();
}

void cGameScreenForms::OnHighScoreClick(cGameObject* sender)
{
    // Climbs from the sender through its parents until one has the window as a child; without a
    // match nothing happens.
    for (cGameObject* object = sender; object != nullptr; object = object->GetParent()) {
        if (auto* form = dynamic_cast<HighScoresForm*>(object->FindChild("highscore_screen"))) {
            form->Show();
            return;
        }
    }
}

void cGameScreenForms::OnCreditsClick(cGameObject*)
{
    (new CreditsForm())->Show();
}
