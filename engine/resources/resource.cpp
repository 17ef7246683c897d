/*
 * Ties resources to their bytes and their lifetime. A handle or a Find function looks a name up in
 * a registry and acquires the resource; the first reference makes it load, normally by having its
 * location read a source stream or a loose file, and the last release unloads it. The count is
 * atomic, and its steps between 0 and 1 are made under the manager's lock while a manager exists,
 * so loading and unloading do not overlap. Registries hold plain pointers without counting them,
 * so a resource has to be unregistered before it is freed.
 */
#include "engine/resources/resource.h"

#include <mutex>

#include "engine/core/log.h"
#include "engine/resources/archiver.h"
#include "engine/resources/resource_manager.h"

// ---- cResourceLocation -----------------------------------------------------------------------

cResourceLocation::cResourceLocation(cSharedRef<cStream> source, const std::string& path,
                                     const std::string& method, bool described, const std::string& origin)
    : m_source(std::move(source))
    , m_path(path)
    , m_method(method)
    , m_described(described)
    , m_origin(origin)
{
}

void cResourceLocation::SetSource(cStream* stream)
{
    m_source = cSharedRef<cStream>(stream);
}

// An opened file is kept as the source, so later calls to Read and GetSize take their source
// branch instead of opening the path again.
cStream* cResourceLocation::GetStream()
{
    if (m_source)
        return m_source.Get();
    if (m_path.empty())
        return nullptr;
    auto* file = new cFileStream(m_path, 3, 2, 2);
    if (!file->IsOpen()) {
        // Nothing owns the stream until SetSource, so it has to be deleted by hand here.
        delete file;
        return nullptr;
    }
    SetSource(file);
    return file;
}

bool cResourceLocation::Read(cMemoryStream& memory)
{
    // The codecs decode into an empty stream.
    memory.SetSize(0);
    if (m_source) {
        // An empty method means the source's bytes are stored as they are and need no codec.
        if (!m_method.empty()) {
            // A failed decoding yields nothing rather than part of a block.
            if (!GetArchiverRegistry().UncompressInto(*m_source, memory, m_method, GetOrigin()) ||
                memory.GetSize() == 0) {
                memory.SetSize(0);
                return false;
            }
        } else {
            // Only the decoding branch treats an empty result as failure; a stored source of 0
            // bytes still returns true.
            memory.CopyFrom(*m_source, cStream::kAll);
        }
        memory.Seek(0, 0);
        return true;
    }
    if (m_path.empty())
        return false;
    // The path is read raw, whatever m_method says. The stream is local and does not become the
    // source, so the next Read opens the file again.
    cFileStream file(m_path, 3, 2, 2);
    if (!file.IsOpen())
        return false;
    memory.CopyFrom(file, cStream::kAll);
    memory.Seek(0, 0);
    return true;
}

uint32_t cResourceLocation::GetSize()
{
    // For an encoded entry this is the size of the encoded block, not of the bytes Read delivers,
    // since nothing is decoded here.
    if (m_source)
        return m_source->GetSize();
    if (m_path.empty())
        return 0;
    cFileStream file(m_path, 3, 2, 2);
    return file.IsOpen() ? file.GetSize() : 0;
}

// ---- cResource -------------------------------------------------------------------------------

cResource::cResource(const std::string& name, const cResourceLocation& location)
    : m_name(name)
    , m_location(location)
{
}

cResource::~cResource() = default;

// A type that overrides this must override Unregister for the same registry, or its entry stays
// behind when it is removed.
void cResource::Register()
{
    GetBaseResourceRegistry().Add(this);
}

void cResource::Unregister()
{
    GetBaseResourceRegistry().Remove(this);
}

void cResource::ReadData(cStream& destination)
{
    // Reading into a temporary first leaves the destination untouched when the location cannot be
    // read.
    cMemoryStream memory;
    if (m_location.Read(memory))
        destination.CopyFrom(memory, cStream::kAll);
}

bool cResource::ReadStoredPackedForm(cStream& destination)
{
    // A described resource's location points at its description file, so its bytes there would be
    // XML and not the packed form.
    if (GetRefCount() != 0 || m_location.IsDescribed())
        return false;
    // The qualified name bypasses the virtual call; an override of ReadData that calls this method
    // would otherwise be entered again without end.
    cResource::ReadData(destination);
    return true;
}

void cResource::LoadFromNode(cXmlNode&) {}

void cResource::GetInfo(ResourceInfo& info)
{
    info.name = m_name;
    info.size = m_location.GetSize();
}

