#pragma once
// The editor of a list of names shown on a fixed set of buttons, shared by the profile menu and
// the paged save-slot list: it keeps the names, the highlighted one and the buttons, asks for new
// names and renames through the edit box, confirms deletions and quitting through the yes/no
// box, reports name conflicts through the ok box, and leaves the real create, rename, select and
// delete to its owner's operations. By itself it changes nothing outside its list.
//
// Main thread only. The message boxes call back with no sender, so "the text last typed" is what
// the edit box holds when a prompt reopens after a conflict or a "no" to the quit question.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/objects/game_object.h"

// The operations the editor leaves to the form that carries it; the defaults are the editor's
// own rules and change nothing.
class cNameListOwner {
public:
    virtual ~cNameListOwner() = default;
    // Not empty and not listed (exact match).
    virtual bool CanCreate(const std::wstring& name);
    // `oldName` listed and CanCreate(newName).
    virtual bool CanRename(const std::wstring& oldName, const std::wstring& newName);
    // The window's children "user_text_0", "user_text_1", ... until one is missing; `count`
    // (the number of names) is a hint for layouts that page.
    virtual void CollectButtons(int32_t count);
    // Whether the owner took the name; on false the editor puts its list back and reports the
    // conflict. True here.
    virtual bool Create(const std::wstring& name);
    virtual bool Rename(const std::wstring& oldName, const std::wstring& newName);
    // After Rename returned false: true when the owner has told the player why itself, so the
    // editor shows no conflict box. False here.
    virtual bool HasToldRefusal();
    virtual void Select(const std::wstring& name);
    // False when the owner kept the name (it has told the player why): the list stays. True here.
    virtual bool Delete(const std::wstring& name);
    // Before each name (empty for an unused button) is written on its button. Nothing here.
    virtual void DecorateButton(const std::wstring& name, cGameObject* button);

    // Set by the carrying form.
    class cNameListEditor* m_editor = nullptr;
};

class cNameListEditor : public cLiveObject {
public:
    explicit cNameListEditor(cNameListOwner& owner);

    // Nothing when a window is set already. Stores the window and the create switch; with a
    // window binds the action buttons, collects the name buttons (the owner's CollectButtons),
    // shows the names and binds every name button.
    void Setup(cGameObject* window, const std::vector<std::wstring>& names, const std::wstring& selected,
               bool createAllowed);
    // The window's direct children "create", "rename", "delete" and "ok"; each is optional.
    void BindButtons();
    // The base collection: the window's numbered "user_text_" children.
    void CollectNameButtons();
    void SetNames(const std::vector<std::wstring>& names, const std::wstring& selected);
    void RefreshButtons();

    // The handlers; a sender of null is a message box's callback.
    void OnNameButtonClick(cGameObject* button);
    void AskNewName(cGameObject* origin);
    void OnNewNameAccepted(cGameObject*);
    void OnNewNameCancelled(cGameObject*);
    void AskRename(cGameObject* origin);
    void OnRenameAccepted(cGameObject*);
    void AskDelete(cGameObject*);
    void OnDeleteConfirmed(cGameObject*);
    void OnOk(cGameObject*);
    void OnQuit(cGameObject*);

    // The ok box "name_conflict_title"/"name_conflict_text", whose confirmation calls `again`.
    void ShowConflict(void (cNameListEditor::*again)(cGameObject*));

    cGameObject* GetWindow() const { return m_window; }
    const std::vector<cGameObject*>& GetButtons() const { return m_buttons; }
    std::vector<cGameObject*>& Buttons() { return m_buttons; }
    const std::vector<std::wstring>& GetNames() const { return m_names; }
    const std::wstring& GetSelected() const { return m_selected; }
    bool IsCreateAllowed() const { return m_createAllowed; }
    cGameObject* GetRenameButton() const { return m_renameButton; }
    cGameObject* GetDeleteButton() const { return m_deleteButton; }
    cGameObject* GetCreateButton() const { return m_createButton; }

private:
    cNameListOwner& m_owner;
    // In the order of the design's record; none owned.
    cGameObject* m_window = nullptr;
    std::vector<cGameObject*> m_buttons;
    cGameObject* m_renameButton = nullptr;
    cGameObject* m_deleteButton = nullptr;
    bool m_createAllowed = true;
    cGameObject* m_createButton = nullptr;
    std::vector<std::wstring> m_names;
    std::wstring m_selected;
};
