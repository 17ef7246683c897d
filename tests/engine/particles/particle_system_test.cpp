/*
 * Checks the particle system from file bytes to draw calls: reading and refusing psys files, burst
 * timing, particle formulas, depth sorting, corner geometry, threaded updates and rendering. Most
 * tests fill a cPsysBytes, turn it into a registered resource through the fixture, then drive a
 * cParticleSystem directly with fixed time steps and look at its public fields. The later tests go
 * through cParticleSystemRenderObject instead, where the first update after a play moves nothing,
 * so they call Update once before the step that counts. Random draws come from one shared seeded
 * generator, which is why tests that compare numbers reseed it first.
 */
#include "engine/particles/particle_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/particles/particle_resource.h"
#include "engine/particles/particle_system_render_object.h"
#include "engine/particles/particle_workers.h"
#include "engine/render/camera.h"
#include "engine/render/gpu_buffer_access.h"
#include "engine/render/material.h"
#include "engine/render/model_render_object.h"
#include "engine/render/render_globals.h"
#include "tests/engine/particles/particles_test_support.h"
#include "tests/support/log_capture.h"

namespace {

using namespace particle_builders;

// Turns psys bytes into loaded particle data and steps a system while recording its size. The
// systems under test hold only what Data returns, so the fixture keeps the handles to the
// resources behind it.
class ParticleSystemTest : public cParticlesTest {
protected:
    const cParticleData* Data(const cPsysBytes& bytes)
    {
        // A fresh name for each call lets one test load several variants of the same bytes, as the
        // window case of the burst test does, without meeting an earlier resource.
        const std::string name = "psys" + std::to_string(m_count++);
        cParticleResource* resource = AddParticles(name, PsysFile(bytes));
        // The handle goes into the fixture and not into a local, so the resource stays assigned
        // while the test uses the returned pointer. It is assigned before GetData is called.
        m_held.emplace_back();
        m_held.back().AssignParticle(name);
        return resource->GetData();
    }
    // Updates until the total time reaches `seconds`, counting the particles after each step.
    static std::vector<size_t> Run(cParticleSystem& system, int steps, float dt)
    {
        std::vector<size_t> counts;
        for (int i = 0; i < steps; ++i) {
            system.Update(dt);
            counts.push_back(system.m_particles.size());
        }
        return counts;
    }

    int m_count = 0;
};

// Quiet particles: a long life, no speed, no spin.
cPsysBytes Still(float life = 100.0f)
{
    // With no speed a particle stays where it was spawned, and a life of 100 outlasts the short
    // runs below, so a change in the particle count comes from bursts or from the effect ending.
    // Fields not set here keep the builder's defaults.
    cPsysBytes p;
    p.life = life;
    p.speed = 0.0f;
    return p;
}

// Fills the header with known values and reads them back, then builds a system to see the effect
// list become a map from name to length and loop flag.
TEST_F(ParticleSystemTest, APsysFileReadsItsHeaderTextureKeysAndEffects)
{
    cPsysBytes p;
    p.burstCount = 7;
    p.unused = 99;
    p.burstInterval = 0.25f;
    p.spinFactor = 2.0f;
    p.windowStart = 1.0f;
    p.windowLength = 3.0f;
    p.life = 1.5f;
    p.lifeVariance = 0.1f;
    p.speed = 2.0f;
    p.speedVariance = 0.2f;
    p.size = 8.0f;
    p.sizeVariance = 0.3f;
    p.spinTime = 4.0f;
    p.spinTimeVariance = 0.4f;
    p.rotation = 0.5f;
    p.rotationVariance = 0.6f;
    p.directionMode = 2;
    // A NaN in the life refuses the file, as the next test shows. A file that still loads with one
    // here proves that the number check leaves this slot out.
    p.unusedPairs[0] = std::numeric_limits<float>::quiet_NaN();  // not read for anything
    p.elevation = 0.7f;
    p.elevationSpread = 0.8f;
    p.azimuth = 0.9f;
    p.azimuthSpread = 1.1f;
    p.acceleration[1] = -9.5f;
    p.cone = 0.25f;
    p.fadeIn = 0.2f;
    p.fadeOut = 0.3f;
    p.texture = "white";
    p.colorKeys = {{0.0f, 1.0f, 0.5f, 0.25f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f, 0.5f}};
    // The last number of an effect is its loop flag, and a value other than 0 counts as set: the 3
    // of "glow" must read back as true and the 0 of "burst" as false.
    p.effects = {{"burst", 2.0f, 0}, {"glow", 5.5f, 3}};
    const cParticleData* data = Data(p);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->m_burstCount, 7);
    EXPECT_EQ(data->m_unused, 99u);
    // Both arrays must list the fields in the same order, because the loop pairs them by index and
    // prints only that index on failure. Neighbouring values differ, so a field read one slot off
    // is caught. Exact comparison is right here, since the numbers are stored without arithmetic.
    const float expected[] = {0.25f, 2.0f, 1.0f, 3.0f, 1.5f, 0.1f, 2.0f, 0.2f, 8.0f, 0.3f, 4.0f, 0.4f, 0.5f, 0.6f};
    const float actual[] = {data->m_burstInterval, data->m_spinFactor, data->m_windowStart, data->m_windowLength,
                            data->m_life, data->m_lifeVariance, data->m_speed, data->m_speedVariance, data->m_size,
                            data->m_sizeVariance, data->m_spinTime, data->m_spinTimeVariance, data->m_rotation,
                            data->m_rotationVariance};
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(actual[i], expected[i]) << i;
    EXPECT_EQ(data->m_directionMode, 2u);
    EXPECT_EQ(data->m_elevation, 0.7f);
    EXPECT_EQ(data->m_elevationSpread, 0.8f);
    EXPECT_EQ(data->m_azimuth, 0.9f);
    EXPECT_EQ(data->m_azimuthSpread, 1.1f);
    EXPECT_EQ(data->m_direction, (cVector3{0.0f, 1.0f, 0.0f}));
    // Only the middle component was set above. The zeros on either side show that the three floats
    // are read from the right place.
    EXPECT_EQ(data->m_acceleration, (cVector3{0.0f, -9.5f, 0.0f}));
    EXPECT_EQ(data->m_cone, 0.25f);
    EXPECT_EQ(data->m_fadeIn, 0.2f);
    EXPECT_EQ(data->m_fadeOut, 0.3f);
    EXPECT_EQ(data->m_textureName, "white");
    ASSERT_EQ(data->m_colorKeys.size(), 2u);
    EXPECT_EQ(data->m_colorKeys[0].color.green, 0.5f);
    EXPECT_EQ(data->m_colorKeys[0].color.blue, 0.25f);
    EXPECT_EQ(data->m_colorKeys[1].time, 1.0f);
    EXPECT_EQ(data->m_colorKeys[1].color.alpha, 0.5f);
    ASSERT_EQ(data->m_effects.size(), 2u);
    EXPECT_EQ(data->m_effects[1].name, "glow");
    EXPECT_EQ(data->m_effects[1].length, 5.5f);
    EXPECT_TRUE(data->m_effects[1].loop);
    EXPECT_FALSE(data->m_effects[0].loop);

