/*
 * Puts the profile manager's save slots into a paged modal list and sends the player's choice back
 * to that manager. The constructor fills the list if the scene has its window, and Show reads the
 * slots again, so changes made while the menu was hidden appear.
 */
#include "engine/frontend/paged_profile_menu.h"

#include <vector>

#include "engine/objects/object_manager.h"
#include "engine/profiles/profile_manager.h"
#include "engine/render/scene_resource.h"

namespace {

std::wstring FirstOf(const std::vector<std::wstring>& names)
{
    // front() on an empty vector is undefined, so without any slot the selection is the empty
    // name, which Select takes as nothing to load.
    return names.empty() ? std::wstring() : names.front();
}

} // namespace

cPagedProfileMenu::cPagedProfileMenu(const std::string& name, cGameObject* parent)
    : cModalPagedListForm(name, nullptr)
{
    m_scene.AssignScene("profile_menu");
    // Null when the handle holds nothing or a resource that is not a scene, so both later uses
    // test it.
    auto* scene = dynamic_cast<cSceneResource*>(m_scene.Get());
    if (scene != nullptr && scene->GetRootNode() != nullptr)
        LoadFromNode(*scene->GetRootNode());
    PlayAnimationToggle("working", true);
    if (cGameObject* window = FindDescendant("window_users")) {
        std::vector<std::wstring> names;
        GetProfileManager()->GetSaveSlotNames(names);
        m_templateNode = scene != nullptr ? scene->FindNode("profile_menu/window_users", nullptr) : nullptr;
        Setup(window, names, FirstOf(names), false);
    }
    if (parent != nullptr)
        GetObjectManager()->AttachLater(this, parent, tEventHandler());
}

cPagedProfileMenu::~cPagedProfileMenu()
{
    ReleaseResourceHandle(&m_scene);
}

void cPagedProfileMenu::Show()
{
    std::vector<std::wstring> names;
    GetProfileManager()->GetSaveSlotNames(names);
    SetNames(names, FirstOf(names));
    cModalPagedListForm::Show();
}

bool cPagedProfileMenu::Rename(const std::wstring& oldName, const std::wstring& newName)
{
    return GetProfileManager()->RenameSaveSlot(oldName, newName);
}

void cPagedProfileMenu::Select(const std::wstring& name)
{
    if (!name.empty())
        GetProfileManager()->LoadSaveSlot(name);
    Hide();
}

bool cPagedProfileMenu::Delete(const std::wstring& name)
{
    GetProfileManager()->DeleteSaveSlot(name);
    return true;
}
