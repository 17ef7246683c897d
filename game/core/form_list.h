#pragma once
// The small forms scripts open over the current location, and the in-game main form's list of
// them: pop-up windows built from a model of their name, the item window that hands received
// items to the inventory when it closes, the skip-button form and the movie form.
//
// The list points to forms it does not own: every form is a child of the object it was made
// under and dies with it. It holds them weakly, so a form deleted before the list is cleared is
// simply no longer found. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/objects/game_form.h"

class cLocationForm;
class cMovieForm;

// A form with an optional close button ("form/close"), modal while shown when it has one.
class cPopupForm : public cGameForm {
public:
    cPopupForm(const std::string& name, cGameObject* parent);
    ~cPopupForm() override;

    // Finds "form/close" and binds its "on_click" to OnCloseClicked.
    void OnLoaded() override;
    // "ispy_complete" asks the game panel to show itself every frame; then the form's update.
    void Update(float dt) override;
    // The form's Show, then on the modal stack with a close button and off it without.
    void Show() override;
    // The form's state change; entering 0, 3 or 4 takes the form off the modal stack.
    void SelectState(int32_t state) override;
    // Hides the form while it is working; a click while appearing or disappearing does nothing.
    void OnCloseClicked();

    cGameObject* GetCloseButton() const { return m_closeButton; }

protected:
    cGameObject* m_closeButton = nullptr;  // not owned; a descendant

private:
    void OnClose(cGameObject* sender);
};

// One item the item window shows and hands over.
struct cInfoFormItem {
    std::string name;
    std::string extra;  // carried along, never read here
    int32_t count = 0;
};

// The window that shows up to three items just received ("add_inventory_form"); when it starts
// disappearing the items fly to the inventory, each from its slot.
class cItemInfoForm : public cPopupForm {
public:
    cItemInfoForm(const std::string& name, cGameObject* parent);
    ~cItemInfoForm() override;

    // Requests the "finger" cursor while the pointer is over the close button.
    bool OnInput() override;
    // Stops the dialogue, plays "window", then the pop-up's Show.
    void Show() override;
    // Entering "disappear" hands every item to the location's inventory in order.
    void SelectState(int32_t state) override;

    // Clears the previous slots and fills the ones chosen by the item count: 1 "form/item2";
    // 2 "form/item21", "form/item22"; 3 "form/item1" to "form/item3"; any other count none, so
    // items past the chosen slots have a null slot.
    void Setup(cLocationForm* location, const std::vector<cInfoFormItem>& items);

    const std::vector<cInfoFormItem>& GetItems() const { return m_items; }
    const std::vector<cGameObject*>& GetItemSlots() const { return m_itemSlots; }
    cLocationForm* GetPendingLocation() const { return m_location.Get(); }

private:
    std::vector<cInfoFormItem> m_items;
    std::vector<cGameObject*> m_itemSlots;  // not owned; one per item, null where none
    // The window outlives a location switch, so the location it gives in is held weakly.
    cObjectRef<cLocationForm> m_location;
};

class cFormList {
public:
    cFormList();

    // "movie_form" gives the movie form (possibly null); otherwise the first listed form of that
    // name. Null when none.
    cGameForm* Find(const std::string& name) const;
    // Shows the form unless it is appearing or working (clearing the current location logic's
    // clicked-this-frame flag first). Null when not listed.
    cGameForm* Open(const std::string& name);
    // Hides the form when it is visible and not disappearing.
    void Close(const std::string& name);
    // Listed and appearing, working or disappearing.
    bool IsShown(const std::string& name) const;
    // Listed and appearing, or on the object manager's modal stack.
    bool IsOpen(const std::string& name) const;
    // Appends the form unless a listed form has its name.
    void Add(cGameForm* form);
    // A pop-up of that name under the current location, built from the scene of that name.
    // Nothing when one is listed, and nothing without a current location. Returns the form
    // listed under the name, null when none.
    cGameForm* Create(const std::string& name);
    // The movie form; with `create` and none yet, makes it under the current location.
    cMovieForm* GetMovieForm(bool create);
    // Forgets every form and the movie form without touching them (the location that owned
    // them is gone).
    void Clear();
    // Every listed form that is disappearing goes to state 4.
    void FinishClosing();

private:
    std::vector<cObjectRef<cGameForm>> m_forms;  // not owned, in the order added
    cMovieForm* m_movieForm = nullptr;           // not owned; not in m_forms; none is made yet
};

// The "addinventory" item window: the listed "add_inventory_form", else a new one under the
// in-game main form built from the model "ispy_complete" and listed; opened (Open) and set up
// with the location and the items. Null without the in-game main form. The caller waits while
// IsOpen("add_inventory_form") holds.
cItemInfoForm* OpenItemWindow(cFormList& list, cLocationForm* location, const std::vector<cInfoFormItem>& items);
