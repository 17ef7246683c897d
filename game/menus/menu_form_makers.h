#pragma once
// The lower layers' makers of the menus' small forms: the about box for the options window's
// "about" and the help question for a script's "ask_need_help". game/main installs one
// (SetAboutFormCreator, SetScreenForms through the screen forms derived from it).

#include <string>

#include "game/core/menu_extras.h"
#include "game/core/screen_forms.h"

class cMenuFormMakers : public cScreenForms, public cAboutFormCreator {
public:
    // A new AboutForm, queued for the scene.
    cGameForm* CreateAboutForm() override;
    // A new LevelSelectForm of that name under `parent`.
    cGameForm* CreateLevelSelectForm(const std::string& name, cGameObject* parent) override;
};
