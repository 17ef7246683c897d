// Playback: the fixed tick, births, the generator, looping, interrupt, stop, restart, the
// visible interval, the clock and the emitter's placement.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/particlekit/magic.h"
#include "tests/platform/particlekit/kit_test_support.h"

using namespace kit_test;

namespace {

uint32_t g_state;
double NextDraw()
{
    g_state = g_state * 214013u + 2531011u;
    return ((g_state >> 16) & 0x7FFF) / 32767.0;
}

} // namespace

TEST(KitPlaybackTest, VerticesDependOnlyOnTheTotalTime)
{
    const tMagicFile file = OpenFile({RichEmitter()});
    const tMagicEmitter source = LoadFirst(file);
    const tMagicEmitter a = Magic_DuplicateEmitter(source);
    const tMagicEmitter b = Magic_DuplicateEmitter(source);
    const tMagicEmitter c = Magic_DuplicateEmitter(source);
    const tMagicEmitter d = Magic_DuplicateEmitter(source);
    const cMagicPoint at{300.0f, -200.0f};
    const float heading = 30.0f;
    for (tMagicEmitter e : {a, b, c, d}) {
        ASSERT_EQ(Magic_SetEmitterPosition(e, &at), MAGIC_SUCCESS);
        ASSERT_EQ(Magic_SetEmitterDirection(e, &heading), MAGIC_SUCCESS);
    }
    for (int i = 0; i < 100; ++i)
        Magic_Update(a, 10.0);
    for (int i = 0; i < 40; ++i)
        Magic_Update(b, 25.0);
    Magic_Update(c, 1000.0);
    for (int i = 0; i < 142; ++i)   // 994 ms in steps of 7, then 6
        Magic_Update(d, 7.0);
    Magic_Update(d, 6.0);

    const std::vector<uint8_t> expected = CaptureVertices(a);
    EXPECT_GT(LiveCount(a), 100u);
    EXPECT_EQ(CaptureVertices(b), expected);
    EXPECT_EQ(CaptureVertices(c), expected);
    EXPECT_EQ(CaptureVertices(d), expected);
    EXPECT_EQ(Magic_GetPosition(b), 1000.0);

    // Between ticks the particles move on with the carried remainder.
    Magic_Update(a, 5.0);
    EXPECT_NE(CaptureVertices(a), expected);
    EXPECT_EQ(Magic_GetPosition(a), 1005.0);
    Magic_CloseFile(file);
    for (tMagicEmitter e : {a, b, c, d})
        Magic_UnloadEmitter(e);
}

TEST(KitPlaybackTest, BirthsComeFromAnIntegerCarryCappedByTheLiveMaximum)
{
    struct cCase {
        float rate;      // per second
        int ticks;
        uint32_t liveMax;
        size_t live;
    };
    const cCase cases[] = {
        {20100.0f, 1, 30000, 201},  // 201,000 thousandths in one tick
        {150.0f, 1, 30000, 1},      // 1,500: one birth, 500 carried
        {150.0f, 2, 30000, 3},
        {33.3f, 3, 30000, 0},       // round(333) thousandths a tick
        {33.3f, 4, 30000, 1},
        {0.04f, 1000, 30000, 0},    // round(0.4) is 0: never a birth
        {0.05f, 2000, 30000, 2},    // round(0.5) is 1 thousandth a tick
        {20100.0f, 3, 250, 250},    // births past the maximum are dropped
    };
    for (const cCase& c : cases) {
        cPtcEmitter model = StillEmitter("rate", 3600000, c.rate, 3600000.0f);
        model.m_types[0].m_liveMax = c.liveMax;
        cLoaded kit(model);
        for (int i = 0; i < c.ticks; ++i)
            Magic_Update(kit.m_emitter, 10.0);
        EXPECT_EQ(LiveCount(kit.m_emitter), c.live) << c.rate << " x " << c.ticks;
    }
}

