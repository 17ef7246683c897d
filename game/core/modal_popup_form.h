#pragma once
// The base of the forms a script opens over a location and waits on (the press-key and scene
// forms): a modal form with an open flag, set by Show and cleared when the form is to close,
// which it then does at its next update. Main thread only.

#include <string>

#include "engine/objects/game_form.h"

class cModalPopupForm : public cModalForm {
public:
    cModalPopupForm(const std::string& name, cGameObject* parent);
    // Releases the show and hide sounds, the music and the state callbacks first.
    ~cModalPopupForm() override;

    // cModalForm::Show, then the open flag.
    void Show() override;

    // Set from Show until the form is asked to close; what a waiting script polls.
    bool IsPopupOpen() const { return m_open; }
    // The form closes at its next update.
    void RequestClose() { m_open = false; }

protected:
    // The form's world matrix kept but for its depth, which becomes `z`.
    void PlaceAtDepth(float z);

    bool m_open = false;
};
