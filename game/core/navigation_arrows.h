#pragma once
// Animated arrows on objects of a location: instances of nodes of the "arrow" scene under their
// targets, appearing, looping and disappearing before they are deleted, reconciled with a wanted
// set. The base of the location logic. Main thread only.

#include <cstdint>
#include <map>
#include <string>

#include "engine/resources/resource.h"

class cLocationForm;

class cNavigationArrows {
public:
    // One arrow: its path (the target path, ".", the arrow's name) and its state: 0 appearing,
    // 1 working, 2 disappearing, 3 gone.
    struct cArrowEntry {
        std::string m_arrowPath;
        int32_t m_state = 0;
    };
    // Target object path -> arrow name.
    using tWantedArrows = std::map<std::string, std::string>;

    // Acquires the "arrow" scene.
    explicit cNavigationArrows(cLocationForm* location);
    // Releases the scene.
    virtual ~cNavigationArrows();
    cNavigationArrows(const cNavigationArrows&) = delete;
    cNavigationArrows& operator=(const cNavigationArrows&) = delete;

    // Arrows not wanted disappear, wanted ones missing appear; gone entries are removed.
    void SetArrows(const tWantedArrows& wanted);
    // SetArrows with an empty set.
    void HideAll();

    const std::map<std::string, cArrowEntry>& GetArrows() const { return m_arrows; }

protected:
    // One entry's step through its state table.
    void StepArrow(cArrowEntry& entry, bool hide);
    void AddArrow(const std::string& targetPath, const std::string& arrowName);

    cResourceHandle m_arrowScene;
    std::map<std::string, cArrowEntry> m_arrows;
    cLocationForm* m_location;
};
