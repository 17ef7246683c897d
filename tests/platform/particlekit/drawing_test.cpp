// Drawing: the lists per type, texture ordinals, corners, frames, size and colour keys.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/particlekit/magic.h"
#include "tests/platform/particlekit/kit_test_support.h"

using namespace kit_test;

namespace {

// One particle at a time (the live maximum 1), born at the first tick.
cPtcEmitter SingleParticle(float life)
{
    cPtcEmitter model = StillEmitter("single", 3600000, 100.0f, life);
    model.m_types[0].m_liveMax = 1;
    return model;
}

cMagicParticleVertexes Only(tMagicEmitter emitter)
{
    const std::vector<cMagicParticleVertexes> particles = Particles(emitter);
    EXPECT_EQ(particles.size(), 1u);
    return particles.empty() ? cMagicParticleVertexes() : particles[0];
}

// Positive: clockwise on the screen (kit y points down).
double Cross(const cMagicVertex& a, const cMagicVertex& b, const cMagicVertex& c)
{
    return (double(b.m_x) - a.m_x) * (double(c.m_y) - a.m_y) - (double(b.m_y) - a.m_y) * (double(c.m_x) - a.m_x);
}

} // namespace

TEST(KitDrawingTest, OneListPerTypeWithLiveParticlesInDrawOrderOldestFirst)
{
    cPtcEmitter model = StillEmitter("lists", 1000, 100.0f, 5000.0f);
    model.m_types[0].m_liveMax = 1000;
    cPtcParticleType a = model.m_types[0];
    a.m_texture = "a.png";
    a.m_intense = true;
    a.m_speed = {100.0f, 0.0f};
    cPtcParticleType b = model.m_types[0];
    cPtcParticleType c = model.m_types[0];
    c.m_texture = "c.png";
    c.m_rate = {{0.0f, 0.0f}};   // never alive: no list
    cPtcParticleType d = model.m_types[0];
    d.m_texture = "d";
    d.m_rate = {{0.0f, 200.0f}};
    model.m_types = {a, b, c, d};
    cLoaded kit(model);

    cMagicBatch batch;
    ASSERT_EQ(Magic_CreateFirstRenderedParticlesList(kit.m_emitter, &batch), MAGIC_SUCCESS);
    EXPECT_EQ(batch.m_count, 0u);   // nothing alive yet
    Magic_Update(kit.m_emitter, 50.0);

    struct cList {
        uint32_t count;
        int32_t texture;
        uint8_t intense;
    };
    const cList expected[] = {{5, 0, 1}, {5, -1, 0}, {10, 2, 0}};
    ASSERT_EQ(Magic_CreateFirstRenderedParticlesList(kit.m_emitter, &batch), MAGIC_SUCCESS);
    for (const cList& list : expected) {
        EXPECT_EQ(batch.m_count, list.count);
        EXPECT_EQ(batch.m_textureIndex, list.texture);
        EXPECT_EQ(batch.m_intense, list.intense);
        float previous = 1e9f;
        cMagicParticleVertexes vertexes;
        for (uint32_t i = 0; i < batch.m_count; ++i) {
            ASSERT_EQ(Magic_GetNextParticleVertexes(&vertexes), MAGIC_SUCCESS);
            if (list.intense) {   // the moving type: the oldest has gone furthest
                float x, y;
                Centre(vertexes, x, y);
                EXPECT_LT(x, previous);
                previous = x;
            }
        }
        EXPECT_EQ(Magic_GetNextParticleVertexes(&vertexes), MAGIC_ERROR);
        ASSERT_EQ(Magic_CreateNextRenderedParticlesList(&batch), MAGIC_SUCCESS);
    }
    EXPECT_EQ(batch.m_count, 0u);
    EXPECT_EQ(Magic_CreateNextRenderedParticlesList(&batch), MAGIC_SUCCESS);
    EXPECT_EQ(batch.m_count, 0u);
    EXPECT_EQ(Magic_CreateFirstRenderedParticlesList(kit.m_emitter, nullptr), MAGIC_ERROR);
    EXPECT_EQ(Magic_GetNextParticleVertexes(nullptr), MAGIC_ERROR);
}

