/*
 * Sliders dragged along rails are compared with a digit code, and a button release with all of
 * them right opens the door. OnLoaded pairs sliders with rails, and OnEnter then restores their
 * values, so the list has to exist by then. Update polls the code and turns its digits into
 * targets. OnHover drives the drags through UpdateSlider and does the test, doing nothing until
 * the code is known or once the door is solved.
 */
#include "game/puzzles/hc_l11_octopus_door.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/objects/game_object.h"
#include "engine/sound/sound_player.h"
#include "game/core/pointer_support.h"
#include "game/core/scene_helpers.h"
#include "game/puzzles/puzzle_state.h"
#include "game/puzzles/puzzle_support.h"

namespace {

const char* const kUnlockedVariable = "l11_octopus_unlocked";
constexpr float kTolerance = 0.3f;
constexpr float kEpsilon = 0.0001f;

}  // namespace

HcL11OctopusDoor::HcL11OctopusDoor(const std::string& name, cGameObject* parent) : HcBase(name, parent) {}

void HcL11OctopusDoor::OnLoaded()
{
    // A slider is known by its place in this list, not by its name: if slider1 is not built,
    // slider2 takes the first code digit and the first saved value.
    m_sliders.clear();
    for (int32_t digit = 1; digit <= 2; ++digit) {
        cGameObject* object = FindPart(this, PatternName("slider*", digit));
        if (object == nullptr)
            continue;
        // The drag measures the pointer against the rail: a slider without one is not built.
        cGameObject* rail = FindPart(object->GetParent(), object->GetName() + "_rail");
        if (rail == nullptr)
            continue;
        OctopusSlider& slider = m_sliders.emplace_back();
        slider.m_slider = object;
        slider.m_rail = rail;
        cBoundingBox bounds = rail->GetTransform().m_localBounds;
        bounds.Transform(CurrentWorldMatrix(rail));
        slider.m_railLength = bounds.IsEmpty() ? 0.0f : bounds.m_max.y - bounds.m_min.y;
        slider.m_sound.AssignSound("connect");
        slider.m_maximum = 3.0f;
    }
    if (m_sliders.empty())
        ENGINE_LOG(LOG_ERROR, "Check the model! No \"slider1\" with its \"slider1_rail\": the door never opens.");
}

// Anything not finite is replaced before the clamp, because a NaN would pass through std::clamp
// into the animation and the saved state. With a maximum of 3, a value of 1.5 freezes the clip at
// 0.5.
void HcL11OctopusDoor::SetValue(OctopusSlider& slider, float value)
{
    value = std::clamp(std::isfinite(value) ? value : 0.0f, 0.0f, slider.m_maximum);
    FreezeObjectAnimation(slider.m_slider.Get(), "slider_up", value / slider.m_maximum);
    slider.m_value = value;
}

// The tolerance counts as inside: for target 2 and tolerance 0.3, 2.3 is right and 2.4 is not. A
// slider still being dragged is not right wherever it stands.
bool HcL11OctopusDoor::IsRight(const OctopusSlider& slider)
{
    return !slider.m_dragging && std::abs(slider.m_value - slider.m_target) - std::abs(slider.m_tolerance) < kEpsilon;
}

void HcL11OctopusDoor::Update(float dt)
{
    if (!m_code.IsKnown() && m_code.Poll(*this)) {
        // Digits beyond the number of sliders are ignored. A code that is too short is forgotten,
        // so that a later frame polls again.
        if (m_code.Get().size() >= m_sliders.size()) {
            for (size_t i = 0; i < m_sliders.size(); ++i) {
                m_sliders[i].m_target = static_cast<float>(m_code.Get()[i] - '0');
                m_sliders[i].m_tolerance = kTolerance;
            }
        } else {
            m_code.Forget();
        }
    }
    HcBase::Update(dt);
}

