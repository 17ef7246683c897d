/*
 * Creates resources by type name and owns the mounts they come from. A mount calls back into
 * CreateResource while it loads, so types and aliases should be registered before AddResourceFile;
 * an unknown type becomes a "data" resource. The three static members hold the state of the single
 * instance, and lookups and releases are refused as soon as its destruction starts.
 */
#include "engine/resources/resource_manager.h"

#include <algorithm>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/resources/data_resource.h"
#include "engine/resources/resource_file.h"
#include "engine/resources/xml_resource.h"

cResourceManager* cResourceManager::GetInstance()
{
    // During destruction s_instance is still set but s_created is already false, so callers get
    // null. Afterwards s_shuttingDown keeps a late caller from creating a second manager.
    if (s_instance == nullptr && !s_shuttingDown) {
        s_instance = new cResourceManager();
        s_created = true;
    }
    return s_created ? s_instance : nullptr;
}

cResourceManager::cResourceManager()
{
    RegisterType("xml", cXmlResource::Create);
    RegisterAlias("xml", "xml");
    m_descriptionHandlers["resource"] =
        MakeCallback<cResourceManager, cXmlNode*>(this, &cResourceManager::HandleResourceElement);
}

cResourceManager::~cResourceManager()
{
    // Refuse releases and lookups before any mount goes: a resource being deleted may
    // still hold handles to resources of mounts deleted before it.
    s_shuttingDown = true;
    s_created = false;
    std::map<std::string, std::unique_ptr<cResourceFile>> mounts;
    // The member map is emptied before the first mount goes, so code run by a dying resource finds
    // no half-destroyed mount in it.
    mounts.swap(m_mounts);
    for (auto& [name, mount] : mounts)
        mount.reset();
    mounts.clear();
    m_descriptionHandlers.clear();
    s_instance = nullptr;
}

void cResourceManager::EndShutDown()
{
    // The destructor clears s_instance last, so a call made while it is still running changes
    // nothing.
    if (s_instance == nullptr)
        s_shuttingDown = false;
}

void cResourceManager::RegisterType(const std::string& typeName, tResourceCreator creator)
{
    m_types[typeName] = creator;
}

void cResourceManager::RegisterAlias(const std::string& alias, const std::string& typeName)
{
    m_aliases[alias] = typeName;
}

std::string cResourceManager::GetTypeForAlias(const std::string& alias) const
{
    auto it = m_aliases.find(alias);
    return it != m_aliases.end() ? it->second : std::string();
}

cResource* cResourceManager::CreateResource(const std::string& typeName, const std::string& name,
                                            const cResourceLocation& location)
{
    auto it = m_types.find(typeName);
    // A type registered with a null creator is treated like an unknown one.
    if (it == m_types.end() || it->second == nullptr)
        return cDataResource::Create(name, location);
    return it->second(name, location);
}

cResource* cResourceManager::CreateResourceForAlias(const std::string& alias, const std::string& name,
                                                    const cResourceLocation& location)
{
    return CreateResource(GetTypeForAlias(alias), name, location);
}

void cResourceManager::AddResourceFile(const std::string& name)
{
    if (m_mounts.count(name) != 0)
        return;
    // The mount loads completely before it enters the map. A damaged pack is entered too, which
    // lets DescribeDamagedMounts report it, and adding the same name again does not retry it.
    auto mount = std::make_unique<cResourceFile>(name);
    m_mounts[name] = std::move(mount);
}

void cResourceManager::RemoveResourceFile(const std::string& name)
{
    auto it = m_mounts.find(name);
    if (it == m_mounts.end())
        return;
    std::unique_ptr<cResourceFile> mount = std::move(it->second);
    // The name leaves the map before the mount is deleted, so nothing can look it up while its
    // resources are going.
    m_mounts.erase(it);
    mount.reset();
}

std::string cResourceManager::DescribeDamagedMounts() const
{
    std::string damaged;
    // Runs in the order of the map, sorted by name, and gives for example "pack a (truncated
    // header); pack b (truncated directory)".
    for (const auto& [name, mount] : m_mounts)
        if (!mount->GetDamage().empty())
            damaged += (damaged.empty() ? "pack " : "; pack ") + name + " (" + mount->GetDamage() + ")";
    return damaged;
}

bool cResourceManager::BuildResourceFile(const std::string& name, cStream& destination, int method)
{
    auto it = m_mounts.find(name);
    if (it == m_mounts.end())
        return false;
    it->second->WritePack(destination, method);
    return true;
}

int32_t cResourceManager::Release(cResource* resource)
{
    // The flag is tested before the resource is touched: during shutdown a handle may point to one
    // that is already deleted.
    if (resource == nullptr || !s_created)
        return -1;
    return resource->Release();
}

int32_t ReleaseResource(cResource* resource)
{
    cResourceManager* manager = cResourceManager::GetInstance();
    return manager != nullptr ? manager->Release(resource) : -1;
}

void cResourceManager::DumpResourceList(const ResourceRegistry& registry, const char* typeName)
{
    // The entries are collected first because the total is logged above them and they are sorted
    // by size.
    std::vector<ResourceInfo> infos;
    uint32_t total = 0;
    for (const auto& [name, resource] : registry.Entries()) {
        if (resource->GetRefCount() <= 0)
            continue;
        ResourceInfo info;
        resource->GetInfo(info);
        total += info.size;
        infos.push_back(std::move(info));
    }
    // Bytes to decimal megabytes: 2500000 is logged as 2.50.
    const double megabytes = static_cast<float>(total) * 1e-6f;
    ENGINE_LOG(LOG_INFO, "beginning dumping resource list");
    ENGINE_LOG(LOG_INFO, "resource type: %s", typeName);
    ENGINE_LOG(LOG_INFO, "total size: %3.2f", megabytes);
    std::sort(infos.begin(), infos.end(), [](const ResourceInfo& a, const ResourceInfo& b) { return a.size > b.size; });
    for (const ResourceInfo& info : infos) {
        ENGINE_LOG(LOG_INFO, "name: %s", info.name.c_str());
        ENGINE_LOG(LOG_INFO, "size: %3.2f", static_cast<double>(static_cast<float>(info.size) * 1e-6f));
    }
    ENGINE_LOG(LOG_INFO, "total size: %3.2f", megabytes);
}
