#pragma once
// "particle" resources (extension "psys"): one particle look with fixed parameters (bursts, life,
// speed, size, spin, angles, acceleration, fades, texture, colour keys) and the named effects a
// particle system plays with it. A damaged file is refused whole: the resource then has no data.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/particles/particle_track.h"
#include "engine/resources/resource.h"

class cStream;

struct cParticleColorKey {
    float time = 0.0f;  // 0..1 of the particle's life
    cParticleColor color;
};

struct cParticleEffect {
    std::string name;
    float length = 0.0f;  // seconds
    bool loop = false;
};

// A base value v with a relative variance w is used as v x (1 + w x r), r uniform in [-1, 1].
class cParticleData {
public:
    enum : uint32_t { kHeaderSize = 144 };

    // The 144-byte header, the texture name, the colour keys and the effects. False with a reason,
    // the data cleared, when a part lies past the end or a number is not finite.
    bool Read(cStream& stream, std::string& error);
    // Everything back to zero and empty.
    void Clear();

    int32_t m_burstCount = 0;  // particles per burst
    uint32_t m_unused = 0;
    float m_burstInterval = 0.0f;
    float m_spinFactor = 0.0f;
    float m_windowStart = 0.0f;  // emission window, seconds of effect time
    float m_windowLength = 0.0f;
    float m_life = 0.0f;
    float m_lifeVariance = 0.0f;
    float m_speed = 0.0f;
    float m_speedVariance = 0.0f;
    float m_size = 0.0f;
    float m_sizeVariance = 0.0f;
    float m_spinTime = 0.0f;
    float m_spinTimeVariance = 0.0f;
    float m_rotation = 0.0f;  // radians
    float m_rotationVariance = 0.0f;
    uint32_t m_directionMode = 0;  // read, no effect on the particles (mode 2 draws unused numbers)
    float m_unusedPairs[6] = {};
    float m_elevation = 0.0f;  // radians
    float m_elevationSpread = 0.0f;  // radians, absolute
    float m_azimuth = 0.0f;
    float m_azimuthSpread = 0.0f;
    cVector3 m_direction;  // read, no effect
    cVector3 m_acceleration;
    float m_cone = 0.0f;  // fraction of 180 degrees; above 0 draws one more unused number
    float m_fadeIn = 0.0f;  // seconds
    float m_fadeOut = 0.0f;
    std::string m_textureName;
    std::vector<cParticleColorKey> m_colorKeys;
    std::vector<cParticleEffect> m_effects;
};

class cParticleResource : public cResource {
public:
    using cResource::cResource;

    // Reads the file into the data. A file that cannot be read keeps the data it had; a damaged one
    // leaves no data. Either gives one error line naming the resource. True when data was read.
    bool Load() override;
    // Keeps the data.
    bool Unload() override { return true; }
    void Register() override;
    void Unregister() override;
    const char* GetTypeName() override { return "particle"; }

    // Null until a file was read and for a refused one. Owned by the resource.
    const cParticleData* GetData() const { return m_valid ? &m_data : nullptr; }

    static cResource* Create(const std::string& name, const cResourceLocation& location);

private:
    cParticleData m_data;
    bool m_valid = false;
};
