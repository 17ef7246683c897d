#include "engine/core/singletone_base.h"

#include <algorithm>

#include "engine/core/log.h"

namespace {

struct cRegistry {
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
    if (registry.initialisationFinished)
        ENGINE_LOG(0, "Detected memory problem: singleton creation after app initialization");
    registry.entries.push_front(this);
}

SingletoneBase::~SingletoneBase() = default;

void SingletoneBase::DestroyAll()
{
    cRegistry& registry = Registry();
    while (!registry.entries.empty()) {
        auto first = registry.entries.begin();
        SingletoneBase* object = *first;
        // Mark the entry taken so that OrderBefore/DestroyLast from the destructor
        // cannot move it from under us.
        *first = nullptr;
        delete object;
        if (!registry.entries.empty()) {
            // New singletons may sit in front of it now; remove exactly the entry taken.
            registry.entries.erase(first);
        }
    }
}

void SingletoneBase::Destroy(SingletoneBase* object)
{
    auto& entries = Registry().entries;
    auto it = std::find(entries.begin(), entries.end(), object);
    if (it == entries.end())
        return;
    entries.erase(it);
    delete object;
}

void SingletoneBase::OrderBefore(SingletoneBase* a, SingletoneBase* b)
{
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
    auto& entries = Registry().entries;
    const auto ia = std::find(entries.begin(), entries.end(), a);
    if (ia == entries.end() || std::find(entries.begin(), ia, b) != ia)
        return;
    OrderBefore(a, b);
}

void SingletoneBase::DestroyLast(SingletoneBase* object)
{
    auto& entries = Registry().entries;
    auto it = std::find(entries.begin(), entries.end(), object);
    if (it != entries.end())
        entries.erase(it);
    entries.push_back(object);
}

void SingletoneBase::SetInitialisationFinished(bool finished)
{
    Registry().initialisationFinished = finished;
}

std::list<SingletoneBase*> SingletoneBase::Entries()
{
    return Registry().entries;
}
