#pragma once
// The runtime of one engine emitter: one particle group (cEmitterState) per definition of its
// "emitter" resource, played at a position with a clock, a loop flag and a time scale, and drawn
// in one call through the device's shared quad indices. Owned by the emitter render object.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/shared_ref.h"
#include "engine/particles/emitter_state.h"
#include "engine/render/directx_vertex_buffer.h"

class cEmitterData;
class cMaterial;
class cResource;

class cEmitterInstance {
public:
    // Not playing, loop off, speed 1; then SetEmitterData(data). The data must outlive the
    // instance (its resource stays held by the owner).
    explicit cEmitterInstance(const cEmitterData* data);
    ~cEmitterInstance();
    cEmitterInstance(const cEmitterInstance&) = delete;
    cEmitterInstance& operator=(const cEmitterInstance&) = delete;

    // Takes the data's texture and binds one state per definition in order: existing states are
    // rebound (their particles stay), missing ones made, surplus ones deleted. Null data leaves no
    // states and no texture.
    void SetEmitterData(const cEmitterData* data);
    // One stage, texture x vertex colour; takes a reference to the resource (null for none) and
    // releases the previous one.
    void SetTexture(cResource* texture);
    // The material's shader becomes the named effect (none while no type supplies effects).
    void SetShader(const std::string& name);
    // Playing, with every state's time at 0.
    void Play();
    // Nothing unless playing. Scales dt by the speed, advances every state under the current
    // camera (without one only the clock moves), loops or stops at the end, and counts the live
    // particles.
    void Update(float dt, const float ownerColor[4]);
    // One draw of the counted particles (at most the quad limit) with depth off and restored,
    // white material colour and the material's stage.
    void Draw();
    // Writes the vertex blocks of at most `maxQuads` particles into `out`, state by state, each
    // state's particles in ascending depth (ties keep their order; NaN sorts nearest). Returns the
    // number written.
    uint32_t CopyVertices(cParticleVertex* out, uint32_t maxQuads) const;

    const cEmitterData* GetData() const { return m_data; }
    const cMaterial& GetMaterial() const { return *m_material; }
    const cDirectXVertexBuffer& GetVertexBuffer() const { return m_vertexBuffer; }

    cVector3 m_position;
    std::vector<std::unique_ptr<cEmitterState>> m_states;
    bool m_loop = false;
    bool m_playing = false;
    bool m_alive = true;
    float m_elapsed = 0.0f;
    float m_duration = 0.0f;  // the longest state duration
    float m_speed = 1.0f;
    uint32_t m_particleCount = 0;  // live particles after the last update: the quads drawn

private:
    const cEmitterData* m_data = nullptr;  // not owned
    cDirectXVertexBuffer m_vertexBuffer;
    cSharedRef<cMaterial> m_material;
};
