#pragma once
// The search control the game makes (type "text"): the names of the items still to find on the
// lines "ispy_text_1", "ispy_text_2", ... of the panel's "ispy_panel", one line per displayed
// name in code-unit order ("Key x 3" for three items of one name), struck out ("complete") when
// the last of its items was found; it switches the panel into its search mode and back, and
// flies every found item along a curve to its line. A name without a line is counted and found
// but never shown. Main thread only.

#include <map>
#include <string>
#include <vector>

#include "engine/resources/resource.h"
#include "game/search/found_item_flight.h"
#include "game/search/ispy_control.h"

class cIspyTextList : public cIspyControl {
public:
    static constexpr float kOpenFade = 0.8f;
    static constexpr float kCloseFade = 0.5f;

    // Finds "ispy_panel" below the manager's panel and its numbered lines; loads "panel_change"
    // and "i_spy_strike_out".
    cIspyTextList(const std::string& name, cIspyManager* owner);
    ~cIspyTextList() override;

    const char* GetTypeName() const override { return "text"; }
    // With the wait flag, false while an item flies or a line's motion plays; then the base's.
    bool IsComplete(bool wait) const override;
    // The base's, "ispy_item_fly2", then the item's flight.
    void SetFound(const IspyItemQuery& item) override;
    // The base's; the counts emptied; "show" on the panel object; the panel to mode 2 over 0.8 s
    // after the appear time; "i_spy_begin" and "panel_change".
    void Open() override;
    // The base's; "panel_change"; the panel to mode 0 over 0.5 s; every flight finished.
    void Close() override;
    void Update(float dt) override { UpdateFlights(dt); }
    // Every flying item put back and journalled hidden at once; the trails end.
    void FinishFlights() override;
    // Refills the list and the lines from the open record and the descriptions (below).
    void LayoutText(const std::vector<IspyItemQuery>& descriptions) override;
    // The base's; then the item's name counted (a found one only entered) and the lines
    // rewritten.
    bool AddItem(const IspyItemQuery& item) override;
    // A line was struck out; true, nothing else.
    virtual bool OnLineStruck(cGameObject* line);

    // The line of the item's name; null when the name is not counted or has no line.
    cGameObject* FindLine(const IspyItemQuery& item) const;
    // Each line shows its name, with " x " and the count above 1.
    void RelayoutText();
    // One fewer of the name to find; at 0 its line plays "complete" and the strike-out sound
    // and the count becomes -1 (a name without a line leaves the counts).
    void StrikeOut(const std::wstring& name);
    // The flight of a found item to its line (found_item_flight.cpp).
    void FlyFoundItem(const IspyItemQuery& item);
    void UpdateFlights(float dt);

    const std::vector<cObjectRef<cGameObject>>& GetLines() const { return m_lines; }
    const std::map<std::wstring, int>& GetTextCounts() const { return m_textCounts; }
    const std::vector<cFoundItemFlight>& GetFlights() const { return m_flights; }

private:
    std::vector<cObjectRef<cGameObject>> m_lines;
    std::map<std::wstring, int> m_textCounts;
    cResourceHandle m_panelChangeSound;
    cResourceHandle m_strikeOutSound;
    std::vector<cFoundItemFlight> m_flights;
};
