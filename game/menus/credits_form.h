#pragma once
// The credits roll "credits_scene" over the main menu: while it works the menu is hidden and its
// ambience stopped; a press, or the end of its clip "movie_credits", closes it and brings the
// menu back. Deleted once it has disappeared. Main thread only.

#include <cstdint>

#include "engine/objects/game_form.h"

class CreditsForm : public cModalForm {
public:
    static constexpr const char* kClip = "movie_credits";

    // Built under the default camera from the model "credits_scene"; "text_version" shows the
    // version line.
    CreditsForm();

    // A press of the primary button hides the form, as does the end of "movie_credits" while it
    // works; only from "appear" or "working", so a press while it disappears changes nothing.
    bool OnInput() override;
    // Starts "movie_credits" (motion and model animation), then shows the form.
    void Show() override;
    // Entering "working" hides the main menu; entering "disappear" shows it again, but only when
    // this form hid it (a press during "appear" leaves the menu as it was).
    void SelectState(int32_t state) override;

private:
    bool m_menuHidden = false;
};
