#pragma once
// The forms and objects of the hidden-object search and dialogue subsystem that the game core
// makes by name: press-key forms, scene forms and character sets. The subsystem installs its own
// classes through cSearchDialogueForms; the defaults are the plain bases below.

#include <string>
#include <vector>

#include "engine/objects/game_form.h"

// A "press any key" kind of form, made with a name and the location form as parent.
class cPressKeyForm : public cGameForm {
public:
    cPressKeyForm(const std::string& name, cGameObject* parent);
    ~cPressKeyForm() override;
};

// A modal form showing the scene of its name.
class cSceneForm : public cModalForm {
public:
    cSceneForm(const std::string& name, cGameObject* parent);
    ~cSceneForm() override;
};

// The "character_set" object: gathers the characters of one set.
class cCharacterSet : public cGameObject {
public:
    cCharacterSet(const std::string& name, cGameObject* parent);
    ~cCharacterSet() override;
    const char* GetType() const override;

    // Appends the character to the members, hides it and moves it under the set. Null and a
    // member already held are ignored.
    virtual void AddCharacter(cGameObject* character);
    const std::vector<cGameObject*>& GetMembers() const { return m_members; }

protected:
    std::vector<cGameObject*> m_members;  // not owned; children of the set
};

class cSearchDialogueForms {
public:
    virtual ~cSearchDialogueForms() = default;
    // Each returns a new object owned by `parent`, or null when it cannot be made. The defaults
    // make the plain classes above, the forms built from the scene of their name when it exists.
    virtual cPressKeyForm* CreatePressKeyForm(const std::string& name, cGameObject* parent);
    virtual cSceneForm* CreateSceneForm(const std::string& name, cGameObject* parent);
    virtual cCharacterSet* CreateCharacterSet(const std::string& name, cGameObject* parent);
};

// Never null: the installed maker, or the default.
cSearchDialogueForms& GetSearchDialogueForms();
// Must outlive its use; null restores the default.
void SetSearchDialogueForms(cSearchDialogueForms* forms);
