/*
 * Keeps a list of names in step with a row of buttons, where button i shows name i, and asks an
 * owner object to carry out the real work. Setup binds the window, lets the owner collect the
 * buttons, then shows the names; later changes to the list end in RefreshButtons. Prompts are
 * asynchronous: each Ask method opens a box and returns, and the matching On method continues from
 * the box's callback. Create and rename alter the list first and undo it when the owner refuses,
 * while delete asks the owner first.
 */
#include "engine/frontend/name_list_editor.h"

#include <algorithm>

#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/core/win32_application.h"
#include "engine/frontend/right_to_left.h"
#include "engine/objects/message_boxes.h"
#include "engine/resources/text_manager.h"

namespace {

const std::wstring& Text(const std::string& key)
{
    return GetTextManager()->GetText(key);
}

// The edit box's text as the player left it, trimmed.
std::wstring TypedText()
{
    // With no edit box the text stays empty, which the accept handlers treat as an empty name.
    std::string utf8;
    if (cMessageBoxEdit* box = GetEditBox())
        box->GetEditText(utf8);
    return ToWide(utf8);
}

// Compares character by character, so "Bob" and "bob" count as two names.
bool Listed(const std::vector<std::wstring>& names, const std::wstring& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// ---- the owner's defaults ---------------------------------------------------------------------

bool cNameListOwner::CanCreate(const std::wstring& name)
{
    // Without an editor there is no list to search, and just the empty name is refused.
    return !name.empty() && (m_editor == nullptr || !Listed(m_editor->GetNames(), name));
}

bool cNameListOwner::CanRename(const std::wstring& oldName, const std::wstring& newName)
{
    // A name cannot be renamed to itself here, since CanCreate finds it listed; OnRenameAccepted
    // filters that case out earlier.
    return m_editor != nullptr && Listed(m_editor->GetNames(), oldName) && CanCreate(newName);
}

// The count is ignored because this default collects the same buttons for any number of names. An
// override has to fill the editor's button list itself, as Setup shows the names right afterwards.
void cNameListOwner::CollectButtons(int32_t)
{
    if (m_editor != nullptr)
        m_editor->CollectNameButtons();
}

bool cNameListOwner::Create(const std::wstring&)
{
    return true;
}

bool cNameListOwner::Rename(const std::wstring&, const std::wstring&)
{
    return true;
}

bool cNameListOwner::HasToldRefusal()
{
    return false;
}

void cNameListOwner::Select(const std::wstring&) {}

bool cNameListOwner::Delete(const std::wstring&)
{
    return true;
}

void cNameListOwner::DecorateButton(const std::wstring&, cGameObject*) {}

// ---- the editor --------------------------------------------------------------------------------

cNameListEditor::cNameListEditor(cNameListOwner& owner)
    : m_owner(owner)
{
    // The two point at each other: the editor holds the owner by reference, so the owner must
    // outlive it, and the owner's default rules read the list through this pointer.
    m_owner.m_editor = this;
}

void cNameListEditor::Setup(cGameObject* window, const std::vector<std::wstring>& names,
                            const std::wstring& selected, bool createAllowed)
{
    // A call with a null window stores the create switch and leaves m_window null, so Setup can
    // still be called later with a real window.
    if (m_window != nullptr)
        return;
    m_window = window;
    m_createAllowed = createAllowed;
    if (window == nullptr)
        return;
    BindButtons();
    // The buttons must be collected before SetNames, which writes the names onto them, and before
    // the loop that binds their clicks.
    m_owner.CollectButtons(static_cast<int32_t>(names.size()));
    SetNames(names, selected);
    for (cGameObject* button : m_buttons)
        button->SetEventHandler("on_click", MakeCallback(this, &cNameListEditor::OnNameButtonClick));
}

// Needs m_window to be set, as it is used without a test; Setup checks it first.
void cNameListEditor::BindButtons()
{
    m_createButton = m_window->FindChild("create");
    m_renameButton = m_window->FindChild("rename");
    m_deleteButton = m_window->FindChild("delete");
    cGameObject* ok = m_window->FindChild("ok");
    if (m_createAllowed) {
        if (m_createButton != nullptr) {
            m_createButton->SetEventHandler("on_click", MakeCallback(this, &cNameListEditor::AskNewName));
            m_createButton->Preload();
        }
    } else if (m_renameButton == nullptr && m_createButton != nullptr) {
        // The create button serves as the rename button, with the rename caption.
        m_renameButton = m_createButton;
        // The caption is the button's first child; a button without children keeps its look and
        // changes only its function.
        if (!m_createButton->GetChildren().empty())
            SetPropertyValue(m_createButton->GetChildren().front()->GetProperties(), "text_id", "rename");
    }
    if (m_renameButton != nullptr)
        m_renameButton->SetEventHandler("on_click", MakeCallback(this, &cNameListEditor::AskRename));
    if (m_deleteButton != nullptr)
        m_deleteButton->SetEventHandler("on_click", MakeCallback(this, &cNameListEditor::AskDelete));
    if (ok != nullptr)
        ok->SetEventHandler("on_click", MakeCallback(this, &cNameListEditor::OnOk));
}

void cNameListEditor::CollectNameButtons()
{
    // Cleared first, so collecting again replaces the list instead of adding the same buttons
    // twice.
    m_buttons.clear();
    if (m_window != nullptr)
        m_window->CollectNumberedChildren(m_buttons, "user_text_", 0);
}

// A selected name that is not in the list is accepted and simply highlights no button.
void cNameListEditor::SetNames(const std::vector<std::wstring>& names, const std::wstring& selected)
{
    m_names = names;
    m_selected = selected;
    RefreshButtons();
}

// One index runs through both loops. With 3 names and 5 buttons, 0 to 2 get names, 3 and 4 are
// emptied and disabled, and create stays enabled as 3 < 5. With 7 names the last two are not shown
// and create is disabled.
void cNameListEditor::RefreshButtons()
{
    size_t i = 0;
    for (; i < m_names.size() && i < m_buttons.size(); ++i) {
        cGameObject* button = m_buttons[i];
        m_owner.DecorateButton(m_names[i], button);
        // Only the shown text is reordered; m_names keeps the original, which selection and
        // lookups compare against.
        SetPropertyValue(button->GetProperties(), "text", WideToUtf8String(ReorderRightToLeft(m_names[i])));
        button->SetEnabled(true);
        SetPropertyValue(button->GetProperties(), "checked",
                         BoolToString(!m_selected.empty() && m_selected == m_names[i]));
    }
    for (; i < m_buttons.size(); ++i) {
        m_owner.DecorateButton(std::wstring(), m_buttons[i]);
        SetPropertyValue(m_buttons[i]->GetProperties(), "text", "");
        m_buttons[i]->SetEnabled(false);
    }
    // The switch matters when one button serves as both create and rename: its state is then
    // decided by the rename line below alone.
    if (m_createAllowed && m_createButton != nullptr)
        m_createButton->SetEnabled(m_names.size() < m_buttons.size());
    if (m_deleteButton != nullptr)
        m_deleteButton->SetEnabled(!m_names.empty());
    if (m_renameButton != nullptr)
        m_renameButton->SetEnabled(!m_names.empty());
}

void cNameListEditor::OnNameButtonClick(cGameObject* button)
{
    const auto at = std::find(m_buttons.begin(), m_buttons.end(), button);
    const size_t index = static_cast<size_t>(at - m_buttons.begin());
    // Ignores a sender that is not in the list and a button beyond the last name.
    if (at == m_buttons.end() || index >= m_names.size())
        return;
    m_selected = m_names[index];
    RefreshButtons();
}

void cNameListEditor::AskNewName(cGameObject* origin)
{
    // A click starts with an empty box; a box callback has no sender, so the player gets the typed
    // text back to correct.
    const std::string input = origin != nullptr ? std::string() : WideToUtf8String(TypedText());
    cMessageBoxService().ShowEdit(Text("enter_title"), Text("enter_your_name"), input,
                                  MakeCallback(this, &cNameListEditor::OnNewNameAccepted),
                                  MakeCallback(this, &cNameListEditor::OnNewNameCancelled), tMessageBoxCallback());
}

void cNameListEditor::OnNewNameAccepted(cGameObject*)
{
    std::wstring name = TypedText();
    if (name.empty()) {
        // An empty entry is dropped when other names exist. With an empty list a default name is
        // used, so the first prompt still yields a name.
        if (!m_names.empty())
            return;
        name = Text("player");
        if (name.empty())
            name = L"Player";
    }
    if (!m_owner.CanCreate(name)) {
        ShowConflict(&cNameListEditor::AskNewName);
        return;
    }
    // The name is listed and selected before Create runs, so the owner already sees it through the
    // editor. On refusal pop_back removes the last entry, so an owner that refuses must leave the
    // list as it found it.
    const std::wstring previous = m_selected;
    m_selected = name;
    m_names.push_back(name);
    RefreshButtons();
    if (!m_owner.Create(name)) {
        // The owner refused what the list's own rules let through (a name too long for a file).
        m_names.pop_back();
        m_selected = previous;
        RefreshButtons();
        ShowConflict(&cNameListEditor::AskNewName);
    }
}

void cNameListEditor::OnNewNameCancelled(cGameObject*)
{
    // With names left, cancelling just ends the prompt. With none, the player must quit or name
    // someone: "no" leads back to AskNewName.
    if (!m_names.empty())
        return;
    cMessageBoxService().ShowYesNo(Text("exit_title"), Text("quit_game"), MakeCallback(this, &cNameListEditor::OnQuit),
                                   MakeCallback(this, &cNameListEditor::AskNewName));
}

void cNameListEditor::OnQuit(cGameObject*)
{
    GetApplication()->Quit();
}

void cNameListEditor::AskRename(cGameObject* origin)
{
    const std::string input = WideToUtf8String(origin != nullptr ? m_selected : TypedText());
    // Its own title: the box renames a player, it makes no new one.
    cMessageBoxService().ShowEdit(Text("rename_title"), Text("enter_your_name"), input,
                                  MakeCallback(this, &cNameListEditor::OnRenameAccepted), tMessageBoxCallback(),
                                  tMessageBoxCallback());
}

void cNameListEditor::OnRenameAccepted(cGameObject*)
{
    const std::wstring newName = TypedText();
    // Must come before CanRename, which would report the unchanged name as a conflict with itself.
    if (newName == m_selected)
        return;
    if (!m_owner.CanRename(m_selected, newName)) {
        ShowConflict(&cNameListEditor::AskRename);
        return;
    }
    const auto at = std::find(m_names.begin(), m_names.end(), m_selected);
    if (at == m_names.end())
        return;
    // m_selected keeps the old name until the owner agrees, so a retry after a refusal still
    // refers to the right entry. Rename must not resize the list, because the iterator is used
    // again to restore the entry.
    const std::wstring oldName = m_selected;
    *at = newName;
    if (!m_owner.Rename(oldName, newName)) {
        // Refused by the owner (the file name too long, the slot gone, the disk): the entry goes
        // back.
        *at = oldName;
        RefreshButtons();
        if (!m_owner.HasToldRefusal())
            ShowConflict(&cNameListEditor::AskRename);
        return;
    }
    m_selected = newName;
    RefreshButtons();
}

void cNameListEditor::AskDelete(cGameObject*)
{
    const std::wstring text = Text("delete_profile_text_0") + ReorderRightToLeft(m_selected) + Text("delete_profile_text_1");
    cMessageBoxService().ShowYesNo(Text("delete_profile_title"), text,
                                   MakeCallback(this, &cNameListEditor::OnDeleteConfirmed), tMessageBoxCallback());
}

void cNameListEditor::OnDeleteConfirmed(cGameObject*)
{
    const auto at = std::find(m_names.begin(), m_names.end(), m_selected);
    if (at == m_names.end())
        return;
    const size_t index = static_cast<size_t>(at - m_names.begin());
    // Asked before anything changes, so a refusal needs no undoing.
    if (!m_owner.Delete(m_selected))
        return;
    // The neighbour is chosen while the deleted name is still listed. From A, B, C, deleting B
    // selects C, deleting C selects B, and deleting the sole name clears the selection.
    if (index + 1 < m_names.size())
        m_selected = m_names[index + 1];
    else if (index > 0)
        m_selected = m_names[index - 1];
    else
        m_selected.clear();
    m_names.erase(m_names.begin() + static_cast<std::ptrdiff_t>(index));
    // The window is passed as a non-null sender, so the box opens empty instead of with text typed
    // earlier.
    if (m_names.empty() && m_createAllowed)
        AskNewName(m_window);
    RefreshButtons();
}

void cNameListEditor::OnOk(cGameObject*)
{
    // The selection is empty when no name is left, so the owner's Select has to cope with an empty
    // name.
    m_owner.Select(m_selected);
}

// The caller passes its own prompt as a member pointer, so one box serves both create and rename
// and leads back to the right question.
void cNameListEditor::ShowConflict(void (cNameListEditor::*again)(cGameObject*))
{
    cMessageBoxService().ShowOkThen(Text("name_conflict_title"), Text("name_conflict_text"), MakeCallback(this, again));
}
