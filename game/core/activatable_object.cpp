/*
 * Switches pages by running SetTabActive twice, once to turn the old tab off and once to turn the
 * new one on. Code reaches it through SelectTab, a player's press through OnInput, which adds the
 * sound and the callback. Both move m_current only after the two calls, as it names the tab to
 * turn off. Tabs hold weak references, so a button or page may turn null while its index stays
 * valid.
 */
#include "game/core/activatable_object.h"

#include "engine/objects/control_support.h"
#include "engine/resources/resource.h"
#include "game/core/object_animation.h"

ActivatableObject::ActivatableObject(const std::string& name, cGameObject* parent)
    : cGameGeometry(name, parent)
{
}

ActivatableObject::~ActivatableObject() = default;

void ActivatableObject::AddTab(cGameObject* button, cGameForm* page)
{
    if (button == nullptr || page == nullptr)
        return;
    m_tabs.push_back({button, page});
}

cGameObject* ActivatableObject::GetTabButton(int32_t index) const
{
    return IsTab(index) ? m_tabs[static_cast<size_t>(index)].button.Get() : nullptr;
}

cGameForm* ActivatableObject::GetTabPage(int32_t index) const
{
    return IsTab(index) ? m_tabs[static_cast<size_t>(index)].page.Get() : nullptr;
}

void ActivatableObject::SetTabActive(int32_t index, bool active, bool animated)
{
    if (!IsTab(index))
        return;
    cGameObject* button = GetTabButton(index);
    cGameForm* page = GetTabPage(index);
    const char* clip = active ? "activate" : "deactivate";
    if (page != nullptr) {
        if (active)
            page->Show();
        else
            page->Hide();
    }
    PlayObjectAnimation(button, clip);
    if (animated)
        return;
    // Comes after Show or Hide, so the state selected here replaces whatever state they left the
    // page in.
    if (page != nullptr)
        page->SelectState(active ? cGameForm::kWorking : cGameForm::kHidden);
    FinishObjectAnimation(button, clip);
}

void ActivatableObject::SelectTab(int32_t index, bool animated)
{
    // -1 passes this test but does nothing in SetTabActive: from tab 2, SelectTab(-1) turns 2 off
    // and leaves none active.
    if (index != -1 && !IsTab(index))
        return;
    SetTabActive(m_current, false, animated);
    SetTabActive(index, true, animated);
    m_current = index;
}

bool ActivatableObject::OnInput()
{
    if (IsPrimaryButtonPressed()) {
        int32_t chosen = -1;
        // The lowest index wins where buttons overlap.
        for (int32_t i = 0; i < GetTabCount() && chosen < 0; ++i) {
            cGameObject* button = GetTabButton(i);
            // A hidden tab is out of reach: the bonus chapter's journal hides all but its book.
            if (i != m_current && button != nullptr && button->IsEnabled() && button->IsVisibleInTree() &&
                button->GetTransform().m_collisionShape.HitTest(button->GetPointerRay()))
                chosen = i;
        }
        if (chosen >= 0) {
            cResourceHandle sound;
            sound.AssignSoundString(m_switchSound);
            PlaySoundOnce(sound);
            SetTabActive(m_current, false, true);
            SetTabActive(chosen, true, true);
            m_current = chosen;
            // Called last, so an owner asking GetCurrent in the callback gets the new index.
            m_onChange.Invoke(chosen);
        }
    }
    return cGameGeometry::OnInput();
}
