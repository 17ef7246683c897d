#include "engine/core/singletone_base.h"

#include <algorithm>
#include <mutex>

#include "engine/core/log.h"

namespace {

// Loader and splash threads make singletons of their own while the main thread makes others.
// Recursive: ordering calls go through one another. Never held across a destructor, which may
// wait for a thread that makes a singleton.
struct cRegistry {
    std::recursive_mutex lock;
    std::list<SingletoneBase*> entries;
    bool initialisationFinished = false;
};

// Built on first use so that static initialisers in any order may register.
cRegistry& Registry()
{
    static cRegistry* registry = new cRegistry();
    return *registry;
}

// The exit-time clean-up sweeps once more (normally finding nothing).
struct cExitSweep {
    ~cExitSweep() { SingletoneBase::DestroyAll(); }
} g_exitSweep;

} // namespace

SingletoneBase::SingletoneBase()
{
    cRegistry& registry = Registry();
    bool late = false;
    {
        std::lock_guard hold(registry.lock);
        late = registry.initialisationFinished;
        registry.entries.push_front(this);
    }
    if (late)
        ENGINE_LOG(0, "Detected memory problem: singleton creation after app initialization");
}

SingletoneBase::~SingletoneBase() = default;

void SingletoneBase::DestroyAll()
{
    cRegistry& registry = Registry();
    for (;;) {
        std::list<SingletoneBase*>::iterator first;
        SingletoneBase* object = nullptr;
        {
            std::lock_guard hold(registry.lock);
            if (registry.entries.empty())
                return;
            first = registry.entries.begin();
            object = *first;
            // Mark the entry taken so that OrderBefore/DestroyLast from the destructor
            // cannot move it from under us.
            *first = nullptr;
        }
        delete object;
        std::lock_guard hold(registry.lock);
        // New singletons may sit in front of it now; remove exactly the entry taken.
        if (!registry.entries.empty())
            registry.entries.erase(first);
    }
}

void SingletoneBase::Destroy(SingletoneBase* object)
{
    {
        std::lock_guard hold(Registry().lock);
        auto& entries = Registry().entries;
        auto it = std::find(entries.begin(), entries.end(), object);
        if (it == entries.end())
            return;
        entries.erase(it);
    }
    delete object;
}

void SingletoneBase::OrderBefore(SingletoneBase* a, SingletoneBase* b)
{
    std::lock_guard hold(Registry().lock);
    if (a == b)
        return;
    auto& entries = Registry().entries;
    auto ia = std::find(entries.begin(), entries.end(), a);
    if (ia == entries.end())
        return;
    auto ib = std::find(entries.begin(), entries.end(), b);
    if (ib == entries.end())
        return;
    entries.erase(ib);
    entries.insert(ia, b);
}

void SingletoneBase::EnsureBefore(SingletoneBase* a, SingletoneBase* b)
{
    std::lock_guard hold(Registry().lock);
    auto& entries = Registry().entries;
    const auto ia = std::find(entries.begin(), entries.end(), a);
    if (ia == entries.end() || std::find(entries.begin(), ia, b) != ia)
        return;
    OrderBefore(a, b);
}

void SingletoneBase::DestroyLast(SingletoneBase* object)
{
    std::lock_guard hold(Registry().lock);
    auto& entries = Registry().entries;
    auto it = std::find(entries.begin(), entries.end(), object);
    if (it != entries.end())
        entries.erase(it);
    entries.push_back(object);
}

void SingletoneBase::SetInitialisationFinished(bool finished)
{
    std::lock_guard hold(Registry().lock);
    Registry().initialisationFinished = finished;
}

std::list<SingletoneBase*> SingletoneBase::Entries()
{
    std::lock_guard hold(Registry().lock);
    return Registry().entries;
}
