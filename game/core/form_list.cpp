#include "game/core/form_list.h"

cPopupForm::cPopupForm(const std::string& name, cGameObject* parent)
    : cGameForm(name, parent)
{
}

cPopupForm::~cPopupForm() = default;

void cPopupForm::OnLoaded() {}

void cPopupForm::Update(float dt)
{
    cGameForm::Update(dt);
}

void cPopupForm::Show()
{
    cGameForm::Show();
}

void cPopupForm::SelectState(int32_t state)
{
    cGameForm::SelectState(state);
}

void cPopupForm::OnCloseClicked() {}

cItemInfoForm::cItemInfoForm(const std::string& name, cGameObject* parent)
    : cPopupForm(name, parent)
{
}

cItemInfoForm::~cItemInfoForm() = default;

bool cItemInfoForm::OnInput()
{
    return cPopupForm::OnInput();
}

void cItemInfoForm::Show()
{
    cPopupForm::Show();
}

void cItemInfoForm::SelectState(int32_t state)
{
    cPopupForm::SelectState(state);
}

void cItemInfoForm::Setup(cLocationForm*, const std::vector<cInfoFormItem>&) {}

cFormList::cFormList() = default;

cGameForm* cFormList::Find(const std::string&) const
{
    return nullptr;
}

cGameForm* cFormList::Open(const std::string&)
{
    return nullptr;
}

void cFormList::Close(const std::string&) {}

bool cFormList::IsShown(const std::string&) const
{
    return false;
}

bool cFormList::IsOpen(const std::string&) const
{
    return false;
}

void cFormList::Add(cGameForm*) {}

cGameForm* cFormList::Create(const std::string&)
{
    return nullptr;
}

cMovieForm* cFormList::GetMovieForm(bool)
{
    return m_movieForm;
}

void cFormList::Clear()
{
    m_forms.clear();
    m_movieForm = nullptr;
}

void cFormList::FinishClosing() {}
