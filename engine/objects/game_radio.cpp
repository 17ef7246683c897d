/*
 * Keeps one choice among siblings: both property names lead to one setter, which stores the state,
 * clears the siblings and then reports the change.
 */
#include "engine/objects/game_radio.h"

#include "engine/objects/control_support.h"

cGameRadio::cGameRadio(const std::string& name, cGameObject* parent)
    : cGameCheckBase(name, parent)
{
    m_properties.BindBool("checked", this, &cGameRadio::IsChecked, &cGameRadio::SetChecked);
    m_properties.BindBool("radio", this, &cGameRadio::IsChecked, &cGameRadio::SetChecked);
}

cGameRadio::~cGameRadio() = default;

const char* cGameRadio::GetType() const
{
    return "radio";
}

void cGameRadio::SetChecked(bool checked)
{
    if (checked == m_checked)
        return;
    // Stored before siblings and handlers run, so a nested call with the same value ends at the
    // check above.
    m_checked = checked;
    if (checked)
        ClearSiblingChoice(*this, "radio");
    UpdateLook();
    m_onClick.Invoke(this);
}

void cGameRadio::OnArmedRelease()
{
    if (!m_checked)
        SetChecked(true);
}
