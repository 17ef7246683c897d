#pragma once
// The owner of resource sources (mounts) and resource types, and the lock under which
// resources load and pack entries are read.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/singletone_base.h"
#include "engine/core/xml.h"
#include "engine/resources/resource.h"

class cResourceFile;
class cStream;

// Builds a new resource of one type with count 0; the caller owns it.
using tResourceCreator = cResource* (*)(const std::string& name, const cResourceLocation& location);

class cResourceManager : public SingletoneBase {
public:
    // Created on first use; null once the manager has been destroyed, until EndShutDown.
    static cResourceManager* GetInstance();
    static bool IsCreated() { return s_created; }
    // Set from the start of the destruction on, until EndShutDown: lookups and releases are
    // refused, since what is deleted after the manager may hold resources already gone.
    static bool IsShuttingDown() { return s_shuttingDown; }
    // For a process that starts a new run once every singleton has been destroyed (a test, a
    // fuzz input): the next GetInstance makes a new manager. Nothing while a manager exists.
    static void EndShutDown();

    ~cResourceManager() override;

    // A second registration of a name replaces the first.
    void RegisterType(const std::string& typeName, tResourceCreator creator);
    void RegisterAlias(const std::string& alias, const std::string& typeName);
    // Exact match; the empty string when the alias is unknown.
    std::string GetTypeForAlias(const std::string& alias) const;

    // A new, unregistered resource with count 0 that the caller owns; a type name
    // without a creator (also the empty one) gives a "data" resource.
    cResource* CreateResource(const std::string& typeName, const std::string& name,
                              const cResourceLocation& location);
    cResource* CreateResourceForAlias(const std::string& alias, const std::string& name,
                                      const cResourceLocation& location);

    // Mounts a pack file or folder (relative to the current folder) once per name;
    // a name under which nothing exists gives an empty mount.
    void AddResourceFile(const std::string& name);
    // Deletes the mount with its resources; an unknown name does nothing.
    void RemoveResourceFile(const std::string& name);
    // The mounted packs that were refused whole, as "pack <name> (<why>)" joined by "; ", for
    // a line about a resource they would have held; "" when every pack was read.
    std::string DescribeDamagedMounts() const;
    // Writes the mount as a pack (method 0 default archiver, 1 smallest, 2 stored).
    // False only when no such mount exists.
    bool BuildResourceFile(const std::string& name, cStream& destination, int method);
    // Appends the resources that the "resource" elements of a description file declare,
    // in document order (none when it cannot be parsed); the caller owns them.
    void LoadDescriptions(const std::string& file, std::vector<cResource*>& output);
    // Handler of one "resource" element while LoadDescriptions runs.
    void HandleResourceElement(cXmlNode* element);

    // -1 for null or once the manager is destroyed; otherwise cResource::Release.
    int32_t Release(cResource* resource);

    // Logs every resource of the registry with a positive count, largest first, under
    // the heading type name ("itexture" for textures, "gscene" for 3D scenes).
    void DumpResourceList(const ResourceRegistry& registry, const char* typeName);

    // Re-entrant: held around first loads, final releases and every pack entry read.
    std::recursive_mutex& GetLock() { return m_lock; }

private:
    cResourceManager();

    std::recursive_mutex m_lock;
    std::map<std::string, std::unique_ptr<cResourceFile>> m_mounts;
    std::map<std::string, tResourceCreator> m_types;
    std::map<std::string, std::string> m_aliases;
    XmlHandlerMap m_descriptionHandlers;
    std::vector<cResource*>* m_descriptionOutput = nullptr;
    std::string m_descriptionPath;

    static inline cResourceManager* s_instance = nullptr;
    static inline bool s_created = false;
    static inline bool s_shuttingDown = false;
};

inline cResourceManager* GetResourceManager() { return cResourceManager::GetInstance(); }

// Fetches the manager (creating it on first use) and releases through it; -1 once it is gone.
int32_t ReleaseResource(cResource* resource);
