/*
 * Turns particle tables into the bytes of emitter and psys files. Fields go out one at a time
 * through the little-endian writers, so struct padding and host byte order never reach the file.
 * Each list is preceded by a count taken from its own vector, and the order of the calls is the
 * file format itself: moving one shifts everything after it.
 */
#include "tools/media/particle_files.h"

#include "tools/media/byte_builder.h"

namespace particle_builders {

using byte_builder::Put32;
using byte_builder::PutFloat;
using byte_builder::PutString;

void PutTrack(std::string& bytes, const cTrackBytes& track)
{
    Put32(bytes, static_cast<uint32_t>(track.parameter));
    Put32(bytes, static_cast<uint32_t>(track.mode));
    bytes.push_back(static_cast<char>(track.choice));
    Put32(bytes, static_cast<uint32_t>(track.keys.size()));
    // Only the number of keys is stored, not the floats in each, so a key of the wrong length
    // misplaces whatever follows it.
    for (const std::vector<float>& key : track.keys)
        for (float f : key)
            PutFloat(bytes, f);
}

std::string EmitterFile(const std::vector<cDefinitionBytes>& definitions, const std::string& texture,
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

std::string PsysFile(const cPsysBytes& p)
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
    // These three floats end the fixed header: 8 bytes of integers, 56 of floats, 4 of mode, 24 of
    // pairs, 16 of angles, 12 + 12 of vectors and 12 here make 144.
    for (float f : {p.cone, p.fadeIn, p.fadeOut})
        PutFloat(bytes, f);
    PutString(bytes, p.texture);
    Put32(bytes, static_cast<uint32_t>(p.colorKeys.size()));
    for (const std::vector<float>& key : p.colorKeys)
        for (float f : key)
            PutFloat(bytes, f);
    Put32(bytes, static_cast<uint32_t>(p.effects.size()));
    // An effect takes 9 bytes plus its name, so the default "burst" takes 14.
    for (const cPsysBytes::cEffect& effect : p.effects) {
        PutString(bytes, effect.name);
        PutFloat(bytes, effect.length);
        bytes.push_back(static_cast<char>(effect.loop));
    }
    return bytes;
}

} // namespace particle_builders
