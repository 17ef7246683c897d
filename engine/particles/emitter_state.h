#pragma once
// One particle group of an engine emitter: its clock, spawn accumulator, the emitter record the
// emitter tracks write into, and the live particles the particle tracks write into. Particle
// motion is evaluated in closed form from the age; each particle keeps its four billboard
// vertices ready to be copied into a vertex buffer. Main thread only.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/particles/particle_track.h"
#include "engine/particles/particle_types.h"

class cEmitterDefinition;

// The camera's axes in world space; the corners span a unit billboard.
struct cBillboardBasis {
    cVector3 right;
    cVector3 up;
    cVector3 forward;
    cVector3 origin;
    cVector3 corners[4];

    // Right, up and forward from the first three columns of the view matrix, the origin from its
    // fourth; corners -right - up, up - right, right + up, right - up.
    void FromView(const cMatrix& view);
};

// One particle; the same record holds an emitter's values of the parameters.
struct cEmitterParticle {
    cVector3 offset;
    cVector3 velocity;
    cVector3 acceleration;
    cVector3 spawnPosition;
    float rotation = 0.0f;
    float spin = 0.0f;
    float spinAcceleration = 0.0f;
    float size = 0.0f;
    float accelerationScale = 0.0f;
    float life = 0.0f;
    float age = 0.0f;
    cParticleColor color;
    uint8_t choice[kParameterCount] = {};
    cParticleVertex vertices[4];
    float depth = 0.0f;
    uint32_t serial = 0;

    // Ages the particle by dt and places its billboard from the emitter record's and its own
    // values. True while it lives on (life > age).
    bool Simulate(const cEmitterParticle& emitter, const cBillboardBasis& basis, float dt);
};

class cEmitterState {
public:
    // Resets the shared serial counter, reserves room for 1000 particles and binds the definition.
    explicit cEmitterState(const cEmitterDefinition* definition);
    ~cEmitterState();
    cEmitterState(const cEmitterState&) = delete;
    cEmitterState& operator=(const cEmitterState&) = delete;

    // Takes the definition's duration and the defaults of the parameters it has no track for;
    // box spawning off. Time and particles stay.
    void Bind(const cEmitterDefinition* definition);
    // One step of dt: wraps a looped clock, spawns what is owed at position + spawn offset, runs
    // the tracks and ages the particles. `count` holds the live particles of the instance's
    // earlier states on entry (spawning stops at the live limit) and gains this state's on exit.
    void Update(const cVector3& position, const cBillboardBasis& basis, float dt, uint32_t& count, bool loop,
                const float ownerColor[4]);
    // Creates the particles the accumulator owes, at most `room` of them, around the centre.
    void Spawn(const cVector3& centre, uint32_t room);

private:
    // Clears the particles' track-driven fields in [first, end) and applies the tracks to them.
    void PrepareParticles(size_t first, size_t end, const std::vector<const cParticleTrack*>* tracks);
    // Prepares and simulates the particles a block at a time (definitions marked blockwise).
    void SimulateBlockwise(const cBillboardBasis& basis, float dt);

public:
    // Every record gets the next number; constructing a state sets it back to 0. Atomic: loader
    // threads construct states for the objects they build while the main thread spawns.
    static std::atomic<uint32_t> s_serialCounter;

    float m_duration = 0.0f;
    float m_time = 0.0f;
    float m_step = 0.0f;
    cEmitterParticle m_emitter;
    std::vector<cEmitterParticle> m_particles;
    float m_spawnAccumulator = 0.0f;
    const cEmitterDefinition* m_definition = nullptr;  // not owned
    int32_t m_boxSpawning = 0;
    cVector3 m_spawnOffset;
    cVector3 m_boxHalfExtents;
    // Applied after the emitter tracks; nothing in the engine adds any.
    std::vector<std::unique_ptr<cParticleTrack>> m_extraTracks;
};
