#pragma once
// "slider": an integer value between "min" and "max" shown by a knob on a track. Its children
// with the property "object" "tracker" and "button" are the track and the knob; dragging the
// knob sets the value, every value set moves the knob, seeks the "fill" clip and animation of
// the subtree to match and fires "on_change" (not again from inside its own handler).
// Horizontal sliders grow to the right; vertical ones have min at the top.

#include <cstdint>
#include <string>

#include "engine/core/callback.h"
#include "engine/core/math.h"
#include "engine/objects/game_object.h"
#include "engine/render/model_render_object.h"

class cGameSlider : public cGameObject {
public:
    // Value 0 in 0..100. Properties: "vertical" (bool), "min" and "max" (each set applies the
    // value again), "cur" (the value: SetValue and "%i").
    cGameSlider(const std::string& name, cGameObject* parent);
    ~cGameSlider() override;

    // Preloads the subtree, finds the knob and the track (each missing one logged; the track's
    // bounds fall back to the slider's own, the knob's to the track's) and derives the knob's
    // origin and travel; "fill" becomes the current clip and animation, stopped.
    void OnLoaded() override;
    // With the button up, or down without a drag, the drag state is whether the pointer is over
    // the knob, and the slider is modal exactly while it is (only its subtree gets input then).
    // Otherwise the pointer's place along the travel gives the value. A travel that is empty or
    // not finite leaves the value. Returns false.
    bool OnInput() override;
    const char* GetType() const override;

    // Clamped to min..max (min when max is not above min); moves the knob by the change of its
    // offset, fires "on_change" unless inside it, and seeks "fill" to the value's fraction.
    void SetValue(int32_t value);
    int32_t GetValue() const { return m_value; }
    void SetMin(int32_t value);
    void SetMax(int32_t value);
    int32_t GetMin() const { return m_min; }
    int32_t GetMax() const { return m_max; }
    bool IsDragging() const { return m_dragging; }
    cGameObject* GetTracker() const { return m_tracker.Get(); }
    cGameObject* GetKnob() const { return m_button.Get(); }
    const cVector3& GetKnobOrigin() const { return m_knobOrigin; }
    const cVector3& GetRange() const { return m_range; }

    cModelRenderObject& GetModelRenderObject() { return m_model; }

private:
    // 0..1 for the stored value; 0 when max is not above min.
    float Fraction() const;

    tEventHandler& m_onChange;
    cModelRenderObject m_model{false};
    cObjectRef<cGameObject> m_tracker;  // not owned
    cObjectRef<cGameObject> m_button;   // the knob; not owned
    cVector3 m_knobOrigin;
    cVector3 m_range;
    cVector3 m_lastKnobOffset;
    bool m_inChange = false;
    int32_t m_value = 0;
    int32_t m_min = 0;
    int32_t m_max = 100;
    cBoundingBox m_trackerBounds;
    bool m_vertical = false;
    bool m_dragging = false;
};
