#pragma once
// The forms and objects of the hidden-object search and dialogue subsystem that the game core
// makes by name: press-key forms, scene forms and character sets. The defaults make the real
// classes; tests install doubles through cSearchDialogueForms.

#include <string>

class cCharacterSet;
class cGameObject;
class cPressKeyForm;
class cSceneForm;

class cSearchDialogueForms {
public:
    virtual ~cSearchDialogueForms() = default;
    // Each returns a new object owned by `parent`, or null when it cannot be made. The forms are
    // built from the scene of their name when it exists.
    virtual cPressKeyForm* CreatePressKeyForm(const std::string& name, cGameObject* parent);
    virtual cSceneForm* CreateSceneForm(const std::string& name, cGameObject* parent);
    virtual cCharacterSet* CreateCharacterSet(const std::string& name, cGameObject* parent);
};

// Never null: the installed maker, or the default.
cSearchDialogueForms& GetSearchDialogueForms();
// Must outlive its use; null restores the default.
void SetSearchDialogueForms(cSearchDialogueForms* forms);