TEST(KitPlaybackTest, RateKeysAreReadAtTheTickPositionAndHeldOutsideTheirSpan)
{
    cPtcEmitter model = StillEmitter("keys", 1000, 0.0f, 100000.0f);
    model.m_loop = true;
    // 0 until 100 ms, rising to 1000 per second at 200 ms, then held.
    model.m_types[0].m_rate = {{100.0f, 0.0f}, {200.0f, 1000.0f}};
    cLoaded kit(model);
    Magic_Update(kit.m_emitter, 110.0);   // ticks at 0..100: all at rate 0
    EXPECT_EQ(LiveCount(kit.m_emitter), 0u);
    Magic_Update(kit.m_emitter, 100.0);   // ticks at 110..200: 100, 200, ..., 1000 per second
    EXPECT_EQ(LiveCount(kit.m_emitter), 55u);   // 1 + 2 + ... + 10 births
    Magic_Update(kit.m_emitter, 100.0);   // held at 1000 per second: 10 a tick
    EXPECT_EQ(LiveCount(kit.m_emitter), 155u);
}

TEST(KitPlaybackTest, EachBirthTakesNineDrawsInFieldOrderFromTheFileSeed)
{
    cPtcEmitter model = StillEmitter("draws", 1000, 100.0f, 1000.0f);   // one birth a tick
    model.m_seed = 4242;
    model.m_shape = PTC_SHAPE_RECTANGLE;
    model.m_shapeWidth = 100.0f;
    model.m_shapeHeight = 50.0f;
    cPtcParticleType& type = model.m_types[0];
    type.m_speed = {0.0f, 100.0f};   // the fifth draw
    type.m_accelerationY = {0.0f, 1000.0f};   // the seventh
    cLoaded kit(model);
    Magic_Update(kit.m_emitter, 30.0);   // births at ticks 1, 2, 3

    g_state = 4242;
    std::vector<cMagicParticleVertexes> particles = Particles(kit.m_emitter);
    ASSERT_EQ(particles.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        double u[9];
        for (double& d : u)
            d = NextDraw();
        const double s = (2 - i) * 0.010;   // ages 2, 1, 0 ticks
        const double speed = 100.0 * (2.0 * u[4] - 1.0);
        const double ay = 1000.0 * (2.0 * u[6] - 1.0);
        const double x = (u[0] - 0.5) * 100.0 + float(speed) * s;
        const double y = (u[1] - 0.5) * 50.0 + 0.5 * float(ay) * s * s;
        float cx, cy;
        Centre(particles[i], cx, cy);
        EXPECT_NEAR(cx, x, 1e-4) << i;
        EXPECT_NEAR(cy, y, 1e-4) << i;
    }
}

TEST(KitPlaybackTest, LoopingKeepsPlayingAndTheEndComesOnceTheLastParticleDies)
{
    cPtcEmitter model = StillEmitter("loop", 100, 100.0f, 50.0f);   // one birth a tick
    model.m_loop = true;
    cLoaded kit(model);
    for (int i = 0; i < 50; ++i)
        ASSERT_NE(Magic_Update(kit.m_emitter, 10.0), 0) << i;
    EXPECT_LT(Magic_GetPosition(kit.m_emitter), 100.0);   // wrapped
    EXPECT_EQ(LiveCount(kit.m_emitter), 5u);               // 50 ms of life

    // Not looping: past the duration no birth; alive until the last particle is gone.
    ASSERT_EQ(Magic_SetLoopMode(kit.m_emitter, 0), MAGIC_SUCCESS);
    EXPECT_EQ(Magic_GetLoopMode(kit.m_emitter), 0);
    ASSERT_EQ(Magic_SetPosition(kit.m_emitter, 90.0), MAGIC_SUCCESS);
    EXPECT_NE(Magic_Update(kit.m_emitter, 10.0), 0);       // the last emitting tick
    EXPECT_EQ(Magic_GetPosition(kit.m_emitter), 100.0);
    int ticks = 0;
    while (Magic_Update(kit.m_emitter, 10.0) != 0)
        ++ticks;
    EXPECT_EQ(ticks, 4);   // the newest particle's last 40 ms; it dies in the fifth tick
    EXPECT_EQ(LiveCount(kit.m_emitter), 0u);
    EXPECT_EQ(Magic_InInterval(kit.m_emitter), 0);
    EXPECT_EQ(Magic_Update(kit.m_emitter, 10.0), 0);       // dead stays dead
    EXPECT_EQ(Magic_SetLoopMode(kit.m_emitter, 2), MAGIC_ERROR);
}

