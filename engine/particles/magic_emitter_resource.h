#pragma once
// "ptc" resources: a particle-kit file opened in the kit, with the first emitter it holds loaded.
// Kit emitter objects duplicate that emitter (MagicEmitterRender::SetEmitter). Every kit call
// here is made inside the kit lock (magic_lock.h).

#include <map>
#include <string>

#include "engine/resources/resource.h"
#include "platform/particlekit/magic.h"

class MagicEmitterResource : public cResource {
public:
    using cResource::cResource;
    ~MagicEmitterResource() override;

    // Reads the bytes and opens them in the kit (which keeps its own copy), then loads the file's
    // first emitter. A file that cannot be read or that the kit refuses logs "failed to load magic
    // emitter" and leaves no emitter. True when the file opened.
    bool Load() override;
    // Closes the file (its loaded emitters go with it; duplicates live on) and empties the map.
    bool Unload() override;
    void Register() override;
    void Unregister() override;
    const char* GetTypeName() override { return "ptc"; }

    // The loaded emitter of that name; when absent, the first in name order; 0 when none is loaded.
    // The handle belongs to the resource: duplicate it, never unload it.
    tMagicEmitter FindEmitter(const std::string& name) const;
    tMagicFile GetFile() const { return m_file; }

    static cResource* Create(const std::string& name, const cResourceLocation& location);

private:
    tMagicFile m_file = 0;
    std::map<std::string, tMagicEmitter> m_emitters;
};

// Name -> "ptc" resource; lives until the end of the process.
ResourceRegistry& GetPtcResourceRegistry();
// The registered "ptc" resource of that name with one reference added (loading it on its first),
// or null, also for an empty name.
MagicEmitterResource* FindPtc(const std::string& name);
// Registers the resource type "ptc" and its file extension "ptc" with the resource manager.
void RegisterPtcResourceType();
