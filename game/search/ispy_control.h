#pragma once
// One running hidden-object search: the items still to find, the link to the search's record in
// the game profile (same name, type name = the record's type), the opening and closing
// animations of the object that shows it, the test of a click against its items and the hint
// target. The base is complete in itself (type "ispy_control") with empty display operations;
// the list form (cIspyTextList) is what the game makes. The manager creates, drives and deletes
// controls. Main thread only.

#include <set>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "game/core/ispy_item_query.h"

class cGameObject;
class cIspyManager;
struct IspyRecord;

class cIspyControl {
public:
    // Empty lists, no panel object, appear time 0, open.
    cIspyControl(const std::string& name, cIspyManager* owner);
    virtual ~cIspyControl();

    // ---- The virtual operations, in their order -----------------------------------------------

    // The record type the control serves: "ispy_control".
    virtual const char* GetTypeName() const;
    // No item is left to find, and without a record, or every record entry is found (an entry
    // the location has no description for counts as found). The wait flag is the list's.
    virtual bool IsComplete(bool wait) const;
    // The record's entry of the item's object name is set found (made when absent); nothing
    // without a record.
    virtual void SetFound(const IspyItemQuery& item);
    // Open again, the record open, "ispy_open" played on the panel object.
    virtual void Open();
    // Closed, the record closed, "ispy_close" played on the panel object.
    virtual void Close();
    virtual void Update(float) {}
    virtual void OnClick() {}
    virtual void FinishFlights() {}
    virtual void LayoutText(const std::vector<IspyItemQuery>&) {}
    // Appends a copy unless an equal description is listed already (false then).
    virtual bool AddItem(const IspyItemQuery& item);

    // ---- Operations ---------------------------------------------------------------------------

    // The profile's record of this name and type name; null when none (or no profile).
    IspyRecord* FindRecord() const;
    // Closed, its record gone and "ispy_close" no longer playing on the panel object; the panel
    // object is forgotten then.
    bool IsFinished();
    // The first listed item under the pointer that is click-enabled, visible in the tree, not
    // "manual" and (when the query holds an object already) strictly in front of it; false,
    // leaving the query alone, when none is.
    bool TakeClick(IspyItemQuery& query);
    // The find sound, SetFound, the first equal description unlisted, the manager told.
    void Found(const IspyItemQuery& item);
    // Points the hint at the showing help's target, or else at the first listed item that is
    // visible, enabled and click-enabled; false when it pointed nowhere.
    bool ShowHint() const;
    // Empties the list and removes the profile's record of this name and type name.
    void Forget();
    // Developer keys: everything found at once / the remaining items drawn with outlines.
    void SetAllFound();
    void ToggleShowItems();
    void SetAppearTime(float seconds) { m_appearTime = seconds; }
    // The names its own location describes, so that record entries without one do not hold the
    // search open.
    void SetDescribedNames(const std::vector<IspyItemQuery>& descriptions);

    const std::string& GetName() const { return m_name; }
    const std::vector<IspyItemQuery>& GetItems() const { return m_items; }
    cGameObject* GetPanelObject() const { return m_panelObject.Get(); }
    float GetAppearTime() const { return m_appearTime; }
    bool IsClosed() const { return m_closed; }
    bool IsShowingItems() const { return m_showItems; }
    cIspyManager* GetOwner() const { return m_owner; }

protected:
    // Its own location was described and has no description of that object name.
    bool IsUndescribed(const std::string& objectName) const;
    // One warning line per control and key.
    void WarnOnce(const std::string& key, const std::string& text);

    cIspyManager* m_owner;
    cObjectRef<cGameObject> m_panelObject;
    float m_appearTime = 0.0f;
    std::vector<IspyItemQuery> m_items;
    std::string m_name;
    bool m_closed = false;
    bool m_showItems = false;

private:
    bool m_describedKnown = false;
    std::set<std::string> m_described;
    std::set<std::string> m_warned;
};
