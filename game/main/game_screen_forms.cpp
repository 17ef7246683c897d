#include "game/main/game_screen_forms.h"

#include "engine/frontend/game_main_menu.h"
#include "game/core/game.h"
#include "game/menus/extra_content_form.h"

cGameForm* cGameScreenForms::CreateMenuForm(int32_t screen, const std::string& name)
{
    if (screen == 3)
        return CreateExtraContentForm(name);
    if (screen != 1)
        return cScreenForms::CreateMenuForm(screen, name);
    auto* menu = new cGameMainMenu();
    menu->SetEventHandler("on_game", MakeCallback(&m_game, &Game::StartFirstLocation));
    return menu;
}

void cGameScreenForms::RefreshButtons(cGameForm* menu)
{
    if (auto* mainMenu = dynamic_cast<cGameMainMenu*>(menu))
        mainMenu->RefreshButtons();
}
