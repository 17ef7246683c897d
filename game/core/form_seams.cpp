#include "game/core/form_seams.h"

#include <algorithm>

#include "game/core/scene_helpers.h"

namespace {

cSearchDialogueForms g_defaultForms;
cSearchDialogueForms* g_forms = &g_defaultForms;

}  // namespace

cPressKeyForm::cPressKeyForm(const std::string& name, cGameObject* parent)
    : cGameForm(name, parent)
{
}

cPressKeyForm::~cPressKeyForm() = default;

cSceneForm::cSceneForm(const std::string& name, cGameObject* parent)
    : cModalForm(name, parent)
{
}

cSceneForm::~cSceneForm() = default;

cCharacterSet::cCharacterSet(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
{
}

cCharacterSet::~cCharacterSet() = default;

const char* cCharacterSet::GetType() const
{
    return "character_set";
}

void cCharacterSet::AddCharacter(cGameObject* character)
{
    if (character == nullptr || character == this)
        return;
    if (std::find(m_members.begin(), m_members.end(), character) != m_members.end())
        return;
    m_members.push_back(character);
    character->SetVisible(false);
    character->SetParent(this, false);
}

cPressKeyForm* cSearchDialogueForms::CreatePressKeyForm(const std::string& name, cGameObject* parent)
{
    auto* form = new cPressKeyForm(name, parent);
    LoadSceneModel(form, name);
    return form;
}

cSceneForm* cSearchDialogueForms::CreateSceneForm(const std::string& name, cGameObject* parent)
{
    auto* form = new cSceneForm(name, parent);
    LoadSceneModel(form, name);
    return form;
}

cCharacterSet* cSearchDialogueForms::CreateCharacterSet(const std::string& name, cGameObject* parent)
{
    return new cCharacterSet(name, parent);
}

cSearchDialogueForms& GetSearchDialogueForms()
{
    return *g_forms;
}

void SetSearchDialogueForms(cSearchDialogueForms* forms)
{
    g_forms = forms != nullptr ? forms : &g_defaultForms;
}