    // Building a system plays nothing by itself. It has its effects ready but waits for Start.
    cParticleSystem system(data);
    EXPECT_EQ(system.m_effects.size(), 2u);
    EXPECT_EQ(system.m_effects.at("glow"), (std::pair<float, bool>{5.5f, true}));
    EXPECT_FALSE(system.m_playing);
}

// A file that is damaged or cut short must give no data and no system, and must say so in exactly
// one log line that names the resource and the reason.
TEST_F(ParticleSystemTest, DamagedPsysFilesAreRefusedWithOneErrorLine)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    cPsysBytes noLife = Still();
    noLife.life = nan;
    cPsysBytes badKey = Still();
    badKey.colorKeys = {{0.0f, 1.0f, nan, 1.0f, 1.0f}};
    cPsysBytes badLength = Still();
    badLength.effects = {{"x", std::numeric_limits<float>::infinity(), 0}};
    std::string keysPastEnd = PsysFile(Still());
    byte_builder::Set32(keysPastEnd, 148, 1000);  // after the empty texture name
    std::string effectsPastEnd = PsysFile(Still());
    // This file has no colour keys, so the effect count follows the 4-byte key count directly: 148
    // + 4 = 152. A change to the header layout or to the builder's default texture name moves both
    // offsets.
    byte_builder::Set32(effectsPastEnd, 152, 1000);
    const std::pair<std::string, std::string> cases[] = {
        {PsysFile(noLife), "header number"},
        {PsysFile(badKey), "colour key"},
        {PsysFile(badLength), "effect length"},
        {keysPastEnd, "colour keys past the end"},
        {effectsPastEnd, "effects past the end"},
    };
    int index = 0;
    for (const auto& [bytes, reason] : cases) {
        SCOPED_TRACE(reason);
        cLogCapture log;
        const std::string name = "bad" + std::to_string(index++);
        cParticleResource* resource = AddParticles(name, bytes);
        cParticleSystemRenderObject object;
        // The object comes first and GetData after it, so the refusal is met through SetModel and
        // the data is then asked for again. The count of all lines below fails if the second
        // request logs once more.
        object.SetModel(name);
        EXPECT_EQ(resource->GetData(), nullptr);
        EXPECT_EQ(object.GetParticleSystem(), nullptr);
        EXPECT_EQ(log.Count("particle \"" + name + "\" refused"), 1u);
        EXPECT_EQ(log.Count(reason), 1u);
        EXPECT_EQ(log.Lines().size(), 1u);
    }
    const std::string good = PsysFile(Still());
    // Tries each proper prefix, from the empty file to one byte short of the whole, so there is no
    // length at which a cut file passes for a shorter valid one.
    for (size_t size = 0; size < good.size(); ++size) {
        cLogCapture log;
        cParticleResource* resource = AddParticles("cut" + std::to_string(size), good.substr(0, size));
        // No render object holds the resource in this loop, so the test acquires it by hand and
        // must release it again at the end of the pass.
        resource->Acquire();
        EXPECT_EQ(resource->GetData(), nullptr) << size;
        EXPECT_EQ(log.Count("refused"), 1u) << size;
        resource->Release();
    }
}

TEST_F(ParticleSystemTest, BurstsComeEveryIntervalWhileTheEffectTimeIsInItsWindow)
{
    cPsysBytes p = Still();
    p.burstCount = 2;
    p.effects = {{"loop", 20.0f, 1}};
    cParticleSystem inside(Data(p));
    // Steps of 0.125 are exact in binary, so the timer reaches 0.5 exactly at the fourth step and
    // 1.0 at the eighth. A step such as 0.1 would gather rounding error and could shift a burst by
    // one update.
    inside.Start("loop");
    // First at the update the timer reaches 0.5, then every 0.5 s.
    EXPECT_EQ(Run(inside, 9, 0.125f), (std::vector<size_t>{0, 0, 0, 2, 2, 2, 2, 4, 4}));
    // A window of 0..1: bursts until the step that passes its end.
    p.windowLength = 1.0f;
    cParticleSystem window(Data(p));
    window.Start("loop");
    // The step from 1.0 to 1.5 still bursts, which gives the 6, and the step from 1.5 to 2.0 does
    // not. The end of the window therefore counts as inside.
    EXPECT_EQ(Run(window, 5, 0.5f), (std::vector<size_t>{2, 4, 6, 6, 6}));
}

