#pragma once
// The "ispy effects manager" of a location: tracks the scene's "ispyeffect_<n>" and
// "ispyeffect" objects (or their "hog_effect" child), opens an eye ("hog_eye_appear") while the
// pointer is over it and closes it ("hog_eye_disappear") when the pointer leaves, and starts
// the looped "main" of effects with an emitter when the location works. Main thread only.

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
    // Appends the effects below `root`, in collection order (without Reset, to those kept).
    void Collect(cGameObject* root);
    void StartEmitters();
    // The first tracked effect in list order under the pointer opens; then the base's input.
    bool OnInput() override;

    // The tracked effects that still exist, in order.
    std::vector<cGameObject*> GetEffects() const;
    cGameObject* GetHovered() const { return m_hovered.Get(); }

protected:
    void ShowHovered();
    void HideHovered();

    // Weak: a script may delete an effect while the location is shown.
    std::vector<cObjectRef<cGameObject>> m_effects;
    cObjectRef<cGameObject> m_hovered;
};
