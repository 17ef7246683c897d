#pragma once
// The about box "about", opened from the options window, and the version line it shares with the
// credits: the text "about/about_version", a blank and the program's version. Main thread only.

#include <string>

#include "engine/objects/game_form.h"

// "about/about_version"'s text in UTF-8, " ", cPlatformConfig::GetVersion().
std::string GetVersionLine();

class AboutForm : public cModalForm {
public:
    // Built from the model "about" ("ok" hides it, "text_version" shows the version line),
    // deleted once it has disappeared, and queued to enter the scene under the default camera.
    AboutForm();

    void OnOkClicked(cGameObject* sender);
};
