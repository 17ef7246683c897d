/*
 * Simulates one emitter in fixed 10 ms ticks. Update collects the caller's time in m_remainder and
 * runs Tick for each whole 10 ms, with CheckDeath before the first tick and after each one. Tick
 * ages and drops particles, then lets Birth add new ones from the seeded generator, then moves the
 * clock. A particle keeps its birth values and an age, and GetVertexes works out where it is from
 * those, so nothing is integrated step by step. SaveState and LoadState carry the clock,
 * generator, carries and particles, and must agree field by field.
 */
#include "platform/particlekit/kit_emitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/particlekit/kit_bytes.h"

namespace {

constexpr uint8_t kStateTag[4] = {'P', 'T', 'C', 'S'};
constexpr double kPi = 3.14159265358979323846;
constexpr double kRadians = kPi / 180.0;

enum : uint8_t {
    STATE_PLAYING = 1,
    STATE_LOOP = 2,
    STATE_INTERRUPT = 4,
    STATE_VISIBLE = 8,
};

// The segment of the keys at `t`: the last key at or before it (the first when none), and the
// fraction towards the next one; 0 when held (before the first, from the last, on a key).
// Of keys sharing a time the later one holds from it.
template <typename tKey>
size_t KeySegment(const std::vector<tKey>& keys, double t, double& f)
{
    // Needs at least one key, in time order. With keys at 0, 0.5 and 1, a `t` of 0.75 stops at i =
    // 1 and gives f = 0.25 / 0.5 = 0.5.
    size_t i = 0;
    while (i + 1 < keys.size() && keys[i + 1].m_time <= t)
        ++i;
    f = 0.0;
    // The divisor cannot be zero: the loop stopped at a next key later than `t`, and `t` is later
    // than this key.
    if (t > keys[i].m_time && i + 1 < keys.size())
        f = (t - keys[i].m_time) / (double(keys[i + 1].m_time) - keys[i].m_time);
    return i;
}

double KeyValue(const std::vector<cPtcKey>& keys, double t)
{
    double f;
    const size_t i = KeySegment(keys, t, f);
    // Returning here also keeps keys[i + 1] from being read when i is the last key.
    if (f == 0.0)
        return keys[i].m_value;
    return keys[i].m_value + (double(keys[i + 1].m_value) - keys[i].m_value) * f;
}

// Each byte on its own, truncated: between the two keys' bytes, so it stays a byte.
uint32_t ColourValue(const std::vector<cPtcColourKey>& keys, double t)
{
    double f;
    const size_t i = KeySegment(keys, t, f);
    if (f == 0.0)
        return keys[i].m_argb;
    uint32_t argb = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Bytes 0 and 255 at f = 0.5 give 127.5, stored as 127.
        const double a = (keys[i].m_argb >> shift) & 0xFF;
        const double b = (keys[i + 1].m_argb >> shift) & 0xFF;
        argb |= static_cast<uint32_t>(a + (b - a) * f) << shift;
    }
    return argb;
}

double RangeValue(const cPtcRange& range, double u)
{
    // Maps u from 0..1 to base - variance..base + variance: base 100 and variance 20 give 80 at 0,
    // 100 at 0.5 and 120 at 1.
    return range.m_base + range.m_variance * (2.0 * u - 1.0);
}

} // namespace

cKitDefinition::cKitDefinition(cPtcEmitter emitter)
    : m_emitter(std::move(emitter))
{
    int32_t textured = 0;
    // Types with texture, without, with texture get 0, -1, 1.
    for (const cPtcParticleType& type : m_emitter.m_types)
        m_textureIndex.push_back(type.m_texture.empty() ? -1 : textured++);
}

cKitEmitter::cKitEmitter(std::shared_ptr<const cKitDefinition> definition)
    : m_definition(std::move(definition))
{
    // Both vectors get their size before Restart, which clears particles and carries but does not
    // resize the outer vectors.
    m_particles.resize(GetModel().m_types.size());
    m_carry.resize(GetModel().m_types.size());
    // Taken from the model here and not in Restart, so a later SetLoop outlasts restarts.
    m_loop = GetModel().m_loop;
    Restart();
}

// One step of a linear congruential generator, wrapping modulo 2^32. Bits 16 to 30 give the
// result, from 0 to 1 with both ends possible. From state 0 the next state is 2531011, whose upper
// bits are 38, so the result is 38 / 32767.
double cKitEmitter::Draw()
{
    m_random = m_random * 214013u + 2531011u;
    return ((m_random >> 16) & 0x7FFF) / 32767.0;
}

