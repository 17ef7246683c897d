/*
 * Decodes a particle file into cParticleData and keeps the result in a resource. Read takes the
 * fixed header in one piece, then the parts of variable length in stream order: texture name,
 * colour keys, effects. A failure at any point ends in Clear, so the caller gets either the full
 * data or none. Load stores the outcome in m_valid, which decides whether GetData hands the data
 * out.
 */
#include "engine/particles/particle_resource.h"

#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/stream.h"

namespace {

// Five floats of 4 bytes: the time and the four colour channels.
constexpr uint32_t kColorKeyBytes = 20;
// Name length, length and loop byte: the least one effect takes.
constexpr uint32_t kEffectMinimumBytes = 9;

// Puts the word together from its least significant byte up, so neither the host's byte order nor
// alignment matters: bytes 1, 2, 0, 0 give 1 + 2 x 256 = 513.
uint32_t Word(const uint8_t* bytes, uint32_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

float Float(const uint8_t* bytes, uint32_t at)
{
    const uint32_t word = Word(bytes, at);
    float f;
    std::memcpy(&f, &word, 4);
    return f;
}

bool ReadFloat(cStream& stream, float& value)
{
    uint8_t bytes[4];
    if (stream.Read(bytes, 4) != 4)
        return false;
    value = Float(bytes, 0);
    return true;
}

} // namespace

void cParticleData::Clear()
{
    *this = cParticleData();
}

bool cParticleData::Read(cStream& stream, std::string& error)
{
    // Effects are appended below, so a second load would otherwise add to those of the first.
    Clear();
    uint8_t header[kHeaderSize];
    if (stream.Read(header, kHeaderSize) != kHeaderSize) {
        error = "header past the end";
        return false;
    }
    m_burstCount = static_cast<int32_t>(Word(header, 0));
    m_unused = Word(header, 4);
    // The numbers the particles are made from; the unused ones and the direction may hold anything.
    float* const used[] = {&m_burstInterval, &m_spinFactor, &m_windowStart, &m_windowLength, &m_life,
                           &m_lifeVariance, &m_speed, &m_speedVariance, &m_size, &m_sizeVariance, &m_spinTime,
                           &m_spinTimeVariance, &m_rotation, &m_rotationVariance};
    // Fourteen floats fill bytes 8 to 63, so the order of the pointers above is the order in the
    // file.
    for (uint32_t i = 0; i < 14; ++i)
        *used[i] = Float(header, 8 + 4 * i);
    m_directionMode = Word(header, 64);
    for (uint32_t i = 0; i < 6; ++i)
        m_unusedPairs[i] = Float(header, 68 + 4 * i);
    float* const angles[] = {&m_elevation, &m_elevationSpread, &m_azimuth, &m_azimuthSpread};
    for (uint32_t i = 0; i < 4; ++i)
        *angles[i] = Float(header, 92 + 4 * i);
    m_direction = {Float(header, 108), Float(header, 112), Float(header, 116)};
    m_acceleration = {Float(header, 120), Float(header, 124), Float(header, 128)};
    m_cone = Float(header, 132);
    m_fadeIn = Float(header, 136);
    m_fadeOut = Float(header, 140);
    bool finite = std::isfinite(m_acceleration.x) && std::isfinite(m_acceleration.y) &&
                  std::isfinite(m_acceleration.z) && std::isfinite(m_fadeIn) && std::isfinite(m_fadeOut);
    for (float* value : used)
        finite = finite && std::isfinite(*value);
    for (float* value : angles)
        finite = finite && std::isfinite(*value);
    std::string reason;
    uint32_t count = 0;
    // Each branch depends on the one before having moved the stream past its part. The key count
    // is compared with the bytes left divided by 20, which cannot overflow as a product could: 100
    // bytes left allow at most 5 keys.
    if (!finite) {
        reason = "a header number is not finite";
    } else if (!cStream::ReadString(stream, m_textureName)) {
        reason = "texture name past the end";
    } else if (!cStream::ReadUInt32(stream, count) || count > stream.BytesLeft() / kColorKeyBytes) {
        reason = "colour keys past the end";
    } else {
        m_colorKeys.resize(count);
        for (cParticleColorKey& key : m_colorKeys) {
            float* const fields[] = {&key.time, &key.color.red, &key.color.green, &key.color.blue, &key.color.alpha};
            // A short read gives the same reason as a number that is not finite. The loop runs on,
            // but the reason set here keeps the effects from being read.
            for (float* field : fields)
                if (!ReadFloat(stream, *field) || !std::isfinite(*field))
                    reason = "a colour key is not finite";
        }
        if (reason.empty() && (!cStream::ReadUInt32(stream, count) || count > stream.BytesLeft() / kEffectMinimumBytes))
            reason = "effects past the end";
        // Stops at the first bad effect. That one is still appended, and the Clear at the end
        // removes it.
        for (uint32_t i = 0; reason.empty() && i < count; ++i) {
            cParticleEffect effect;
            uint8_t loop = 0;
            if (!cStream::ReadString(stream, effect.name) || !ReadFloat(stream, effect.length) ||
                stream.Read(&loop, 1) != 1)
                reason = "an effect past the end";
            else if (!std::isfinite(effect.length))
                reason = "an effect length is not finite";
            effect.loop = loop != 0;
            m_effects.push_back(std::move(effect));
        }
    }
    if (reason.empty())
        return true;
    error = reason;
    Clear();
    return false;
}

bool cParticleResource::Load()
{
    cMemoryStream memory;
    if (!GetLocation().Read(memory)) {
        ENGINE_LOG(LOG_ERROR, "particle \"%s\" refused: its data cannot be read", GetName().c_str());
        return false;
    }
    std::string error;
    m_valid = m_data.Read(memory, error);
    if (!m_valid)
        ENGINE_LOG(LOG_ERROR, "particle \"%s\" refused: %s", GetName().c_str(), error.c_str());
    return m_valid;
}

void cParticleResource::Register()
{
    GetParticleResourceRegistry().Add(this);
}

void cParticleResource::Unregister()
{
    GetParticleResourceRegistry().Remove(this);
}

cResource* cParticleResource::Create(const std::string& name, const cResourceLocation& location)
{
    return new cParticleResource(name, location);
}
