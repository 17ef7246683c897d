#pragma once
// Scene objects marked "selectable" that a script lets the player pick up: selecting one hides
// it and carries its "<name>_i" companion with the cursor; clearing puts everything back.
// Main thread only.

#include <map>
#include <string>

#include "engine/core/math.h"

class cGameObject;
class cLocationForm;

class cSelectionHighlighter {
public:
    struct cEntry {
        cGameObject* m_object = nullptr;
        // Null when the scene has none.
        cGameObject* m_companion = nullptr;
        // The companion's world matrix when collected (the object's without a companion).
        cMatrix m_home;
    };

    explicit cSelectionHighlighter(cLocationForm* location);

    // Once, by the location's build.
    void Collect(cGameObject* sceneRoot);
    void Select(const std::string& name);
    // Nothing when nothing is selected.
    void ClearSelection();

    const std::string& GetSelected() const { return m_selected; }
    const std::map<std::string, cEntry>& GetEntries() const { return m_entries; }

protected:
    std::map<std::string, cEntry> m_entries;
    std::string m_selected;
    cLocationForm* m_location;
};
