/*
 * Turns a packed emitter file into definitions full of curve tracks and hands the result to the
 * emitter resource. Load copies the file into a memory stream, cEmitterData::Read walks the
 * definitions in it, and each definition reads its emitter tracks, then its particle tracks,
 * before indexing both. The readers share one stream and take from it in file order, so a change
 * to one shifts what the later ones see. A failure travels up as false with a reason that gains a
 * prefix on the way, and Load logs it.
 */
#include "engine/particles/emitter_resource.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "engine/core/log.h"
#include "engine/core/stream.h"

namespace {

// Parameter, mode, choice byte and key count: the least one track takes.
constexpr uint32_t kTrackHeaderBytes = 13;
constexpr uint32_t kTrackMinimumBytes = kTrackHeaderBytes + 4;
// The emitter and particle track counts.
constexpr uint32_t kDefinitionMinimumBytes = 8;

bool Fail(std::string& error, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Formats into a local buffer first, so an argument may point into the error string itself, and
// cuts the text at 255 characters. The result is false in every case, which lets callers refuse
// input with one return statement.
bool Fail(std::string& error, const char* format, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    error = text;
    return false;
}

} // namespace

// ---- cEmitterDefinition -----------------------------------------------------------------------

bool cEmitterDefinition::ReadTrackList(cStream& stream, std::vector<std::unique_ptr<cParticleTrack>>& list,
                                       std::string& error)
{
    uint32_t count = 0;
    if (!cStream::ReadUInt32(stream, count))
        return Fail(error, "track count past the end");
    // Dividing the bytes left avoids a product that a huge count could overflow, and the test
    // comes before reserve so that a damaged count cannot ask for a giant allocation. With 170
    // bytes left, 170 / 17 admits 10 tracks and refuses 11.
    if (count > stream.BytesLeft() / kTrackMinimumBytes)
        return Fail(error, "%u tracks past the end", count);
    list.reserve(list.size() + count);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t parameter = 0, mode = 0;
        uint8_t choice = 0;
        if (!cStream::ReadInt32(stream, parameter) || !cStream::ReadInt32(stream, mode) || stream.Read(&choice, 1) != 1)
            return Fail(error, "track header past the end");
        if (parameter < 0 || parameter >= kParameterCount)
            return Fail(error, "track parameter %d outside 0..20", parameter);
        if (mode < 0 || mode >= kTrackModeCount)
            return Fail(error, "track mode %d outside 0..8", mode);
        m_parameters |= 1u << parameter;
        std::unique_ptr<cParticleTrack> track = GetParticleTrackFactory()->CreateTrack(mode, parameter, choice != 0);
        if (!track)
            return Fail(error, "no track for mode %d, parameter %d", mode, parameter);
        const bool read = track->Read(stream);
        list.push_back(std::move(track));
        if (!read)
            return Fail(error, "keys of a parameter %d track past the end or not finite", parameter);
    }
    return true;
}

bool cEmitterDefinition::Read(cStream& stream, std::string& error)
{
    m_emitterTracks.clear();
    m_particleTracks.clear();
    m_parameters = 0;
    if (!ReadTrackList(stream, m_emitterTracks, error) || !ReadTrackList(stream, m_particleTracks, error))
        return false;
    // Runs only once both lists are complete, since it numbers tracks across a whole list and
    // keeps raw pointers to tracks the lists own.
    IndexTracks();
    return true;
}

