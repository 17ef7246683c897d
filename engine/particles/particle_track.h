#pragma once
// The curve tracks of engine emitters: one of 21 parameters driven in one of 9 modes, read
// against the emitter's time, the events of the last step or each particle's normalised age,
// from one curve or two blended by a random number. One class per (parameter, mode) pair, made
// by the track factory. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/singletone_base.h"

struct cEmitterParticle;
class cEmitterState;
class cStream;

// The parameters a track drives.
enum : int32_t {
    kParamOffset = 0,
    kParamVelocity = 1,
    kParamAcceleration = 2,
    kParamRotation = 3,
    kParamSpin = 4,
    kParamSpinAcceleration = 5,
    kParamAccelerationScale = 6,
    kParamSize = 7,
    kParamColor = 8,
    kParamEmissionRate = 9,
    kParamLife = 10,
    kParamOffsetX = 11,
    kParamOffsetY = 12,
    kParamOffsetZ = 13,
    kParamVelocityX = 14,
    kParamVelocityY = 15,
    kParamVelocityZ = 16,
    kParamAccelerationX = 17,
    kParamAccelerationY = 18,
    kParamAccelerationZ = 19,
    kParamSpawnBox = 20,
    kParameterCount = 21,
};

// Mode = 3 x time source + sampling. Time sources: emitter time, events of the last step,
// particle age / life. Samplings: one curve; two curves blended by a stored random value; two
// blended by a fresh one.
enum : int32_t { kTrackModeCount = 9, kNoChoice = 255 };

enum class eTrackKeyKind { kScalar, kVector, kColor };

constexpr eTrackKeyKind TrackKeyKind(int32_t parameter)
{
    return parameter == kParamColor ? eTrackKeyKind::kColor
           : (parameter <= kParamAcceleration || parameter == kParamSpawnBox) ? eTrackKeyKind::kVector
                                                                              : eTrackKeyKind::kScalar;
}

struct cParticleColor {
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
    float alpha = 1.0f;
};

// In-memory keys; the colour key keeps its time last (the file has it first).
struct cScalarKey {
    float time = 0.0f;
    float value = 0.0f;
};
struct cVectorKey {
    float time = 0.0f;
    cVector3 value;
};
struct cColorKey {
    cParticleColor value;
    float time = 0.0f;
};

class cParticleTrack {
public:
    cParticleTrack(int32_t parameter, int32_t mode, bool choice)
        : m_parameter(parameter)
        , m_mode(mode)
        , m_choice(choice ? 1 : 0)
    {
    }
    virtual ~cParticleTrack() = default;
    cParticleTrack(const cParticleTrack&) = delete;
    cParticleTrack& operator=(const cParticleTrack&) = delete;

    // Evaluates the track for the state's current update and writes the result into the state's
    // emitter record or its particles. Keys that do not suit the mode make it do nothing.
    virtual void Apply(cEmitterState& state) const = 0;
    // The packed key block: u32 count, then the keys. False, with the keys read so far, when the
    // count or a key lies past the end or a value is not finite.
    virtual bool Read(cStream& stream) = 0;
    // The packed block; every 32-bit value (the count too) byte-swapped under the swap switch.
    virtual void Write(cStream& stream) const = 0;
    // The authoring form (degrees, packed colours, one curve per vector component); false as Read.
    virtual bool ReadAuthoring(cStream& stream) = 0;
    // The largest key time; 0 without keys.
    virtual float GetDuration() const = 0;
    virtual uint32_t GetKeyCount() const = 0;
    // The particle-age modes' share of Apply, for the particles in [first, end); nothing in the
    // other modes. `ages`, when given, holds each particle's age / life.
    virtual void ApplyToParticles(cEmitterParticle* first, cEmitterParticle* end, const float* ages) const = 0;

    // At least one key for the one-value modes; an even count of two or more for the others.
    bool KeysSuitMode() const;

    int32_t m_randomSlot = 0;
    int32_t m_choiceIndex = kNoChoice;
    int32_t m_parameter;
    int32_t m_mode;
    uint8_t m_choice;
};

// The key storage and reading shared by every class of one key kind.
template <class tKey>
class cKeyTrack : public cParticleTrack {
public:
    using cParticleTrack::cParticleTrack;

    bool Read(cStream& stream) override;
    void Write(cStream& stream) const override;
    bool ReadAuthoring(cStream& stream) override;
    float GetDuration() const override;
    uint32_t GetKeyCount() const override { return static_cast<uint32_t>(m_keys.size()); }

    std::vector<tKey> m_keys;
};

// Defined per key kind: the authoring forms differ.
template <>
bool cKeyTrack<cScalarKey>::ReadAuthoring(cStream& stream);
template <>
bool cKeyTrack<cVectorKey>::ReadAuthoring(cStream& stream);
template <>
bool cKeyTrack<cColorKey>::ReadAuthoring(cStream& stream);
extern template class cKeyTrack<cScalarKey>;
extern template class cKeyTrack<cVectorKey>;
extern template class cKeyTrack<cColorKey>;

// The keys of a track of that kind, or null for a track of another kind.
template <class tKey>
const std::vector<tKey>* TrackKeys(const cParticleTrack& track)
{
    const auto* typed = dynamic_cast<const cKeyTrack<tKey>*>(&track);
    return typed != nullptr ? &typed->m_keys : nullptr;
}

using tParticleTrackCreator = std::unique_ptr<cParticleTrack> (*)(bool choice);

// Every (mode, parameter) pair mapped to its class. Constructing the factory also fills the
// particle random table.
class cParticleTrackFactory : public cSingleton<cParticleTrackFactory> {
public:
    cParticleTrackFactory();

    // A new track with random slot 0, choice index 255 and no keys; null for a pair without a class.
    std::unique_ptr<cParticleTrack> CreateTrack(int32_t mode, int32_t parameter, bool choice) const;

private:
    std::map<int32_t, std::map<int32_t, tParticleTrackCreator>> m_creators;
};

inline cParticleTrackFactory* GetParticleTrackFactory() { return cParticleTrackFactory::GetInstance(); }

// The 100 stored random values, RandomUnit each, drawn when the factory was constructed (zeros
// before). A record's value for a track is entry (random slot + record serial) mod 100.
constexpr uint32_t kParticleRandomCount = 100;
const float* ParticleRandomTable();
