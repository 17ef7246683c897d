#pragma once
// Engine particle files built from their byte tables: packed "emitter" files (definitions of
// curve tracks, texture name, animation name, loop byte) and "psys" particle files (the 144-byte
// header, texture, colour keys, effects). Header-only; for the particle tests, the fuzz seeds and
// the benchmark.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/byte_builder.h"

namespace particle_builders {

using byte_builder::Put32;
using byte_builder::PutFloat;
using byte_builder::PutString;

// One track as the file holds it; each key is its floats in file order (time first; a colour
// key is time, alpha, red, green, blue).
struct cTrackBytes {
    int32_t parameter = 0;
    int32_t mode = 0;
    uint8_t choice = 0;
    std::vector<std::vector<float>> keys;
};

struct cDefinitionBytes {
    std::vector<cTrackBytes> emitterTracks;
    std::vector<cTrackBytes> particleTracks;
};

inline void PutTrack(std::string& bytes, const cTrackBytes& track)
{
    Put32(bytes, static_cast<uint32_t>(track.parameter));
    Put32(bytes, static_cast<uint32_t>(track.mode));
    bytes.push_back(static_cast<char>(track.choice));
    Put32(bytes, static_cast<uint32_t>(track.keys.size()));
    for (const std::vector<float>& key : track.keys)
        for (float f : key)
            PutFloat(bytes, f);
}

inline std::string EmitterFile(const std::vector<cDefinitionBytes>& definitions, const std::string& texture,
                               const std::string& name, uint8_t loop)
{
    std::string bytes;
    Put32(bytes, static_cast<uint32_t>(definitions.size()));
    for (const cDefinitionBytes& definition : definitions) {
        Put32(bytes, static_cast<uint32_t>(definition.emitterTracks.size()));
        for (const cTrackBytes& track : definition.emitterTracks)
            PutTrack(bytes, track);
        Put32(bytes, static_cast<uint32_t>(definition.particleTracks.size()));
        for (const cTrackBytes& track : definition.particleTracks)
            PutTrack(bytes, track);
    }
    PutString(bytes, texture);
    PutString(bytes, name);
    bytes.push_back(static_cast<char>(loop));
    return bytes;
}

// The benchmark's and the seeds' busy emitter: `rate` particles a second of life `life` over a
// looped duration of 2 s, with velocity, size and colour following each particle's age.
inline cDefinitionBytes BusyDefinition(float rate, float life)
{
    cDefinitionBytes definition;
    definition.emitterTracks = {
        {9, 0, 0, {{0.0f, rate}, {2.0f, rate}}},
        {10, 0, 0, {{0.0f, life}}},
        {1, 1, 0, {{0.0f, -20.0f, 40.0f, 0.0f}, {0.0f, 20.0f, 60.0f, 0.0f}}},
    };
    definition.particleTracks = {
        {1, 6, 0, {{0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, -30.0f, 0.0f}}},
        {7, 7, 0, {{0.0f, 2.0f}, {0.0f, 4.0f}, {1.0f, 8.0f}, {1.0f, 12.0f}}},
        {8, 6, 0, {{0.0f, 1.0f, 1.0f, 0.8f, 0.2f}, {0.5f, 0.8f, 1.0f, 0.4f, 0.1f}, {1.0f, 0.0f, 0.6f, 0.1f, 0.0f}}},
    };
    return definition;
}

// The numbers of a "psys" file, in header order.
struct cPsysBytes {
    int32_t burstCount = 4;
    uint32_t unused = 0;
    float burstInterval = 0.5f;
    float spinFactor = 1.0f;
    float windowStart = 0.0f;
    float windowLength = 10.0f;
    float life = 1.0f, lifeVariance = 0.0f;
    float speed = 1.0f, speedVariance = 0.0f;
    float size = 10.0f, sizeVariance = 0.0f;
    float spinTime = 0.0f, spinTimeVariance = 0.0f;
    float rotation = 0.0f, rotationVariance = 0.0f;
    uint32_t directionMode = 0;
    float unusedPairs[6] = {};
    float elevation = 0.0f, elevationSpread = 0.0f;
    float azimuth = 0.0f, azimuthSpread = 0.0f;
    float direction[3] = {0.0f, 1.0f, 0.0f};
    float acceleration[3] = {0.0f, 0.0f, 0.0f};
    float cone = 0.0f;
    float fadeIn = 0.0f;
    float fadeOut = 0.0f;
    std::string texture;
    std::vector<std::vector<float>> colorKeys;  // time, red, green, blue, alpha
    struct cEffect {
        std::string name;
        float length;
        uint8_t loop;
    };
    std::vector<cEffect> effects = {{"burst", 2.0f, 0}};
};

inline std::string PsysFile(const cPsysBytes& p)
{
    std::string bytes;
    Put32(bytes, static_cast<uint32_t>(p.burstCount));
    Put32(bytes, p.unused);
    for (float f : {p.burstInterval, p.spinFactor, p.windowStart, p.windowLength, p.life, p.lifeVariance, p.speed,
                    p.speedVariance, p.size, p.sizeVariance, p.spinTime, p.spinTimeVariance, p.rotation,
                    p.rotationVariance})
        PutFloat(bytes, f);
    Put32(bytes, p.directionMode);
    for (float f : p.unusedPairs)
        PutFloat(bytes, f);
    for (float f : {p.elevation, p.elevationSpread, p.azimuth, p.azimuthSpread})
        PutFloat(bytes, f);
    for (float f : p.direction)
        PutFloat(bytes, f);
    for (float f : p.acceleration)
        PutFloat(bytes, f);
    for (float f : {p.cone, p.fadeIn, p.fadeOut})
        PutFloat(bytes, f);
    PutString(bytes, p.texture);
    Put32(bytes, static_cast<uint32_t>(p.colorKeys.size()));
    for (const std::vector<float>& key : p.colorKeys)
        for (float f : key)
            PutFloat(bytes, f);
    Put32(bytes, static_cast<uint32_t>(p.effects.size()));
    for (const cPsysBytes::cEffect& effect : p.effects) {
        PutString(bytes, effect.name);
        PutFloat(bytes, effect.length);
        bytes.push_back(static_cast<char>(effect.loop));
    }
    return bytes;
}

} // namespace particle_builders