// One frame of the drag: a press over the slider only records the grab point, later frames move
// it, and the release keeps the last value.
void HcL11OctopusDoor::UpdateSlider(OctopusSlider& slider)
{
    cGameObject* object = slider.m_slider.Get();
    cGameObject* rail = slider.m_rail.Get();
    if (object == nullptr || rail == nullptr)
        return;
    if (!slider.m_dragging) {
        if (IsPrimaryButtonPressed() && IsCursorOverBounds(object)) {
            slider.m_dragging = true;
            slider.m_grab = object->GetPointerRay().m_origin;
            slider.m_grab.z = 0.0f;
        }
        return;
    }
    if (IsPrimaryButtonReleased()) {
        slider.m_dragging = false;
        return;
    }
    // A rail of no height gives no position to go to.
    if (!(slider.m_railLength > 0.0f))
        return;
    const float y = rail->GetPointerRay().m_origin.y;
    // The distance from the grab point is held within the rail and scaled to the slider's range:
    // 50 along a rail of 200 gives 50 / 200 * 3 = 0.75.
    const float value = std::clamp(y - slider.m_grab.y, 0.0f, slider.m_railLength) / slider.m_railLength * slider.m_maximum;
    // The sound starts only on a real movement and when it is not already playing, so a steady
    // drag does not restart it each frame.
    if (std::abs(value - slider.m_value) > kEpsilon && !GetSoundPlayer()->IsSoundPlaying(slider.m_sound))
        PlaySoundOnce(slider.m_sound);
    SetValue(slider, value);
}

void HcL11OctopusDoor::OnHover()
{
    // Before the code is known, targets and tolerances are 0 and untouched sliders at 0 would
    // count as right; this return keeps a release from opening the door then.
    if (m_solved || !m_code.IsKnown())
        return;
    if (IsPrimaryButtonPressed() && IsObjectHit(m_rope.Get())) {
        PlayPuzzleSound("click");
        return;
    }
    // Without sliders every slider is right: the first release would open the door.
    bool allRight = !m_sliders.empty();
    for (OctopusSlider& slider : m_sliders) {
        // Runs before IsRight, since on the release frame it clears the dragging flag that would
        // make the slider wrong. It is also called for each slider after a wrong one.
        UpdateSlider(slider);
        allRight = allRight && IsRight(slider);
    }
    if (IsPrimaryButtonReleased() && allRight) {
        m_solved = true;
        GetVariable(kUnlockedVariable) = "true";
    }
}

void HcL11OctopusDoor::GetCursor(std::string& cursor)
{
    if (m_solved || !m_code.IsKnown())
        return;
    for (const OctopusSlider& slider : m_sliders)
        if (IsCursorOverBounds(slider.m_slider.Get())) {
            cursor = "hand";
            return;
        }
}

bool HcL11OctopusDoor::HitTest()
{
    return IsObjectHit(m_background.Get());
}

bool HcL11OctopusDoor::IsHintAvailable()
{
    if (m_solved || !m_code.IsKnown())
        return false;
    for (const OctopusSlider& slider : m_sliders)
        if (!IsRight(slider)) {
            AddHintPointAt(slider.m_slider.Get(), 0.0f);
            return true;
        }
    return false;
}

void HcL11OctopusDoor::OnEnter()
{
    m_background = FindLocationPart(*this, "background");
    RestoreState();
    m_solved = GetVariable(kUnlockedVariable) == "true";
    m_rope = FindLocationPart(*this, "c_rope");
}

void HcL11OctopusDoor::SaveState(std::string& state)
{
    for (const OctopusSlider& slider : m_sliders)
        state += StateFloat(slider.m_value) + ":";
}

void HcL11OctopusDoor::LoadState(const std::string& state)
{
    // An empty string still gives slider 1 its one empty piece: 0.
    const std::vector<std::string> pieces = SplitStateFields(state, ':');
    // Pieces beyond the last slider are dropped, and sliders without a piece keep their value.
    for (size_t i = 0; i < pieces.size() && i < m_sliders.size(); ++i)
        SetValue(m_sliders[i], ParseStateFloat(pieces[i]));
}