void cKitEmitter::Stop()
{
    for (std::vector<cKitParticle>& particles : m_particles)
        particles.clear();
    std::fill(m_carry.begin(), m_carry.end(), 0u);
    m_position = 0.0;
    m_remainder = 0.0;
    // Going back to the seed makes a restarted emitter repeat the same draws. Loop mode,
    // interrupt, placement and direction are left as they are.
    m_random = GetModel().m_seed;
    m_playing = false;
    m_visible = false;
}

void cKitEmitter::Restart()
{
    Stop();
    // An interrupt set earlier still holds, so such an emitter dies at its next Update, having no
    // particles.
    m_playing = true;
    m_visible = GetModel().m_visibleFrom == 0;
}

double cKitEmitter::GetPosition() const
{
    // The remainder can reach past a duration that is no multiple of the tick: at 990 + 9 with a
    // duration of 995 this gives 995.
    return std::min(m_position + m_remainder, double(GetModel().m_duration));
}

// Moves the clock alone: live particles, carries and the generator stay. Visibility is worked out
// afresh and may go off again, whereas Tick can only turn it on.
void cKitEmitter::SetPosition(double milliseconds)
{
    const double duration = GetModel().m_duration;
    if (!(milliseconds > 0.0))   // NaN too
        milliseconds = 0.0;
    m_position = std::min(milliseconds, duration);
    m_remainder = 0.0;
    m_visible = m_position >= GetModel().m_visibleFrom;
}

size_t cKitEmitter::GetLiveCount() const
{
    size_t live = 0;
    for (const std::vector<cKitParticle>& particles : m_particles)
        live += particles.size();
    return live;
}

bool cKitEmitter::CheckDeath()
{
    if (GetLiveCount() != 0)
        return false;
    // An interrupt overrides the loop. Otherwise a looping emitter lives on through moments
    // without particles.
    if (!m_interrupt && (m_loop || m_position < GetModel().m_duration))
        return false;
    // The clock stops here: time past the death is not carried.
    m_playing = false;
    m_visible = false;
    m_remainder = 0.0;
    return true;
}

bool cKitEmitter::Update(double milliseconds)
{
    if (!m_playing)
        return false;
    if (!(milliseconds > 0.0))
        milliseconds = 0.0;
    // Bounds one call to about 360,000 ticks.
    milliseconds = std::min(milliseconds, kMaxUpdate);
    // Catches an emitter that is already finished, for example one moved to its end, before any
    // time is added.
    if (CheckDeath())
        return false;
    m_remainder += milliseconds;
    // Leaves m_remainder below kTick, which LoadState demands. With 7 ms left over, an update of
    // 25 ms makes 32: three ticks and 2 ms kept.
    while (m_remainder >= kTick) {
        m_remainder -= kTick;
        Tick();
        if (CheckDeath())
            return false;
    }
    return true;
}

void cKitEmitter::Tick()
{
    const cPtcEmitter& model = GetModel();
    const double duration = model.m_duration;
    for (std::vector<cKitParticle>& particles : m_particles) {
        // Closes the gaps in place and keeps the order, oldest first. A life of 25 ms survives
        // ages 1 and 2 and is dropped at 3, as 30 is not below 25.
        size_t kept = 0;
        for (cKitParticle& particle : particles) {
            ++particle.m_age;
            if (double(particle.m_age) * kTick < particle.m_life)
                particles[kept++] = particle;
        }
        particles.resize(kept);
    }
    // Reached when looping is turned on at the end or the position was set there. Without the wrap
    // no births would happen in this tick.
    if (m_loop && m_position >= duration)
        m_position = std::fmod(m_position, duration);
    if (!m_interrupt && m_position < duration) {
        for (size_t t = 0; t < m_particles.size(); ++t) {
            const cPtcParticleType& type = model.m_types[t];
            // At most 3,000,000 per second: 30,000,000 thousandths a tick, so the carry fits.
            m_carry[t] += static_cast<uint32_t>(std::lround(KeyValue(type.m_rate, m_position) * kTick));
            // A rate of 250 per second adds 2500 thousandths a tick: two births with 500 carried,
            // then 3000 and three births.
            const uint32_t births = m_carry[t] / 1000;
            m_carry[t] %= 1000;
            // Cannot go below zero, since births stop at m_liveMax and LoadState refuses more.
            // Births without room are lost, not put off, as the carry has already been reduced.
            const size_t room = type.m_liveMax - m_particles[t].size();
            for (size_t b = 0; b < std::min<size_t>(births, room); ++b)
                Birth(t);
        }
    }
    double next = m_position + kTick;
    // Tested before the wrap: with a duration of 95 and m_visibleFrom 93, the step from 90 to 100
    // counts, though the clock then shows 5.
    if (next >= model.m_visibleFrom)
        m_visible = true;
    // Without a loop the clock rests exactly on the duration, which ends the births and lets
    // CheckDeath end the emitter.
    if (next >= duration)
        next = m_loop ? std::fmod(next, duration) : duration;
    m_position = next;
}

