/*
 * Plays the named effects of one cParticleData as quads that face the camera. Start picks an
 * effect's length and loop mode; Update advances the clocks, emits a burst when timer and window
 * allow, moves the particles and sorts the live ones by depth; Render copies their finished
 * corners into the vertex buffer. The corners are built in Update with the camera of that moment,
 * so Render shows the state of the last Update. m_sortKeys and m_alive match m_particles by index
 * only until SortByDepth moves the particles.
 */
#include "engine/particles/particle_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/particles/particle_resource.h"
#include "engine/particles/particle_workers.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/model_instance.h"
#include "engine/render/render_globals.h"

namespace {

constexpr int32_t kParticleFormat = GPUFVF_XYZ | GPUFVF_DIFFUSE | GPUFVF_TEX1;
constexpr uint32_t kDiscard = 2;
constexpr float kPi = 3.1415927f;

// 0..1; NaN gives 0.
inline float Unit(float c) { return c >= 0.0f ? (c <= 1.0f ? c : 1.0f) : 0.0f; }

// A uniform value in [-1, 1].
inline float Spread() { return RandomFloat(-1.0f, 1.0f); }

// v x m without the translation.
inline cVector3 Rotate(const cVector3& v, const cMatrix& m)
{
    return {v.x * m.m[0] + v.y * m.m[4] + v.z * m.m[8], v.x * m.m[1] + v.y * m.m[5] + v.z * m.m[9],
            v.x * m.m[2] + v.y * m.m[6] + v.z * m.m[10]};
}

// The particles the data's bursts keep alive at most, as a size hint within the live limit.
uint32_t Reservation(const cParticleData& d)
{
    // An interval of 0 can give infinity, which the minimum cuts to the limit, and NaN or a
    // negative value fails the test, so the cast stays in range.
    const float n = (d.m_lifeVariance + d.m_life) * static_cast<float>(d.m_burstCount) / d.m_burstInterval;
    return n > 0.0f ? static_cast<uint32_t>(std::min(n, static_cast<float>(kParticleQuadLimit))) : 0;
}

} // namespace

cParticleView::cParticleView(const cMatrix& view)
    : right{view.m[0], view.m[4], view.m[8]}
    , up{view.m[1], view.m[5], view.m[9]}
    , forward{view.m[2], view.m[6], view.m[10]}
{
    // What cMatrix::MakeRotationAxis works out of the axis before the angle comes in.
    const float length = forward.Length();
    // Without a forward axis there is nothing to turn around, and the quads are drawn without
    // their spin.
    turnable = length > 0.0f;
    if (turnable)
        axis = forward / length;
}

bool cSystemParticle::Update(float dt, const cMatrix& view) { return Update(dt, cParticleView(view)); }

