#pragma once
// What the panel's parts (the strip, its slots, the cursor manager) ask of the panel that owns
// them, without knowing the panel itself: to show itself, to play its effects, and to tell the
// hint which item the player holds. cGamePanel implements it; the one-shot effects are a
// stand-in (panel_parts.h) until the panel buttons' piece builds them. Main thread only.

#include <string>

#include "engine/core/math.h"

class cGameObject;

class cPanelServices {
public:
    virtual ~cPanelServices() = default;
    // Slides the panel in (true) or out.
    virtual void ShowPanel(bool) {}
    // A one-shot effect object from the named model, deleted when it has played.
    virtual void PlayOneShotEffect(const std::string&) {}
    // The named effect of the panel's effect table at a world position.
    virtual void PlayPanelEffect(const std::string&, const cVector3&) {}
    // The item now held (empty for none), for the hint.
    virtual void SetHintItem(const std::string&) {}
};

// The object itself or its nearest ancestor that is a panel; null when there is none.
cGameObject* FindPanelObject(cGameObject* object);
// That panel's services; null without one.
cPanelServices* FindPanelServices(cGameObject* object);
