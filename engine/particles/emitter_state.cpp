/*
 * Advances one particle group a step at a time: clock, spawning, tracks, then motion. Update first
 * turns the spawn accumulator into new particles, then lets the emitter tracks fill m_emitter and
 * the particle tracks fill the particles, and last has Simulate add the two records together into
 * billboard vertices. Dead particles are removed by moving the last one into the gap, so the order
 * in m_particles means nothing. When the definition allows it, preparing and simulating alternate
 * over small blocks instead of making separate passes over all particles.
 */
#include "engine/particles/emitter_state.h"

#include <algorithm>
#include <cmath>

#include "engine/particles/emitter_resource.h"
#include "engine/render/render_globals.h"

std::atomic<uint32_t> cEmitterState::s_serialCounter{0};

namespace {

constexpr uint32_t kReservedParticles = 1000;
constexpr float kDefaultEmissionRate = 100.0f;
constexpr float kLimit = static_cast<float>(kParticleQuadLimit);
// Particles prepared and simulated together, small enough to stay in the cache between.
constexpr size_t kBlock = 32;

// A NaN fails the first comparison and comes out as 0.
inline float Unit(float c) { return c >= 0.0f ? (c <= 1.0f ? c : 1.0f) : 0.0f; }

// A vector parameter and its three component parameters.
struct cVectorGroup {
    cVector3 cEmitterParticle::*field;
    int32_t whole;
    int32_t components[3];
};
constexpr cVectorGroup kVectorGroups[] = {
    {&cEmitterParticle::offset, kParamOffset, {kParamOffsetX, kParamOffsetY, kParamOffsetZ}},
    {&cEmitterParticle::velocity, kParamVelocity, {kParamVelocityX, kParamVelocityY, kParamVelocityZ}},
    {&cEmitterParticle::acceleration, kParamAcceleration, {kParamAccelerationX, kParamAccelerationY, kParamAccelerationZ}},
};

} // namespace

void cBillboardBasis::FromView(const cMatrix& view)
{
    const float* m = view.m;
    right = {m[0], m[4], m[8]};
    up = {m[1], m[5], m[9]};
    forward = {m[2], m[6], m[10]};
    origin = {m[3], m[7], m[11]};
    // The corners run round the quad: with right on x and up on y they are (-1, -1), (-1, 1), (1,
    // 1) and (1, -1). They reach one unit each way, which is why Simulate scales them by half the
    // size.
    corners[0] = -right - up;
    corners[1] = up - right;
    corners[2] = right + up;
    corners[3] = right - up;
}

bool cEmitterParticle::Simulate(const cEmitterParticle& e, const cBillboardBasis& basis, float dt)
{
    age += dt;
    const uint32_t packed =
        PackColorARGB(Unit(std::min(color.alpha, e.color.alpha)), Unit(std::min(color.red, e.color.red)),
                      Unit(std::min(color.green, e.color.green)), Unit(std::min(color.blue, e.color.blue)));
    // Position comes from the age, not from the last position, so small steps add up no error of
    // their own. The two acceleration scales are added, not multiplied: at age 2, h is 2, and with
    // scales 1 and 0 an acceleration of 3 moves the particle by 6.
    const float h = age * age * 0.5f;
    const float s = e.accelerationScale + accelerationScale;
    const float hs = h * s;
    const cVector3 position = {
        spawnPosition.x + ((e.offset.x + offset.x) + age * (e.velocity.x + velocity.x) +
                           hs * (e.acceleration.x + acceleration.x)),
        spawnPosition.y + ((e.offset.y + offset.y) + age * (e.velocity.y + velocity.y) +
                           hs * (e.acceleration.y + acceleration.y)),
        spawnPosition.z + ((e.offset.z + offset.z) + age * (e.velocity.z + velocity.z) +
                           hs * (e.acceleration.z + acceleration.z)),
    };
    depth = Dot(basis.forward, position - basis.origin);
    // Spin acceleration takes plain h, so the acceleration scale has no effect on it.
    const float angle = age * (e.spin + spin) + (e.rotation + rotation) + h * (e.spinAcceleration + spinAcceleration);
    const float r = (e.size + size) * 0.5f;
    const float c = std::cos(angle);
    const float sn = std::sin(angle);
    // The rotation mixes only x and y of the corner and leaves z alone, so the quad turns about
    // the world's z axis, whatever way the camera faces.
    for (int k = 0; k < 4; ++k) {
        const float x = r * basis.corners[k].x;
        const float y = r * basis.corners[k].y;
        const float z = r * basis.corners[k].z;
        cParticleVertex& vertex = vertices[k];
        vertex.x = position.x + (c * x - sn * y);
        vertex.y = position.y + (c * y + sn * x);
        vertex.z = position.z + z;
        vertex.color = packed;
    }
    return life > age;
}

cEmitterState::cEmitterState(const cEmitterDefinition* definition)
{
    m_emitter.life = 3.0f;
    ResetParticleVertices(m_emitter.vertices);
    m_particles.reserve(kReservedParticles);
    s_serialCounter.store(0, std::memory_order_relaxed);
    Bind(definition);
}

