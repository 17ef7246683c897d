/*
 * Lets the player cut a running dialogue short: pressing the "skip" child skips the lines, plays
 * the form's hide clips and disables the button, which stays so until Show.
 */
#include "game/core/skip_button_form.h"

#include "game/core/game_main_form.h"
#include "game/core/neighbour_seams.h"

cSkipButtonForm::cSkipButtonForm(const std::string& name, cGameObject* parent)
    : cPopupForm(name, parent)
{
}

cSkipButtonForm::~cSkipButtonForm() = default;

void cSkipButtonForm::OnLoaded()
{
    cPopupForm::OnLoaded();
    m_skip = FindDescendant("skip");
    if (m_skip != nullptr)
        m_skip->SetEventHandler("on_mouse_down", MakeCallback<cSkipButtonForm, cGameObject*>(this, &cSkipButtonForm::OnSkipPressed));
}

void cSkipButtonForm::Show()
{
    // OnSkip left the button disabled, so without this a form shown a second time could not skip.
    if (m_skip != nullptr)
        m_skip->SetEnabled(true);
    // Modal whatever its close button: the dialogue under it takes no clicks.
    cGameForm::Show();
    SetModal(m_state != kHidden);
}

void cSkipButtonForm::OnSkip()
{
    if (GameMainForm* main = GetGameMainForm())
        if (cInGameDialog* dialog = main->GetDialogManager())
            dialog->SkipLines();
    PlayMotion("hide_skip");
    PlayAnimation("hide_skip");
    if (m_skip != nullptr)
        m_skip->SetEnabled(false);
}

void cSkipButtonForm::OnSkipPressed(cGameObject*)
{
    OnSkip();
}