bool cSystemParticle::Update(float dt, const cParticleView& view)
{
    // The fades scale the quad's size, not its alpha, and use the age before this step. With a
    // fade-in of 0.5, age 0.25 and size 2, fade is 0.5 and the half edge h is 0.5. Past the end of
    // life the fraction is negative and Unit makes it 0.
    const cParticleData& d = *definition;
    float fade = 1.0f;
    if (age < d.m_fadeIn)
        fade = Unit(age / d.m_fadeIn);
    else if (age > life - d.m_fadeOut)
        fade = Unit((life - age) / d.m_fadeOut);
    const float h = fade * size * 0.5f;
    age += dt;
    // The acceleration is scaled by the particle's own speed, so one with speed 0 never starts to
    // move.
    velocity += d.m_acceleration * (speed * dt * 10.0f);
    // Velocity stays in the emitter's space as it was at the spawn. Turning the emitter later does
    // not bend the path of particles already in flight.
    offset += Rotate(velocity * dt, spawnRotation);
    rotation += dt * spinRate;

    const cVector3& right = view.right;
    const cVector3& up = view.up;
    // cMatrix::MakeRotationAxis(forward, rotation) with the axis worked out once for every
    // particle: the same operations in the same order, so the same bits.
    cMatrix turn = kIdentityMatrix;
    if (view.turnable) {
        const cVector3& n = view.axis;
        const float c = std::cos(rotation);
        const float s = std::sin(rotation);
        const float t = 1.0f - c;
        turn.m[0] = t * n.x * n.x + c;
        turn.m[1] = t * n.x * n.y + s * n.z;
        turn.m[2] = t * n.x * n.z - s * n.y;
        turn.m[4] = t * n.x * n.y - s * n.z;
        turn.m[5] = t * n.y * n.y + c;
        turn.m[6] = t * n.y * n.z + s * n.x;
        turn.m[8] = t * n.x * n.z + s * n.y;
        turn.m[9] = t * n.y * n.z - s * n.x;
        turn.m[10] = t * n.z * n.z + c;
    }
    const cVector3 centre = spawnPosition + offset;
    // The corners run around the quad from lower left over upper left. This order has to suit the
    // shared quad index buffer that Render binds.
    const cVector3 corners[4] = {-right - up, up - right, right + up, right - up};
    for (int k = 0; k < 4; ++k) {
        const cVector3 p = centre + Rotate(corners[k] * h, turn);
        vertices[k].x = p.x;
        vertices[k].y = p.y;
        vertices[k].z = p.z;
    }

    const std::vector<cParticleColorKey>& keys = d.m_colorKeys;
    const uint32_t n = static_cast<uint32_t>(keys.size());
    const float t = d.m_life > life ? age / (d.m_lifeVariance + d.m_life) : age / life;
    // The cursor only moves forward, which relies on keys in ascending time. For keys at 0, 0.5
    // and 1 and t = 0.6 it stops at key 2 with previousKey 1, and the blend factor below is 1 -
    // 0.4 / 0.5 = 0.2.
    while (colorCursor < n && keys[colorCursor].time < t)
        previousKey = colorCursor++;
    if (n > 0) {
        cParticleColor c;
        // Past the last key its colour is held, and before the first key the first colour is used.
        if (colorCursor == n) {
            c = keys[previousKey].color;
        } else if (colorCursor == 0) {
            c = keys[0].color;
        } else {
            // The key before was passed and this one was not, so their times differ and the
            // division is by more than zero.
            const cParticleColorKey& a = keys[previousKey];
            const cParticleColorKey& b = keys[colorCursor];
            const float f = Unit(1.0f - (b.time - t) / (b.time - a.time));
            c = {a.color.red + f * (b.color.red - a.color.red), a.color.green + f * (b.color.green - a.color.green),
                 a.color.blue + f * (b.color.blue - a.color.blue), a.color.alpha + f * (b.color.alpha - a.color.alpha)};
        }
        color = PackColorARGB(Unit(c.alpha), Unit(c.red), Unit(c.green), Unit(c.blue));
        for (cParticleVertex& vertex : vertices)
            vertex.color = color;
    }
    return life > age;
}

cParticleSystem::cParticleSystem(const cParticleData* data)
    : m_data(data)
    , m_material(new cMaterial())
{
    m_vertexBuffer.SetFormat(kParticleFormat, nullptr, 0);
    m_vertexBuffer.SetDynamic(true);
    m_material->m_stages.resize(1);
    m_material->m_stageStates.assign(1, ModulateTexture(GPUTA_DIFFUSE));
    // Without data no effect is entered, so Start finds none, and Update returns at once.
    if (data == nullptr)
        return;
    const uint32_t reserved = Reservation(*data);
    m_vertexBuffer.Reserve(reserved * 4);
    m_particles.reserve(reserved);
    for (const cParticleEffect& effect : data->m_effects)
        m_effects[effect.name] = {effect.length, effect.loop};
    m_texture.AssignTexture(data->m_textureName);
    m_material->m_stages[0].SetResource(m_texture);
}

cParticleSystem::~cParticleSystem() = default;

// A null model sends Burst back to emitting from the system's own matrix.
void cParticleSystem::SetShapeSource(cModelInstance* model)
{
    m_shapeSource = model;
    m_collisionShape.SetModel(model);
}

void cParticleSystem::Start(const std::string& name)
{
    // An unknown name leaves the running effect as it is. A known one restarts the clocks but
    // keeps the particles still alive.
    auto it = m_effects.find(name);
    if (it == m_effects.end())
        return;
    m_playing = true;
    m_burstTimer = 0.0f;
    m_loop = it->second.second;
    m_length = m_remaining = it->second.first;
    m_elapsed = 0.0f;
}

