/*
 * Keeps one search's list of items still to find in step with its record in the profile. On a
 * click TakeClick picks an item, then Found marks it in the record, unlists it and reports to the
 * manager. The record is looked up on each use and not kept, because it can vanish while the
 * control lives. A control ends only after both Close and the loss of its record, which IsFinished
 * checks.
 */
#include "game/search/ispy_control.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/property_set.h"
#include "engine/objects/game_object.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/search/ispy_manager.h"

namespace {

const char kOpen[] = "ispy_open";
const char kClose[] = "ispy_close";

float Depth(cGameObject* object)
{
    return object->GetTransform().m_worldMatrix.m[14];
}

void PlayBoth(cGameObject* object, const char* name)
{
    if (object == nullptr)
        return;
    object->PlayAnimation(name);
    object->PlayMotion(name);
}

}  // namespace

// The owner is a raw pointer that Found and ShowHint use unchecked, so it must be non-null and
// outlive the control.
cIspyControl::cIspyControl(const std::string& name, cIspyManager* owner) : m_owner(owner), m_name(name) {}

cIspyControl::~cIspyControl() = default;

const char* cIspyControl::GetTypeName() const
{
    return "ispy_control";
}

// The type name is virtual, so a derived control is matched with records of its own kind.
IspyRecord* cIspyControl::FindRecord() const
{
    cGameProfile* profile = GetCurrentGameProfile();
    if (profile == nullptr)
        return nullptr;
    for (IspyRecord& record : profile->m_ispyRecords)
        if (record.kind == GetTypeName() && record.name == m_name)
            return &record;
    return nullptr;
}

// Even an empty list sets m_describedKnown, and then every record entry counts as undescribed;
// before the first call none does.
void cIspyControl::SetDescribedNames(const std::vector<IspyItemQuery>& descriptions)
{
    m_described.clear();
    for (const IspyItemQuery& description : descriptions)
        if (cGameObject* object = description.object.Get())
            m_described.insert(object->GetName());
    m_describedKnown = true;
}

bool cIspyControl::IsUndescribed(const std::string& objectName) const
{
    return m_describedKnown && m_described.count(objectName) == 0;
}

void cIspyControl::WarnOnce(const std::string& key, const std::string& text)
{
    if (m_warned.insert(key).second)
        ENGINE_LOG(LOG_WARNING, "Ispy \"%s\": %s", m_name.c_str(), text.c_str());
}

// With m_items empty, a record holding a found cup and an unfound key is still incomplete, unless
// the location's descriptions are known and have no key.
bool cIspyControl::IsComplete(bool) const
{
    if (!m_items.empty())
        return false;
    const IspyRecord* record = FindRecord();
    if (record == nullptr)
        return true;
    return std::all_of(record->items.begin(), record->items.end(),
                       [this](const auto& entry) { return entry.second.IsFound() || IsUndescribed(entry.first); });
}

void cIspyControl::SetFound(const IspyItemQuery& item)
{
    IspyRecord* record = FindRecord();
    cGameObject* object = item.object.Get();
    if (record != nullptr && object != nullptr)
        record->items[object->GetName()].SetFound(true);
}

void cIspyControl::Open()
{
    m_closed = false;
    if (IspyRecord* record = FindRecord())
        record->open = true;
    PlayBoth(m_panelObject.Get(), kOpen);
}

void cIspyControl::Close()
{
    m_closed = true;
    if (IspyRecord* record = FindRecord())
        record->open = false;
    PlayBoth(m_panelObject.Get(), kClose);
}

// Items are appended, and their order matters: TakeClick and ShowHint both settle for the first
// match.
bool cIspyControl::AddItem(const IspyItemQuery& item)
{
    if (std::find(m_items.begin(), m_items.end(), item) != m_items.end())
        return false;
    m_items.push_back(item);
    return true;
}

