#pragma once
// The journal's map page: the scene "locations_map" (a painted map, a "background", one
// "fill<area>" overlay per location area and the location pins), with the description of the
// pins in the "xml" resource "locations_map": under its root one element per pin,
//   <pin object="pin_1_1" text_id="map\location_1_1" offset="0 0 0"/>
// ("object" a descendant of the scene, "text_id" the key of the name shown beside the cursor,
// "offset" three numbers, 0 0 0 when absent). Opening it lights the fills of the areas where
// the current location's navigation graph finds something left to do. Scripts change its objects
// through the owner "locations_map"; the profile's record of that name keeps those changes and
// replays them onto the map whenever the map is built.
//
// Built on the game screen's loader thread as a page of the journal; the rest is the main
// thread's.

#include <map>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "game/core/fading_form.h"
#include "game/core/location_form_profile.h"

class cLevelMap : public cFadingForm, public cJournalTarget {
public:
    struct cPin {
        cObjectRef<cGameObject> object;
        // The name's text key.
        std::string textKey;
        cVector3 offset;
    };

    // The fading form, then Build.
    cLevelMap(const std::string& name, cGameObject* parent);
    // Unbinds the profile's record of the map's name, when it is still bound to this map.
    ~cLevelMap() override;

    // Loads the scene of the map's name (binding its textures late), hides every direct child,
    // collects the fills, shows "background", reads the pins (one warning for each that names no
    // object, which is skipped), then LoadState.
    void Build();
    // Every direct child hidden but "background"; then, with a current profile, the record of the
    // map's name bound to the map and its journal replayed ("Map: Loading state from ...").
    void LoadState();
    // Every fill opaque and hidden; then, with a current location and no switch running, the
    // fill of each area the location's graph finds an action or a search in is shown.
    void LightAreas();

    // LightAreas, the fade in, "map_show".
    void Show() override;
    // While appearing or working: the fade out and "map_hide".
    void Hide() override;
    // The first pin in description order that shows (in the tree, alpha above 0.0001) under the
    // pointer names the cursor's tooltip; none clears it. Never takes the input.
    bool OnInput() override;

    const std::vector<cPin>& GetPins() const { return m_pins; }
    // Null for an area without a fill.
    cGameObject* GetFill(const std::string& area) const;
    const std::map<std::string, cObjectRef<cGameObject>>& GetFills() const { return m_fills; }
    // What OnInput found last; empty and null for nothing.
    const std::string& GetTooltipKey() const { return m_tooltipKey; }
    cGameObject* GetTooltipTarget() const { return m_tooltipTarget.Get(); }

    // The area key of a location or close-up name: what follows "location" in it; false when the
    // name holds no "location".
    static bool GetAreaKey(const std::string& name, std::string& key);

private:
    void HideChildren();
    void ReadPins();

    std::vector<cPin> m_pins;
    std::map<std::string, cObjectRef<cGameObject>> m_fills;
    std::string m_tooltipKey;
    cObjectRef<cGameObject> m_tooltipTarget;
};