// An effect that does not loop runs down m_remaining. New bursts stop once the time left is no
// more than a particle's life, and when the time falls below 0 the particles still out are
// dropped.
TEST_F(ParticleSystemTest, AnEffectWithoutLoopStopsBurstingAtItsLifeAndDropsItsParticlesAtTheEnd)
{
    cPsysBytes p = Still(1.5f);
    p.burstInterval = 0.25f;
    p.burstCount = 1;
    p.effects = {{"once", 2.0f, 0}};
    cParticleSystem system(Data(p));
    system.Start("once");
    // Remaining 1.75 bursts; at 1.5 and below no more. The particle dies at age 1.5.
    EXPECT_EQ(Run(system, 7, 0.25f), (std::vector<size_t>{1, 1, 1, 1, 1, 0, 0}));
    // Seven steps of 0.25 from a length of 2.0 leave 0.25. The only particle came out in the first
    // step and was aged in that same step, so it reached 1.5 in the sixth.
    EXPECT_EQ(system.m_remaining, 0.25f);
    cSystemParticle lasting = system.MakeParticle(cMatrix(), cVector3());
    // A life of 100 makes sure that this particle cannot die of age, so its disappearance below
    // can only come from the effect ending.
    lasting.life = 100.0f;
    system.m_particles.push_back(lasting);
    system.Update(0.25f);
    EXPECT_EQ(system.m_particles.size(), 1u);  // remaining 0: not below
    EXPECT_TRUE(system.m_playing);
    system.Update(0.25f);
    EXPECT_TRUE(system.m_particles.empty());
    EXPECT_FALSE(system.m_playing);
    // Once the effect has ended, Update no longer runs the clock down: the time left stays at the
    // -0.25 of the step that ended it.
    system.Update(0.25f);
    EXPECT_EQ(system.m_remaining, -0.25f);
}

// Start with a name the file does not have must leave both an idle and a playing system as they
// are, without stopping or rewinding the current effect.
TEST_F(ParticleSystemTest, StartingAnUnknownEffectChangesNothing)
{
    cPsysBytes p = Still();
    p.effects = {{"loop", 20.0f, 1}};
    cParticleSystem system(Data(p));
    system.Start("nothing");
    EXPECT_FALSE(system.m_playing);
    system.Start("loop");
    system.Update(0.5f);
    system.Start("nothing");
    EXPECT_TRUE(system.m_playing);
    EXPECT_TRUE(system.m_loop);
    EXPECT_EQ(system.m_elapsed, 0.5f);
    EXPECT_EQ(system.m_length, 20.0f);
    // Starting again keeps the particles out.
    const size_t out = system.m_particles.size();
    // A restart rewinds the effect time to 0 but does not clear the list, so particles from the
    // earlier run live on beside the new ones.
    system.Start("loop");
    EXPECT_EQ(system.m_particles.size(), out);
    EXPECT_EQ(system.m_elapsed, 0.0f);
}

// Steps one particle by hand through its fade and reads the half size from its corners. The view
// is the identity, so right is x and up is y, and corners 0 and 2 are the lower left and upper
// right.
TEST_F(ParticleSystemTest, AFadeInGrowsTheQuadFromNothingAndNoKeysStayWhite)
{
    cPsysBytes p = Still(10.0f);
    p.fadeIn = 0.25f;
    p.size = 10.0f;
    cParticleSystem system(Data(p));
    cMatrix at;
    at.MakeTranslation({5.0f, 6.0f, 7.0f});
    cSystemParticle particle = system.MakeParticle(at, cVector3());
    const cMatrix view;
    // The fade uses the age before the step: 0, 1/16 .. 1/4 -> half sizes 0 .. 5.
    for (float half : {0.0f, 1.25f, 2.5f, 3.75f, 5.0f, 5.0f}) {
        // The half size is 5 * age / 0.25, capped at 5: an age of 0.0625 gives 1.25 and 0.1875
        // gives 3.75. The fade is measured in seconds and not as a share of the life, which is 10
        // here.
        SCOPED_TRACE(half);
        EXPECT_TRUE(particle.Update(0.0625f, view));
        EXPECT_NEAR(particle.vertices[0].x, 5.0f - half, 1e-5f);
        EXPECT_NEAR(particle.vertices[0].y, 6.0f - half, 1e-5f);
        EXPECT_NEAR(particle.vertices[2].x, 5.0f + half, 1e-5f);
        EXPECT_EQ(particle.vertices[1].z, 7.0f);
        for (const cParticleVertex& vertex : particle.vertices)
            EXPECT_EQ(vertex.color, 0xFFFFFFFFu);
    }
    // A fade-out of 0 does not divide the quad into nothing before its end.
    p.fadeIn = 0.0f;
    p.fadeOut = 0.0f;
    cParticleSystem plain(Data(p));
    cSystemParticle other = plain.MakeParticle(at, cVector3());
    other.Update(0.5f, view);
    EXPECT_NEAR(other.vertices[2].x, 10.0f, 1e-5f);
}

// Maps age to a position between the colour keys and packs the mix as alpha, red, green and blue
// bytes. Channels are cut and not rounded: half of 255 is 127.5 and becomes 0x7F, and an alpha of
// 0.75 gives 191.25 and becomes 0xBF.
TEST_F(ParticleSystemTest, ColoursFollowTheKeysOverTheLifeAndOverTheBaseLifeWhenShorter)
{
    cPsysBytes p = Still(1.0f);
    p.lifeVariance = 0.5f;
    p.colorKeys = {{0.0f, 1.0f, 0.0f, 0.0f, 1.0f}, {0.5f, 0.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f, 0.5f}};
    cParticleSystem system(Data(p));
    const cMatrix view;
    struct cCase {
        float life;
        float age;  // reached in one step
        uint32_t color;
    };
    const cCase cases[] = {
        {1.0f, 0.0f, 0xFFFF0000u},   // on the first key
        {1.0f, 0.25f, 0xFF7F7F00u},  // halfway red to green
        {1.0f, 0.75f, 0xBF007F7Fu},
        {0.5f, 0.375f, 0xFF7F7F00u},  // short-lived: age / (0.5 + 1) = 0.25
        {1.2f, 0.3f, 0xFF7F7F00u},    // longer than the base life: age / life
        {1.0f, 5.0f, 0x7F0000FFu},    // past the last key
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.age);
        cSystemParticle particle = system.MakeParticle(cMatrix(), cVector3());
        // MakeParticle draws a life with a variance of 0.5, so the life is set by hand to make the
        // divisor known. The last case steps far past the life, and the corners must still get a
        // colour.
        particle.life = c.life;
        particle.Update(c.age, view);
        EXPECT_EQ(particle.vertices[0].color, c.color);
        EXPECT_EQ(particle.vertices[3].color, c.color);
    }
    // Lives of 0 divide 0 by 0: the colour stays a key's, never NaN.
    cPsysBytes instant = p;
    instant.life = 0.0f;
    instant.lifeVariance = 0.0f;
    cParticleSystem zero(Data(instant));
    cSystemParticle none = zero.MakeParticle(cMatrix(), cVector3());
    EXPECT_EQ(none.life, 0.0f);
    // A life of 0 is already used up at age 0, so the first update reports the particle dead. It
    // still leaves the first key's red behind.
    EXPECT_FALSE(none.Update(0.0f, view));
    EXPECT_EQ(none.color, 0xFFFF0000u);
}

