#pragma once
// The profile window: the player picks, creates, renames and deletes player profiles on the
// buttons of the scene "profile_menu" (window "window_users"). cEnterNameDialog is the modal
// form that carries the name-list editor; cProfileMenu fills it from the profile manager and
// carries its operations out on player profiles. Main thread, except the constructor, which a
// loader may run.

#include <string>
#include <vector>

#include "engine/frontend/name_list_editor.h"
#include "engine/objects/game_form.h"

class cEnterNameDialog : public cModalForm, public cNameListOwner {
public:
    cEnterNameDialog(const std::string& name, cGameObject* parent);

    cNameListEditor& GetEditor() { return m_nameEditor; }
    void Setup(cGameObject* window, const std::vector<std::wstring>& names, const std::wstring& selected,
               bool createAllowed)
    {
        m_nameEditor.Setup(window, names, selected, createAllowed);
    }
    void SetNames(const std::vector<std::wstring>& names, const std::wstring& selected)
    {
        m_nameEditor.SetNames(names, selected);
    }

protected:
    cNameListEditor m_nameEditor{*this};
};

class cProfileMenu : public cEnterNameDialog {
public:
    // "Profile Menu" from the scene "profile_menu", playing "working" looped, the list set from
    // the profile manager with the current profile highlighted. Queued under `parent` when one
    // is given (a form slot passes none and queues it itself).
    explicit cProfileMenu(cGameObject* parent);

    // The modal show, then the list again from the manager.
    void Show() override;

    // The profile manager's rules: a name that differs from a profile only in letter case is
    // taken.
    bool CanCreate(const std::wstring& name) override;
    bool CanRename(const std::wstring& oldName, const std::wstring& newName) override;
    // CreateProfile, then "on_create_new"; false when the manager refused.
    bool Create(const std::wstring& name) override;
    // A rename or delete the disk refused is told in an ok box with the system's reason, and
    // the list keeps the player as the manager does.
    bool Rename(const std::wstring& oldName, const std::wstring& newName) override;
    bool HasToldRefusal() override;
    // Makes the profile current, lets the manager mend a damaged file, hides, fires "on_back".
    void Select(const std::wstring& name) override;
    bool Delete(const std::wstring& name) override;
    // This game decorates nothing.
    void DecorateButton(const std::wstring& name, cGameObject* button) override;

    tEventHandler& m_onBack;
    tEventHandler& m_onCreateNew;

private:
    // The ok box of a change the disk refused (titled by `titleKey`); false when the manager
    // refused it for the names.
    bool TellChangeFailure(const char* titleKey);

    bool m_refusalTold = false;
};
