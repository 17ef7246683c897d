/*
 * Runs particle emitter states and the instances built from them through their clocks, births,
 * ageing, sorting, drawing and changes of data. The fixture builds emitter files in memory and
 * hands out their definitions, so a test sets only the tracks it is about. A lone state is stepped
 * directly with a given basis, while an instance takes its view from the applied camera, which has
 * to be set before the update or only the clock moves. Exact comparisons of times rely on steps
 * that are binary fractions, and random results are checked by seeding again and replaying the
 * draws in the same order.
 */
#include "engine/particles/emitter_instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/particles/emitter_resource.h"
#include "engine/particles/emitter_state.h"
#include "engine/render/material.h"
#include "tests/engine/particles/particles_test_support.h"

namespace {

using namespace particle_builders;

// The colour argument of Update where tint does not matter. The software device test passes red in
// its place and gets red pixels.
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

class EmitterRuntimeTest : public cParticlesTest {
protected:
    // The data of a file of these definitions, textured "white", named "fx".
    const cEmitterData* Data(const std::vector<cDefinitionBytes>& definitions, const std::string& texture = "white")
    {
        // A fresh name for each call, "data0", "data1" and so on, lets one test build several data
        // without two of them meeting under one name.
        const std::string name = "data" + std::to_string(m_count++);
        const cEmitterData* data = EmitterData(name, EmitterFile(definitions, texture, "fx", 0));
        EXPECT_NE(data, nullptr);
        return data;
    }
    const cEmitterDefinition* Definition(const cDefinitionBytes& definition)
    {
        // The definition stays owned by its data; the caller only borrows the pointer.
        return Data({definition})->m_definitions[0].get();
    }
    // One update of a lone state, with the identity camera's basis.
    static void Step(cEmitterState& state, float dt, bool loop = false)
    {
        // Update adds to a running total of live particles that the states of an instance share.
        // Here it starts at 0 in each step and is then dropped, so a lone state never sees
        // particles other than its own. The limit test passes a total of its own instead.
        uint32_t count = 0;
        state.Update(cVector3(), Basis(), dt, count, loop, kWhite);
    }
    static cBillboardBasis Basis(const cMatrix& view = cMatrix())
    {
        cBillboardBasis basis;
        // FromView wants the view matrix, which is the inverse of the camera's world matrix. A
        // test that turns the camera has to invert first.
        basis.FromView(view);
        return basis;
    }

