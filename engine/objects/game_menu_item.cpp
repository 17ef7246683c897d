/*
 * Turns a text into one choice of a group. Input and the two bound properties both end in
 * SetSelected, which keeps the flag, the siblings and the selection object in step; OnLoaded finds
 * that object once and brings it up to date.
 */
#include "engine/objects/game_menu_item.h"

#include "engine/objects/control_support.h"
#include "engine/objects/game_text.h"

cGameMenuItem::cGameMenuItem(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
    , m_onClick(GetEventEntry("on_click"))
{
    SetRenderObject(&m_text);
    BindTextProperties(m_properties, m_text, true);
    m_properties.BindBool("checked", this, &cGameMenuItem::IsSelected, &cGameMenuItem::SetSelected);
    m_properties.BindBool("menu_select", this, &cGameMenuItem::IsSelected, &cGameMenuItem::SetSelected);
}

cGameMenuItem::~cGameMenuItem() = default;

const char* cGameMenuItem::GetType() const
{
    return "menu_item";
}

void cGameMenuItem::OnLoaded()
{
    cGameObject* selection = FindChild("selection");
    // An item "easy" without such a child looks for "easy_selection" beside it.
    if (selection == nullptr && m_parent != nullptr)
        selection = m_parent->FindChild(m_name + "_selection");
    m_selection = selection;
    if (selection != nullptr)
        selection->SetVisible(m_selected);
}

void cGameMenuItem::SetSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // Clearing a sibling reaches its SetSelected with false, which clears nobody further, so the
    // calls end there.
    if (selected)
        ClearSiblingChoice(*this, "menu_select");
    if (cGameObject* selection = m_selection.Get())
        selection->SetVisible(m_selected);
}

bool cGameMenuItem::OnInput()
{
    m_hover = m_transform.m_localBounds.HitByRay(GetPointerRay());
    if (m_hover && IsPrimaryButtonReleased()) {
        // Selected first, so the handler sees the new choice; an item already selected still
        // fires.
        SetSelected(true);
        m_onClick.Invoke(this);
    }
    return false;
}

void cGameMenuItem::Update(float dt)
{
    cGameObject::Update(dt);
    ApplyOutlineSwitch(*this);
}
