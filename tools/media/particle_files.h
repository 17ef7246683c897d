#pragma once
// Engine particle files written from their byte tables: packed "emitter" files (definitions of
// curve tracks, texture name, animation name, loop byte) and "psys" particle files (the 144-byte
// header, texture, colour keys, effects). The particle maker writes the demo's files with these;
// the particle tests, fuzz seeds and benchmarks build theirs with them too.

#include <cstdint>
#include <string>
#include <vector>

namespace particle_builders {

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

// One track: parameter, mode, choice byte, key count, then every key's floats.
void PutTrack(std::string& bytes, const cTrackBytes& track);

// The file: definition count, each definition's emitter then particle tracks, the texture
// name, the animation name, the loop byte.
std::string EmitterFile(const std::vector<cDefinitionBytes>& definitions, const std::string& texture,
                        const std::string& name, uint8_t loop);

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

std::string PsysFile(const cPsysBytes& p);

} // namespace particle_builders