TEST(KitPlaybackTest, InterruptStopsBirthsAndEndsWithTheLastParticle)
{
    cPtcEmitter model = StillEmitter("interrupt", 1000, 500.0f, 200.0f);
    model.m_loop = true;
    cLoaded kit(model);
    Magic_Update(kit.m_emitter, 300.0);
    const size_t live = LiveCount(kit.m_emitter);
    EXPECT_EQ(live, 100u);   // five a tick, 200 ms of life
    ASSERT_EQ(Magic_SetInterrupt(kit.m_emitter, 1), MAGIC_SUCCESS);
    EXPECT_EQ(Magic_IsInterrupt(kit.m_emitter), 1);
    size_t previous = live;
    int ticks = 0;
    while (Magic_Update(kit.m_emitter, 10.0) != 0) {
        const size_t now = LiveCount(kit.m_emitter);
        EXPECT_LT(now, previous);
        previous = now;
        ASSERT_LT(++ticks, 100);
    }
    EXPECT_EQ(ticks, 19);   // the newest live particles' last 190 ms
    EXPECT_EQ(LiveCount(kit.m_emitter), 0u);
    EXPECT_EQ(Magic_InInterval(kit.m_emitter), 0);

    // An interrupted emitter with nothing alive ends even on an update by 0.
    ASSERT_EQ(Magic_Restart(kit.m_emitter), MAGIC_SUCCESS);
    EXPECT_EQ(Magic_IsInterrupt(kit.m_emitter), 1);   // a setting: restart keeps it
    EXPECT_EQ(Magic_Update(kit.m_emitter, 0.0), 0);
}

TEST(KitPlaybackTest, TheIntervalOpensAtVisibleFromAndClosesAtStop)
{
    cPtcEmitter model = StillEmitter("interval", 1000, 100.0f, 100.0f);
    model.m_loop = true;
    model.m_visibleFrom = 500;
    cLoaded kit(model);
    EXPECT_EQ(Magic_InInterval(kit.m_emitter), 0);
    Magic_Update(kit.m_emitter, 490.0);
    EXPECT_EQ(Magic_InInterval(kit.m_emitter), 0);
    Magic_Update(kit.m_emitter, 10.0);
    EXPECT_EQ(Magic_InInterval(kit.m_emitter), 1);
    Magic_Update(kit.m_emitter, 700.0);   // wrapped below 500: the interval holds
    EXPECT_LT(Magic_GetPosition(kit.m_emitter), 500.0);
    EXPECT_EQ(Magic_InInterval(kit.m_emitter), 1);
    ASSERT_EQ(Magic_Stop(kit.m_emitter), MAGIC_SUCCESS);
    EXPECT_EQ(Magic_InInterval(kit.m_emitter), 0);
    EXPECT_EQ(Magic_Update(kit.m_emitter, 600.0), 0);   // stopped: no clock, no births
    EXPECT_EQ(Magic_GetPosition(kit.m_emitter), 0.0);
    EXPECT_EQ(LiveCount(kit.m_emitter), 0u);
    // Seeking sets the interval from the new position.
    Magic_Restart(kit.m_emitter);
    Magic_SetPosition(kit.m_emitter, 600.0);
    EXPECT_EQ(Magic_InInterval(kit.m_emitter), 1);
    Magic_SetPosition(kit.m_emitter, 100.0);
    EXPECT_EQ(Magic_InInterval(kit.m_emitter), 0);
}

TEST(KitPlaybackTest, StopClearsAndRewindsAndRestartReplaysIdentically)
{
    const cPtcEmitter model = RichEmitter();
    cLoaded kit(model);
    Magic_Update(kit.m_emitter, 730.0);
    const std::vector<uint8_t> first = CaptureVertices(kit.m_emitter);
    Magic_Update(kit.m_emitter, 410.0);

    ASSERT_EQ(Magic_Stop(kit.m_emitter), MAGIC_SUCCESS);
    EXPECT_EQ(LiveCount(kit.m_emitter), 0u);
    EXPECT_EQ(Magic_GetPosition(kit.m_emitter), 0.0);
    ASSERT_EQ(Magic_Restart(kit.m_emitter), MAGIC_SUCCESS);
    Magic_Update(kit.m_emitter, 730.0);
    EXPECT_EQ(CaptureVertices(kit.m_emitter), first);

    // Restart without a stop before it too.
    Magic_Update(kit.m_emitter, 100.0);
    Magic_Restart(kit.m_emitter);
    Magic_Update(kit.m_emitter, 730.0);
    EXPECT_EQ(CaptureVertices(kit.m_emitter), first);
}