// Makes one particle, rewinds the generator to the same seed and works out each field again from
// the same draws. This pins both the formulas and the order of the draws, so reordering them in
// MakeParticle fails here even if each formula stays right.
TEST_F(ParticleSystemTest, ANewParticleFollowsTheFormulasOverTheDrawsInOrder)
{
    for (uint32_t directionMode : {0u, 2u})
        for (bool moved : {false, true}) {
            SCOPED_TRACE(testing::Message() << "direction mode " << directionMode << (moved ? ", moved" : ""));
            cPsysBytes p;
            p.life = 2.0f;
            p.lifeVariance = 0.5f;
            p.rotation = 0.5f;
            p.rotationVariance = 0.2f;
            p.spinTime = 3.0f;
            p.spinTimeVariance = 0.1f;
            p.spinFactor = 2.0f;
            p.directionMode = directionMode;
            p.cone = 0.5f;
            p.elevation = 0.4f;
            p.elevationSpread = 0.3f;
            p.azimuth = 1.0f;
            p.azimuthSpread = 0.6f;
            p.size = 6.0f;
            p.sizeVariance = 0.25f;
            p.speed = 1.5f;
            p.speedVariance = 0.4f;
            p.burstInterval = 0.5f;
            cParticleSystem system(Data(p));
            cMatrix spawn;
            spawn.MakeRotationAxis({0.0f, 0.0f, 1.0f}, 0.3f);
            spawn.m[12] = 1.0f;
            spawn.m[13] = 2.0f;
            spawn.m[14] = 3.0f;
            const cVector3 displacement = moved ? cVector3{3.0f, 0.0f, 4.0f} : cVector3();
            SeedRandom(21);
            const cSystemParticle particle = system.MakeParticle(spawn, displacement);
            // Taken straight after MakeParticle, this is the first number it did not use. The last
            // check compares it with the next draw of the replay, which catches a draw too many or
            // too few.
            const int next = Rand();
            SeedRandom(21);
            const auto r = [] { return RandomFloat(-1.0f, 1.0f); };
            // Each draw stands in a statement of its own, because C++ does not fix the order of
            // two calls within one expression. A variance is a share of the base value: 2.0 with
            // 0.5 gives a life between 1 and 3.
            const float life = 2.0f * (1.0f + 0.5f * r());
            const float s = r();
            const float rotation = 0.5f * (1.0f + 0.2f * r());
            // The varied time is multiplied by the spin factor before it divides pi. With a draw
            // of 0 that is 3 * 2 = 6 seconds for half a turn.
            const float spinTime = 3.0f * (1.0f + 0.1f * r()) * 2.0f;
            // Mode 2 takes four draws whose values do not reach the result, so a particle uses 12
            // draws in place of 8. Leaving them out would shift the later draws for elevation,
            // azimuth, size and speed.
            if (directionMode == 2)
                for (int i = 0; i < 4; ++i)
                    r();
            const float e = 0.4f + 0.3f * r();
            const float a = 1.0f + 0.6f * r();
            // The elevation is measured from the y axis, so 0 points straight up, and the azimuth
            // turns the direction about that axis.
            cVector3 direction = {std::cos(a) * std::sin(e), std::cos(e), std::sin(a) * std::sin(e)};
            if (moved) {
                direction.Normalize();
                // This is the displacement made unit length: (3, 0, 4) has length 5. It is added
                // after the direction is normalised, so the sum is in general not a unit vector
                // and the particle's velocity can be larger or smaller than its speed.
                direction += cVector3{0.6f, 0.0f, 0.8f};
            } else {
                // Without movement the y part is the absolute cosine, so the direction does not
                // point below the horizontal.
                direction.y = std::fabs(std::cos(e));
            }
            const float size = 6.0f * (1.0f + 0.25f * r());
            // The speed in the file is scaled by ten: 1.5 becomes 15 before the variance is
            // applied.
            const float speed = 15.0f * (1.0f + 0.4f * r());
            const cVector3 velocity = direction * speed;
            // The single draw s, taken second, scales the whole offset, so particles spread along
            // one line to both sides of the spawn point. The vertical part of the velocity is left
            // out, and the displacement keeps its own height.
            const cVector3 offset = s * (0.5f * cVector3{velocity.x, 0.0f, velocity.z} + displacement);
            EXPECT_EQ(particle.life, life);
            EXPECT_EQ(particle.rotation, rotation);
            EXPECT_FLOAT_EQ(particle.spinRate, 3.1415927f / spinTime);
            EXPECT_EQ(particle.size, size);
            EXPECT_EQ(particle.speed, speed);
            EXPECT_NEAR((particle.velocity - velocity).Length(), 0.0f, 1e-4f);
            EXPECT_NEAR((particle.offset - offset).Length(), 0.0f, 1e-4f);
            EXPECT_EQ(particle.spawnPosition, (cVector3{1.0f, 2.0f, 3.0f}));
            // The spawn matrix is split: its translation goes to spawnPosition, and spawnRotation
            // keeps the turning part with the translation cleared.
            EXPECT_EQ(particle.spawnRotation.m[12], 0.0f);
            EXPECT_EQ(particle.spawnRotation.m[0], spawn.m[0]);
            EXPECT_EQ(particle.age, 0.0f);
            // Exactly these draws were taken.
            EXPECT_EQ(Rand(), next);
        }
}

