#pragma once
// "webm": a movie. Loading probes the file once (WebmMovieData). The type derives from the
// sound resource so that a movie is found, and its sound played, like any other sound: it
// enters both the "webm" and the "sound" registries. Stored uncompressed in packs.

#include <memory>

#include "engine/core/stream.h"
#include "engine/sound/sound_resource.h"
#include "engine/video/webm_movie_data.h"

class cWebmResource : public cSoundResource {
public:
    cWebmResource(const std::string& name, const cResourceLocation& location);
    ~cWebmResource() override;

    // The movie over the location's data stream (a compressed pack entry is read into memory
    // first). Succeeds; a movie that does not open is an empty movie.
    bool Load() override;
    bool Unload() override;
    void Register() override;
    void Unregister() override;
    const char* GetTypeName() override { return "webm"; }

    // The sound reader (the movie data) when the movie has sound; null otherwise, so that no
    // sound channel is made for a silent movie.
    cSoundFormatReader* GetSoundReader() override { return m_reader; }
    // The movie data, with or without sound (its own cursors are made through its reader face);
    // null while unloaded.
    WebmMovieData* GetMovieData() const { return m_data.get(); }
    cMovieVideoSource* GetVideoSource() const { return m_data.get(); }

    static cResource* Create(const std::string& name, const cResourceLocation& location);

private:
    std::unique_ptr<cMemoryStream> m_memory;
    std::unique_ptr<WebmMovieData> m_data;
};

// Lives until the end of the process.
ResourceRegistry& GetWebmResourceRegistry();
// The movie with one reference added (loading it on its first), or null (also for "").
cWebmResource* FindMovie(const std::string& name);