    // Counts the data built so far in this test, only to make their names differ.
    int m_count = 0;
};

// Emitter tracks whose keys reach `duration`, driving nothing that moves.
cDefinitionBytes Lasting(float duration)
{
    cDefinitionBytes definition;
    // Both keys hold 4, so the emitter's size is 4 at any time. The last key's time is what gives
    // the definition its duration. The software device test counts on this size for its picture of
    // 4 by 4 pixels.
    definition.emitterTracks = {{kParamSize, 0, 0, {{0.0f, 4.0f}, {duration, 4.0f}}}};
    return definition;
}

// An update first spawns what earlier updates left owing and only then adds its own share, so
// births lag one update behind. The first step finds 0 owed and leaves 100 * 0.016 = 1.6; the
// second turns the whole 1 of that into a particle.
TEST_F(EmitterRuntimeTest, WithoutARateTrackAStateEmitsAHundredPerSecond)
{
    cEmitterState state(Definition(Lasting(5.0f)));
    Step(state, 0.016f);
    EXPECT_TRUE(state.m_particles.empty());
    EXPECT_NEAR(state.m_spawnAccumulator, 1.6f, 1e-6f);
    Step(state, 0.016f);
    EXPECT_EQ(state.m_particles.size(), 1u);
    // 0.6 carried, then this update's 1.6.
    EXPECT_NEAR(state.m_spawnAccumulator, 2.2f, 1e-6f);
}

// The clock is taken back by one duration at most. 1.99 + 0.02 = 2.01 wraps to 0.01, but 1.99 + 5
// = 6.99 would still be 4.99 after one duration of 2, so the time becomes the step itself. In both
// cases m_step ends up equal to the new time.
TEST_F(EmitterRuntimeTest, ALoopedClockWrapsByItsDurationOrRestartsAtTheStep)
{
    const cEmitterDefinition* definition = Definition(Lasting(2.0f));
    cEmitterState near(definition);
    near.m_time = 1.99f;
    Step(near, 0.02f, true);
    EXPECT_NEAR(near.m_time, 0.01f, 1e-6f);
    EXPECT_NEAR(near.m_step, 0.01f, 1e-6f);
    cEmitterState far(definition);
    far.m_time = 1.99f;
    Step(far, 5.0f, true);
    EXPECT_EQ(far.m_time, 5.0f);
    EXPECT_EQ(far.m_step, 5.0f);
    // Without loop the clock runs past the end, and nothing is owed there.
    cEmitterState once(definition);
    once.m_time = 1.99f;
    once.m_spawnAccumulator = 5.0f;
    Step(once, 0.02f);
    EXPECT_NEAR(once.m_time, 2.01f, 1e-6f);
    EXPECT_TRUE(once.m_particles.empty());
    // The 5 owed before the step are gone without a birth, and only this step's 0.02 * 100 = 2 is
    // left.
    EXPECT_EQ(once.m_spawnAccumulator, 0.02f * 100.0f);
}

// A definition without tracks has duration 0, so every update ends a round. The restart puts the
// clocks back to 0 but keeps particles and the amount owed, or the count could not grow from 0 to
// 25 to 50.
TEST_F(EmitterRuntimeTest, ALoopedInstanceOfDurationZeroRestartsEveryUpdate)
{
    UseScreenCamera();
    cEmitterInstance instance(Data({cDefinitionBytes()}));
    instance.m_loop = true;
    instance.Play();
    for (int i = 1; i <= 3; ++i) {
        instance.Update(0.25f, kWhite);
        EXPECT_TRUE(instance.m_playing);
        EXPECT_EQ(instance.m_elapsed, 0.0f);
        EXPECT_EQ(instance.m_states[0]->m_time, 0.0f);
        // Wrapped states spawn: 25 a step.
        EXPECT_EQ(instance.m_particleCount, i == 1 ? 0u : 25u * (i - 1)) << i;
    }
}

TEST_F(EmitterRuntimeTest, AParticleLeavesInTheFirstUpdateItsAgeReachesItsLife)
{
    cDefinitionBytes definition = Lasting(10.0f);
    // A rate of 0 replaces the default hundred a second, so the single particle owed by hand below
    // is the only one ever born.
    definition.emitterTracks.push_back({kParamEmissionRate, 0, 0, {{0.0f, 0.0f}}});
    cEmitterState state(Definition(definition));
    state.m_spawnAccumulator = 1.0f;
    // The newborn is simulated in the update that spawns it and is already 0.25 old afterwards,
    // which is why the next ages are 0.5 and 0.75. The fourth step brings it to 1.0, and reaching
    // the life exactly is enough to remove it.
    Step(state, 0.25f);
    ASSERT_EQ(state.m_particles.size(), 1u);
    EXPECT_EQ(state.m_particles[0].life, 1.0f);
    for (float age : {0.5f, 0.75f}) {
        Step(state, 0.25f);
        ASSERT_EQ(state.m_particles.size(), 1u);
        EXPECT_EQ(state.m_particles[0].age, age);
    }
    Step(state, 0.25f);
    EXPECT_TRUE(state.m_particles.empty());
}

// The emitter's own second is over after update 8, yet the instance plays on as long as a particle
// lives. The particle is born in update 2, is 15 * 0.125 = 1.875 old after update 16 and reaches
// its life of 2 in update 17, which stops the instance and sets the clocks back to 0.
TEST_F(EmitterRuntimeTest, ANonLoopedInstanceStopsWhenItsLastParticleDiesAndTheLifeTrackLastsForLaterSpawns)
{
    UseScreenCamera();
    cDefinitionBytes definition = Lasting(1.0f);
    // A key of this kind adds its value once, when the clock passes its time, and is not
    // multiplied by the step. The first update passes 0.1 and leaves exactly one birth owed.
    definition.emitterTracks.push_back({kParamEmissionRate, 3, 0, {{0.1f, 1.0f}}});
    definition.emitterTracks.push_back({kParamLife, 0, 0, {{0.0f, 2.0f}}});
    cEmitterInstance instance(Data({definition}));
    instance.Play();
    for (int update = 1; update <= 16; ++update) {
        instance.Update(0.125f, kWhite);
        ASSERT_TRUE(instance.m_playing) << update;
        EXPECT_EQ(instance.m_particleCount, update >= 2 ? 1u : 0u) << update;
        // Spawned in the second update with the life the first update's track wrote.
        if (update == 2) {
            EXPECT_EQ(instance.m_states[0]->m_particles[0].life, 2.0f);
        }
    }
    EXPECT_EQ(instance.m_states[0]->m_time, 2.0f);
    instance.Update(0.125f, kWhite);
    EXPECT_FALSE(instance.m_playing);
    EXPECT_EQ(instance.m_particleCount, 0u);
    EXPECT_EQ(instance.m_states[0]->m_time, 0.0f);
    EXPECT_EQ(instance.m_elapsed, 0.0f);
    // Stopped, it no longer moves.
    instance.Update(0.125f, kWhite);
    EXPECT_EQ(instance.m_elapsed, 0.0f);
}

// The state's time stays at 0 because without a view there is no basis to build billboards from.
// The instance's own clock still moves, so playback does not stall.
TEST_F(EmitterRuntimeTest, WithoutACameraOnlyTheClockMoves)
{
    cEmitterInstance instance(Data({Lasting(5.0f)}));
    instance.Play();
    instance.Update(0.5f, kWhite);
    EXPECT_EQ(instance.m_elapsed, 0.5f);
    EXPECT_EQ(instance.m_states[0]->m_time, 0.0f);
    EXPECT_TRUE(instance.m_playing);
}

TEST_F(EmitterRuntimeTest, BoxSpawningDrawsZThenYThenXAndNothingForZeroExtents)
{
    for (const cVector3& extents : {cVector3{0.0f, 0.0f, 0.0f}, cVector3{1.0f, 2.0f, 3.0f}}) {
        SCOPED_TRACE(extents.x);
        cDefinitionBytes definition = Lasting(5.0f);
        // The signs of the extents are mixed on purpose: the box reaches equally far to both sides
        // of the centre whatever the sign.
        definition.emitterTracks.push_back({kParamSpawnBox, 0, 0, {{0.0f, -extents.x, extents.y, -extents.z}}});
        cEmitterState state(Definition(definition));
        // This step applies the box track and leaves 1.6 births owed, so the Spawn call below
        // makes exactly one particle.
        Step(state, 0.016f);
        EXPECT_EQ(state.m_boxSpawning, 1);
        const cVector3 centre = {10.0f, 20.0f, 30.0f};
        SeedRandom(9);
        state.Spawn(centre, 100);
        ASSERT_EQ(state.m_particles.size(), 1u);
        const cVector3 spawned = state.m_particles[0].spawnPosition;
        SeedRandom(9);
        if (extents.x == 0.0f) {
            EXPECT_EQ(spawned, centre);
        } else {
            // The draws go into locals in the order z, y, x. A braced list evaluates from left to
            // right and would draw x first. The ranges are the centre plus and minus the extent,
            // such as 30 - 3 = 27 to 30 + 3 = 33 for z.
            const float z = RandomFloat(27.0f, 33.0f);
            const float y = RandomFloat(18.0f, 22.0f);
            const float x = RandomFloat(9.0f, 11.0f);
            EXPECT_EQ(spawned, (cVector3{x, y, z}));
        }
        // Compares the position in the random sequence and not only the result. A box takes three
        // draws from the seed, an empty one takes none, and an extra draw would shift every later
        // random choice.
        const int next = Rand();
        SeedRandom(9);
        if (extents.x != 0.0f)
            for (int i = 0; i < 3; ++i)
                Rand();
        EXPECT_EQ(Rand(), next);
    }
}

TEST_F(EmitterRuntimeTest, SpawnedRecordsTakeSerialsChoicesAndTheEmitterLife)
{
    cDefinitionBytes definition = Lasting(5.0f);
    // Three tracks of one parameter form a set from which each particle picks one at birth. The
    // pick costs one draw, and parameters without such a set cost none.
    definition.particleTracks = {{kParamSize, 6, 1, {{0.0f, 1.0f}}}, {kParamSize, 6, 1, {{0.0f, 2.0f}}},
                                 {kParamSize, 6, 1, {{0.0f, 3.0f}}}};
    cEmitterState state(Definition(definition));
    state.m_emitter.life = 2.5f;
    // The whole part, 3, is born and the fraction 0.75 stays owed for later.
    state.m_spawnAccumulator = 3.75f;
    SeedRandom(4);
    state.Spawn(cVector3{1.0f, 2.0f, 3.0f}, 100);
    EXPECT_EQ(state.m_spawnAccumulator, 0.75f);
    ASSERT_EQ(state.m_particles.size(), 3u);
    // Replays the draws of Spawn. The conditional below calls Rand only for the size parameter, so
    // it uses up one value per particle, as the spawning did.
    SeedRandom(4);
    for (uint32_t i = 0; i < 3; ++i) {
        const cEmitterParticle& p = state.m_particles[i];
        EXPECT_EQ(p.serial, i);
        EXPECT_EQ(p.life, 2.5f);
        EXPECT_EQ(p.spawnPosition, (cVector3{1.0f, 2.0f, 3.0f}));
        EXPECT_EQ(p.vertices[0].u, 1.0f);
        EXPECT_EQ(p.vertices[1].v, 0.0f);
        EXPECT_EQ(p.vertices[3].v, 1.0f);
        for (int32_t parameter = 0; parameter < kParameterCount; ++parameter)
            EXPECT_EQ(p.choice[parameter], parameter == kParamSize ? Rand() % 3 : kNoChoice) << parameter;
    }
    // A new state starts the shared serials again.
    cEmitterState other(state.m_definition);
    other.m_spawnAccumulator = 1.0f;
    other.Spawn(cVector3(), 100);
    EXPECT_EQ(other.m_particles[0].serial, 0u);
}

// The limit of 30,000 covers the whole instance, so a state gets only the room the states before
// it have left. The first update meets no limit because the huge amount is added after its
// spawning, and the second finds it owed.
TEST_F(EmitterRuntimeTest, TheLiveLimitCapsSpawningAndTheAccumulator)
{
    cDefinitionBytes definition = Lasting(5.0f);
    definition.emitterTracks.push_back({kParamEmissionRate, 3, 0, {{0.01f, 1e30f}}});
    cEmitterState state(Definition(definition));
    uint32_t count = 0;
    state.Update(cVector3(), Basis(), 0.016f, count, false, kWhite);
    EXPECT_EQ(state.m_spawnAccumulator, 1e30f);
    // The instance's earlier states hold 29,990: ten more fit.
    count = 29990;
    state.Update(cVector3(), Basis(), 0.016f, count, false, kWhite);
    EXPECT_EQ(state.m_particles.size(), 10u);
    EXPECT_EQ(count, 30000u);
    EXPECT_LE(state.m_spawnAccumulator, 30000.0f);
    // The amount owed is limited downwards too: it is pulled up to -30,000 and nothing is born.
    state.m_spawnAccumulator = -std::numeric_limits<float>::max();
    state.Spawn(cVector3(), 100);
    EXPECT_EQ(state.m_particles.size(), 10u);
    EXPECT_EQ(state.m_spawnAccumulator, -30000.0f);
}

// Emitter and particle values are added together and the position is worked out from the age
// alone, not from the previous position. With age 2, half its square is 2, times the summed
// acceleration scale 1.5 gives 3, and the centre comes to (22, 6, 4). Size 4 + 2 gives the half
// size 3.
TEST_F(EmitterRuntimeTest, SimulationPlacesTheBillboardInClosedForm)
{
    cEmitterParticle e;
    e.offset = {1.0f, 0.0f, 0.0f};
    e.velocity = {10.0f, 0.0f, 0.0f};
    e.acceleration = {0.0f, -2.0f, 0.0f};
    e.accelerationScale = 1.0f;
    e.rotation = 1.5707964f;
    e.size = 4.0f;
    e.color = {0.8f, 1.0f, 1.0f, 0.5f};
    cEmitterParticle p;
    p.spawnPosition = {1.0f, 2.0f, 3.0f};
    p.offset = {0.0f, 0.0f, 1.0f};
    p.velocity = {0.0f, 5.0f, 0.0f};
    p.accelerationScale = 0.5f;
    p.size = 2.0f;
    p.color = {1.0f, 0.5f, 0.2f, 1.0f};
    p.age = 1.5f;
    p.life = 3.0f;
    EXPECT_TRUE(p.Simulate(e, Basis(), 0.5f));
    // Age 2: h = 2, s = 1.5; P = (1, 2, 3) + (1, 0, 1) + 2 (10, 5, 0) + 3 (0, -2, 0).
    EXPECT_EQ(p.age, 2.0f);
    EXPECT_EQ(p.depth, 4.0f);
    // A quarter turn: corner (x, y) -> (-y, x); half size 3.
    const float corners[4][2] = {{3.0f, -3.0f}, {-3.0f, -3.0f}, {-3.0f, 3.0f}, {3.0f, 3.0f}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(p.vertices[k].x, 22.0f + corners[k][0], 1e-5f) << k;
        EXPECT_NEAR(p.vertices[k].y, 6.0f + corners[k][1], 1e-5f) << k;
        EXPECT_EQ(p.vertices[k].z, 4.0f) << k;
        // The channel minimum (0.8, 0.5, 0.2, 0.5) packed.
        EXPECT_EQ(p.vertices[k].color, 0x7FCC7F33u) << k;
    }
    // The age goes from 2 to 3 and meets the life of 3, which Simulate reports as dead.
    EXPECT_FALSE(p.Simulate(e, Basis(), 1.0f));

    // A camera turned a quarter about y: its forward is world -x, so depth is -x.
    cMatrix world;
    world.MakeRotationAxis({0.0f, 1.0f, 0.0f}, 1.5707964f);
    cMatrix view = world;
    view.Invert();
    cEmitterParticle still;
    still.spawnPosition = {5.0f, 0.0f, 0.0f};
    // Size 2 means a half size of 1, so each vertex is the position plus the basis corner without
    // scaling.
    still.size = 2.0f;
    still.life = 10.0f;
    // An emitter record left at its defaults adds nothing, and a step of 0 leaves the age at 0.
    cEmitterParticle zero;
    still.Simulate(zero, Basis(view), 0.0f);
    const cBillboardBasis basis = Basis(view);
    EXPECT_NEAR(still.depth, Dot(basis.forward, still.spawnPosition), 1e-6f);
    EXPECT_NEAR(std::fabs(still.depth), 5.0f, 1e-5f);
    for (int k = 0; k < 4; ++k) {
        const cVector3 corner = basis.corners[k];
        EXPECT_NEAR(still.vertices[k].x, 5.0f + corner.x, 1e-5f);
        EXPECT_NEAR(still.vertices[k].y, corner.y, 1e-5f);
        EXPECT_NEAR(still.vertices[k].z, corner.z, 1e-5f);
    }
}

// Sorting stays within a state: the second state's -5 still follows the first state's 3. Equal
// depths keep their order, so -0.0 comes before 0.0 and the two ones stay 1 then 3. A NaN must not
// upset the others, and here it stays in front.
TEST_F(EmitterRuntimeTest, VerticesAreCopiedStateByStateInAscendingStableDepth)
{
    cEmitterInstance instance(Data({Lasting(1.0f), Lasting(1.0f)}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<float>> depths = {{3.0f, 1.0f, 2.0f, 1.0f, -0.0f, 0.0f}, {nan, -5.0f, 7.0f}};
    for (size_t s = 0; s < depths.size(); ++s)
        for (size_t i = 0; i < depths[s].size(); ++i) {
            cEmitterParticle p;
            p.depth = depths[s][i];
            for (cParticleVertex& v : p.vertices)
                v.x = float(s * 100 + i);  // which particle
            instance.m_states[s]->m_particles.push_back(p);
        }
    // Four vertices for each of the nine quads; CopyVertices takes its limit and gives its result
    // in quads, not in vertices.
    std::vector<cParticleVertex> out(4 * 9);
    EXPECT_EQ(instance.CopyVertices(out.data(), 9), 9u);
    const float order[] = {4, 5, 1, 3, 2, 0, 100, 101, 102};
    for (size_t q = 0; q < 9; ++q)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(out[4 * q + k].x, order[q]) << q;
    // A limit stops the copy.
    EXPECT_EQ(instance.CopyVertices(out.data(), 4), 4u);
}

TEST_F(EmitterRuntimeTest, DrawIsOneIndexedDrawWithDepthOffWhiteMaterialAndTheTextureStage)
{
    UseScreenCamera();
    const cEmitterData* data = Data({Lasting(5.0f)});
    cEmitterInstance instance(data);
    instance.Play();
    // Births owed by hand are made in the very next update, so one short step is enough to have
    // three particles.
    instance.m_states[0]->m_spawnAccumulator = 3.0f;
    instance.Update(0.01f, kWhite);
    ASSERT_EQ(instance.m_particleCount, 3u);
    cGraphics* graphics = GetGraphics();
    graphics->BeginFrame();
    // Colour and depth are first set to something else, so that the checks below show what Draw
    // itself sets.
    graphics->m_materialColor[0] = 0.25f;
    graphics->EnableDepth(true);
    m_calls.Clear();
    instance.Draw();
    // Three quads make 3 * 4 = 12 vertices and 3 * 2 = 6 triangles.
    EXPECT_EQ(m_calls.Only({"DrawIndexedPrimitive"}),
              (std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 12, 0, 6)"}));
    ExpectDrawnWithDepthOff("DrawIndexedPrimitive(4, 0, 0, 12, 0, 6)");
    for (float channel : graphics->m_materialColor)
        EXPECT_EQ(channel, 1.0f);
    const StageState stage = graphics->GetCachedStageState(0);
    EXPECT_EQ(stage.colorOp, GPUTOP_MODULATE);
    EXPECT_EQ(stage.colorArg2, GPUTA_DIFFUSE);
    EXPECT_EQ(stage.alphaArg2, GPUTA_DIFFUSE);
    EXPECT_EQ(graphics->GetCurrentTexture(0), GetResourceTexture(data->m_texture.Get()));
    EXPECT_EQ(instance.GetVertexBuffer().GetCount(), 12u);
    graphics->EndFrame(nullptr);
    // Without a texture the stage reads none, not the last draw's.
    cEmitterInstance bare(Data({Lasting(5.0f)}, "no_such_texture"));
    bare.Play();
    bare.m_states[0]->m_spawnAccumulator = 1.0f;
    // The camera is applied again before this update, since without one nothing would be born.
    m_camera.Apply();
    bare.Update(0.01f, kWhite);
    ASSERT_EQ(bare.m_particleCount, 1u);
    bare.Draw();
    EXPECT_EQ(graphics->GetCurrentTexture(0), nullptr);
    // Nothing to draw, no draw.
    instance.m_particleCount = 0;
    // The state still holds its three particles, so it is the instance's count alone that stops
    // the draw.
    m_calls.Clear();
    instance.Draw();
    EXPECT_TRUE(m_calls.Only({"DrawIndexedPrimitive"}).empty());
}

TEST_F(EmitterRuntimeTest, AParticleCoversItsSquareOnTheSoftwareDevice)
{
    UseScreenCamera(16, 12);
    cEmitterInstance instance(Data({Lasting(5.0f)}));
    instance.m_position = {6.0f, 5.0f, 50.0f};
    instance.Play();
    instance.m_states[0]->m_spawnAccumulator = 1.0f;
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    instance.Update(0.001f, red);
    ASSERT_EQ(instance.m_particleCount, 1u);
    cGraphics* graphics = GetGraphics();
    graphics->BeginFrame();
    // The vertices already carry world positions, so the world matrix has to be the identity here.
    graphics->SetWorldMatrix(cMatrix());
    instance.Draw();
    graphics->EndFrame(nullptr);
    // Size 4 around (6, 5): x 4..8, y 3..7 (rows counted from the top).
    const std::vector<std::string> expected = {
        "................", "................", "................", "................", "................",
        "....RRRR........", "....RRRR........", "....RRRR........", "....RRRR........", "................",
        "................", "................"};
    EXPECT_EQ(Picture(), expected);
}

TEST_F(EmitterRuntimeTest, DrawCopiesAtMostTheCountedQuadsAndTheQuadLimit)
{
    UseScreenCamera();
    cEmitterInstance instance(Data({Lasting(5.0f)}));
    instance.Play();
    cEmitterParticle p;
    p.life = 100.0f;
    // Filled in by hand, because spawning would stop at 30,000. The long life keeps them all
    // through the update.
    instance.m_states[0]->m_particles.assign(40000, p);
    instance.Update(0.001f, kWhite);
    ASSERT_EQ(instance.m_particleCount, 40000u);
    cGraphics* graphics = GetGraphics();
    graphics->BeginFrame();
    m_calls.Clear();
    instance.Draw();
    // 30,000 quads in batches of 16,384 through the shared indices.
    EXPECT_EQ(m_calls.Only({"DrawIndexedPrimitive"}),
              (std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 65536, 0, 32768)",
                                        "DrawIndexedPrimitive(4, 65536, 0, 54464, 98304, 27232)"}));
    // A count above what the states hold draws only what they hold.
    instance.m_states[0]->m_particles.resize(5);
    m_calls.Clear();
    instance.Draw();
    EXPECT_EQ(m_calls.Only({"DrawIndexedPrimitive"}),
              (std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 20, 0, 10)"}));
    graphics->EndFrame(nullptr);
}

// Every field, the padding aside.
bool SameParticle(const cEmitterParticle& a, const cEmitterParticle& b)
{
    // Compares raw bytes, so 0.0 and -0.0 differ here, while the fields compared with == treat
    // them as equal.
    const auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    return same(a.offset, b.offset) && same(a.velocity, b.velocity) && same(a.acceleration, b.acceleration) &&
           same(a.spawnPosition, b.spawnPosition) && a.rotation == b.rotation && a.spin == b.spin &&
           a.spinAcceleration == b.spinAcceleration && a.size == b.size && a.accelerationScale == b.accelerationScale &&
           a.life == b.life && a.age == b.age && same(a.color, b.color) && same(a.choice, b.choice) &&
           same(a.vertices, b.vertices) && a.depth == b.depth && a.serial == b.serial;
}

// Particles prepared and simulated block by block end up as the plain passes leave them, with
// deaths, spawns, choices and random draws along the way.
TEST_F(EmitterRuntimeTest, BlockwiseUpdatesMatchThePlainPasses)
{
    // The added tracks cover box spawning, two tracks of one parameter to choose from, and spin,
    // so that births, draws and motion are all part of the comparison.
    cDefinitionBytes definition = BusyDefinition(900.0f, 0.3f);
    definition.emitterTracks.push_back({kParamSpawnBox, 2, 0, {{0.0f, 5.0f, 5.0f, 0.0f}, {0.0f, 9.0f, 1.0f, 2.0f}}});
    definition.particleTracks.push_back({kParamSize, 6, 1, {{0.0f, 3.0f}, {1.0f, 1.0f}}});
    definition.particleTracks.push_back({kParamSize, 7, 1, {{0.0f, 1.0f}, {0.0f, 2.0f}}});
    definition.particleTracks.push_back({kParamSpin, 0, 0, {{0.0f, 1.0f}}});
    const cEmitterDefinition* shared = Definition(definition);
    // Without this flag both states would take the plain passes and the test would compare a thing
    // with itself.
    ASSERT_TRUE(shared->m_blockwise);
    cEmitterState blockwise(shared);
    cEmitterState plain(shared);
    // An extra track (with no keys: it never applies) takes the plain passes.
    plain.m_extraTracks.push_back(GetParticleTrackFactory()->CreateTrack(0, kParamSize, false));
    // Each with serials of its own: the counter is shared by every state.
    uint32_t serials[2] = {0, 0};
    for (int update = 0; update < 90; ++update) {
        for (int k = 0; k < 2; ++k) {
            // Both states start each update from the same seed and their own serial count, so a
            // difference can come only from the way the passes run.
            SeedRandom(update);
            cEmitterState::s_serialCounter = serials[k];
            // Every seventh step is longer, so the two are compared on uneven steps as well.
            Step(k == 0 ? blockwise : plain, update % 7 == 0 ? 0.05f : 0.016f, true);
            serials[k] = cEmitterState::s_serialCounter;
        }
        ASSERT_EQ(blockwise.m_particles.size(), plain.m_particles.size()) << update;
        for (size_t i = 0; i < plain.m_particles.size(); ++i)
            ASSERT_TRUE(SameParticle(blockwise.m_particles[i], plain.m_particles[i])) << "update " << update << ", particle " << i;
    }
    // Makes sure the comparison covered a crowd of particles and not a nearly empty list.
    EXPECT_GT(plain.m_particles.size(), 100u);
    // A particle track drawing per particle, or an emitter track reading ages, takes the plain passes.
    cDefinitionBytes fresh;
    fresh.particleTracks = {{kParamSize, 8, 0, {{0.0f, 1.0f}, {0.0f, 2.0f}}}};
    EXPECT_FALSE(Definition(fresh)->m_blockwise);
    cDefinitionBytes aging;
    aging.emitterTracks = {{kParamSize, 6, 0, {{0.0f, 1.0f}}}};
    EXPECT_FALSE(Definition(aging)->m_blockwise);
}

// Finite keys can still overflow in the closed form: such particles sort and draw without harm.
TEST_F(EmitterRuntimeTest, ParticlesGoneNonFiniteSortAndDraw)
{
    UseScreenCamera();
    cEmitterInstance instance(Data({Lasting(5.0f)}));
    instance.Play();
    cEmitterParticle p;
    p.life = 100.0f;
    // The last value is finite but close to the lowest a float can hold, so sums with it can leave
    // the range.
    for (float v : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -3e38f}) {
        p.spawnPosition = {v, 1.0f, 2.0f};
        p.velocity = {0.0f, v, 0.0f};
        p.acceleration = {0.0f, 0.0f, v};
        instance.m_states[0]->m_particles.push_back(p);
    }
    instance.Update(0.5f, kWhite);
    ASSERT_EQ(instance.m_particleCount, 3u);
    GetGraphics()->BeginFrame();
    m_calls.Clear();
    instance.Draw();
    // All three quads still go out in one draw; none is dropped for its position.
    EXPECT_EQ(m_calls.Only({"DrawIndexedPrimitive"}).size(), 1u);
    GetGraphics()->EndFrame(nullptr);
}

TEST_F(EmitterRuntimeTest, NewDataRebindsAppendsAndDeletesStatesAndHoldsOneTextureReference)
{
    const cEmitterData* two = Data({Lasting(1.0f), Lasting(4.0f)});
    const cEmitterData* three = Data({Lasting(2.0f), Lasting(1.0f), Lasting(3.0f)});
    const cEmitterData* bare = Data({Lasting(1.0f)}, "no_such_texture");
    cResource* white = two->m_texture.Get();
    // Read after all three data are built, so whatever references they hold are already counted
    // and only the instance's own show up as a difference.
    const int32_t before = white->GetRefCount();
    {
        cEmitterInstance instance(two);
        EXPECT_EQ(white->GetRefCount(), before + 1);
        // An instance lasts as long as its longest definition: 4 out of 1 and 4, later 3 out of 2,
        // 1 and 3.
        EXPECT_EQ(instance.m_duration, 4.0f);
        ASSERT_EQ(instance.m_states.size(), 2u);
        cEmitterState* first = instance.m_states[0].get();
        // Marks the first state, to tell afterwards what a rebind keeps and what it resets.
        first->m_particles.resize(7);
        first->m_time = 0.5f;
        first->m_boxSpawning = 1;
        instance.SetEmitterData(three);
        ASSERT_EQ(instance.m_states.size(), 3u);
        EXPECT_EQ(instance.m_states[0].get(), first);
        EXPECT_EQ(first->m_definition, three->m_definitions[0].get());
        EXPECT_EQ(first->m_particles.size(), 7u);  // time and particles stay
        EXPECT_EQ(first->m_time, 0.5f);
        // The box flag belongs to the old definition's tracks, so it is cleared, unlike the time
        // and the particles.
        EXPECT_EQ(first->m_boxSpawning, 0);
        EXPECT_EQ(first->m_duration, 2.0f);
        EXPECT_EQ(instance.m_states[2]->m_definition, three->m_definitions[2].get());
        EXPECT_EQ(instance.m_duration, 3.0f);
        EXPECT_EQ(white->GetRefCount(), before + 1);
        // One definition in place of three deletes the surplus states, and the missing texture
        // gives up the reference. The material keeps its one stage with no texture in it.
        instance.SetEmitterData(bare);
        EXPECT_EQ(instance.m_states.size(), 1u);
        EXPECT_EQ(instance.m_duration, 1.0f);
        EXPECT_EQ(white->GetRefCount(), before);
        EXPECT_EQ(instance.GetMaterial().m_stages.size(), 1u);
        EXPECT_EQ(instance.GetMaterial().m_stages[0].m_texture, nullptr);
        instance.SetEmitterData(two);
        EXPECT_EQ(white->GetRefCount(), before + 1);
    }
    EXPECT_EQ(white->GetRefCount(), before);
}

// Assigning the same name twice must not add a second reference, and an unknown name gives up the
// one held. The handle is then empty, so its end has nothing left to release.
TEST_F(EmitterRuntimeTest, AssignEmitterEndsWithExactlyOneReference)
{
    cEmitterResource* resource = AddEmitter("counted", EmitterFile({Lasting(1.0f)}, "white", "fx", 0));
    {
        cResourceHandle handle;
        handle.AssignEmitter("counted");
        EXPECT_EQ(handle.Get(), resource);
        EXPECT_EQ(resource->GetRefCount(), 1);
        handle.AssignEmitter("counted");
        EXPECT_EQ(resource->GetRefCount(), 1);
        handle.AssignEmitter("unknown");
        EXPECT_FALSE(handle);
        EXPECT_EQ(resource->GetRefCount(), 0);
        EXPECT_EQ(FindEmitterResource("unknown"), nullptr);
    }
    EXPECT_EQ(resource->GetRefCount(), 0);
}

} // namespace
