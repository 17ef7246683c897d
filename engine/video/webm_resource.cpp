/*
 * Loads a movie from its resource location and makes it findable both as a movie and as a sound.
 * Load points m_reader into m_data, which reads from m_memory or the location's stream, so Load
 * and Unload drop them in that order: reader, data, memory.
 */
#include "engine/video/webm_resource.h"

#include "engine/resources/resource_manager.h"

cWebmResource::cWebmResource(const std::string& name, const cResourceLocation& location)
    : cSoundResource(name, location)
{
}

cWebmResource::~cWebmResource()
{
    // The base deletes its reader; here it points into the movie data.
    m_reader = nullptr;
}

bool cWebmResource::Load()
{
    m_loaded = true;
    m_reader = nullptr;
    m_data.reset();
    m_memory.reset();
    cResourceLocation& location = GetLocation();
    cStream* stream = nullptr;
    if (!location.GetMethod().empty()) {
        m_memory = std::make_unique<cMemoryStream>();
        // A failed read leaves the stream null. WebmSegment::Open then gives no segment, and the
        // result is an empty movie, not a failed load.
        if (location.Read(*m_memory))
            stream = m_memory.get();
    } else {
        stream = location.GetStream();
    }
    m_data = std::make_unique<WebmMovieData>(stream);
    m_reader = m_data->HasAudio() ? m_data.get() : nullptr;
    return true;
}

bool cWebmResource::Unload()
{
    m_loaded = false;
    m_reader = nullptr;
    m_data.reset();
    m_memory.reset();
    return true;
}

void cWebmResource::Register()
{
    GetWebmResourceRegistry().Add(this);
    cSoundResource::Register();
}

void cWebmResource::Unregister()
{
    GetWebmResourceRegistry().Remove(this);
    cSoundResource::Unregister();
}

cResource* cWebmResource::Create(const std::string& name, const cResourceLocation& location)
{
    return new cWebmResource(name, location);
}

ResourceRegistry& GetWebmResourceRegistry()
{
    // Alive until the end of the process: mounts may unregister during the exit sweep.
    static ResourceRegistry& registry = *new ResourceRegistry();
    return registry;
}

cWebmResource* FindMovie(const std::string& name)
{
    cResource* resource = GetWebmResourceRegistry().Find(name);
    auto* movie = dynamic_cast<cWebmResource*>(resource);
    // Find has added a reference; the caller gets null here and could not give it back.
    if (resource != nullptr && movie == nullptr)
        ReleaseResource(resource);
    return movie;
}
