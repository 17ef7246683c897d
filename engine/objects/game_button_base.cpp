/*
 * Runs a small state machine over hover, pressed and armed flags, fed once per input pass by a hit
 * test and the primary button's changes. Pressed drives the look, while armed remembers that the
 * press began on this object and decides whether a release is a click. Derived types draw the
 * flags in UpdateLook and may replace OnClick. Update reads the variant count late, once the
 * object is visible.
 */
#include "engine/objects/game_button_base.h"

#include <algorithm>
#include <cstdlib>

#include "engine/objects/control_support.h"
#include "engine/objects/object_manager.h"
#include "engine/profiles/reporting_api.h"

namespace {

constexpr int32_t kReportClick = 24;
constexpr int32_t kReportShown = 25;

} // namespace

cGameButtonBase::cGameButtonBase(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
    , m_onClick(GetEventEntry("on_click"))
    , m_onMouseDown(GetEventEntry("on_mouse_down"))
    , m_onMouseUp(GetEventEntry("on_mouse_up"))
    , m_onMouseOver(GetEventEntry("on_mouse_over"))
    , m_onMouseOut(GetEventEntry("on_mouse_out"))
{
    SetDrawFlag(kDrawUnmerged, false);
    m_clickSound.AssignSound("button_click");
    m_properties.BindStringMember("click_snd", this, nullptr, &cGameButtonBase::SetClickSound);
    m_properties.BindStringMember("select_snd", this, nullptr, &cGameButtonBase::SetSelectSound);
    m_properties.BindBoolVariable("check_model", &m_checkModel);
}

cGameButtonBase::~cGameButtonBase()
{
    ReleaseResourceHandle(&m_selectSound);
    ReleaseResourceHandle(&m_clickSound);
}

void cGameButtonBase::SetClickSound(const std::string& name)
{
    m_clickSound.AssignSoundString(name);
}

void cGameButtonBase::SetSelectSound(const std::string& name)
{
    m_selectSound.AssignSoundString(name);
}

void cGameButtonBase::SetVariant(int32_t variant)
{
    m_variant = variant;
    UpdateLook();
}

bool cGameButtonBase::OnInput()
{
    // Leaving before the hit test keeps the hover, pressed and armed flags as they were while the
    // object is practically invisible.
    if (m_transform.m_worldColor[3] <= 0.0001f)
        return cGameObject::OnInput();

    const bool previouslyOver = m_over;
    const bool over = m_transform.m_collisionShape.HitTest(GetPointerRay());
    if (over != m_over) {
        m_over = over;
        if (over) {
            PlaySoundOnce(m_selectSound);
            m_onMouseOver.Invoke(this);
        } else {
            m_onMouseOut.Invoke(this);
            // Only the pressed look is dropped here; the object stays armed. Pressing, dragging
            // off, dragging back and then releasing is therefore still a click.
            m_pressed = false;
        }
        if (!m_pressed)
            UpdateLook();
    }

    cGameObject::OnInput();

    const bool pressed = IsPrimaryButtonPressed();
    const bool released = IsPrimaryButtonReleased();
    // A release this object never saw (a modal form took the input, a click elsewhere stopped
    // the pass) must not leave it armed for a later release over it.
    if ((!IsPrimaryButtonDown() && !WasPrimaryButtonDown()) || (pressed && !m_over))
        m_armed = false;

    if (m_over && pressed) {
        if (!m_pressed)
            PlaySoundOnce(m_clickSound);
        m_onMouseDown.Invoke(this);
        m_pressed = true;
        m_armed = true;
        UpdateLook();
        return false;
    }
    if (!released)
        return false;

    m_pressed = false;
    UpdateLook();
    bool result = false;
    if ((m_over || previouslyOver) && m_armed) {
        // Members are used after the handlers run, so a handler must not destroy this object
        // before the call returns.
        OnClick();
        ReportVariant(kReportClick);
        GetObjectManager()->SetInputStopped(true);
        result = true;
    }
    m_armed = false;
    m_onMouseUp.Invoke(this);
    return result;
}

void cGameButtonBase::OnEnabledChanged()
{
    if (!IsEnabled())
        m_over = false;
    UpdateLook();
}

void cGameButtonBase::Update(float dt)
{
    cGameObject::Update(dt);
    ApplyOutlineSwitch(*this);
    if (m_variantsRead || !IsVisible())
        return;
    const std::string variants = GetPropertyValue(m_properties, "variants");
    // Text that is not a number reads as 0 and is raised to 1, which keeps the count usable as a
    // divisor in cGameButton::UpdateLook.
    if (!variants.empty())
        m_variantCount = std::max<int32_t>(std::atoi(variants.c_str()), 1);
    m_variantsRead = true;
    // Has to follow the reading of the count, because nothing is reported while the count is 1.
    ReportVariant(kReportShown);
    UpdateLook();
}

void cGameButtonBase::OnClick()
{
    m_onClick.Invoke(this);
}

void cGameButtonBase::ReportVariant(int32_t eventId)
{
    // The variant is sent counted from 0: variant 2 of a button named "play" gives "play_2", while
    // cGameAnimButton's look names count from 1.
    if (m_variantCount != 1)
        ReportEvent(eventId, m_name + "_" + std::to_string(m_variant));
}
