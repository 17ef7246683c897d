/*
 * Tracks hover and arming from the pointer ray and the primary button, and hands a release that
 * follows an accepted press to OnArmedRelease. The check box answers by flipping its state through
 * SetChecked, the same path its property uses. The look is one texture cell chosen from the
 * checked, enabled, armed and hover flags.
 */
#include "engine/objects/game_check_box.h"

#include "engine/objects/control_support.h"
#include "engine/objects/game_geometry.h"

cGameCheckBase::cGameCheckBase(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
    , m_onClick(GetEventEntry("on_click"))
{
    SetRenderObject(&m_model);
}

cGameCheckBase::~cGameCheckBase()
{
    ReleaseModelShape(m_transform, m_model);
    m_renderObject = nullptr;
}

bool cGameCheckBase::OnInput()
{
    const bool hover = m_transform.m_localBounds.HitByRay(GetPointerRay());
    if (hover != m_hover) {
        m_hover = hover;
        // Leaving disarms at once, so dragging off and back before releasing does nothing, unlike
        // in cGameButtonBase.
        if (!hover)
            m_armed = false;
        if (!m_armed)
            UpdateLook();
    }
    const bool pressed = IsPrimaryButtonPressed();
    // A release this control never saw must not leave it armed for a later release over it.
    if ((!IsPrimaryButtonDown() && !WasPrimaryButtonDown()) || (pressed && !m_hover))
        m_armed = false;
    if (m_hover && pressed) {
        if (CanArm()) {
            m_armed = true;
            UpdateLook();
        }
        return false;
    }
    if (IsPrimaryButtonReleased()) {
        const bool armed = m_armed;
        // Cleared before the handler, whose UpdateLook would otherwise still pick the armed cell.
        m_armed = false;
        if (armed)
            OnArmedRelease();
    }
    return false;
}

void cGameCheckBase::OnEnabledChanged()
{
    UpdateLook();
}

void cGameCheckBase::UpdateLook()
{
    // Disabled outranks armed, and armed outranks hover. A checked, enabled box under the pointer
    // gets (0, 0.5), and (0.25, 0.5) once armed.
    float u = 0.0f, v = 0.0f;
    if (!m_checked) {
        if (!IsEnabled())
            u = 0.5f, v = 0.5f;
        else if (m_armed)
            u = 0.5f;
        else if (m_hover)
            u = 0.25f;
    } else {
        if (!IsEnabled())
            u = 0.75f, v = 0.5f;
        else if (m_armed)
            u = 0.25f, v = 0.5f;
        else if (m_hover)
            v = 0.5f;
        else
            u = 0.75f;
    }
    m_model.SetTextureOffset(u, v);
}

cGameCheckBox::cGameCheckBox(const std::string& name, cGameObject* parent)
    : cGameCheckBase(name, parent)
{
    m_properties.BindBool("checked", this, &cGameCheckBox::IsChecked, &cGameCheckBox::SetChecked);
}

cGameCheckBox::~cGameCheckBox() = default;

const char* cGameCheckBox::GetType() const
{
    return "checkbox";
}

void cGameCheckBox::SetChecked(bool checked)
{
    // Setting the present value again fires nothing. A real change fires "on_click" even when it
    // comes from the property and not from a click.
    if (checked == m_checked)
        return;
    m_checked = checked;
    UpdateLook();
    m_onClick.Invoke(this);
}

void cGameCheckBox::OnArmedRelease()
{
    SetChecked(!m_checked);
}
