/*
 * Keeps a global pointer to the maker of press-key forms, scene forms and character sets. It
 * starts at the built-in default and returns to it on null, so the getter dereferences it
 * unchecked.
 */
#include "game/core/form_seams.h"

#include "game/core/character.h"
#include "game/core/press_key_form.h"
#include "game/core/scene_form.h"

namespace {

cSearchDialogueForms g_defaultForms;
cSearchDialogueForms* g_forms = &g_defaultForms;

}  // namespace

cPressKeyForm* cSearchDialogueForms::CreatePressKeyForm(const std::string& name, cGameObject* parent)
{
    return new cPressKeyForm(name, parent);
}

cSceneForm* cSearchDialogueForms::CreateSceneForm(const std::string& name, cGameObject* parent)
{
    return new cSceneForm(name, parent);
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
    // The pointer is stored without taking ownership; the maker it replaces is not deleted.
    g_forms = forms != nullptr ? forms : &g_defaultForms;
}
