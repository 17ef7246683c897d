/*
 * Keeps a strip of objects in a row by moving each entry towards its layout position in every
 * update. Objects pass from the pool to an entry in Take and return to the pool once an entry is
 * dropped in Update or by Clear. Remove and Follow only change an entry's state; Update does the
 * moving, hiding and dropping and then calls the owner back. SetSlots has to come first, as
 * without a layout Take has nothing to hand out.
 */
#include "game/panel/animated_slot_list.h"

#include <algorithm>
#include <cmath>

namespace {

// The last step lands on the target only up to float rounding, so arrival is a small distance and
// not exactly zero.
constexpr float kArrived = 0.00001f;

void PlaceLocal(cGameObject* object, const cMatrix& local)
{
    cTransformNode& transform = object->GetTransform();
    transform.m_localMatrix = local;
    transform.m_worldDirty = true;
    object->ApplyMotion(false);
}

// Take and Remove start a motion and a model animation under the same name, so an entry has
// finished only when both have ended.
bool IsPlaying(cGameObject* object, const std::string& animation)
{
    return object->IsMotionPlaying(animation) || object->IsAnimationPlaying(animation);
}

}  // namespace

// The pointers must not be null, since each object's matrix is read here. The number of objects
// also fixes how many entries fit at once.
void cAnimatedSlotList::SetSlots(const std::vector<cGameObject*>& objects)
{
    m_pool.assign(objects.begin(), objects.end());
    m_layout.clear();
    for (cGameObject* object : objects)
        m_layout.push_back(object->GetTransform().m_localMatrix);
    m_entries.clear();
}

cGameObject* cAnimatedSlotList::Take(const std::string& animation)
{
    // Objects the scene deleted meanwhile are no longer the pool's.
    while (!m_pool.empty() && m_pool.back().Get() == nullptr)
        m_pool.pop_back();
    if (m_pool.empty())
        return nullptr;
    // Counts on from the last entry's index, not from the number of entries. After a middle entry
    // of 0, 1, 2 is dropped, the last one keeps index 2 until the next update, so a Take before
    // that asks for 3.
    const int32_t index = m_entries.empty() ? 0 : m_entries.back().m_index + 1;
    if (index < 0 || static_cast<size_t>(index) >= m_layout.size())
        return nullptr;
    cGameObject* object = m_pool.back().Get();
    m_pool.pop_back();
    cEntry entry;
    entry.m_index = index;
    entry.m_state = kEntering;
    entry.m_animation = animation;
    entry.m_object = object;
    object->SetVisible(true);
    PlaceLocal(object, m_layout[index]);
    m_entries.push_back(entry);
    object->PlayMotion(animation);
    object->PlayAnimation(animation);
    return object;
}

// Null is refused first because the reference of an entry whose object was deleted also reads as
// null and would match. The result points into m_entries and is good only until that vector
// changes.
cAnimatedSlotList::cEntry* cAnimatedSlotList::Find(const cGameObject* object)
{
    if (object == nullptr)
        return nullptr;
    for (cEntry& entry : m_entries)
        if (entry.m_object.Get() == object)
            return &entry;
    return nullptr;
}

const cAnimatedSlotList::cEntry* cAnimatedSlotList::FindEntry(const cGameObject* object) const
{
    return const_cast<cAnimatedSlotList*>(this)->Find(object);
}

void cAnimatedSlotList::Remove(cGameObject* object, const std::string& animation)
{
    cEntry* entry = Find(object);
    if (entry == nullptr)
        return;
    // The entry keeps its place in the strip while its animation plays, so the ones behind close
    // the gap only after it is dropped.
    entry->m_state = kLeaving;
    entry->m_animation = animation;
    object->PlayMotion(animation);
    object->PlayAnimation(animation);
}

void cAnimatedSlotList::Follow(cGameObject* object, cGameObject* target)
{
    cEntry* entry = Find(object);
    if (entry == nullptr)
        return;
    entry->m_target = target;
    entry->m_state = kFollowing;
    // Remembered until Update finds no entry flying, so that several flights end in one settled
    // call.
    m_notifyWhenSettled = true;
}

