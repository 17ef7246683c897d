#pragma once
// Scene objects marked "selectable" that a script lets the player pick up: selecting one hides
// it and carries its "<name>_i" companion with the cursor; clearing puts everything back.
// Main thread only.

#include <map>
#include <string>

#include "engine/core/callback.h"
#include "engine/core/math.h"

class cGameObject;
class cLocationForm;

class cSelectionHighlighter {
public:
    struct cEntry {
        cObjectRef<cGameObject> m_object;
        // Empty when the scene has none.
        cObjectRef<cGameObject> m_companion;
        // The companion's world matrix when collected (the object's without a companion).
        cMatrix m_home;
    };

    explicit cSelectionHighlighter(cLocationForm* location);

    // Once, by the location's build: every descendant whose "selectable" is "true", a later one
    // of a name replacing the earlier; companions are made invisible.
    void Collect(cGameObject* sceneRoot);
    // Drops the item in hand and the current selection; then, for a selectable name, hides the
    // object (journalled visible, so a rebuilt location shows it) and carries its companion in
    // front of the scene.
    void Select(const std::string& name);
    // The companion back at home and invisible, the object shown. Nothing when nothing is
    // selected.
    void ClearSelection();

    const std::string& GetSelected() const { return m_selected; }
    const std::map<std::string, cEntry>& GetEntries() const { return m_entries; }

protected:
    std::map<std::string, cEntry> m_entries;
    std::string m_selected;
    cLocationForm* m_location;
};
