#pragma once
// Places a varying number of interchangeable scene objects on a fixed row of layout positions and
// glides them there: taking an object from the pool puts it at the next position, removing one
// lets the ones behind it close the gap, and an object can fly onto another and vanish there.
// A plain member of its owner, driven by the owner's update; it owns no object (the scene does).
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/math.h"
#include "engine/objects/game_object.h"

class cAnimatedSlotList {
public:
    // Entry states.
    enum eState : int32_t { kEntering = 1, kPlaced = 2, kLeaving = 3, kRemoved = 4, kFollowing = 6 };

    struct cEntry {
        // The layout position it moves to.
        int32_t m_index = 0;
        // Held weakly: a target deleted mid-flight counts as reached.
        cObjectRef<cGameObject> m_target;
        int32_t m_state = kEntering;
        // Motion and model animation played while entering or leaving.
        std::string m_animation;
        cObjectRef<cGameObject> m_object;
    };

    // Units per second.
    static constexpr float kSpeed = 250.0f;

    // The pool becomes the objects, the layout their current local matrices in that order; every
    // entry is dropped (its object left as it is).
    void SetSlots(const std::vector<cGameObject*>& objects);
    // The pool's last object, shown at the next layout position and playing `animation`; null
    // when the pool is empty or every layout position is taken.
    cGameObject* Take(const std::string& animation);
    // The object's entry starts leaving with `animation`: hidden once that has ended, dropped in
    // the update after. Nothing for an object without an entry.
    void Remove(cGameObject* object, const std::string& animation);
    // The object's entry flies onto `target` and is dropped when it arrives; the settled callback
    // follows once no entry flies any more. Nothing for an object without an entry.
    void Follow(cGameObject* object, cGameObject* target);
    // Every placed object hidden and back in the pool, in entry order; no settled callback.
    void Clear();
    // One step of `dt` seconds (see the .cpp). The removed callback gets each object dropped in
    // this step, then count changed (1) when the number of entries changed, then settled (1).
    void Update(float dt);

    void SetCountChangedCallback(const cCallbackHandle<int>& callback) { m_countChanged = callback; }
    void SetSettledCallback(const cCallbackHandle<int>& callback) { m_settled = callback; }
    void SetRemovedCallback(const tEventHandler& callback) { m_removed = callback; }

    const std::vector<cEntry>& GetEntries() const { return m_entries; }
    size_t GetPoolSize() const { return m_pool.size(); }
    const std::vector<cMatrix>& GetLayout() const { return m_layout; }
    // Null when the object has no entry.
    const cEntry* FindEntry(const cGameObject* object) const;

private:
    cEntry* Find(const cGameObject* object);

    std::vector<cObjectRef<cGameObject>> m_pool;
    std::vector<cMatrix> m_layout;
    std::vector<cEntry> m_entries;
    cCallbackHandle<int> m_countChanged;
    cCallbackHandle<int> m_settled;
    tEventHandler m_removed;
    bool m_notifyWhenSettled = false;
};
