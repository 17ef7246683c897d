/*
 * Turns a file's bytes into an open kit file and a map from emitter name to loaded handle, and
 * keeps the registry through which such resources are found by name. Load fills m_file and
 * m_emitters, FindEmitter reads the map, and Unload closes the file and drops the handles with it.
 * A nonzero m_file means there is a file to close, so both Load and the destructor test it.
 */
#include "engine/particles/magic_emitter_resource.h"

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/particles/magic_lock.h"
#include "engine/resources/resource_manager.h"

MagicEmitterResource::~MagicEmitterResource()
{
    // A resource destroyed while loaded (the manager's teardown) still closes its file.
    if (m_file != 0)
        Unload();
}

bool MagicEmitterResource::Load()
{
    cMemoryStream bytes;
    const bool read = GetLocation().Read(bytes);
    cMagicLockGuard lock;
    // A reload closes the old file first, even when the new bytes could not be read. Unload takes
    // the lock again, which the recursive mutex allows.
    if (m_file != 0)
        Unload();
    if (read)
        m_file = Magic_OpenFileInMemory(bytes.GetBuffer(), bytes.GetSize());
    if (m_file == 0) {
        const std::string& origin = GetLocation().GetOrigin();
        ENGINE_LOG(LOG_ERROR, "failed to load magic emitter \"%s\" from %s", GetName().c_str(),
                   origin.empty() ? "its bytes" : origin.c_str());
        return false;
    }
    const std::string name = Magic_FindFirst(m_file, nullptr, 3);
    // A file without an emitter still counts as loaded; the map stays empty and FindEmitter gives
    // 0.
    if (!name.empty())
        m_emitters[name] = Magic_LoadEmitter(m_file, name.c_str());
    return true;
}

bool MagicEmitterResource::Unload()
{
    cMagicLockGuard lock;
    if (m_file != 0)
        Magic_CloseFile(m_file);
    m_file = 0;
    m_emitters.clear();
    return true;
}

void MagicEmitterResource::Register()
{
    GetPtcResourceRegistry().Add(this);
}

void MagicEmitterResource::Unregister()
{
    GetPtcResourceRegistry().Remove(this);
}

tMagicEmitter MagicEmitterResource::FindEmitter(const std::string& name) const
{
    cMagicLockGuard lock;
    auto it = m_emitters.find(name);
    if (it == m_emitters.end())
        it = m_emitters.begin();
    return it != m_emitters.end() ? it->second : 0;
}

cResource* MagicEmitterResource::Create(const std::string& name, const cResourceLocation& location)
{
    return new MagicEmitterResource(name, location);
}

ResourceRegistry& GetPtcResourceRegistry()
{
    // Never destroyed: resources may unregister during the exit sweep.
    static ResourceRegistry* registry = new ResourceRegistry();
    return *registry;
}

MagicEmitterResource* FindPtc(const std::string& name)
{
    cResource* resource = GetPtcResourceRegistry().Find(name);
    auto* ptc = dynamic_cast<MagicEmitterResource*>(resource);
    // Find added a reference. The caller gets null here and could not give it back.
    if (resource != nullptr && ptc == nullptr)
        ReleaseResource(resource);
    return ptc;
}

void RegisterPtcResourceType()
{
    cResourceManager* manager = GetResourceManager();
    if (manager == nullptr)
        return;
    manager->RegisterType("ptc", &MagicEmitterResource::Create);
    manager->RegisterAlias("ptc", "ptc");
}
