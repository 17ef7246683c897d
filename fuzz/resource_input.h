#pragma once
// Resources over the input bytes, as pack entries hold them.

#include "engine/core/stream.h"
#include "engine/resources/resource.h"
#include "engine/resources/resource_file.h"
#include "fuzz/fuzz_support.h"

// A memory source and no path: where a pack entry's bytes lie for its resource.
inline cResourceLocation FuzzMemoryLocation(const uint8_t* data, size_t size)
{
    auto* stream = new cMemoryStream();
    FillFuzzStream(*stream, data, size);
    return cResourceLocation(cSharedRef<cStream>(stream), std::string(), std::string(), false);
}

// Loads the resource and releases it again, as its first and last holder would.
inline void LoadAndRelease(cResource& resource)
{
    resource.Acquire();
    resource.Release();
}

// Mounts a pack file or folder below FuzzFolder (`relative` uses "\\") as the resource manager
// does, loads and releases every resource it gives, then unmounts it.
inline void MountAndLoadAll(const std::string& relative)
{
    cResourceFile mount(FuzzEngineFolder() + "\\" + relative);
    for (const auto& resource : mount.GetResources())
        LoadAndRelease(*resource);
}
