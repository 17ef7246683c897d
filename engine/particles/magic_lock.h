#pragma once
// The one lock around every call into the particle kit, which takes no lock of its own (its
// locked type and draw-list cursor are process-wide). Re-entrant: loading an emitter record runs
// the emitter's update, which takes it again.
//
// Order: a thread holding it never acquires or releases a resource, so the resource manager's
// lock is only ever taken before it (a "ptc" resource's first load enters it inside the
// manager's lock), never after.

#include <mutex>

#include "engine/core/singletone_base.h"

class cMagicLock : public cSingleton<cMagicLock> {
public:
    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Created on first use. Create it before any loader thread runs (RegisterMagicTypes does):
// singleton getters are not thread-safe.
inline cMagicLock* GetMagicLock() { return cMagicLock::GetInstance(); }

// Holds the kit lock for a scope.
class cMagicLockGuard {
public:
    cMagicLockGuard()
        : m_lock(GetMagicLock())
    {
        m_lock->Enter();
    }
    ~cMagicLockGuard() { m_lock->Leave(); }
    cMagicLockGuard(const cMagicLockGuard&) = delete;
    cMagicLockGuard& operator=(const cMagicLockGuard&) = delete;

private:
    cMagicLock* m_lock;
};
