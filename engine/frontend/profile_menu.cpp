#include "engine/frontend/profile_menu.h"

#include "engine/core/property_set.h"
#include "engine/objects/object_manager.h"
#include "engine/profiles/profile_manager.h"

cEnterNameDialog::cEnterNameDialog(const std::string& name, cGameObject* parent)
    : cModalForm(name, parent)
{
}

cProfileMenu::cProfileMenu(cGameObject* parent)
    : cEnterNameDialog("Profile Menu", nullptr)
    , m_onBack(GetEventEntry("on_back"))
    , m_onCreateNew(GetEventEntry("on_create_new"))
{
    LoadSceneModel(this, "profile_menu");
    PlayAnimationToggle("working", true);
    if (cGameObject* window = FindDescendant("window_users")) {
        std::vector<std::wstring> names;
        cProfileManager* profiles = GetProfileManager();
        profiles->GetProfileNames(names);
        Setup(window, names, profiles->GetCurrentProfileName(), true);
        for (cGameObject* button : m_nameEditor.GetButtons())
            SetPropertyValue(button->GetProperties(), "replaceMissingCharacters", "true");
    }
    if (parent != nullptr)
        GetObjectManager()->AttachLater(this, parent, tEventHandler());
}

void cProfileMenu::Show()
{
    cModalForm::Show();
    std::vector<std::wstring> names;
    cProfileManager* profiles = GetProfileManager();
    profiles->GetProfileNames(names);
    SetNames(names, profiles->GetCurrentProfileName());
}

bool cProfileMenu::CanCreate(const std::wstring& name)
{
    return !name.empty() && !GetProfileManager()->ProfileExists(name);
}

bool cProfileMenu::CanRename(const std::wstring& oldName, const std::wstring& newName)
{
    return GetProfileManager()->ProfileExists(oldName) && CanCreate(newName);
}

bool cProfileMenu::Create(const std::wstring& name)
{
    if (!GetProfileManager()->CreateProfile(name))
        return false;
    m_onCreateNew.Invoke(this);
    return true;
}

bool cProfileMenu::Rename(const std::wstring& oldName, const std::wstring& newName)
{
    return GetProfileManager()->RenameProfile(oldName, newName);
}

void cProfileMenu::Select(const std::wstring& name)
{
    cProfileManager* profiles = GetProfileManager();
    profiles->SelectProfile(name);
    profiles->CheckDamagedProfile();
    Hide();
    m_onBack.Invoke(this);
}

void cProfileMenu::Delete(const std::wstring& name)
{
    GetProfileManager()->DeleteProfile(name);
}

void cProfileMenu::DecorateButton(const std::wstring&, cGameObject*) {}
