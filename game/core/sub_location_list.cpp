/*
 * Tracks the close-ups made for one location form and which of them is open over it. GetOrCreate
 * and Add fill the list; Open, SetOpen, Close and Update keep m_open in step with what is on
 * screen. Find, FindLocationOf and HideDisappearing go down the tree through each sub-location's
 * own list, while the remaining calls go over this list's direct entries.
 */
#include "game/core/sub_location_list.h"

#include <algorithm>

#include "engine/objects/cursor_set.h"
#include "game/core/game_logic.h"
#include "game/core/game_main_form.h"
#include "game/core/location_form.h"

cSubLocationList::cSubLocationList(cLocationForm* owner) : m_owner(owner) {}

void cSubLocationList::Add(cLocationForm* subLocation)
{
    // A form added twice keeps one entry, so the loops below handle it once.
    if (std::find(m_subLocations.begin(), m_subLocations.end(), subLocation) == m_subLocations.end())
        m_subLocations.push_back(subLocation);
}

cLocationForm* cSubLocationList::GetOrCreate(const std::string& name)
{
    for (cLocationForm* subLocation : m_subLocations)
        if (subLocation->GetName() == name)
            return subLocation;
    // The new form lists itself.
    return new cLocationForm(m_owner, name);
}

void cSubLocationList::Open(cLocationForm* subLocation)
{
    if (subLocation == nullptr)
        return;
    if (GameMainForm* game = GetGameMainForm())
        game->ClearCursorTooltip();
    if (cCursorSet* cursors = cCursorSet::GetInstance())
        cursors->SetCursor("cursor");
    // Recorded before Show, so code that Show runs already finds it through GetOpen.
    m_open = subLocation;
    subLocation->Show();
}

void cSubLocationList::SetOpen(cLocationForm* subLocation)
{
    m_open = subLocation;
    if (subLocation != nullptr)
        subLocation->SetVisible(true);
}

void cSubLocationList::Close(bool fade)
{
    if (m_open == nullptr) {
        if (m_owner->GetParentLocation() != nullptr)
            m_owner->Hide();
        return;
    }
    cLocationForm* open = m_open;
    // Emptied before Hide, so GetOpen answers null while the form is still fading out.
    m_open = nullptr;
    if (fade) {
        // The flag is off just for this Hide and ends up true, whatever it was before.
        open->SetCloseInstantly(false);
        open->Hide();
        open->SetCloseInstantly(true);
        return;
    }
    open->Hide();
}

bool cSubLocationList::Update(float)
{
    // Catches a sub-location that went invisible without Close; one still fading is visible and
    // stays recorded.
    if (m_open != nullptr && !m_open->IsVisible())
        m_open = nullptr;
    return true;
}

void cSubLocationList::HideDisappearing()
{
    for (cLocationForm* open = m_open; open != nullptr;) {
        if (open->GetState() == cGameForm::kDisappear)
            open->SetVisible(false);
        cSubLocationList* list = open->GetSubLocations();
        // With A open over the owner and B over A, A is checked, then B; the walk ends where a
        // form has no list or nothing open.
        open = list != nullptr ? list->GetOpen() : nullptr;
    }
}

cLocationForm* cSubLocationList::Find(const std::string& name) const
{
    if (m_owner->GetName() == name)
        return m_owner;
    for (cLocationForm* subLocation : m_subLocations) {
        cSubLocationList* list = subLocation->GetSubLocations();
        // Without a list there is no recursive call to compare the name, so it is compared here.
        if (list == nullptr) {
            if (subLocation->GetName() == name)
                return subLocation;
            continue;
        }
        if (cLocationForm* found = list->Find(name))
            return found;
    }
    return nullptr;
}

cLocationForm* cSubLocationList::FindLocationOf(const cGameObject* object) const
{
    if (object == nullptr || !object->IsInSubtreeOf(m_owner))
        return nullptr;
    for (cLocationForm* subLocation : m_subLocations) {
        cSubLocationList* list = subLocation->GetSubLocations();
        if (list == nullptr) {
            if (object->IsInSubtreeOf(subLocation))
                return subLocation;
            continue;
        }
        if (cLocationForm* found = list->FindLocationOf(object))
            return found;
    }
    // The object is under the owner but no sub-location claimed it, so the owner is the deepest
    // holder.
    return m_owner;
}

void cSubLocationList::StartLevelAll()
{
    for (cLocationForm* subLocation : m_subLocations)
        if (cGameLogic* logic = subLocation->GetLogic())
            logic->StartLevel();
}

void cSubLocationList::DetachAll()
{
    // The entries stay in m_subLocations, which is how AttachAll finds them again; a form parented
    // elsewhere is left alone by both.
    for (cLocationForm* subLocation : m_subLocations)
        if (subLocation->GetParent() == m_owner)
            subLocation->SetParent(nullptr, false);
}

void cSubLocationList::AttachAll()
{
    for (cLocationForm* subLocation : m_subLocations)
        if (subLocation->GetParent() == nullptr)
            subLocation->SetParent(m_owner, false);
}

void cSubLocationList::SaveAll()
{
    for (cLocationForm* subLocation : m_subLocations)
        subLocation->SaveState();
}
