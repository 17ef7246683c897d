#pragma once
// A tab control: pairs of a tab button and a page form of one form's tree, exactly one of them
// active. A press on an enabled button other than the active one plays the switch sound, hides
// the active page (the button plays "deactivate"), shows the pressed one's page (its button plays
// "activate") and tells the owner the new index. The owner adds the tabs and selects the first
// page once, without animation. A "geometry" object, as the type name says. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/objects/game_form.h"
#include "engine/objects/game_geometry.h"

class ActivatableObject : public cGameGeometry {
public:
    // No tabs, none active (-1), no switch sound, no callback.
    ActivatableObject(const std::string& name, cGameObject* parent);
    ~ActivatableObject() override;

    // On a press of the primary button: the first tab whose button the pointer ray hits, whose
    // button is enabled and which is not the active one becomes active, animated (sound, pages,
    // callback). Then the base's input step, whose answer is returned.
    bool OnInput() override;

    // Appends the pair; ignored when either is null, so later tabs take its index. Neither is
    // owned; both must belong to the tree the control lives in.
    void AddTab(cGameObject* button, cGameForm* page);
    // Shows (the button plays "activate") or hides (the button plays "deactivate") the tab's
    // page; not animated, the page goes straight into working or hidden and the button's clips
    // jump to their end. An index outside the tabs (-1 included) does nothing.
    void SetTabActive(int32_t index, bool active, bool animated);
    // Deactivates the active tab, activates `index` and makes it the active one; the same index
    // goes through both. -1 only deactivates. Any other index outside the tabs does nothing.
    void SelectTab(int32_t index, bool animated);

    // The "sound" resource played on every switch by a press; "" plays none.
    void SetSwitchSound(const std::string& name) { m_switchSound = name; }
    // Invoked with the new index after a switch by a press; an empty handle removes it.
    void SetChangeCallback(const cCallbackHandle<int32_t>& callback) { m_onChange = callback; }

    // -1 while no tab is active.
    int32_t GetCurrent() const { return m_current; }
    int32_t GetTabCount() const { return static_cast<int32_t>(m_tabs.size()); }
    // Null for an index outside the tabs, or once the object is gone.
    cGameObject* GetTabButton(int32_t index) const;
    cGameForm* GetTabPage(int32_t index) const;

private:
    struct cTab {
        cObjectRef<cGameObject> button;
        cObjectRef<cGameForm> page;
    };

    bool IsTab(int32_t index) const { return index >= 0 && index < GetTabCount(); }

    std::vector<cTab> m_tabs;
    int32_t m_current = -1;
    std::string m_switchSound;
    cCallbackHandle<int32_t> m_onChange;
};