void cEmitterDefinition::IndexTracks()
{
    m_duration = 0.0f;
    int32_t slot = 0;
    for (const std::unique_ptr<cParticleTrack>& track : m_emitterTracks) {
        m_duration = std::max(m_duration, track->GetDuration());
        // Only modes that need a slot use up a number: emitter tracks of modes 1, 3 and 4 get slot
        // 0, no slot and slot 1.
        if (track->m_mode == 1 || track->m_mode == 4)
            track->m_randomSlot = slot++;
    }
    for (std::vector<const cParticleTrack*>& group : m_choiceGroups)
        group.clear();
    slot = 0;
    for (const std::unique_ptr<cParticleTrack>& track : m_particleTracks) {
        if (track->m_choice) {
            std::vector<const cParticleTrack*>& group = m_choiceGroups[track->m_parameter];
            // The group's size before the push is the track's place in it: 0 for the first flagged
            // track of a parameter, 1 for the second. cEmitterState::Spawn draws a number from the
            // same range for each particle.
            track->m_choiceIndex = static_cast<int32_t>(group.size());
            group.push_back(track.get());
        }
        if (track->m_mode == 7)
            track->m_randomSlot = slot++;
    }
    if (m_duration < 0.0f)
        m_duration = 0.0f;

    // One unsuitable track is enough to clear the flag for good: an emitter track of mode 6 or
    // above, or a particle track of mode 8.
    m_blockwise = true;
    for (const std::unique_ptr<cParticleTrack>& track : m_emitterTracks)
        m_blockwise = m_blockwise && track->m_mode < 6;
    m_particleEmitterTracks.clear();
    m_particleAgeTracks.clear();
    for (const std::unique_ptr<cParticleTrack>& track : m_particleTracks) {
        m_blockwise = m_blockwise && track->m_mode != 8;
        (track->m_mode < 6 ? m_particleEmitterTracks : m_particleAgeTracks).push_back(track.get());
    }
}

// ---- cEmitterData -------------------------------------------------------------------------------

bool cEmitterData::Read(cStream& stream, std::string& error)
{
    m_definitions.clear();
    uint32_t count = 0;
    if (!cStream::ReadUInt32(stream, count))
        return Fail(error, "definition count past the end");
    if (count > stream.BytesLeft() / kDefinitionMinimumBytes)
        return Fail(error, "%u definitions past the end", count);
    for (uint32_t i = 0; i < count; ++i) {
        auto definition = std::make_unique<cEmitterDefinition>();
        std::string reason;
        const bool read = definition->Read(stream, reason);
        m_definitions.push_back(std::move(definition));
        if (!read)
            return Fail(error, "definition %u: %s", i, reason.c_str());
    }
    std::string texture;
    if (!cStream::ReadString(stream, texture))
        return Fail(error, "texture name past the end");
    m_texture.AssignTexture(texture);
    uint8_t loop = 0;
    if (!cStream::ReadString(stream, m_name))
        return Fail(error, "animation name past the end");
    if (stream.Read(&loop, 1) != 1)
        return Fail(error, "loop flag past the end");
    m_loop = loop != 0;
    return true;
}

cResource* cEmitterData::GetTexture() const
{
    cResource* texture = m_texture.Get();
    if (texture != nullptr)
        texture->Acquire();
    return texture;
}

// ---- cEmitterResource ---------------------------------------------------------------------------

cEmitterResource::~cEmitterResource() = default;

bool cEmitterResource::Load()
{
    cMemoryStream memory;
    if (!GetLocation().Read(memory)) {
        ENGINE_LOG(LOG_ERROR, "emitter \"%s\" refused: its data cannot be read", GetName().c_str());
        return false;
    }
    auto data = std::make_unique<cEmitterData>();
    // The old data goes only after the file was read and before parsing starts, so pointers from
    // an earlier GetData end here. Parsing fills a local object, which keeps half-read data out of
    // the resource.
    m_data.reset();
    std::string error;
    if (!data->Read(memory, error)) {
        ENGINE_LOG(LOG_ERROR, "emitter \"%s\" refused: %s", GetName().c_str(), error.c_str());
        return false;
    }
    m_data = std::move(data);
    return true;
}

bool cEmitterResource::Unload()
{
    m_data.reset();
    return true;
}

void cEmitterResource::Register()
{
    GetEmitterResourceRegistry().Add(this);
}

void cEmitterResource::Unregister()
{
    GetEmitterResourceRegistry().Remove(this);
}

cResource* cEmitterResource::Create(const std::string& name, const cResourceLocation& location)
{
    return new cEmitterResource(name, location);
}
