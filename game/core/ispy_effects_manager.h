#pragma once
// The "ispy effects manager" of a location: tracks the scene's "ispyeffect_<n>" and
// "ispyeffect" objects, opens an eye while the pointer is over it and starts their looped
// emitters when the location works. Main thread only.

#include <vector>

#include "engine/objects/game_object.h"

class cLocationForm;

class cIspyEffectsManager : public cGameObject {
public:
    // A child of the location named "ispy effects manager"; collects from the location.
    explicit cIspyEffectsManager(cLocationForm* location);
    ~cIspyEffectsManager() override;

    // Closes the hovered eye and forgets every effect.
    void Reset();
    // Appends the effects below `root`.
    void Collect(cGameObject* root);
    void StartEmitters();
    bool OnInput() override;

    const std::vector<cGameObject*>& GetEffects() const { return m_effects; }
    cGameObject* GetHovered() const { return m_hovered; }

protected:
    void ShowHovered();
    void HideHovered();

    std::vector<cGameObject*> m_effects;
    cGameObject* m_hovered = nullptr;
};