void cAnimatedSlotList::Clear()
{
    // Reset first, so that flights cut short here do not report as settled in a later update.
    m_notifyWhenSettled = false;
    for (cEntry& entry : m_entries) {
        if (cGameObject* object = entry.m_object.Get()) {
            object->SetVisible(false);
            m_pool.push_back(object);
        }
    }
    m_entries.clear();
}

void cAnimatedSlotList::Update(float dt)
{
    // At 250 units per second, a frame of 0.02 seconds moves an object by at most 5 units.
    const float step = kSpeed * dt;
    const size_t before = m_entries.size();
    // Held weakly, because one handler may delete an object that a later call would still pass on.
    std::vector<cObjectRef<cGameObject>> removed;
    int32_t running = 0;
    for (size_t i = 0; i < m_entries.size();) {
        cEntry& entry = m_entries[i];
        // A dropped entry still takes its place in this walk: the ones behind move up next time.
        entry.m_index = running++;
        cGameObject* object = entry.m_object.Get();
        if (object == nullptr) {
            m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        cMatrix current = object->GetTransform().m_localMatrix;
        cGameObject* target = entry.m_state == kFollowing ? entry.m_target.Get() : nullptr;
        // A target gone mid-flight counts as reached, so the strip settles.
        if (entry.m_state == kFollowing && target == nullptr) {
            entry.m_state = kRemoved;
        } else {
            // Goal and object are compared by local matrices, so a target should share the
            // object's parent space. The layout cannot be empty here, since Take adds an entry
            // only for a position it has.
            const cMatrix& goal = target != nullptr ? target->GetTransform().m_localMatrix
                                                    : m_layout[std::min<size_t>(entry.m_index, m_layout.size() - 1)];
            const float dx = goal.m[12] - current.m[12];
            const float dy = goal.m[13] - current.m[13];
            const float d = std::sqrt(dx * dx + dy * dy);
            // Tested before the move, so an object that reaches its target in this step is dropped
            // in the next update. One found arrived goes on to the removal branch below in the
            // same pass.
            if (entry.m_state == kFollowing && d < kArrived)
                entry.m_state = kRemoved;
            cVector3 direction{dx, dy, 0.0f};
            direction.Normalize();
            // Never further than the distance left: with 3 units to go and a step of 5 it moves 3,
            // so it cannot overshoot and swing back.
            const float move = std::min(step, d);
            current.m[12] += direction.x * move;
            current.m[13] += direction.y * move;
            PlaceLocal(object, current);
        }
        if (entry.m_state == kEntering) {
            if (!IsPlaying(object, entry.m_animation))
                entry.m_state = kPlaced;
        } else if (entry.m_state == kLeaving) {
            if (!IsPlaying(object, entry.m_animation)) {
                object->SetVisible(false);
                entry.m_state = kRemoved;
            }
        } else if (entry.m_state == kRemoved) {
            object->SetVisible(false);
            removed.push_back(object);
            m_pool.push_back(object);
            // The erase invalidates the entry reference and moves the next entry to i, so the loop
            // goes on without advancing.
            m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
    // The owner's handlers run after the walk, so that they may take or remove again.
    for (const cObjectRef<cGameObject>& object : removed)
        if (object.Get() != nullptr)
            m_removed.Invoke(object.Get());
    // Compared after the handlers have run: one drop made up for by one Take in a handler leaves
    // the number unchanged and brings no call.
    if (m_entries.size() != before)
        m_countChanged.Invoke(1);
    if (m_notifyWhenSettled &&
        std::none_of(m_entries.begin(), m_entries.end(), [](const cEntry& e) { return e.m_state == kFollowing; })) {
        // Cleared before the call, so that a handler may start a new flight with Follow and be
        // told of that one too.
        m_notifyWhenSettled = false;
        m_settled.Invoke(1);
    }
}
