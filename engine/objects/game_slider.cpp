/*
 * Maps an integer range onto the travel of a knob along a track, in both directions. OnLoaded
 * measures the track and knob, which gives the pointer origin and the travel that the other
 * methods use. OnInput turns the pointer's position into a value, and SetValue does the rest for
 * every source of change: it clamps, moves the knob, fires the event and sets the "fill" progress.
 */
#include "engine/objects/game_slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_geometry.h"

cGameSlider::cGameSlider(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
    , m_onChange(GetEventEntry("on_change"))
{
    SetRenderObject(&m_model);
    m_properties.BindBoolVariable("vertical", &m_vertical);
    m_properties.BindIntSetter("min", this, nullptr, &cGameSlider::SetMin);
    m_properties.BindIntSetter("max", this, nullptr, &cGameSlider::SetMax);
    m_properties.BindIntMember("cur", this, &cGameSlider::GetValue, &cGameSlider::SetValue);
}

cGameSlider::~cGameSlider()
{
    ReleaseModelShape(m_transform, m_model);
    m_renderObject = nullptr;
}

const char* cGameSlider::GetType() const
{
    return "slider";
}

void cGameSlider::OnLoaded()
{
    Preload();
    m_button = FindChildByProperty("object", "button");
    m_tracker = FindChildByProperty("object", "tracker");
    if (cGameObject* tracker = m_tracker.Get()) {
        m_trackerBounds = tracker->GetTransform().m_localBounds;
    } else {
        ENGINE_LOG(LOG_INFO, "cGameSlider: Tracker object not found, check the model");
        m_trackerBounds = m_transform.m_localBounds;
    }
    cBoundingBox knob = m_trackerBounds;
    if (cGameObject* button = m_button.Get())
        knob = button->GetTransform().m_localBounds;
    else
        ENGINE_LOG(LOG_INFO, "cGameSlider: Button object not found, check the model");

    const cBoundingBox& track = m_trackerBounds;
    m_knobOrigin = track.m_min + knob.m_max;
    // The travel is the track's length less half the knob's. With a track from 0 to 200 and a knob
    // from -10 to 10, the travel is 190 and the origin 10, so pointer positions 10 to 200 cover
    // the range.
    m_range.x = (track.m_max.x - track.m_min.x) - (knob.m_max.x - knob.m_min.x) * 0.5f;
    m_range.y = (track.m_max.y - track.m_min.y) - (knob.m_max.y - knob.m_min.y) * 0.5f;
    m_range.z = track.m_max.z - track.m_min.z;

    // Stopped right after starting, so "fill" does not run with time; SetValue sets its progress
    // instead.
    PlayMotion("fill");
    StopNamedMotion("fill");
    PlayAnimation("fill");
    StopNamedAnimation("fill");
}

float cGameSlider::Fraction() const
{
    if (m_max <= m_min)
        return 0.0f;
    // Subtracting as doubles keeps a range as wide as int32_t itself from overflowing.
    return static_cast<float>((static_cast<double>(m_value) - m_min) / (static_cast<double>(m_max) - m_min));
}

void cGameSlider::SetValue(int32_t value)
{
    // std::clamp requires min <= max, so an empty or inverted range gives the minimum instead.
    m_value = m_max <= m_min ? m_min : std::clamp(value, m_min, m_max);
    const float fraction = Fraction();
    const cVector3 offset =
        m_vertical ? cVector3{0.0f, -(m_range.y * fraction), 0.0f} : cVector3{m_range.x * fraction, 0.0f, 0.0f};
    if (cGameObject* knob = m_button.Get()) {
        cMatrix step;
        // Only the difference from the last offset is applied, which keeps the knob's own
        // placement. Going from offset 57 to 95 moves it by 38.
        step.MakeTranslation(offset - m_lastKnobOffset);
        cTransformNode& transform = knob->GetTransform();
        transform.m_localMatrix.MultiplyBy(step);
        transform.m_worldDirty = true;
        m_lastKnobOffset = offset;
    }
    // A handler may set the value again: the nested call moves the knob but does not fire the
    // event a second time.
    if (!m_inChange) {
        m_inChange = true;
        m_onChange.Invoke(this);
        m_inChange = false;
    }
    // The stored value, not this call's: a handler may have set another one meanwhile, and the
    // fill must show what the knob shows.
    const float shown = Fraction();
    SetMotionProgress("fill", shown);
    SetAnimationProgress("fill", shown);
}

void cGameSlider::SetMin(int32_t value)
{
    m_min = value;
    // Setting the same value again pulls it into the new range and refreshes the knob; "on_change"
    // fires even if the number stays the same.
    SetValue(m_value);
}

void cGameSlider::SetMax(int32_t value)
{
    m_max = value;
    SetValue(m_value);
}

bool cGameSlider::OnInput()
{
    const bool down = IsPrimaryButtonDown();
    // While the button is up, m_dragging just follows whether the pointer is over the knob. Once
    // it is down with the flag set, this branch is skipped, so the knob keeps following a pointer
    // that has left it.
    if (!down || !m_dragging) {
        bool over = false;
        if (cGameObject* knob = m_button.Get())
            over = knob->GetTransform().m_localBounds.HitByRay(knob->GetPointerRay());
        if (over != m_dragging) {
            m_dragging = over;
            SetModal(over);
        }
        return false;
    }

    const cVector3 pointer = GetPointerRay().m_origin;
    const double span = static_cast<double>(m_max) - m_min;
    const float range = m_vertical ? m_range.y : m_range.x;
    // A knob at least twice its track, or no bounds at all, leaves no travel to map.
    if (!(std::isfinite(range) && range > 0.0f) || span <= 0.0)
        return false;
    double share = 0.0;
    if (m_vertical) {
        const float dy = std::clamp(pointer.y - m_knobOrigin.y, 0.0f, range);
        // Larger values lie at smaller y, matching the negative offset in SetValue: dy = 0 gives
        // the maximum.
        share = (1.0 - static_cast<double>(dy) / range) * span;
    } else {
        const float dx = std::clamp(pointer.x - m_knobOrigin.x, 0.0f, range);
        share = static_cast<double>(dx) * span / range;
    }
    if (!std::isfinite(share))
        return false;
    // With min 0, max 100 and a travel of 190, dx = 94 gives 49.47 and so 49. The share never
    // exceeds the span, so the sum fits int32_t.
    const int32_t value = static_cast<int32_t>(m_min + std::trunc(share));
    // Holding the knob still must not fire "on_change" on each call.
    if (value != m_value)
        SetValue(value);
    return false;
}
