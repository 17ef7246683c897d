#pragma once
// "sound": a sound file ("ogg", "wav"; "vag" is typed so but no reader takes it) whose
// reader streams the PCM from the resource's data. Stored uncompressed in packs.

#include <cstdint>

#include "engine/resources/resource.h"
#include "engine/sound/sound_format_reader.h"

class cSoundResource : public cResource {
public:
    cSoundResource(const std::string& name, const cResourceLocation& location);
    ~cSoundResource() override;

    // Compressed pack data is read whole into memory, anything else is streamed from the
    // location. False, with one warning naming the file and the reason, when no reader
    // takes the data.
    bool Load() override;
    // Deletes the reader and its stream.
    bool Unload() override;
    void Register() override;
    void Unregister() override;
    bool IsCompressible() override { return false; }
    const char* GetTypeName() override { return "sound"; }

    // The reader channels play from; null when not loaded or not playable. Owned.
    virtual cSoundFormatReader* GetSoundReader() { return m_reader; }
    bool IsLoaded() const { return m_loaded; }

    static cResource* Create(const std::string& name, const cResourceLocation& location);

protected:
    bool m_loaded = false;
    uint32_t m_dataOffset = 0;
    uint32_t m_dataSize = 0;
    // Owned; a derived type that points it at an object it owns otherwise clears it first.
    cSoundFormatReader* m_reader = nullptr;
};