void cKitEmitter::Birth(size_t t)
{
    const cPtcEmitter& model = GetModel();
    const cPtcParticleType& type = model.m_types[t];
    // Nine draws, in the model's field order, whatever the shape and variances.
    const double u1 = Draw();
    const double u2 = Draw();
    double ox = 0.0, oy = 0.0;
    if (model.m_shape == PTC_SHAPE_RECTANGLE) {
        ox = (u1 - 0.5) * model.m_shapeWidth;
        oy = (u2 - 0.5) * model.m_shapeHeight;
    } else if (model.m_shape == PTC_SHAPE_ELLIPSE) {
        // The square root spreads births evenly over the area: a quarter of the draws fall within
        // half the radius, which holds a quarter of the disc.
        const double r = std::sqrt(u1);
        const double phi = 2.0 * kPi * u2;
        ox = r * std::cos(phi) * model.m_shapeWidth * 0.5;
        oy = r * std::sin(phi) * model.m_shapeHeight * 0.5;
    }
    cKitParticle particle;
    // A variance larger than the base could give a negative life. A life of 0 lasts until the next
    // tick removes it. One Draw per statement keeps the order of draws fixed.
    particle.m_life = static_cast<float>(std::max(0.0, RangeValue(type.m_life, Draw())));
    const double direction = (RangeValue(type.m_direction, Draw()) + m_direction) * kRadians;
    const double speed = RangeValue(type.m_speed, Draw());
    particle.m_ax = static_cast<float>(RangeValue(type.m_accelerationX, Draw()));
    particle.m_ay = static_cast<float>(RangeValue(type.m_accelerationY, Draw()));
    particle.m_spin = static_cast<float>(RangeValue(type.m_spin, Draw()));
    particle.m_angle = static_cast<float>(RangeValue(type.m_startAngle, Draw()));
    // The placement is fixed at birth, so moving the emitter later shifts new particles and not
    // the living ones.
    particle.m_x = static_cast<float>(m_x + ox);
    particle.m_y = static_cast<float>(m_y + oy);
    particle.m_vx = static_cast<float>(speed * std::cos(direction));
    // The minus makes direction 90 move towards smaller y, the same sense in which GetVertexes
    // turns the corners.
    particle.m_vy = static_cast<float>(-speed * std::sin(direction));
    m_particles[t].push_back(particle);
}