cSystemParticle cParticleSystem::MakeParticle(const cMatrix& spawn, const cVector3& displacement) const
{
    const cParticleData& d = *m_data;
    cSystemParticle p;
    p.definition = m_data;
    p.spawnRotation = spawn;
    // The translation moves to spawnPosition, so spawnRotation only turns the velocity.
    p.spawnRotation.m[12] = p.spawnRotation.m[13] = p.spawnRotation.m[14] = 0.0f;
    p.spawnPosition = spawn.GetTranslation();
    ResetParticleVertices(p.vertices);
    // The random values are drawn in this order.
    p.life = d.m_life * (1.0f + d.m_lifeVariance * Spread());
    // Used last, for the offset, but drawn here; moving the call would change every random value
    // after it.
    const float s = Spread();
    p.rotation = d.m_rotation * (1.0f + d.m_rotationVariance * Spread());
    const float spinTime = d.m_spinTime * (1.0f + d.m_spinTimeVariance * Spread()) * d.m_spinFactor;
    // spinTime is the time of half a turn: 2 seconds give about 1.57 radians per second. Values
    // near zero mean no spin and avoid the division.
    p.spinRate = std::fabs(spinTime) < 0.00001f ? 0.0f : kPi / spinTime;
    if (d.m_directionMode == 2) {
        // Drawn for a direction that changes nothing.
        Spread();
        Spread();
        Spread();
        if (d.m_cone > 0.0f)
            Spread();
    }
    const float e = d.m_elevation + d.m_elevationSpread * Spread();
    const float a = d.m_azimuth + d.m_azimuthSpread * Spread();
    // Elevation is measured from the y axis: 0 gives (0, 1, 0), and a quarter turn with azimuth 0
    // gives (1, 0, 0).
    cVector3 direction = {std::cos(a) * std::sin(e), std::cos(e), std::sin(a) * std::sin(e)};
    // For a moving emitter the unit direction and the unit movement are added, so the speed can
    // reach twice p.speed. A resting one never emits downwards in its own space.
    if (displacement != cVector3()) {
        cVector3 moved = displacement;
        direction.Normalize();
        direction += moved.Normalize();
    } else {
        direction.y = std::fabs(std::cos(e));
    }
    p.size = d.m_size * (1.0f + d.m_sizeVariance * Spread());
    p.speed = d.m_speed * 10.0f * (1.0f + d.m_speedVariance * Spread());
    p.velocity = direction * p.speed;
    // Spreads the start along the path so that bursts do not appear as separate clumps. With s =
    // 0.5, an interval of 0.1 and a velocity x of 20, the start shifts by 1 along x.
    p.offset = s * (d.m_burstInterval * cVector3{p.velocity.x, 0.0f, p.velocity.z} + displacement);
    return p;
}

void cParticleSystem::Burst()
{
    const cParticleData& d = *m_data;
    // The inner minimum keeps the unsigned subtraction from wrapping. With room for 3 more
    // particles a burst of 10 adds 3, and a negative burst count adds none.
    const uint32_t room = kParticleQuadLimit - std::min<uint32_t>(kParticleQuadLimit, uint32_t(m_particles.size()));
    const uint32_t count = std::min(d.m_burstCount > 0 ? static_cast<uint32_t>(d.m_burstCount) : 0u, room);
    const cVector3 place = m_worldMatrix.GetTranslation();
    const cGSceneMeshNode* node = m_shapeSource != nullptr ? m_shapeSource->GetMeshNode() : nullptr;
    if (node != nullptr) {
        const float dx = node->boundsMax.x - node->boundsMin.x;
        const float dy = node->boundsMax.y - node->boundsMin.y;
        // Half the diagonal of the x-y bounds: a 6 by 8 shape gives 5.
        const float radius = 0.5f * std::sqrt(dx * dx + dy * dy);
        for (uint32_t i = 0; i < count; ++i) {
            const float r1 = Spread();
            const float r2 = Spread();
            cVector3 direction = {r1, r2, 0.0f};
            direction.Normalize();
            // Across the shape through its origin: a point between the origin and the rim.
            const cRay ray = {direction * radius, direction * (-2.0f * radius)};
            cVector3 hit;
            // When the ray misses, the point stays at the origin and the particle starts at the
            // emitter's place.
            cVector3 point;
            if (m_collisionShape.HitTestPoint(ray, hit))
                point = direction * RandomFloat(0.0f, hit.Length());
            cMatrix spawn;
            spawn.MakeTranslation(point + place);
            m_particles.push_back(MakeParticle(spawn, cVector3()));
        }
        return;
    }
    // The first burst has no earlier place to compare with; taking the current one gives a
    // displacement of zero.
    if (!m_previousMatrixValid) {
        m_previousWorldMatrix = m_worldMatrix;
        m_previousMatrixValid = true;
    }
    const cVector3 displacement = place - m_previousWorldMatrix.GetTranslation();
    for (uint32_t i = 0; i < count; ++i)
        m_particles.push_back(MakeParticle(m_worldMatrix, displacement));
    // Stored per burst, not per frame, so the next displacement covers the whole way since this
    // burst.
    m_previousWorldMatrix = m_worldMatrix;
}

