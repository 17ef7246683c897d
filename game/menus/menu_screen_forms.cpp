/*
 * Turns a screen number into its form and passes the screen manager's menu calls on to the main
 * menu. Each call checks the form's real type first, so a null pointer or another screen's form is
 * silently ignored.
 */
#include "game/menus/menu_screen_forms.h"

#include "game/menus/extra_content_form.h"
#include "game/menus/main_menu_form.h"
#include "game/menus/strategy_guide_form.h"

cGameForm* cMenuScreenForms::CreateMenuForm(int32_t screen, const std::string& name)
{
    switch (screen) {
    case 1:
        return new MainMenuForm();
    case 3:
        return CreateExtraContentForm(name);
    case 4:
        return MakeStrategyGuideForm(name);
    // The caller must be ready for null here.
    default:
        return nullptr;
    }
}

void cMenuScreenForms::UpdateStartButtons(cGameForm* menu, bool bonus)
{
    if (auto* mainMenu = dynamic_cast<MainMenuForm*>(menu))
        mainMenu->UpdateStartButtons(bonus);
}

void cMenuScreenForms::RefreshButtons(cGameForm* menu)
{
    if (auto* mainMenu = dynamic_cast<MainMenuForm*>(menu))
        mainMenu->RefreshButtons();
}

void cMenuScreenForms::PlayAmbience(cGameForm* menu, bool on)
{
    // The flag is turned round: the menu's own parameter means stop.
    if (auto* mainMenu = dynamic_cast<MainMenuForm*>(menu))
        mainMenu->PlayAmbience(!on);
}