// Extreme file values must not lead to endless times, huge reservations or an unbounded particle
// list.
TEST_F(ParticleSystemTest, ZeroLengthsIntervalsAndCountsStayFiniteAndBounded)
{
    // A looped effect of length 0 keeps its effect time at 0.
    cPsysBytes p = Still();
    p.effects = {{"zero", 0.0f, 1}};
    cParticleSystem zero(Data(p));
    zero.Start("zero");
    zero.Update(0.5f);
    EXPECT_EQ(zero.m_elapsed, 0.0f);
    // Reservations: interval 0 at the limit; a negative count or life reserves nothing.
    struct cCase {
        float interval;
        int32_t count;
        float life;
        uint32_t reserved;
    };
    // The reservation is count * life / interval, held between 0 and 30000: 4 * 1 / 0.5 = 8. The
    // last case comes to about 1e36, far beyond a 32-bit integer, so the limit has to apply before
    // the number is converted.
    const cCase cases[] = {{0.0f, 4, 1.0f, 30000}, {0.5f, -4, 1.0f, 0}, {0.5f, 4, -1.0f, 0}, {0.5f, 4, 1.0f, 8},
                           {1e-30f, 1000, 1000.0f, 30000}};
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.interval);
        cPsysBytes q = Still(c.life);
        q.burstInterval = c.interval;
        q.burstCount = c.count;
        cParticleSystem system(Data(q));
        // Each particle needs four vertices, so the buffer holds four times what the list
        // reserves.
        EXPECT_EQ(system.GetVertexBuffer().GetCapacity(), 4 * c.reserved);
        EXPECT_EQ(system.m_particles.capacity(), c.reserved);
    }
    // At most 30,000 live particles.
    cPsysBytes many = Still();
    many.burstInterval = 0.0f;
    many.burstCount = 40000;
    many.effects = {{"loop", 10.0f, 1}};
    cParticleSystem system(Data(many));
    system.Start("loop");
    // One burst asks for 40000 and gets 30000. The second update is due another burst and must add
    // nothing, as no particle has died by then.
    system.Update(0.01f);
    EXPECT_EQ(system.m_particles.size(), 30000u);
    system.Update(0.01f);
    EXPECT_EQ(system.m_particles.size(), 30000u);
}

// Particles must lie in the list by rising z of their first corner after an update, which is the
// order they are drawn in.
TEST_F(ParticleSystemTest, ParticlesAreSortedByTheirFirstCornersDepth)
{
    cPsysBytes p = Still();
    p.speed = 1.0f;
    p.elevationSpread = 3.0f;  // every way out
    p.burstCount = 50;
    p.effects = {{"loop", 10.0f, 1}};
    cParticleSystem system(Data(p));
    system.Start("loop");
    system.Update(0.5f);
    // This step is shorter than the burst interval of 0.5, so it only moves and sorts the 50
    // particles already out.
    system.Update(0.25f);
    ASSERT_EQ(system.m_particles.size(), 50u);
    for (size_t i = 1; i < system.m_particles.size(); ++i)
        EXPECT_LE(system.m_particles[i - 1].vertices[0].z, system.m_particles[i].vertices[0].z);
}

// Many particles over depths far apart and alike (-0 as 0): in depth order after an update, equal
// depths in the order they had.
TEST_F(ParticleSystemTest, ParticlesOfEqualDepthKeepTheirOrder)
{
    // No bursts, so the list holds only the particles added by hand below and their starting order
    // is known.
    cPsysBytes p = Still();
    p.burstCount = 0;
    p.effects = {{"loop", 10.0f, 1}};
    cParticleSystem system(Data(p));
    system.Start("loop");
    const float depths[] = {2.0f, -1.0f, 0.0f, -0.0f, 1e9f, -1e9f, 2.0f, 3e-8f};
    for (int i = 0; i < 3000; ++i) {
        cSystemParticle particle = system.MakeParticle(cMatrix(), cVector3());
        // Since 5 and 8 share no factor, the index visits all eight depths in a scattered order
        // before it repeats, and each is used 3000 / 8 = 375 times.
        particle.spawnPosition = {0.0f, 0.0f, depths[(i * 5) % 8]};
        particle.offset = {};
        particle.velocity = {};
        // The lives run from 1000 to 3999, which a float holds exactly, so they rise with the
        // insertion order and no particle dies in the step of 0.01.
        particle.life = 1000.0f + static_cast<float>(i);  // names the particle
        system.m_particles.push_back(particle);
    }
    system.Update(0.01f);
    ASSERT_EQ(system.m_particles.size(), 3000u);
    for (size_t i = 1; i < system.m_particles.size(); ++i) {
        const cSystemParticle& a = system.m_particles[i - 1];
        const cSystemParticle& b = system.m_particles[i];
        ASSERT_LE(a.vertices[0].z, b.vertices[0].z) << i;
        // This comparison treats 0.0 and -0.0 as equal, so particles with either zero must be
        // mixed in their original order. A sort on the raw bits of the depth would separate them.
        if (a.vertices[0].z == b.vertices[0].z) {
            ASSERT_LT(a.life, b.life) << i;
        }
    }
}