void cParticleSystem::Update(float dt)
{
    if (m_data == nullptr || !m_playing)
        return;
    const cParticleData& d = *m_data;
    m_elapsed += dt;
    if (!m_loop) {
        m_remaining -= dt;
        // A one-shot effect that runs out drops its remaining particles at once.
        if (m_remaining < 0.0f) {
            m_particles.clear();
            m_playing = false;
        }
    }
    // Wraps the effect time: length 2 and elapsed 2.3 give 0.3. A zero length is handled apart
    // because fmod by zero is NaN.
    if (m_length < m_elapsed)
        m_elapsed = m_length != 0.0f ? std::fmod(m_elapsed, m_length) : 0.0f;
    m_burstTimer += dt;
    const float b = m_burstTimer;
    // A one-shot effect stops emitting when no more than one base life remains: with length 5 and
    // life 2, no burst comes from second 3 on.
    if (b >= d.m_burstInterval && (m_loop || m_remaining - d.m_life > 0.0f)) {
        // The effect time when the burst timer was last reset. Testing whether a window edge lies
        // between then and now catches windows shorter than a step: with last 0.6 and now 1.1, a
        // window from 1.0 to 1.05 still gives its burst.
        const float last = m_elapsed - b;
        const float start = d.m_windowStart;
        const float end = d.m_windowStart + d.m_windowLength;
        if ((last <= start && start <= m_elapsed) || (last <= end && end <= m_elapsed) ||
            (start <= m_elapsed && m_elapsed <= end)) {
            // Reset only when a burst happens, so outside the window the timer runs on and the
            // burst follows as soon as the window opens. An update gives at most one burst,
            // however long dt is.
            m_burstTimer = 0.0f;
            Burst();
        }
    }

    cCamera* camera = cGraphics::IsCreated() ? GetGraphics()->GetCurrentCamera() : nullptr;
    const cParticleView view(camera != nullptr ? camera->GetView() : cMatrix());
    // Each particle's update depends on nothing but itself (no random numbers are drawn), so
    // blocks of them go to the helper threads; each notes its own depth key and whether it lives.
    const size_t n = m_particles.size();
    // Sized before the blocks start, so each thread writes only its own elements and nothing is
    // reallocated meanwhile.
    m_sortKeys.resize(n);
    m_alive.resize(n);
    RunParticleBlocks(n, [this, dt, &view](size_t first, size_t end) {
        for (size_t i = first; i < end; ++i) {
            m_alive[i] = m_particles[i].Update(dt, view) ? 1 : 0;
            m_sortKeys[i] = ParticleDepthKey(m_particles[i].vertices[0].z);
        }
    });
    SortByDepth();
}

