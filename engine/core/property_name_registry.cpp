/*
 * Gives each property name one number that stays fixed while the registry lives. Two locks split
 * the work: g_creation covers building the instance, m_lock covers the name map. Callers come in
 * through GetPropertyNameRegistry, which normally costs one atomic read.
 */
#include "engine/core/property_name_registry.h"

#include <atomic>

const char* const kBuiltInPropertyNames[PROPERTY_BUILT_IN_COUNT] = {
    "sort",   "visible", "opaque",    "light_rec",   "collision", "shader",
    "filter", "model",   "intensive", "alpha_blend", "on_delete", "on_input",
};

namespace {
// The getter's fast path; the singleton's own pointer is not safe to read across threads.
std::atomic<cPropertyNameRegistry*> g_registry{nullptr};
std::mutex g_creation;
} // namespace

cPropertyNameRegistry::cPropertyNameRegistry()
{
    for (int32_t id = 0; id < PROPERTY_BUILT_IN_COUNT; ++id)
        m_ids.emplace(kBuiltInPropertyNames[id], id);
}

cPropertyNameRegistry::~cPropertyNameRegistry()
{
    // A getter call after this must not return the dead object.
    g_registry.store(nullptr, std::memory_order_release);
}

int32_t cPropertyNameRegistry::GetId(const std::string& name)
{
    std::lock_guard lock(m_lock);
    auto [it, added] = m_ids.try_emplace(name, 0);
    // The size already counts the new name: the first one after the twelve built-ins gets 13, so
    // 12 is never handed out.
    if (added)
        it->second = static_cast<int32_t>(m_ids.size());
    return it->second;
}

size_t cPropertyNameRegistry::GetCount()
{
    std::lock_guard lock(m_lock);
    return m_ids.size();
}

cPropertyNameRegistry* GetPropertyNameRegistry()
{
    cPropertyNameRegistry* registry = g_registry.load(std::memory_order_acquire);
    if (registry != nullptr)
        return registry;
    std::lock_guard lock(g_creation);
    registry = cPropertyNameRegistry::GetInstance();
    g_registry.store(registry, std::memory_order_release);
    return registry;
}
