#pragma once
// The engine's simpler particle system: bursts of particles with fixed parameters from a
// "particle" resource, emitted at a world position (or over a shape model), moved and drawn as
// camera-facing quads. It plays one named effect of the resource at a time. Main thread only (the
// particles' update runs in blocks on helper threads within Update).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/shared_ref.h"
#include "engine/particles/particle_types.h"
#include "engine/render/collision_shape.h"
#include "engine/render/directx_vertex_buffer.h"
#include "engine/resources/resource.h"

class cMaterial;
class cModelInstance;
class cParticleData;

// The camera's axes a particle update faces the quads with, from the view matrix's first three
// columns; the forward axis normalised for the turn about it (none for a zero axis).
struct cParticleView {
    explicit cParticleView(const cMatrix& view);
    cVector3 right, up, forward, axis;
    bool turnable = false;
};

struct cSystemParticle {
    const cParticleData* definition = nullptr;
    cMatrix spawnRotation;  // the spawn matrix without its translation
    cVector3 spawnPosition;
    cVector3 offset;
    cVector3 velocity;
    cParticleVertex vertices[4];
    uint32_t color = 0xFFFFFFFFu;
    uint32_t colorCursor = 0;  // colour key the age is heading for; the key count at the end
    uint32_t previousKey = 0;
    float rotation = 0.0f;
    float spinRate = 0.0f;
    float speed = 0.0f;
    float size = 0.0f;
    float age = 0.0f;
    float life = 0.0f;

    // Ages the particle by dt and rebuilds its quad facing the camera (the identity view without
    // one). True while it lives on (life > age).
    bool Update(float dt, const cMatrix& view);
    bool Update(float dt, const cParticleView& view);
};

class cParticleSystem {
public:
    // Idle, with the data's effects and texture; the data must outlive the system.
    explicit cParticleSystem(const cParticleData* data);
    ~cParticleSystem();
    cParticleSystem(const cParticleSystem&) = delete;
    cParticleSystem& operator=(const cParticleSystem&) = delete;

    void SetWorldMatrix(const cMatrix& matrix) { m_worldMatrix = matrix; }
    // Bursts fill the model's shape (not owned; null emits at the world position).
    void SetShapeSource(cModelInstance* model);
    // Plays the named effect from its start; a name the data does not have changes nothing.
    // Particles already out stay.
    void Start(const std::string& name);
    // Nothing without data or while not playing.
    void Update(float dt);
    // The particles in list order with depth off (restored after), texture x vertex colour.
    void Render();
    // A new particle at the spawn matrix's place, displaced by D since the last burst.
    cSystemParticle MakeParticle(const cMatrix& spawn, const cVector3& displacement) const;

    cModelInstance* GetShapeSource() const { return m_shapeSource; }
    const cParticleData* GetData() const { return m_data; }
    const cDirectXVertexBuffer& GetVertexBuffer() const { return m_vertexBuffer; }

    std::vector<cSystemParticle> m_particles;
    float m_remaining = 0.0f;
    float m_elapsed = 0.0f;
    float m_burstTimer = 0.0f;
    float m_length = 0.0f;
    std::map<std::string, std::pair<float, bool>> m_effects;  // name -> (length, loop)
    bool m_playing = false;
    bool m_loop = false;
    bool m_previousMatrixValid = false;
    cMatrix m_worldMatrix;
    cMatrix m_previousWorldMatrix;

private:
    // One burst of the data's count, capped at the live limit.
    void Burst();
    void SortByDepth();

    cModelInstance* m_shapeSource = nullptr;  // not owned
    cCollisionShape m_collisionShape;
    cResourceHandle m_texture;
    const cParticleData* m_data = nullptr;  // not owned
    cDirectXVertexBuffer m_vertexBuffer;
    cSharedRef<cMaterial> m_material;
    // The update's and the depth sort's scratch, kept from update to update: each particle's
    // depth key and whether it lives on, the live ones' (key, index) words and the sorted list.
    std::vector<uint32_t> m_sortKeys;
    std::vector<uint8_t> m_alive;
    std::vector<uint64_t> m_keyed, m_keySpare;
    std::vector<uint32_t> m_digitCounts;
    std::vector<cSystemParticle> m_sorted;
};