void cParticleSystem::SortByDepth()
{
    // The live ones nearest first by the first corner's z; equal depths keep their order. When
    // they are in order already (a flat effect) the dead ones are only closed up. Otherwise the
    // depth keys and indices are sorted (stable radix passes of 11 bits, those where every key
    // has the same digit left out) and the live particles gathered once, dropping the dead.
    const size_t n = m_particles.size();
    m_keyed.resize(n);
    size_t kept = 0;
    bool sorted = true;
    uint64_t previous = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!m_alive[i])
            continue;
        // Depth in the upper half, index in the lower. Only the upper halves are compared, so
        // equal depths count as sorted.
        const uint64_t key = uint64_t(m_sortKeys[i]) << 32 | i;
        sorted = sorted && previous >> 32 <= key >> 32;
        previous = key;
        m_keyed[kept++] = key;
    }
    if (sorted) {
        if (kept == n)
            return;
        // The write position never passes the read position, so no live particle is overwritten
        // before it was copied.
        size_t to = 0;
        for (size_t i = 0; i < n; ++i)
            if (m_alive[i]) {
                if (to != i)
                    m_particles[to] = m_particles[i];
                ++to;
            }
        m_particles.resize(kept);
        return;
    }
    // The three digits' counts in one pass; a digit every key shares moves nothing.
    m_keySpare.resize(kept);
    uint64_t* keys = m_keyed.data();
    uint64_t* spare = m_keySpare.data();
    m_digitCounts.assign(3 * 2048, 0);
    uint32_t* counts = m_digitCounts.data();
    // Reordering does not change how often a digit occurs, so the counts taken here hold for all
    // three passes. The digits cover 11, 11 and 10 bits of the depth.
    for (size_t i = 0; i < kept; ++i) {
        const uint32_t depth = static_cast<uint32_t>(keys[i] >> 32);
        ++counts[depth & 2047];
        ++counts[2048 + ((depth >> 11) & 2047)];
        ++counts[4096 + (depth >> 22)];
    }
    for (int digit = 0; digit < 3; ++digit) {
        uint32_t* count = counts + 2048 * digit;
        const int shift = 32 + 11 * digit;
        if (count[(keys[0] >> shift) & 2047] == kept)
            continue;
        // Turns the counts into start positions: 3, 0, 2 become 0, 3, 3.
        uint32_t at = 0;
        for (int d = 0; d < 2048; ++d) {
            const uint32_t c = count[d];
            count[d] = at;
            at += c;
        }
        // Going forwards keeps entries with equal digits in order, which preserves the work of the
        // earlier passes.
        for (size_t i = 0; i < kept; ++i)
            spare[count[(keys[i] >> shift) & 2047]++] = keys[i];
        // After the swap keys points at the newest order again; a skipped pass leaves it where it
        // was.
        std::swap(keys, spare);
    }
    m_sorted.resize(kept);
    RunParticleBlocks(kept, [this, keys](size_t first, size_t end) {
        for (size_t i = first; i < end; ++i)
            m_sorted[i] = m_particles[keys[i] & 0xFFFFFFFFu];
    });
    m_particles.swap(m_sorted);
}

void cParticleSystem::Render()
{
    const uint32_t count = std::min(static_cast<uint32_t>(m_particles.size()), kParticleQuadLimit);
    if (count == 0)
        return;
    cGraphics* graphics = GetGraphics();
    // The corners are already in world space.
    graphics->SetWorldMatrix(kIdentityMatrix);
    m_vertexBuffer.SetCount(count * 4);
    auto* vertices = static_cast<cParticleVertex*>(m_vertexBuffer.Lock(0, count * 4, kDiscard));
    if (vertices == nullptr)
        return;
    RunParticleBlocks(count, [this, vertices](size_t first, size_t end) {
        for (size_t i = first; i < end; ++i)
            std::memcpy(vertices + 4 * i, m_particles[i].vertices, sizeof m_particles[i].vertices);
    });
    // The copying must be complete before this, so the blocks above have to be finished when
    // RunParticleBlocks returns.
    m_vertexBuffer.Unlock();
    m_vertexBuffer.Bind();
    graphics->GetQuadIndexBuffer().Bind();
    // The caller's depth setting is remembered here and put back after the draw.
    const bool depth = graphics->IsDepthOn();
    graphics->EnableDepth(false);
    m_material->Apply();
    // Without a texture the slot is emptied, so that one left by an earlier draw does not show on
    // the particles.
    if (m_material->m_stages[0].m_texture == nullptr)
        graphics->SetTexture(0, nullptr);
    // Puts the remaining stages on default states, so settings of earlier draws do not mix in.
    for (int stage = 1; stage < 8; ++stage)
        graphics->ApplyStageState(stage, StageState());
    // Four vertices and two triangles for each particle.
    graphics->DrawIndexed(count * 4, count * 2, 0);
    m_material->AfterDraw();
    graphics->EnableDepth(depth);
}
