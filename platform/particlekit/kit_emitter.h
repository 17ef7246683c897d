#pragma once
// One playing emitter of the kit: clock, births, closed-form particles, vertices and state
// bytes, as ptc_format.md fixes them. Knows nothing of handles.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/particlekit/magic.h"
#include "platform/particlekit/ptc_file.h"

// An emitter as read from its file, shared by every emitter made from it.
struct cKitDefinition {
    explicit cKitDefinition(cPtcEmitter emitter);

    cPtcEmitter m_emitter;
    std::vector<int32_t> m_textureIndex;   // per type: ordinal among the textured types, or -1
};

// Birth values; the state bytes hold exactly these.
struct cKitParticle {
    uint32_t m_age = 0;   // ticks
    float m_life = 0.0f;  // ms
    float m_x = 0.0f, m_y = 0.0f;
    float m_vx = 0.0f, m_vy = 0.0f;
    float m_ax = 0.0f, m_ay = 0.0f;
    float m_angle = 0.0f;  // degrees
    float m_spin = 0.0f;   // degrees per second
};

class cKitEmitter {
public:
    static constexpr uint32_t kStateVersion = 1;
    static constexpr double kTick = 10.0;             // ms
    static constexpr double kMaxUpdate = 3600000.0;   // ms

    // Plays from 0, as after a restart.
    explicit cKitEmitter(std::shared_ptr<const cKitDefinition> definition);

    const cKitDefinition& GetDefinition() const { return *m_definition; }
    const cPtcEmitter& GetModel() const { return m_definition->m_emitter; }

    // False once the emitter died (and for a stopped one).
    bool Update(double milliseconds);
    void Stop();
    void Restart();
    bool InInterval() const { return m_playing && m_visible; }
    double GetPosition() const;
    void SetPosition(double milliseconds);
    bool IsLoop() const { return m_loop; }
    void SetLoop(bool loop) { m_loop = loop; }
    bool IsInterrupt() const { return m_interrupt; }
    void SetInterrupt(bool interrupt) { m_interrupt = interrupt; }
    void SetPlacement(float x, float y)
    {
        m_x = x;
        m_y = y;
    }
    void SetDirection(float degrees) { m_direction = degrees; }

    size_t GetTypeCount() const { return m_particles.size(); }
    size_t GetParticleCount(size_t type) const { return m_particles[type].size(); }
    size_t GetLiveCount() const;
    // The particle's corners at the emitter's current time.
    void GetVertexes(size_t type, size_t index, cMagicParticleVertexes& out) const;

    // Appends the state bytes.
    void SaveState(std::vector<uint8_t>& out) const;
    // All or nothing: false, changing nothing, on bytes that are not this emitter's state.
    // `used` is the state's length.
    bool LoadState(const uint8_t* bytes, size_t size, size_t& used);

private:
    double Draw();
    void Tick();
    void Birth(size_t type);
    // Ends a playing emitter with no particle left that is interrupted or past its end.
    bool CheckDeath();

    std::shared_ptr<const cKitDefinition> m_definition;
    std::vector<std::vector<cKitParticle>> m_particles;   // per type, oldest first
    std::vector<uint32_t> m_carry;                        // per type, thousandths of a birth
    double m_position = 0.0;    // ticked time, ms
    double m_remainder = 0.0;   // ms not yet ticked, below kTick
    uint32_t m_random = 0;
    bool m_playing = false;
    bool m_loop = false;
    bool m_interrupt = false;
    bool m_visible = false;
    float m_x = 0.0f, m_y = 0.0f;
    float m_direction = 0.0f;
};