TEST(KitDrawingTest, CornersRunClockwiseOnTheScreenAndTurnWithTheAngle)
{
    cPtcEmitter model = SingleParticle(5000.0f);
    model.m_types[0].m_size = {{0.0f, 10.0f}};
    cLoaded still(model);
    const cMagicPoint at{50.0f, 20.0f};
    Magic_SetEmitterPosition(still.m_emitter, &at);
    Magic_Update(still.m_emitter, 10.0);
    const cMagicParticleVertexes p = Only(still.m_emitter);
    const float expected[4][4] = {{45, 15, 0, 0}, {55, 15, 1, 0}, {55, 25, 1, 1}, {45, 25, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(p.m_corners[i].m_x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(p.m_corners[i].m_y, expected[i][1]) << i;
        EXPECT_EQ(p.m_corners[i].m_u, expected[i][2]) << i;
        EXPECT_EQ(p.m_corners[i].m_v, expected[i][3]) << i;
    }
    EXPECT_EQ(p.m_colour, 0xFFFFFFFFu);

    // Turned by 90 degrees counter-clockwise on the screen: the top-left corner goes to the
    // bottom left. Both triangles of the quad stay clockwise whatever the angle.
    for (float angle : {90.0f, 30.0f, -135.0f, 270.0f}) {
        model.m_types[0].m_startAngle = {angle, 0.0f};
        cLoaded turned(model);
        Magic_Update(turned.m_emitter, 10.0);
        const cMagicParticleVertexes q = Only(turned.m_emitter);
        EXPECT_GT(Cross(q.m_corners[0], q.m_corners[1], q.m_corners[2]), 0.0) << angle;
        EXPECT_GT(Cross(q.m_corners[2], q.m_corners[3], q.m_corners[0]), 0.0) << angle;
        if (angle == 90.0f) {
            EXPECT_NEAR(q.m_corners[0].m_x, -5.0f, 1e-5f);
            EXPECT_NEAR(q.m_corners[0].m_y, 5.0f, 1e-5f);
            EXPECT_NEAR(q.m_corners[1].m_x, -5.0f, 1e-5f);
            EXPECT_NEAR(q.m_corners[1].m_y, -5.0f, 1e-5f);
        }
    }
}

TEST(KitDrawingTest, SpinTurnsTheParticleOverItsLife)
{
    cPtcEmitter model = SingleParticle(5000.0f);
    model.m_types[0].m_spin = {90.0f, 0.0f};   // a quarter turn a second
    model.m_types[0].m_size = {{0.0f, 10.0f}};
    cLoaded kit(model);
    Magic_Update(kit.m_emitter, 1010.0);   // born at the first tick: 1 s old
    const cMagicParticleVertexes p = Only(kit.m_emitter);
    EXPECT_NEAR(p.m_corners[0].m_x, -5.0f, 1e-4f);
    EXPECT_NEAR(p.m_corners[0].m_y, 5.0f, 1e-4f);
}

TEST(KitDrawingTest, FramesTakeAnEqualSliceOfLifeRowByRow)
{
    cPtcEmitter model = SingleParticle(1000.0f);
    model.m_types[0].m_texture = "frames.png";
    model.m_types[0].m_columns = 2;
    model.m_types[0].m_rows = 2;
    cLoaded kit(model);
    Magic_Update(kit.m_emitter, 10.0);   // born: 0 ms old
    struct cCase {
        double advance;   // ms
        float u0, v0;
    };
    const cCase cases[] = {
        {0.0, 0.0f, 0.0f}, {240.0, 0.0f, 0.0f}, {10.0, 0.5f, 0.0f}, {250.0, 0.0f, 0.5f}, {490.0, 0.5f, 0.5f},
    };
    for (const cCase& c : cases) {
        Magic_Update(kit.m_emitter, c.advance);
        const cMagicParticleVertexes p = Only(kit.m_emitter);
        EXPECT_EQ(p.m_corners[0].m_u, c.u0) << c.advance;
        EXPECT_EQ(p.m_corners[0].m_v, c.v0) << c.advance;
        EXPECT_EQ(p.m_corners[2].m_u, c.u0 + 0.5f) << c.advance;
        EXPECT_EQ(p.m_corners[2].m_v, c.v0 + 0.5f) << c.advance;
    }
}

TEST(KitDrawingTest, SizeAndColourKeysAreLinearHeldOutsideAndBlendPerChannel)
{
    cPtcEmitter model = SingleParticle(1000.0f);
    // A step at half life: of two keys at one time the later holds from it.
    model.m_types[0].m_size = {{0.0f, 2.0f}, {0.5f, 10.0f}, {0.5f, 20.0f}};
    model.m_types[0].m_colour = {{0.25f, 0x00000000}, {0.75f, 0xFF804020}};
    cLoaded kit(model);
    Magic_Update(kit.m_emitter, 10.0);
    struct cCase {
        double advance;
        float size;
        uint32_t colour;
    };
    const cCase cases[] = {
        {0.0, 2.0f, 0x00000000},     // before the first colour key: held
        {250.0, 6.0f, 0x00000000},
        {250.0, 20.0f, 0x7F402010},  // 127.5 truncated to 127, 64, 32, 16
        {125.0, 20.0f, 0xBF603018},  // 191.25, 96, 48, 24
        {200.0, 20.0f, 0xFF804020},  // past the last key: held
    };
    for (const cCase& c : cases) {
        Magic_Update(kit.m_emitter, c.advance);
        const cMagicParticleVertexes p = Only(kit.m_emitter);
        EXPECT_FLOAT_EQ(p.m_corners[1].m_x - p.m_corners[0].m_x, c.size) << c.advance;
        EXPECT_EQ(p.m_colour, c.colour) << std::hex << p.m_colour;
    }

    // A particle of no life shows its last keys until the next tick ends it.
    cPtcEmitter none = SingleParticle(1000.0f);
    none.m_types[0].m_life = {0.0f, 0.0f};
    none.m_types[0].m_colour = {{0.0f, 0x11111111}, {1.0f, 0x22222222}};
    cLoaded brief(none);
    Magic_Update(brief.m_emitter, 15.0);
    EXPECT_EQ(Only(brief.m_emitter).m_colour, 0x22222222u);
    Magic_Update(brief.m_emitter, 10.0);   // the next tick ends it and brings the next one
    EXPECT_EQ(LiveCount(brief.m_emitter), 1u);
}
