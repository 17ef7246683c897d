/*
 * Builds the about box and the help question on request, so that callers get them as plain
 * cGameForm pointers.
 */
#include "game/menus/menu_form_makers.h"

#include "game/menus/about_form.h"
#include "game/menus/level_select_form.h"

cGameForm* cMenuFormMakers::CreateAboutForm()
{
    return new AboutForm();
}

cGameForm* cMenuFormMakers::CreateLevelSelectForm(const std::string& name, cGameObject* parent)
{
    return new LevelSelectForm(name, parent);
}