int32_t cResource::Acquire()
{
    // Fast path: a loaded resource only counts.
    int32_t count = m_refCount.load();
    // This loop never raises the count from 0. A failed exchange reloads count, so if another
    // thread has dropped it to 0 meanwhile, the loop ends and the locked path below decides about
    // loading.
    while (count != 0) {
        if (m_refCount.compare_exchange_weak(count, count + 1))
            return count + 1;
    }
    cResourceManager* manager = cResourceManager::GetInstance();
    // The mutex is recursive, so a Load that acquires further resources can take it again on the
    // same thread. Without a manager the lock stays empty.
    std::unique_lock<std::recursive_mutex> lock;
    if (manager != nullptr)
        lock = std::unique_lock<std::recursive_mutex>(manager->GetLock());
    // Another thread may have loaded it while this one waited.
    if (m_refCount.load() == 0) {
        // The count still reads 0 during the load, so other threads skip the fast path and wait
        // for the lock instead of using a half-loaded resource.
        if (m_location.IsDescribed())
            LoadDescribed();
        else
            Load();
    }
    // Raised only after loading has ended and whatever its result, so each Acquire needs its
    // matching Release even after a failed load.
    return m_refCount.fetch_add(1) + 1;
}

int32_t cResource::Release()
{
    int32_t count = m_refCount.load();
    // Only counts above 1 are lowered without the lock: 3 becomes 2 and returns, while 1 leaves
    // the loop for the locked path.
    while (count > 1) {
        if (m_refCount.compare_exchange_weak(count, count - 1))
            return count - 1;
    }
    if (count <= 0)
        return count;
    // What may be the last reference goes under the lock, so that no first load of
    // another thread runs while this one unloads; the count is read again there.
    cResourceManager* manager = cResourceManager::GetInstance();
    std::unique_lock<std::recursive_mutex> lock;
    if (manager != nullptr)
        lock = std::unique_lock<std::recursive_mutex>(manager->GetLock());
    // Another thread may have raised the count from 1 to 2 without the lock since the first read;
    // it then drops to 1 here and nothing is unloaded.
    count = m_refCount.load();
    while (count > 0) {
        if (m_refCount.compare_exchange_weak(count, count - 1)) {
            if (count - 1 != 0)
                return count - 1;
            // The count is already 0, so an Acquire on another thread has to wait for the lock and
            // then loads afresh.
            Unload();
            return m_refCount.load();
        }
    }
    return count;
}

// ---- ResourceRegistry ------------------------------------------------------------------------

void ResourceRegistry::Add(cResource* resource)
{
    const std::string& name = resource->GetName();
    auto it = m_entries.find(name);
    if (it != m_entries.end()) {
        // Unnamed resources all share the entry "", so replacing one is expected and not worth a
        // warning; Find refuses that name anyway.
        if (!name.empty())
            ENGINE_LOG(LOG_WARNING, "Duplicated: %15s  \"%s\"", resource->GetTypeName(), name.c_str());
        // The replaced resource is neither released nor freed; it merely can no longer be found by
        // name.
        it->second = resource;
        return;
    }
    m_entries.emplace(name, resource);
}

void ResourceRegistry::Remove(cResource* resource)
{
    // Also while the manager shuts down: an entry left behind would point at a freed
    // resource once the manager is made again.
    if (m_entries.empty())
        return;
    // The name is read from the resource, so it must still be alive at this point.
    m_entries.erase(resource->GetName());
}

cResource* ResourceRegistry::Find(const std::string& name)
{
    if (name.empty() || cResourceManager::IsShuttingDown())
        return nullptr;
    auto it = m_entries.find(name);
    if (it == m_entries.end())
        return nullptr;
    // The load's result is not checked, so a resource whose load failed is still returned, with
    // its reference counted.
    it->second->Acquire();
    return it->second;
}

std::string ResourceRegistry::GetOrigin(const std::string& name) const
{
    auto it = m_entries.find(name);
    return it != m_entries.end() ? it->second->GetLocation().GetOrigin() : std::string();
}

namespace {
// Alive until the end of the process: mounts may unregister during the exit sweep.
ResourceRegistry& NewRegistry()
{
    return *new ResourceRegistry();
}
} // namespace

ResourceRegistry& GetBaseResourceRegistry()
{
    // Created on the first call. The static is only a reference to a heap object, so no destructor
    // empties the registry at exit.
    static ResourceRegistry& registry = NewRegistry();
    return registry;
}

ResourceRegistry& GetXmlResourceRegistry()
{
    static ResourceRegistry& registry = NewRegistry();
    return registry;
}

ResourceRegistry& GetDataResourceRegistry()
{
    static ResourceRegistry& registry = NewRegistry();
    return registry;
}

ResourceRegistry& GetSoundResourceRegistry()
{
    static ResourceRegistry& registry = NewRegistry();
    return registry;
}

ResourceRegistry& GetSceneResourceRegistry()
{
    static ResourceRegistry& registry = NewRegistry();
    return registry;
}

ResourceRegistry& GetTextureResourceRegistry()
{
    static ResourceRegistry& registry = NewRegistry();
    return registry;
}

ResourceRegistry& GetEffectResourceRegistry()
{
    static ResourceRegistry& registry = NewRegistry();
    return registry;
}

ResourceRegistry& GetGsceneResourceRegistry()
{
    static ResourceRegistry& registry = NewRegistry();
    return registry;
}

