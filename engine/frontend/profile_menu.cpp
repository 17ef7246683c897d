/*
 * Connects the name-list editor to the player profiles. The constructor and Show copy names from
 * the profile manager into the list; the other overrides carry the editor's requests back to the
 * manager. A rename that fails with a system error shows a message box and leaves a mark in
 * m_refusalTold, which HasToldRefusal hands out.
 */
#include "engine/frontend/profile_menu.h"

#include <cstring>

#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/objects/message_boxes.h"
#include "engine/objects/object_manager.h"
#include "engine/profiles/profile_manager.h"
#include "engine/resources/text_manager.h"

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
    // The new name goes through the same test as a fresh one, so with "Anna" listed, renaming it
    // to "anna" is refused as taken.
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
    if (GetProfileManager()->RenameProfile(oldName, newName))
        return true;
    m_refusalTold = TellChangeFailure("profile_rename_failed_title");
    return false;
}

bool cProfileMenu::HasToldRefusal()
{
    // Reading clears the mark, so one told failure is reported once and cannot colour the next
    // refusal.
    const bool told = m_refusalTold;
    m_refusalTold = false;
    return told;
}

void cProfileMenu::Select(const std::wstring& name)
{
    cProfileManager* profiles = GetProfileManager();
    profiles->SelectProfile(name);
    // The check takes no name, so it has to follow the selection.
    profiles->CheckDamagedProfile();
    Hide();
    m_onBack.Invoke(this);
}

// The box is tried only when DeleteProfile fails. An error of 0 shows none and gives true; a
// nonzero error shows the box and gives false, so the name stays listed.
bool cProfileMenu::Delete(const std::wstring& name)
{
    // A name the manager does not list leaves the window's list too.
    return GetProfileManager()->DeleteProfile(name) || !TellChangeFailure("profile_delete_failed_title");
}

bool cProfileMenu::TellChangeFailure(const char* titleKey)
{
    // Holds the error of the latest change only, so call this directly after the change that
    // failed.
    const int error = GetProfileManager()->GetLastChangeError();
    if (error == 0)
        return false;
    const TextManager* texts = GetTextManager();
    cMessageBoxService().ShowOk(texts->GetText(titleKey),
                                texts->GetText("profile_change_failed_text") + ToWide(std::strerror(error)));
    return true;
}

void cProfileMenu::DecorateButton(const std::wstring&, cGameObject*) {}