cEmitterState::~cEmitterState() = default;

void cEmitterState::Bind(const cEmitterDefinition* definition)
{
    m_definition = definition;
    const auto has = [definition](int32_t parameter) { return definition != nullptr && definition->HasTrack(parameter); };
    if (!has(kParamAccelerationScale))
        m_emitter.accelerationScale = 1.0f;
    if (!has(kParamSize))
        m_emitter.size = 100.0f;
    if (!has(kParamLife))
        m_emitter.life = 1.0f;
    if (!has(kParamColor))
        m_emitter.color = cParticleColor();
    // A component is cleared only if neither the whole vector nor that component has a track: with
    // just a velocity X track, y and z become 0 and x stays. Driven values are left to Update,
    // which zeroes them before the tracks run.
    for (const cVectorGroup& group : kVectorGroups) {
        float* components[3] = {&(m_emitter.*group.field).x, &(m_emitter.*group.field).y, &(m_emitter.*group.field).z};
        for (int c = 0; c < 3; ++c)
            if (!has(group.whole) && !has(group.components[c]))
                *components[c] = 0.0f;
    }
    if (!has(kParamRotation))
        m_emitter.rotation = 0.0f;
    if (!has(kParamSpin))
        m_emitter.spin = 0.0f;
    if (!has(kParamSpinAcceleration))
        m_emitter.spinAcceleration = 0.0f;
    m_duration = definition != nullptr ? std::max(0.0f, definition->m_duration) : 0.0f;
    m_boxSpawning = 0;
}

void cEmitterState::Update(const cVector3& position, const cBillboardBasis& basis, float dt, uint32_t& count, bool loop,
                           const float ownerColor[4])
{
    const cEmitterDefinition* definition = m_definition;
    if (definition == nullptr)
        return;
    m_step = dt;
    m_time += dt;
    bool wrapped = false;
    if (m_time >= m_duration && loop) {
        // With a duration of 2, a clock at 1.9 and a dt of 0.3 wraps to about 0.2. If the duration
        // is close to 0, or the clock overshoots by a full duration or more, it restarts at dt
        // instead.
        if (std::fabs(m_duration) < 0.00001f || m_time - m_duration >= m_duration)
            m_time = dt;
        else
            m_time -= m_duration;
        m_step = m_time;
        wrapped = true;
    }
    // The wrapped flag lets a looped emitter spawn even when its clock is still not below the
    // duration, as with a duration of 0.
    if (m_duration > m_time || wrapped) {
        const uint32_t live = std::min<uint64_t>(kParticleQuadLimit, uint64_t(count) + m_particles.size());
        Spawn(position + m_spawnOffset, kParticleQuadLimit - live);
    } else {
        m_spawnAccumulator = 0.0f;
    }

    // The emitter values the tracks accumulate into start from 0 for every driven parameter.
    for (const cVectorGroup& group : kVectorGroups)
        if (definition->HasTrack(group.whole) || definition->HasTrack(group.components[0]) ||
            definition->HasTrack(group.components[1]) || definition->HasTrack(group.components[2]))
            m_emitter.*group.field = cVector3();
    const std::pair<int32_t, float cEmitterParticle::*> scalars[] = {
        {kParamRotation, &cEmitterParticle::rotation}, {kParamSpin, &cEmitterParticle::spin},
        {kParamSpinAcceleration, &cEmitterParticle::spinAcceleration}, {kParamSize, &cEmitterParticle::size},
        {kParamAccelerationScale, &cEmitterParticle::accelerationScale}, {kParamLife, &cEmitterParticle::life}};
    for (const auto& [parameter, field] : scalars)
        if (definition->HasTrack(parameter))
            m_emitter.*field = 0.0f;
    // Spawn has already run, so the default rate is paid out in the next step: from 0, a step of
    // 0.016 adds 1.6, which becomes one particle and leaves 0.6. A sum that is not finite is not
    // stored, since a NaN would survive each later addition.
    if (!definition->HasTrack(kParamEmissionRate)) {
        const float sum = m_spawnAccumulator + m_step * kDefaultEmissionRate;
        if (std::isfinite(sum))
            m_spawnAccumulator = sum;
    }
    m_emitter.color = {ownerColor[0], ownerColor[1], ownerColor[2], ownerColor[3]};

    // IndexTracks never saw the extra tracks, so having any of them forces the pass over all
    // particles.
    if (definition->m_blockwise && m_extraTracks.empty()) {
        for (const std::unique_ptr<cParticleTrack>& track : definition->m_emitterTracks)
            track->Apply(*this);
        for (const cParticleTrack* track : definition->m_particleEmitterTracks)
            track->Apply(*this);
        SimulateBlockwise(basis, dt);
    } else {
        PrepareParticles(0, m_particles.size(), nullptr);
        for (const std::unique_ptr<cParticleTrack>& track : definition->m_emitterTracks)
            track->Apply(*this);
        for (const std::unique_ptr<cParticleTrack>& track : m_extraTracks)
            track->Apply(*this);
        for (const std::unique_ptr<cParticleTrack>& track : definition->m_particleTracks)
            track->Apply(*this);
        // A dead particle takes the last one's place, which is simulated in the same pass.
        for (size_t i = 0; i < m_particles.size();) {
            if (m_particles[i].Simulate(m_emitter, basis, dt)) {
                ++i;
            } else {
                m_particles[i] = m_particles.back();
                m_particles.pop_back();
            }
        }
    }
    count += static_cast<uint32_t>(m_particles.size());
}