ResourceRegistry& GetFontResourceRegistry()
{
    static ResourceRegistry& registry = NewRegistry();
    return registry;
}

ResourceRegistry& GetEmitterResourceRegistry()
{
    static ResourceRegistry& registry = NewRegistry();
    return registry;
}

ResourceRegistry& GetParticleResourceRegistry()
{
    static ResourceRegistry& registry = NewRegistry();
    return registry;
}

// The caller owns the added reference and must release it. Passing the result to
// cResourceHandle::AssignResource adds a second one and does not take over this one.
cResource* FindSoundResource(const std::string& name)
{
    return GetSoundResourceRegistry().Find(name);
}

cResource* FindSceneResource(const std::string& name)
{
    return GetSceneResourceRegistry().Find(name);
}

cResource* FindTextureResource(const std::string& name)
{
    return GetTextureResourceRegistry().Find(name);
}

cResource* FindFontResource(const std::string& name)
{
    return GetFontResourceRegistry().Find(name);
}

cResource* FindEmitterResource(const std::string& name)
{
    return GetEmitterResourceRegistry().Find(name);
}

cResource* FindParticleResource(const std::string& name)
{
    return GetParticleResourceRegistry().Find(name);
}

cResource* FindEffectResource(const std::string& name)
{
    return GetEffectResourceRegistry().Find(name);
}

// ---- cResourceHandle -------------------------------------------------------------------------

cResourceHandle::cResourceHandle(const cResourceHandle& other)
    : m_resource(other.m_resource)
{
    // The other handle already holds a reference, so this only counts up and does not load.
    if (m_resource != nullptr)
        m_resource->Acquire();
}

cResourceHandle& cResourceHandle::operator=(const cResourceHandle& other)
{
    // Acquire first: assigning a handle to itself or to a copy keeps the resource loaded.
    cResource* resource = other.m_resource;
    if (resource != nullptr)
        resource->Acquire();
    if (m_resource != nullptr)
        ReleaseResource(m_resource);
    m_resource = resource;
    return *this;
}

cResourceHandle::~cResourceHandle()
{
    if (m_resource != nullptr)
        ReleaseResource(m_resource);
}

void cResourceHandle::AssignFrom(ResourceRegistry& registry, const std::string& name)
{
    // The result is dropped; the call comes ahead of Find, which asks about the manager's shutdown
    // and may load under its lock.
    cResourceManager::GetInstance();
    cResource* found = registry.Find(name);
    // The extra reference keeps a resource the handle already holds above 0 throughout.
    if (found != nullptr)
        found->Acquire();
    if (m_resource != nullptr)
        ReleaseResource(m_resource);
    m_resource = found;
    // Gives back the extra reference and keeps the one Find added. Reassigning a resource held
    // once runs 1, 2 (Find), 3 (extra), 2 (old reference released), 1.
    if (found != nullptr)
        ReleaseResource(found);
}

void cResourceHandle::AssignResource(cResource* resource)
{
    // Acquired before the old reference is released, so passing the resource already held does not
    // let its count touch 0.
    if (resource != nullptr)
        resource->Acquire();
    if (m_resource != nullptr)
        ReleaseResource(m_resource);
    m_resource = resource;
}

void cResourceHandle::AssignSound(const char* name)
{
    // A null name becomes "", for which Find returns null, so the handle ends up empty.
    AssignFrom(GetSoundResourceRegistry(), name != nullptr ? name : "");
}

void cResourceHandle::AssignSoundString(const std::string& name)
{
    AssignFrom(GetSoundResourceRegistry(), name);
}

void cResourceHandle::AssignScene(const std::string& name)
{
    AssignFrom(GetSceneResourceRegistry(), name);
}

void cResourceHandle::AssignSceneCString(const char* name)
{
    AssignFrom(GetSceneResourceRegistry(), name != nullptr ? name : "");
}

void cResourceHandle::AssignXml(const std::string& name)
{
    AssignFrom(GetXmlResourceRegistry(), name);
}

void cResourceHandle::AssignXml(const char* name)
{
    AssignFrom(GetXmlResourceRegistry(), name != nullptr ? name : "");
}

void cResourceHandle::AssignTexture(const std::string& name)
{
    AssignFrom(GetTextureResourceRegistry(), name);
}

void cResourceHandle::AssignEmitter(const std::string& name)
{
    AssignFrom(GetEmitterResourceRegistry(), name);
}

void cResourceHandle::AssignParticle(const std::string& name)
{
    AssignFrom(GetParticleResourceRegistry(), name);
}

void cResourceHandle::AssignEffect(const char* name)
{
    AssignFrom(GetEffectResourceRegistry(), name != nullptr ? name : "");
}

void ReleaseResourceHandle(cResourceHandle* handle)
{
    // A second call on the same handle finds null and does nothing.
    if (handle == nullptr || handle->m_resource == nullptr)
        return;
    ReleaseResource(handle->m_resource);
    handle->m_resource = nullptr;
}