// Under a turned camera each corner is the right/up corner scaled by half the size and turned by
// the particle's angle about the view's forward axis (cMatrix::MakeRotationAxis), to the bit; a
// view without a forward axis turns nothing.
TEST_F(ParticleSystemTest, CornersTurnAboutTheViewsForwardAxisByTheParticlesAngle)
{
    cPsysBytes p = Still(10.0f);
    p.size = 6.0f;
    p.rotation = 0.4f;
    p.spinTime = 0.9f;
    cParticleSystem system(Data(p));
    cMatrix turned;
    turned.MakeRotationAxis(cVector3{0.2f, -0.7f, 0.6f}.Normalize(), 1.1f);
    // The camera's position must play no part: the expected corners use only the turning part of
    // the view.
    turned.m[12] = 3.0f;
    cMatrix flat;  // no forward axis
    flat.m[2] = flat.m[6] = flat.m[10] = 0.0f;
    for (const cMatrix& view : {turned, flat}) {
        cMatrix at;
        at.MakeTranslation({5.0f, 6.0f, 7.0f});
        cSystemParticle particle = system.MakeParticle(at, cVector3());
        for (int step = 0; step < 3; ++step) {
            // The size and the starting angle are read from this copy, because Update overwrites
            // the particle. The corners use the angle after the step, and the centre below
            // likewise uses the offset after it.
            const cSystemParticle before = particle;
            particle.Update(0.125f, view);
            // The camera's axes are the columns of the view matrix, so right is elements 0, 4 and
            // 8, up is 1, 5 and 9, and forward is 2, 6 and 10.
            const cVector3 right = {view.m[0], view.m[4], view.m[8]};
            const cVector3 up = {view.m[1], view.m[5], view.m[9]};
            cMatrix turn;
            turn.MakeRotationAxis({view.m[2], view.m[6], view.m[10]}, before.rotation + 0.125f * before.spinRate);
            const cVector3 centre = particle.spawnPosition + particle.offset;
            const cVector3 corners[4] = {-right - up, up - right, right + up, right - up};
            for (int k = 0; k < 4; ++k) {
                const cVector3 c = corners[k] * (before.size * 0.5f);
                // The comparison is exact, so the order of the products and sums matters:
                // regrouping them here or in Update may change the last bit and fail the test.
                const cVector3 expected = centre + cVector3{c.x * turn.m[0] + c.y * turn.m[4] + c.z * turn.m[8],
                                                            c.x * turn.m[1] + c.y * turn.m[5] + c.z * turn.m[9],
                                                            c.x * turn.m[2] + c.y * turn.m[6] + c.z * turn.m[10]};
                EXPECT_EQ(particle.vertices[k].x, expected.x) << step << ", corner " << k;
                EXPECT_EQ(particle.vertices[k].y, expected.y) << step << ", corner " << k;
                EXPECT_EQ(particle.vertices[k].z, expected.z) << step << ", corner " << k;
            }
        }
    }
}

// Bit for bit: the fields of two particles.
::testing::AssertionResult SameParticle(const cSystemParticle& a, const cSystemParticle& b)
{
    // Comparing bytes is stricter than == for floats: 0.0 and -0.0 count as different, and a NaN
    // matches an identical NaN.
    const auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    // Fields are compared one by one, so padding in the struct does not matter. A field added to
    // cSystemParticle has to be added here too, or a difference in it goes unseen.
    if (a.definition == b.definition && same(a.spawnRotation, b.spawnRotation) &&
        same(a.spawnPosition, b.spawnPosition) && same(a.offset, b.offset) && same(a.velocity, b.velocity) &&
        same(a.vertices, b.vertices) && a.color == b.color && a.colorCursor == b.colorCursor &&
        a.previousKey == b.previousKey && same(a.rotation, b.rotation) && same(a.spinRate, b.spinRate) &&
        same(a.speed, b.speed) && same(a.size, b.size) && same(a.age, b.age) && same(a.life, b.life))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "age " << a.age << " / " << b.age << ", z " << a.vertices[0].z << " / "
                                         << b.vertices[0].z;
}

// The particles update in blocks on helper threads: with helpers every update leaves the
// particles the caller alone leaves, in the same order, through bursts, deaths and the depth
// sort, under a turned camera (depths all differ) and a flat effect (one depth: only the dead
// are closed up).
TEST_F(ParticleSystemTest, HelperThreadsLeaveExactlyTheParticlesOfTheSerialUpdate)
{
    cPsysBytes p;
    p.burstCount = 700;
    p.burstInterval = 0.05f;
    // Lives fall between 0.5 * 0.4 = 0.2 and 0.5 * 1.6 = 0.8 seconds. The run lasts 40 / 60, about
    // 0.67 seconds, so bursts and deaths overlap in it.
    p.life = 0.5f;
    p.lifeVariance = 0.6f;
    p.speed = 2.0f;
    p.speedVariance = 0.5f;
    p.size = 3.0f;
    p.sizeVariance = 0.5f;
    p.spinTime = 0.7f;
    p.spinTimeVariance = 0.5f;
    p.rotation = 0.3f;
    p.rotationVariance = 1.0f;
    p.elevationSpread = 3.0f;
    p.fadeIn = 0.1f;
    p.fadeOut = 0.2f;
    p.colorKeys = {{0.0f, 1.0f, 0.5f, 0.2f, 1.0f}, {0.5f, 0.2f, 1.0f, 0.4f, 0.5f}, {1.0f, 0.0f, 0.0f, 1.0f, 0.0f}};
    p.effects = {{"loop", 1.0f, 1}};
    for (const bool turned : {true, false}) {
        SCOPED_TRACE(turned ? "turned camera" : "flat");
        // The z part of a direction is the sine of the azimuth times the sine of the elevation, so
        // without azimuth spread or z acceleration the particles stay at one depth.
        p.azimuthSpread = turned ? 3.0f : 0.0f;
        p.acceleration[2] = turned ? 0.3f : 0.0f;
        cCamera camera;
        if (turned) {
            cMatrix world;
            world.MakeRotationAxis(cVector3{0.3f, 0.8f, 0.5f}.Normalize(), 0.7f);
            camera.SetWorldMatrix(world);
            camera.Apply();
        }
        const cParticleData* data = Data(p);
        cParticleSystem serial(data), helped(data);
        serial.Start("loop");
        helped.Start("loop");
        size_t most = 0;
        for (int step = 0; step < 40; ++step) {
            // Both updates start from the same seed, so their bursts draw the same numbers.
            // Without the second reseeding the helped system would continue where the serial one
            // stopped. The seed changes with the step to make the bursts differ.
            SeedRandom(static_cast<uint32_t>(step) + 1);
            SetParticleWorkers(0);
            serial.Update(1.0f / 60.0f);
            SeedRandom(static_cast<uint32_t>(step) + 1);
            SetParticleWorkers(3);
            helped.Update(1.0f / 60.0f);
            // The worker count is a shared setting. It goes back to -1 before the assertions,
            // because a failing ASSERT leaves the test at once and would carry the 3 over into
            // later tests.
            SetParticleWorkers(-1);
            ASSERT_EQ(serial.m_particles.size(), helped.m_particles.size()) << step;
            for (size_t i = 0; i < serial.m_particles.size(); ++i)
                ASSERT_TRUE(SameParticle(serial.m_particles[i], helped.m_particles[i])) << step << ", particle " << i;
            most = std::max(most, serial.m_particles.size());
        }
        // Guards the test itself: with too few particles there would be little to share out, and
        // the comparison would say nothing about the helpers.
        EXPECT_GT(most, 4 * kParticleBlock);  // many blocks
        // Checking the serial list is enough, since the helped one was found identical after each
        // step.
        bool ordered = true;
        for (size_t i = 1; i < serial.m_particles.size(); ++i)
            ordered = ordered && serial.m_particles[i - 1].vertices[0].z <= serial.m_particles[i].vertices[0].z;
        EXPECT_TRUE(ordered);
        // The vertices go to the buffer in blocks too: every particle's four, in list order.
        cGraphics* graphics = GetGraphics();
        graphics->BeginFrame();
        SetParticleWorkers(3);
        helped.Render();
        SetParticleWorkers(-1);
        graphics->EndFrame(nullptr);
        const cDirectXVertexBuffer& buffer = helped.GetVertexBuffer();
        const size_t n = helped.m_particles.size();
        ASSERT_EQ(buffer.GetCount(), 4 * n);
        // A particle takes 96 bytes, four vertices of 24 bytes each. The buffer is read only after
        // the frame has ended.
        const std::vector<uint8_t> bytes = ReadGpuBufferBytes(buffer.GetBuffer(), static_cast<uint32_t>(96 * n));
        ASSERT_EQ(bytes.size(), 96 * n);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(std::memcmp(bytes.data() + 96 * i, helped.m_particles[i].vertices, 96), 0) << "particle " << i;
    }
}