void cEmitterState::PrepareParticles(size_t first, size_t end, const std::vector<const cParticleTrack*>* tracks)
{
    cEmitterParticle* begin = m_particles.data() + first;
    cEmitterParticle* stop = m_particles.data() + end;
    for (cEmitterParticle* p = begin; p != stop; ++p) {
        p->offset = p->velocity = p->acceleration = cVector3();
        p->rotation = p->spin = p->spinAcceleration = p->size = p->accelerationScale = 0.0f;
        p->color = cParticleColor();
    }
    if (tracks == nullptr || tracks->empty())
        return;
    // Each track reads the same age / life: divided once, a block at a time.
    float ages[kBlock];
    for (cEmitterParticle* from = begin; from < stop; from += kBlock) {
        cEmitterParticle* to = std::min(from + kBlock, stop);
        // Age is still the value from before this step, so it is 0 for a newborn particle. A block
        // holds at most 32 particles, which is what keeps ages in bounds: 70 particles go as 32,
        // 32 and 6.
        for (cEmitterParticle* p = from; p != to; ++p)
            ages[p - from] = p->age / p->life;
        for (const cParticleTrack* track : *tracks)
            track->ApplyToParticles(from, to, ages);
    }
}

void cEmitterState::SimulateBlockwise(const cBillboardBasis& basis, float dt)
{
    const std::vector<const cParticleTrack*>& tracks = m_definition->m_particleAgeTracks;
    size_t i = 0;
    while (i < m_particles.size()) {
        size_t end = std::min(i + kBlock, m_particles.size());
        PrepareParticles(i, end, &tracks);
        while (i < end) {
            if (m_particles[i].Simulate(m_emitter, basis, dt)) {
                ++i;
                continue;
            }
            // The last particle takes the dead one's place and is simulated next; one from past
            // the block is prepared first.
            m_particles[i] = m_particles.back();
            m_particles.pop_back();
            // A size below end means the moved particle came from this block and is already
            // prepared; the block just gets shorter. With 40 particles and a block ending at 32, a
            // death at index 5 brings in index 39, which has not been prepared in this step, so it
            // is prepared alone.
            if (m_particles.size() < end)
                end = m_particles.size();
            else
                PrepareParticles(i, i + 1, &tracks);
        }
    }
}

void cEmitterState::Spawn(const cVector3& centre, uint32_t room)
{
    // Bounded so that the truncation below is defined; no more can ever be alive.
    const float owed = std::clamp(m_spawnAccumulator, -kLimit, kLimit);
    const int32_t n = static_cast<int32_t>(owed);
    if (n < 1) {
        m_spawnAccumulator = owed;
        return;
    }
    // Only the fraction stays owed: 5.7 with room for 3 makes 3 particles and carries 0.7.
    m_spawnAccumulator = owed - static_cast<float>(n);
    // What the live limit has no room for is dropped, not kept owing.
    const uint32_t made = std::min(static_cast<uint32_t>(n), room);
    const size_t first = m_particles.size();
    m_particles.resize(first + made);
    // One atomic add claims the whole run, so the numbers handed out below are consecutive even if
    // another thread resets the counter meanwhile.
    uint32_t serial = s_serialCounter.fetch_add(made, std::memory_order_relaxed);
    for (size_t i = first; i < m_particles.size(); ++i)
        m_particles[i].serial = serial++;
    for (size_t i = first; i < m_particles.size(); ++i) {
        cEmitterParticle& p = m_particles[i];
        p.spawnPosition = centre;
        if (m_boxSpawning) {
            p.spawnPosition.z = RandomFloat(centre.z - m_boxHalfExtents.z, centre.z + m_boxHalfExtents.z);
            p.spawnPosition.y = RandomFloat(centre.y - m_boxHalfExtents.y, centre.y + m_boxHalfExtents.y);
            p.spawnPosition.x = RandomFloat(centre.x - m_boxHalfExtents.x, centre.x + m_boxHalfExtents.x);
        }
        p.life = m_emitter.life;
        ResetParticleVertices(p.vertices);
        for (int32_t parameter = 0; parameter < kParameterCount; ++parameter) {
            // A parameter with 3 flagged tracks gives 0, 1 or 2, matching the choice indices from
            // IndexTracks. In a group larger than 255, the tracks from index 255 on are not drawn.
            const size_t g = m_definition != nullptr ? m_definition->m_choiceGroups[parameter].size() : 0;
            // Bytes stay below 255, which means none.
            p.choice[parameter] = g >= 1 ? static_cast<uint8_t>(Rand() % static_cast<int>(std::min<size_t>(g, 255)))
                                         : static_cast<uint8_t>(kNoChoice);
        }
    }
}
