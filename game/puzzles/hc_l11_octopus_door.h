#pragma once
// "hc_l11_octopus_door": a door with two sliders ("slider1", "slider2") dragged along their rails
// (the slider's name with "_rail", beside it), each standing at 0 to 3 ("slider_up" frozen at the
// fraction). "l11_octopus_code" gives one digit per slider; a slider within 0.3 of its digit is
// right, and a release of the button over the door ("background") with both right sets
// "l11_octopus_unlocked" to "true". The rope ("c_rope") only answers a press with "click". The
// state string holds the slider values, "%f" and ":" each. Drags are read in OnHover, so a
// release away from the door is not seen. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/math.h"
#include "engine/resources/resource.h"
#include "game/core/hc_base.h"
#include "game/puzzles/puzzle_code.h"

struct OctopusSlider {
    cObjectRef<cGameObject> m_slider;
    cObjectRef<cGameObject> m_rail;
    // The rail's height in the world; 0 keeps the slider where it is.
    float m_railLength = 0.0f;
    float m_target = 0.0f;
    float m_tolerance = 0.0f;
    float m_maximum = 3.0f;
    float m_value = 0.0f;
    cVector3 m_grab;
    bool m_dragging = false;
    bool m_enabled = true;
    cResourceHandle m_sound;
};

class HcL11OctopusDoor : public HcBase {
public:
    HcL11OctopusDoor(const std::string& name, cGameObject* parent);

    // Builds the sliders that have their rails.
    void OnLoaded() override;
    const char* GetType() const override { return "hc_l11_octopus_door"; }
    // Reads the code until it has a digit for every slider.
    void Update(float dt) override;
    void OnHover() override;
    // "hand" over a slider once the code is known and while the door is shut.
    void GetCursor(std::string& cursor) override;
    bool HitTest() override;
    // A point at the first slider that is held or not right.
    bool IsHintAvailable() override;
    // Finds the door and the rope, restores the sliders and reads the flag.
    void OnEnter() override;
    void SaveState(std::string& state) override;
    // Values in slider order; one that is no finite number reads as 0.
    void LoadState(const std::string& state) override;

    // Clamped to 0..maximum; shows it through "slider_up".
    void SetValue(OctopusSlider& slider, float value);
    static bool IsRight(const OctopusSlider& slider);

    const std::vector<OctopusSlider>& GetSliders() const { return m_sliders; }
    std::vector<OctopusSlider>& GetSliders() { return m_sliders; }
    bool IsSolved() const { return m_solved; }
    const cPuzzleCode& GetCode() const { return m_code; }

private:
    void UpdateSlider(OctopusSlider& slider);

    cObjectRef<cGameObject> m_background;
    cObjectRef<cGameObject> m_rope;
    std::vector<OctopusSlider> m_sliders;
    bool m_solved = false;
    cPuzzleCode m_code{"l11_octopus_code"};
};