TEST(KitPlaybackTest, SetPositionClampsAndMovesOnlyTheClock)
{
    cLoaded kit(StillEmitter("clock", 1000, 100.0f, 5000.0f));
    Magic_Update(kit.m_emitter, 300.0);
    const std::vector<uint8_t> before = CaptureVertices(kit.m_emitter);
    ASSERT_EQ(Magic_SetPosition(kit.m_emitter, 900.0), MAGIC_SUCCESS);
    EXPECT_EQ(Magic_GetPosition(kit.m_emitter), 900.0);
    EXPECT_EQ(CaptureVertices(kit.m_emitter), before);   // same particles, same ages

    struct cCase {
        double given, expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const cCase& c : {cCase{-5.0, 0.0}, cCase{1e9, 1000.0}, cCase{nan, 0.0}, cCase{inf, 1000.0},
                           cCase{-inf, 0.0}, cCase{250.5, 250.5}}) {
        Magic_SetPosition(kit.m_emitter, c.given);
        EXPECT_EQ(Magic_GetPosition(kit.m_emitter), c.expected) << c.given;
    }

    // Updates by nothing, by negative or non-finite times do nothing.
    Magic_SetPosition(kit.m_emitter, 400.0);
    for (double dt : {0.0, -50.0, nan, -inf}) {
        EXPECT_NE(Magic_Update(kit.m_emitter, dt), 0);
        EXPECT_EQ(Magic_GetPosition(kit.m_emitter), 400.0) << dt;
    }
    EXPECT_EQ(CaptureVertices(kit.m_emitter), before);
}

TEST(KitPlaybackTest, ParticlesKeepTheirPathWhenTheEmitterMovesOrTurns)
{
    cPtcEmitter model = StillEmitter("modes", 3600000, 100.0f, 5000.0f);
    model.m_types[0].m_speed = {100.0f, 0.0f};
    cLoaded kit(model);
    EXPECT_EQ(Magic_SetEmitterPositionMode(kit.m_emitter, 0), MAGIC_SUCCESS);
    EXPECT_EQ(Magic_SetEmitterDirectionMode(kit.m_emitter, 0), MAGIC_SUCCESS);
    EXPECT_EQ(Magic_SetEmitterPositionMode(kit.m_emitter, 1), MAGIC_ERROR);
    EXPECT_EQ(Magic_SetEmitterDirectionMode(kit.m_emitter, 1), MAGIC_ERROR);

    Magic_Update(kit.m_emitter, 10.0);   // one particle at the origin heading +x
    const cMagicPoint moved{500.0f, 100.0f};
    const float up = 90.0f;
    ASSERT_EQ(Magic_SetEmitterPosition(kit.m_emitter, &moved), MAGIC_SUCCESS);
    ASSERT_EQ(Magic_SetEmitterDirection(kit.m_emitter, &up), MAGIC_SUCCESS);
    Magic_Update(kit.m_emitter, 1000.0);
    const std::vector<cMagicParticleVertexes> particles = Particles(kit.m_emitter);
    ASSERT_EQ(particles.size(), 101u);
    float x, y;
    Centre(particles[0], x, y);   // 1 s at 100 units per second along +x
    EXPECT_NEAR(x, 100.0f, 1e-3f);
    EXPECT_NEAR(y, 0.0f, 1e-3f);
    Centre(particles[100], x, y);   // born now at the new place
    EXPECT_NEAR(x, 500.0f, 1e-3f);
    EXPECT_NEAR(y, 100.0f, 1e-3f);
    Centre(particles[50], x, y);    // 500 ms heading 90 degrees: up the screen, -y in kit space
    EXPECT_NEAR(x, 500.0f, 1e-3f);
    EXPECT_NEAR(y, 100.0f - 50.0f, 1e-3f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const cMagicPoint bad{nan, 0.0f};
    EXPECT_EQ(Magic_SetEmitterPosition(kit.m_emitter, &bad), MAGIC_ERROR);
    EXPECT_EQ(Magic_SetEmitterPosition(kit.m_emitter, nullptr), MAGIC_ERROR);
    EXPECT_EQ(Magic_SetEmitterDirection(kit.m_emitter, &nan), MAGIC_ERROR);
}
