#include "game/core/skip_button_form.h"

cSkipButtonForm::cSkipButtonForm(const std::string& name, cGameObject* parent)
    : cPopupForm(name, parent)
{
}

cSkipButtonForm::~cSkipButtonForm() = default;

void cSkipButtonForm::OnLoaded() {}

void cSkipButtonForm::Show()
{
    cPopupForm::Show();
}

void cSkipButtonForm::OnSkip() {}
