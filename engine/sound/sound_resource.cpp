/*
 * Opens a stream over the resource's data and asks the format registry for a reader that accepts
 * it. The reader is kept until Unload, a later Load or destruction.
 */
#include "engine/sound/sound_resource.h"

#include "engine/core/log.h"
#include "engine/core/stream.h"

cSoundResource::cSoundResource(const std::string& name, const cResourceLocation& location)
    : cResource(name, location)
{
}

cSoundResource::~cSoundResource()
{
    delete m_reader;
}

bool cSoundResource::Load()
{
    // Set before the outcome is known, so IsLoaded is also true after a failed load. Whether the
    // sound can be played shows in GetSoundReader being non-null.
    m_loaded = true;
    cResourceLocation& location = GetLocation();
    cStream* stream = nullptr;
    if (!location.GetMethod().empty()) {
        auto* memory = new cMemoryStream();
        if (location.Read(*memory)) {
            stream = memory;
        } else {
            delete memory;
        }
    } else if (cStream* source = location.GetStream()) {
        stream = new cSubStream(source, 0, source->GetSize());
    }
    // This text stands when no stream could be opened; otherwise CreateReader can replace it
    // through the pointer.
    std::string reason = "its data cannot be read";
    cSoundFormatReader* reader = stream != nullptr ? GetSoundFormatRegistry()->CreateReader(stream, &reason) : nullptr;
    // On a repeated Load the earlier reader is freed only after the new attempt, and is dropped
    // even when that attempt gives null.
    if (reader != m_reader)
        delete m_reader;
    m_reader = reader;
    if (cStream* source = location.GetSource().Get()) {
        m_dataOffset = source->GetOffset();
        m_dataSize = source->GetSize();
    }
    if (m_reader == nullptr) {
        ENGINE_LOG(LOG_WARNING, "Sound \"%s\" cannot be played: %s", GetName().c_str(), reason.c_str());
        return false;
    }
    return true;
}

bool cSoundResource::Unload()
{
    m_loaded = false;
    delete m_reader;
    // Clearing the pointer keeps the destructor or another Unload from deleting the reader twice.
    m_reader = nullptr;
    return true;
}

void cSoundResource::Register()
{
    GetSoundResourceRegistry().Add(this);
}

void cSoundResource::Unregister()
{
    GetSoundResourceRegistry().Remove(this);
}

cResource* cSoundResource::Create(const std::string& name, const cResourceLocation& location)
{
    return new cSoundResource(name, location);
}