// Follows a small burst through the render object to the recorded device calls and checks the
// state that Render leaves behind.
TEST_F(ParticleSystemTest, RenderDrawsEveryParticleAsTwoTrianglesWithDepthOffAndRestored)
{
    UseScreenCamera();
    cPsysBytes p = Still();
    p.burstCount = 3;
    p.texture = "white";
    p.effects = {{"loop", 10.0f, 1}};
    cParticleSystemRenderObject* object = nullptr;
    AddParticles("sparks", PsysFile(p));
    cTestOwner owner("psystem");
    object = owner.Give(std::make_unique<cParticleSystemRenderObject>());
    object->SetModel("sparks");
    object->PlayAnimation("loop");
    // The first update after a play moves nothing, so this one is used up with a step of 0. The
    // next one reaches the burst interval and releases the three particles.
    object->Update(0.0f);
    object->Update(0.5f);
    ASSERT_EQ(object->GetParticleSystem()->m_particles.size(), 3u);
    cGraphics* graphics = GetGraphics();
    graphics->BeginFrame();
    // Sets a world matrix that is not the identity, so the check below can tell that Render
    // replaced it. The vertices already hold world positions and would otherwise be moved twice.
    graphics->SetWorldMatrix(Box(1.0f, 2.0f, 3.0f, 1.0f, 1.0f));
    m_calls.Clear();
    object->Render();
    // Three particles give 3 * 4 = 12 vertices and 3 * 2 = 6 triangles, and the leading 4 is the
    // triangle list type. One call covers them all.
    ExpectDrawnWithDepthOff("DrawIndexedPrimitive(4, 0, 0, 12, 0, 6)");
    EXPECT_EQ(GetRenderGlobals().world.GetTranslation(), cVector3());
    EXPECT_EQ(graphics->GetCachedStageState(0).colorArg2, GPUTA_DIFFUSE);
    EXPECT_EQ(graphics->GetCachedStageState(1).colorOp, GPUTOP_DISABLE);
    EXPECT_NE(graphics->GetCurrentTexture(0), nullptr);
    graphics->EndFrame(nullptr);
}

// ---- the render object ------------------------------------------------------------------------

class ParticleSystemRenderObjectTest : public ParticleSystemTest {
protected:
    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked again
        // here before resources are added.
        if (IsSkipped())
            return;
        cPsysBytes p = Still();
        p.effects = {{"once", 2.0f, 0}, {"loop", 3.0f, 1}};
        AddParticles("sparks", PsysFile(p));
    }
};

// Until a model has loaded, the object has no system to pass calls to. Each call must then do
// nothing, and each query must answer false, 0 or null.
TEST_F(ParticleSystemRenderObjectTest, WithoutASystemNothingPlays)
{
    cTestOwner owner("psystem");
    auto* object = owner.Give(std::make_unique<cParticleSystemRenderObject>());
    object->PlayAnimation("once");
    object->SetAnimationLoop("once", true);
    object->SetAnimationLength("once", 4.0f);
    object->StopAnimation();
    object->Update(0.0f);
    // The first update is skipped in any case, so a second one with real time is needed to reach
    // the path that would use the system.
    object->Update(0.5f);
    m_calls.Clear();
    object->Render();
    EXPECT_TRUE(m_calls.Calls().empty());
    EXPECT_FALSE(object->IsAnyAnimationPlaying());
    EXPECT_FALSE(object->IsAnimationLooped());
    EXPECT_EQ(object->GetAnimationLength(), 0.0f);
    EXPECT_EQ(object->GetAnimationTime(), 0.0f);
    EXPECT_EQ(object->GetParticleSystem(), nullptr);
    object->SetModel("missing");
    EXPECT_EQ(object->GetParticleSystem(), nullptr);
}