// A closed control whose record remains is not finished, so it can be opened again. UpdateControls
// polls this and deletes the control on true.
bool cIspyControl::IsFinished()
{
    if (!m_closed || FindRecord() != nullptr)
        return false;
    if (cGameObject* panel = m_panelObject.Get(); panel != nullptr && (panel->IsAnimationPlaying(kClose) || panel->IsMotionPlaying(kClose)))
        return false;
    m_panelObject.Reset();
    return true;
}

bool cIspyControl::TakeClick(IspyItemQuery& query)
{
    // A list without its panel object still takes clicks: the search must stay playable.
    if (cGameObject* panel = m_panelObject.Get(); panel != nullptr && !panel->IsVisible())
        return false;
    cGameObject* reference = query.object.Get();
    for (const IspyItemQuery& item : m_items) {
        cGameObject* object = item.object.Get();
        if (object == nullptr || !IsClickEnabled(object) || !object->IsVisibleInTree() ||
            !object->GetTransform().m_collisionShape.HitTest(object->GetPointerRay()))
            continue;
        // Smaller z is nearer: an item at -1000 beats a reference at -900, while one at equal
        // depth is passed over.
        if (reference != nullptr && !(Depth(object) < Depth(reference)))
            continue;
        if (GetPropertyValue(object->GetProperties(), "manual") == "true")
            continue;
        query = item;
        return true;
    }
    return false;
}

void cIspyControl::Found(const IspyItemQuery& item)
{
    // Copied because the argument may refer to an element of m_items, which the erase below would
    // overwrite or destroy.
    const IspyItemQuery found = item;
    m_owner->PlayFindSound();
    SetFound(found);
    if (auto it = std::find(m_items.begin(), m_items.end(), found); it != m_items.end())
        m_items.erase(it);
    m_owner->SetFoundByLastClick();
}

bool cIspyControl::ShowHint() const
{
    cInGamePanel* panel = m_owner->GetPanel();
    if (panel == nullptr)
        return false;
    GameMainForm* game = GetGameMainForm();
    // A busy help takes the hint over: if it has no target the answer is false, and the items are
    // not tried.
    if (cInGameHelp* help = game != nullptr ? game->GetHelpManager() : nullptr; help != nullptr && help->IsBusy()) {
        cGameObject* target = help->GetTarget();
        if (target == nullptr)
            return false;
        panel->GetHint().PointAt(2, target->GetTransform().m_worldMatrix.GetTranslation(), std::string());
        return true;
    }
    for (const IspyItemQuery& item : m_items) {
        cGameObject* object = item.object.Get();
        if (object != nullptr && object->IsVisibleInTree() && object->IsEnabledInTree() && IsClickEnabled(object)) {
            panel->GetHint().PointAt(2, object->GetTransform().m_worldMatrix.GetTranslation(), std::string());
            return true;
        }
    }
    return false;
}

// The items go even when there is no profile. A pointer that FindRecord gave to the erased record
// is dead afterwards.
void cIspyControl::Forget()
{
    m_items.clear();
    cGameProfile* profile = GetCurrentGameProfile();
    if (profile == nullptr)
        return;
    auto& records = profile->m_ispyRecords;
    auto it = std::find_if(records.begin(), records.end(),
                           [this](const IspyRecord& record) { return record.kind == GetTypeName() && record.name == m_name; });
    if (it != records.end())
        records.erase(it);
}

// Settles both things the base IsComplete looks at, the list and the record's entries; no sound
// plays and the manager is not told.
void cIspyControl::SetAllFound()
{
    m_items.clear();
    if (IspyRecord* record = FindRecord())
        for (auto& entry : record->items)
            entry.second.SetFound(true);
}

void cIspyControl::ToggleShowItems()
{
    m_showItems = !m_showItems;
    for (const IspyItemQuery& item : m_items)
        if (cGameObject* object = item.object.Get())
            object->SetDrawMode(m_showItems ? 1 : 0);
}