// Neither `t` nor `index` is checked here, so the caller must keep both in range.
void cKitEmitter::GetVertexes(size_t t, size_t index, cMagicParticleVertexes& out) const
{
    const cPtcParticleType& type = GetModel().m_types[t];
    const cKitParticle& p = m_particles[t][index];
    // Adding the remainder keeps motion smooth between ticks. The cap holds f at 1 or below: age 2
    // with 4 ms over and a life of 22 gives 22, not 24.
    const double time = std::min(double(p.m_age) * kTick + m_remainder, double(p.m_life));
    const double f = p.m_life > 0.0f ? time / p.m_life : 1.0;
    const double s = time / 1000.0;
    const double x = p.m_x + p.m_vx * s + 0.5 * p.m_ax * s * s;
    const double y = p.m_y + p.m_vy * s + 0.5 * p.m_ay * s * s;
    const double angle = (p.m_angle + p.m_spin * s) * kRadians;
    const double half = KeyValue(type.m_size, f) * 0.5;
    const double c = std::cos(angle);
    const double sn = std::sin(angle);
    const uint32_t cells = type.m_columns * type.m_rows;
    // At f = 1 the product equals `cells`, one past the last, hence the cap. With 4 columns and 2
    // rows, f = 0.7 gives 5.6, cell 5: column 1, row 1, so u runs 0.25 to 0.5 and v 0.5 to 1.
    const uint32_t cell = std::min(static_cast<uint32_t>(f * cells), cells - 1);
    const float u0 = float(cell % type.m_columns) / type.m_columns;
    const float u1 = float(cell % type.m_columns + 1) / type.m_columns;
    const float v0 = float(cell / type.m_columns) / type.m_rows;
    const float v1 = float(cell / type.m_columns + 1) / type.m_rows;
    const double offsets[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    const float uvs[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    for (int i = 0; i < 4; ++i) {
        const double ox = offsets[i][0], oy = offsets[i][1];
        cMagicVertex& corner = out.m_corners[i];
        corner.m_x = static_cast<float>(x + ox * c + oy * sn);
        corner.m_y = static_cast<float>(y - ox * sn + oy * c);
        corner.m_u = uvs[i][0];
        corner.m_v = uvs[i][1];
    }
    out.m_colour = ColourValue(type.m_colour, f);
}

void cKitEmitter::SaveState(std::vector<uint8_t>& bytes) const
{
    // Takes 41 bytes, then 8 per type and 40 per particle: one type with two particles makes 129.
    // Placement and direction are not included, so a loaded emitter keeps its own.
    cKitByteWriter out(bytes);
    out.Bytes(kStateTag, 4);
    out.U32(kStateVersion);
    out.U64(GetModel().m_fingerprint);
    out.F64(m_position);
    out.U32(m_random);
    out.U8((m_playing ? STATE_PLAYING : 0) | (m_loop ? STATE_LOOP : 0) | (m_interrupt ? STATE_INTERRUPT : 0) |
           (m_visible ? STATE_VISIBLE : 0));
    out.F64(m_remainder);
    out.U32(static_cast<uint32_t>(m_particles.size()));
    for (size_t t = 0; t < m_particles.size(); ++t) {
        out.U32(m_carry[t]);
        out.U32(static_cast<uint32_t>(m_particles[t].size()));
        for (const cKitParticle& p : m_particles[t]) {
            out.U32(p.m_age);
            for (float v : {p.m_life, p.m_x, p.m_y, p.m_vx, p.m_vy, p.m_ax, p.m_ay, p.m_angle, p.m_spin})
                out.F32(v);
        }
    }
}

bool cKitEmitter::LoadState(const uint8_t* bytes, size_t size, size_t& used)
{
    const cPtcEmitter& model = GetModel();
    cKitByteReader in(bytes, size);
    uint8_t tag[4] = {};
    in.Bytes(tag, 4);
    const uint32_t version = in.U32();
    const uint64_t fingerprint = in.U64();
    const double position = in.F64();
    const uint32_t random = in.U32();
    const uint8_t flags = in.U8();
    const double remainder = in.F64();
    const uint32_t typeCount = in.U32();
    // The reads above need no checks of their own, because a failed reader gives zeros and Ok()
    // tells it here.
    if (!in.Ok() || std::memcmp(tag, kStateTag, 4) != 0 || version != kStateVersion ||
        fingerprint != model.m_fingerprint || typeCount != model.m_types.size())
        return false;
    // Written as negated ranges so that NaN fails too.
    if (!(position >= 0.0 && position <= model.m_duration) || !(remainder >= 0.0 && remainder < kTick) ||
        (flags & ~(STATE_PLAYING | STATE_LOOP | STATE_INTERRUPT | STATE_VISIBLE)) != 0)
        return false;
    const bool playing = (flags & STATE_PLAYING) != 0;
    std::vector<std::vector<cKitParticle>> particles(typeCount);
    std::vector<uint32_t> carry(typeCount);
    for (uint32_t t = 0; t < typeCount; ++t) {
        carry[t] = in.U32();
        const uint32_t count = in.U32();
        // These are the limits a running emitter keeps: a carry below one birth, and no particles
        // once stopped. The 40 is a particle's size in bytes, so a false count is refused before
        // the resize allocates for it.
        if (!in.Ok() || carry[t] >= 1000 || count > model.m_types[t].m_liveMax || (count != 0 && !playing) ||
            count > in.Left() / 40)
            return false;
        particles[t].resize(count);
        for (cKitParticle& p : particles[t]) {
            p.m_age = in.U32();
            float* fields[] = {&p.m_life, &p.m_x, &p.m_y, &p.m_vx, &p.m_vy, &p.m_ax, &p.m_ay, &p.m_angle, &p.m_spin};
            for (float* field : fields) {
                *field = in.F32();
                if (!std::isfinite(*field))
                    return false;
            }
            // Age 0 is exempt from the life test, because a particle just born with life 0 is
            // still in the list until the next tick.
            if (!(p.m_life >= 0.0f && p.m_life <= float(kPtcMaxDuration)) ||
                (p.m_age != 0 && !(double(p.m_age) * kTick < p.m_life)))
                return false;
        }
    }
    if (!in.Ok())
        return false;
    // Nothing below can fail, and up to here the emitter was untouched; this gives the
    // all-or-nothing result.
    m_particles = std::move(particles);
    m_carry = std::move(carry);
    m_position = position;
    m_remainder = remainder;
    m_random = random;
    m_playing = playing;
    m_loop = (flags & STATE_LOOP) != 0;
    m_interrupt = (flags & STATE_INTERRUPT) != 0;
    m_visible = (flags & STATE_VISIBLE) != 0;
    used = in.Offset();
    return true;
}
