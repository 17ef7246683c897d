#pragma once
// The dialogue shadow "form_dialog_shadow": a modal form whose "skip" button cuts the running
// dialogue short. The location form builds it when the scene exists.

#include <string>

#include "game/core/form_list.h"

class cSkipButtonForm : public cPopupForm {
public:
    cSkipButtonForm(const std::string& name, cGameObject* parent);
    ~cSkipButtonForm() override;

    // Finds "skip" and binds its "on_mouse_down" to OnSkip.
    void OnLoaded() override;
    // Enables "skip", shows the form and puts it on the modal stack while it is not hidden.
    void Show() override;
    // Drops the queued lines of the running dialogue, plays "hide_skip" and disables "skip"
    // until the next Show.
    void OnSkip();

    cGameObject* GetSkip() const { return m_skip; }

private:
    void OnSkipPressed(cGameObject* sender);

    cGameObject* m_skip = nullptr;  // not owned; null when the model has none
};
