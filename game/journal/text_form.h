#pragma once
// The journal's goals page: the scene "goals" (its name), whose text "text_left" lists the
// profile's goals, one localised text a line, each time the page is shown. Takes no input of its
// own. Main thread only, but for the construction.

#include <string>

#include "game/core/fading_form.h"

class cTextForm : public cFadingForm {
public:
    // Loads the scene of its name; "text_left" may be missing (nothing is listed then).
    cTextForm(const std::string& name, cGameObject* parent);
    ~cTextForm() override;

    // The goals' texts into "text_left", joined by line breaks, then the fade in.
    void Show() override;

    // The goals' texts as Show lists them; empty without a profile.
    static std::wstring GetGoalsText();

private:
    cObjectRef<cGameObject> m_text;
};
