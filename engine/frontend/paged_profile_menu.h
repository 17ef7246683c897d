#pragma once
// The save-slot window: the profile menu's layout (scene "profile_menu", window "window_users")
// listing the save slots of the profile manager, paged when there are more slots than name
// buttons. A slot loads into the current profile, is renamed or deleted; none is created here,
// so the "create" button serves as the rename button when the layout has none.

#include <string>

#include "engine/frontend/drag_scroll_form.h"
#include "engine/resources/resource.h"

class cPagedProfileMenu : public cModalPagedListForm {
public:
    // Built from "profile_menu" (held while the menu lives: the later pages are cloned from its
    // node "profile_menu/window_users"), playing "working" looped, listing the slots with the
    // first selected. Queued under `parent` when one is given (a form slot queues it itself).
    cPagedProfileMenu(const std::string& name, cGameObject* parent);
    ~cPagedProfileMenu() override;

    // The slot list again, the first slot selected, then the modal show.
    void Show() override;
    bool Rename(const std::wstring& oldName, const std::wstring& newName) override;
    // Loads the slot into the current profile (nothing without one), then hides.
    void Select(const std::wstring& name) override;
    bool Delete(const std::wstring& name) override;

private:
    cResourceHandle m_scene;
};