// Drives the animation interface and shows how it maps to the system. GetAnimationTime gives the
// time left and not the time played.
TEST_F(ParticleSystemRenderObjectTest, EffectsPlayLoopAndStopLikeAnimations)
{
    cTestOwner owner("psystem");
    auto* object = owner.Give(std::make_unique<cParticleSystemRenderObject>());
    object->SetModel("sparks");
    cParticleSystem* system = object->GetParticleSystem();
    ASSERT_NE(system, nullptr);
    EXPECT_FALSE(object->IsAnyAnimationPlaying());
    object->PlayAnimation("once");
    EXPECT_TRUE(object->IsAnyAnimationPlaying());
    EXPECT_EQ(object->GetAnimationLength(), 2.0f);
    // Stopping an effect that does not loop changes nothing.
    object->Update(0.0f);
    // Takes 0.5 from the length of 2.0, which leaves the 1.5 checked below. StopAnimation must not
    // alter that.
    object->Update(0.5f);
    object->StopAnimation();
    EXPECT_EQ(object->GetAnimationTime(), 1.5f);
    EXPECT_TRUE(object->IsAnyAnimationPlaying());
    // A looping one plays its whole length once more, then ends.
    object->PlayAnimation("loop");
    EXPECT_TRUE(object->IsAnimationLooped());
    object->Update(1.0f);
    // Stopping clears the loop flag and sets the time left back to the full 3.0, whatever had been
    // played. The 2.5 below then leaves 0.5, and the further 1.0 takes it below 0 and ends the
    // effect.
    object->StopAnimation();
    EXPECT_FALSE(object->IsAnimationLooped());
    EXPECT_EQ(object->GetAnimationTime(), 3.0f);
    object->Update(2.5f);
    EXPECT_TRUE(object->IsAnyAnimationPlaying());
    object->Update(1.0f);
    EXPECT_FALSE(object->IsAnyAnimationPlaying());
    object->SetAnimationLoop("", true);
    EXPECT_TRUE(system->m_loop);
    // A new length also resets the time left, so both queries answer 4.5.
    object->SetAnimationLength("", 4.5f);
    EXPECT_EQ(object->GetAnimationLength(), 4.5f);
    EXPECT_EQ(object->GetAnimationTime(), 4.5f);
    // A new resource replaces the system and its particles.
    object->SetModel("sparks");
    // The system is fetched again because the local pointer still refers to the one that was
    // replaced and must not be used from here on.
    EXPECT_NE(object->GetParticleSystem(), nullptr);
    EXPECT_FALSE(object->IsAnyAnimationPlaying());
}

// The first update after a play takes no time and releases nothing, even with a step longer than
// the burst interval. The second counts in full and spawns at the owner's current place.
TEST_F(ParticleSystemRenderObjectTest, TheFirstUpdateMovesNothingAndLaterOnesFollowTheOwner)
{
    cTestOwner owner("psystem");
    auto* object = owner.Give(std::make_unique<cParticleSystemRenderObject>());
    object->SetModel("sparks");
    object->PlayAnimation("loop");
    owner.Place(Box(40.0f, 30.0f, 0.0f, 1.0f, 1.0f));
    object->Update(0.75f);
    EXPECT_EQ(object->GetParticleSystem()->m_elapsed, 0.0f);
    EXPECT_TRUE(object->GetParticleSystem()->m_particles.empty());
    object->Update(0.75f);
    EXPECT_EQ(object->GetParticleSystem()->m_elapsed, 0.75f);
    ASSERT_FALSE(object->GetParticleSystem()->m_particles.empty());
    EXPECT_EQ(object->GetParticleSystem()->m_particles[0].spawnPosition, (cVector3{40.0f, 30.0f, 0.0f}));
}

// In parent mode particles start at points spread over the model of the parent's render object,
// placed by the child's own matrix.
TEST_F(ParticleSystemRenderObjectTest, InParentModeBurstsFillTheParentsModel)
{
    cPsysBytes p = Still();
    p.burstCount = 200;
    p.effects = {{"loop", 3.0f, 1}};
    AddParticles("fill", PsysFile(p));
    cTestOwner parent("parent");
    parent.Give(std::make_unique<cModelRenderObject>(true))->SetModel("quad");
    auto* child = new cTestOwner("psystem", &parent);
    auto* object = child->Give(std::make_unique<cParticleSystemRenderObject>());
    object->SetModel("fill");
    // The mode is set before PlayAnimation, both here and when it is switched off below, and the
    // shape is looked at only after the play. Keep that order when adding cases.
    object->SetParentMode(1);
    object->PlayAnimation("loop");
    cParticleSystem* system = object->GetParticleSystem();
    ASSERT_NE(system->GetShapeSource(), nullptr);
    child->Place(Box(50.0f, 60.0f, 0.0f, 1.0f, 1.0f));
    object->Update(0.0f);
    object->Update(0.5f);
    ASSERT_EQ(system->m_particles.size(), 200u);
    ExpectSpawnsInsideTheUnitSquare(*system, {50.0f, 60.0f, 0.0f});
    // Out of parent mode the shape is let go.
    object->SetParentMode(0);
    object->PlayAnimation("loop");
    EXPECT_EQ(system->GetShapeSource(), nullptr);
}

// Covers three ways to have no shape: no parent at all, a parent without a render object, and a
// parent whose model does not exist. The effect must still play in each of them.
TEST_F(ParticleSystemRenderObjectTest, ParentModeWithoutAParentModelBindsNoShape)
{
    cTestOwner root("root");
    auto* bare = new cTestOwner("bare", &root);           // a parent without a render object
    auto* plain = new cTestOwner("plain", &root);
    plain->Give(std::make_unique<cModelRenderObject>(true))->SetModel("no_such_model");
    for (cTestOwner* parent : {static_cast<cTestOwner*>(nullptr), bare, plain}) {
        cTestOwner alone("alone");
        // The owner on the stack serves only the case without a parent. In the other two a child
        // is created under the given parent.
        cTestOwner* owner = parent != nullptr ? new cTestOwner("psystem", parent) : &alone;
        auto* object = owner->Give(std::make_unique<cParticleSystemRenderObject>());
        object->SetModel("sparks");
        object->SetParentMode(1);
        object->PlayAnimation("loop");
        EXPECT_EQ(object->GetParticleSystem()->GetShapeSource(), nullptr);
        EXPECT_TRUE(object->IsAnyAnimationPlaying());
    }
}

} // namespace
