/*
 * Checks how particle tracks turn timed keys into changes on an emitter state. A typical case
 * packs its keys through Track, sets a cBench to a time and step, calls Apply and compares the
 * fields written. Modes 0 to 2 sample emitter time, 3 to 5 fire events inside the step window, and
 * 6 to 8 sample each particle's age over life. In modes 1, 4 and 7 a stored random value blends
 * pairs of keys; modes 2 and 8 draw a fresh one. The generator and the track factory are shared by
 * the process, so draws are predicted by seeding twice with the same number.
 */
#include "engine/particles/particle_track.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/stream.h"
#include "engine/particles/emitter_resource.h"
#include "engine/particles/emitter_state.h"
#include "tests/support/particle_builders.h"

namespace {

using particle_builders::cTrackBytes;

// A track of the pair with keys given as their file floats, read through the packed reader.
std::unique_ptr<cParticleTrack> Track(int32_t parameter, int32_t mode, const std::vector<std::vector<float>>& keys,
                                      bool choice = false)
{
    std::string bytes;
    particle_builders::PutTrack(bytes, {parameter, mode, 0, keys});
    cMemoryStream in;
    // Read gets the packed bytes from offset 9 on; parameter, mode and choice reach the track
    // through CreateTrack instead.
    in.Write(bytes.data() + 9, static_cast<uint32_t>(bytes.size() - 9));
    // Writing leaves the position at the end, so the stream is rewound before Read.
    in.Seek(0, 0);
    std::unique_ptr<cParticleTrack> track = GetParticleTrackFactory()->CreateTrack(mode, parameter, choice);
    // An ASSERT cannot be used here, as it returns without a value; a failed read is reported and
    // the track still handed back.
    EXPECT_TRUE(track->Read(in));
    return track;
}

// A state over an empty definition, with the emitter record's parameter fields cleared.
struct cBench {
    // Declared before state, so that it is constructed before its address is passed on and
    // destroyed after it.
    cEmitterDefinition definition;
    cEmitterState state{&definition};

    cBench()
    {
        cEmitterParticle cleared;
        // Cases expect a life of exactly 0 where no track has written one, so it is cleared
        // explicitly.
        cleared.life = 0.0f;
        state.m_emitter = cleared;
    }
    // A particle of that age, life, serial and choice byte for every parameter.
    cEmitterParticle& AddParticle(float age, float life, uint32_t serial = 0, uint8_t choice = kNoChoice)
    {
        cEmitterParticle p;
        p.age = age;
        p.life = life;
        p.serial = serial;
        for (uint8_t& byte : p.choice)
            byte = choice;
        state.m_particles.push_back(p);
        // The reference lasts only until the next AddParticle, which may make the vector
        // reallocate.
        return state.m_particles.back();
    }
    // Sets the emitter clock directly, without running an update. With the default step of 0 an
    // event window is empty and a curve's emission rate adds nothing.
    void At(float time, float step = 0.0f)
    {
        state.m_time = time;
        state.m_step = step;
    }
};

// The values a track writes for the parameter, read from a record.
std::vector<float> Values(const cEmitterParticle& r, int32_t parameter)
{
    // Only the parameters read back through this helper are listed; another one fails the test and
    // yields an empty vector.
    switch (parameter) {
    case kParamVelocity:
        return {r.velocity.x, r.velocity.y, r.velocity.z};
    case kParamSize:
        return {r.size};
    case kParamColor:
        return {r.color.red, r.color.green, r.color.blue, r.color.alpha};
    case kParamLife:
        return {r.life};
    case kParamOffsetY:
        return {r.offset.y};
    default:
        ADD_FAILURE() << "no reader for parameter " << parameter;
        return {};
    }
}

// Expected blend per component: f = 0 gives a, f = 1 gives b. b must have at least as many
// components as a.
std::vector<float> Lerp(const std::vector<float>& a, const std::vector<float>& b, float f)
{
    std::vector<float> out(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        out[i] = (1.0f - f) * a[i] + f * b[i];
    return out;
}

// A key's file floats: its time, then its value.
std::vector<float> Key(float time, const std::vector<float>& value)
{
    std::vector<float> key = {time};
    key.insert(key.end(), value.begin(), value.end());
    return key;
}

void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected)
{
    // Stops before the loop could index past the shorter vector. It leaves only this helper, so
    // the calling test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "component " << i;
}

TEST(ParticleTrackTest, CurvesClampOutsideTheirKeysAndTwoCurvesBlendByTheirRandom)
{
    // Making the factory fills the random table from the shared generator, so it is done before
    // any seeding that a later draw is compared against.
    GetParticleTrackFactory();
    // Scalar and vector kinds under every time source and sampling but the events.
    const std::pair<int32_t, std::vector<std::vector<float>>> kinds[] = {
        {kParamSize, {{10.0f}, {14.0f}, {30.0f}, {50.0f}}},
        {kParamVelocity, {{1.0f, 2.0f, 3.0f}, {-1.0f, 0.0f, 5.0f}, {3.0f, 6.0f, 9.0f}, {7.0f, 2.0f, 1.0f}}},
    };
    for (const auto& [parameter, v] : kinds)
        for (int32_t mode : {0, 1, 2, 6, 7, 8}) {
            SCOPED_TRACE(testing::Message() << "parameter " << parameter << ", mode " << mode);
            // Modes divisible by 3 take one value per moment; the others need keys in pairs with
            // equal times.
            const bool two = mode % 3 != 0;
            const bool particles = mode >= 6;
            // One curve: A at 1, B at 3. Two curves: (A, A') at 1, (B, B') at 3.
            const std::vector<std::vector<float>> keys =
                two ? std::vector<std::vector<float>>{Key(1, v[0]), Key(1, v[1]), Key(3, v[2]), Key(3, v[3])}
                    : std::vector<std::vector<float>>{Key(1, v[0]), Key(3, v[2])};
            std::unique_ptr<cParticleTrack> track = Track(parameter, mode, keys);
            // IndexTracks is not run here, so the slot is set by hand to make the table entry
            // predictable.
            track->m_randomSlot = 3;
            for (float t : {0.0f, 2.0f, 5.0f}) {
                SCOPED_TRACE(testing::Message() << "t " << t);
                cBench bench;
                // Particle time is age / life.
                cEmitterParticle& p = bench.AddParticle(t * 4.0f, 4.0f, 99);
                bench.At(t);
                // The expected weight is drawn first; seeding again with 11 below makes Apply draw
                // the same number. Only one particle exists, so one draw is enough for mode 8.
                SeedRandom(11);
                float c = 0.0f;
                if (mode == 1)
                    c = ParticleRandomTable()[3];  // the emitter record's serial is 0
                else if (mode == 7)
                    c = ParticleRandomTable()[(3 + 99) % 100];
                else if (two)
                    c = RandomUnit();
                SeedRandom(11);
                track->Apply(bench.state);
                // At t = 2 the fraction is (2 - 1) / (3 - 1) = 0.5. For size the first curve gives
                // 20 and the second 32, so the result is (1 - c) * 20 + c * 32.
                const std::vector<float> first = t < 1 ? v[0] : t > 3 ? v[2] : Lerp(v[0], v[2], 0.5f);
                const std::vector<float> second = t < 1 ? v[1] : t > 3 ? v[3] : Lerp(v[1], v[3], 0.5f);
                const std::vector<float> expected = two ? Lerp(first, second, c) : first;
                ExpectNear(Values(particles ? p : bench.state.m_emitter, parameter), expected);
                // The other record is untouched.
                for (float value : Values(particles ? bench.state.m_emitter : p, parameter))
                    EXPECT_EQ(value, 0.0f);
            }
        }
}

TEST(ParticleTrackTest, BlendedColoursCarryEightBitsAndKeyColoursStayExact)
{
    GetParticleTrackFactory();
    // Red 1.0 to 0.0: halfway is 127/255; before the first key the key's own 0.3 is kept.
    auto fade = Track(kParamColor, 0, {{0.0f, 1.0f, 1.0f, 0.3f, 0.3f}, {1.0f, 1.0f, 0.0f, 0.3f, 0.3f}});
    cBench bench;
    bench.At(0.5f);
    fade->Apply(bench.state);
    // The fraction is dropped, not rounded: 0.5 * 255 = 127.5 becomes 127, and 0.3 * 255 = 76.5
    // becomes 76.
    EXPECT_EQ(bench.state.m_emitter.color.red, 127.0f / 255.0f);
    EXPECT_EQ(bench.state.m_emitter.color.green, 76.0f / 255.0f);
    // The bench can be reused because colour is a set rule: each Apply replaces the earlier
    // result.
    bench.At(-1.0f);
    fade->Apply(bench.state);
    EXPECT_EQ(bench.state.m_emitter.color.red, 1.0f);
    EXPECT_EQ(bench.state.m_emitter.color.green, 0.3f);
    // Two curves always go through the packing; an event's own key does not.
    auto pair = Track(kParamColor, 1, {{0.0f, 1.0f, 0.3f, 0.3f, 0.3f}, {0.0f, 1.0f, 0.3f, 0.3f, 0.3f}});
    // Both keys hold the same colour, so the blend is 0.3 whatever the random weight, and the
    // change to 76/255 comes from packing alone.
    bench.At(0.0f);
    pair->Apply(bench.state);
    EXPECT_EQ(bench.state.m_emitter.color.red, 76.0f / 255.0f);
    // Channels outside 0..1 pack as their nearest end, not as wrapped bytes.
    auto bright = Track(kParamColor, 0, {{0.0f, 1.0f, 2.0f, -1.0f, 0.5f}, {1.0f, 1.0f, 4.0f, -3.0f, 0.5f}});
    // Halfway, red is 3 and green is -2, which end as 1 and 0.
    bench.At(0.5f);
    bright->Apply(bench.state);
    EXPECT_EQ(bench.state.m_emitter.color.red, 1.0f);
    EXPECT_EQ(bench.state.m_emitter.color.green, 0.0f);
    auto event = Track(kParamColor, 3, {{0.5f, 1.0f, 0.3f, 0.3f, 0.3f}});
    // The window is (0.4, 0.5], so the key at 0.5 fires and its 0.3 arrives unpacked.
    bench.At(0.5f, 0.1f);
    event->Apply(bench.state);
    EXPECT_EQ(bench.state.m_emitter.color.red, 0.3f);
}

TEST(ParticleTrackTest, EventsFireForTheFirstKeyOfTheStepWindowOnly)
{
    GetParticleTrackFactory();
    struct cCase {
        const char* name;
        std::vector<std::vector<float>> keys;
        float time, step;
        float added;
    };
    const cCase cases[] = {
        // The first update's window is (0, dt]: a key at 0 lies outside it.
        {"key at 0, first update", {{0.0f, 5.0f}, {1.0f, 7.0f}}, 0.016f, 0.016f, 0.0f},
        {"key at the window's end", {{0.0f, 5.0f}, {1.0f, 7.0f}}, 1.0f, 0.02f, 7.0f},
        {"two keys in one step", {{0.5f, 3.0f}, {0.6f, 4.0f}}, 1.0f, 1.0f, 3.0f},
        {"no key in the step", {{0.5f, 3.0f}, {0.6f, 4.0f}}, 0.4f, 0.1f, 0.0f},
        {"window past every key", {{0.5f, 3.0f}}, 2.0f, 0.5f, 0.0f},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Size is summed, so each case needs a fresh bench to start from 0.
        cBench bench;
        bench.At(c.time, c.step);
        Track(kParamSize, 3, c.keys)->Apply(bench.state);
        EXPECT_EQ(bench.state.m_emitter.size, c.added);
        // An event's rate is added as it is, a curve's times the step.
        bench.state.m_spawnAccumulator = 1.0f;
        Track(kParamEmissionRate, 3, c.keys)->Apply(bench.state);
        EXPECT_EQ(bench.state.m_spawnAccumulator, 1.0f + c.added);
    }
    cBench bench;
    bench.At(1.0f, 0.5f);
    // The single key holds after its time, so the rate is 100 and the step of 0.5 adds 50.
    Track(kParamEmissionRate, 0, {{0.0f, 100.0f}})->Apply(bench.state);
    EXPECT_EQ(bench.state.m_spawnAccumulator, 50.0f);
    // Two values: the fired key and the one after it, blended by the stored random value.
    auto pair = Track(kParamSize, 4, {{0.5f, 10.0f}, {0.5f, 20.0f}});
    pair->m_randomSlot = 5;
    // The window (0.4, 0.6] holds both keys; the first one fires and the second serves as its
    // partner.
    bench.At(0.6f, 0.2f);
    pair->Apply(bench.state);
    const float c = ParticleRandomTable()[5];
    EXPECT_NEAR(bench.state.m_emitter.size, (1.0f - c) * 10.0f + c * 20.0f, 1e-5f);
}

TEST(ParticleTrackTest, ParticleTracksTouchOnlyTheirChoiceAndLivingParticles)
{
    GetParticleTrackFactory();
    auto track = Track(kParamSize, 6, {{0.0f, 9.0f}});
    // The track now writes only to particles whose choice byte for size is 1. That leaves out byte
    // 0 and kNoChoice, and the last particle matches but has no life.
    track->m_choiceIndex = 1;
    cBench bench;
    bench.AddParticle(0.5f, 1.0f, 0, 0);
    bench.AddParticle(0.5f, 1.0f, 1, 1);
    bench.AddParticle(0.5f, 1.0f, 2, kNoChoice);
    bench.AddParticle(0.5f, 0.0f, 3, 1);  // no life
    track->Apply(bench.state);
    const float sizes[] = {0.0f, 9.0f, 0.0f, 0.0f};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(bench.state.m_particles[i].size, sizes[i]) << i;
}

TEST(ParticleTrackTest, AddRulesSumAndSetRulesKeepTheLast)
{
    GetParticleTrackFactory();
    cBench bench;
    bench.At(0.0f);
    Track(kParamSize, 0, {{0.0f, 2.0f}})->Apply(bench.state);
    Track(kParamSize, 0, {{0.0f, 3.0f}})->Apply(bench.state);
    // A single component and the whole vector add into the same field: 1.5 + 2.0 = 3.5.
    Track(kParamOffsetY, 0, {{0.0f, 1.5f}})->Apply(bench.state);
    Track(kParamOffset, 0, {{0.0f, 0.0f, 2.0f, 0.0f}})->Apply(bench.state);
    Track(kParamLife, 0, {{0.0f, 4.0f}})->Apply(bench.state);
    Track(kParamLife, 0, {{0.0f, 6.0f}})->Apply(bench.state);
    Track(kParamColor, 0, {{0.0f, 1.0f, 0.2f, 0.2f, 0.2f}})->Apply(bench.state);
    Track(kParamColor, 0, {{0.0f, 0.5f, 0.4f, 0.4f, 0.4f}})->Apply(bench.state);
    EXPECT_EQ(bench.state.m_emitter.size, 5.0f);
    EXPECT_EQ(bench.state.m_emitter.offset.y, 3.5f);
    EXPECT_EQ(bench.state.m_emitter.life, 6.0f);
    EXPECT_EQ(bench.state.m_emitter.color.red, 0.4f);
    EXPECT_EQ(bench.state.m_emitter.color.alpha, 0.5f);
    // The spawn box takes absolute values and switches box spawning on.
    Track(kParamSpawnBox, 0, {{0.0f, -1.0f, -2.0f, 3.0f}})->Apply(bench.state);
    EXPECT_EQ(bench.state.m_boxHalfExtents, (cVector3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(bench.state.m_boxSpawning, 1);
}

// Emission rate, life and spawn box have no effect from particle modes, yet mode 8 still takes one
// draw per matching particle. Skipping those draws would shift the random sequence for whatever
// draws next.
TEST(ParticleTrackTest, EmitterOnlyParametersChangeNoParticleButAFreshSamplingStillDraws)
{
    GetParticleTrackFactory();
    for (int32_t parameter : {kParamEmissionRate, kParamLife, kParamSpawnBox})
        for (int32_t mode : {6, 7, 8}) {
            SCOPED_TRACE(testing::Message() << "parameter " << parameter << ", mode " << mode);
            const bool vector = parameter == kParamSpawnBox;
            const std::vector<float> a = vector ? std::vector<float>{0.0f, 5.0f, 5.0f, 5.0f} : std::vector<float>{0.0f, 5.0f};
            // One key suits mode 6; modes 7 and 8 need a pair, or the track would not apply and
            // the draws would be missing.
            auto track = Track(parameter, mode, mode == 6 ? std::vector<std::vector<float>>{a}
                                                          : std::vector<std::vector<float>>{a, a});
            cBench bench;
            bench.AddParticle(0.5f, 1.0f);
            bench.AddParticle(0.5f, 2.0f);
            bench.AddParticle(0.5f, 0.0f);  // does not match: no life
            const cEmitterState& state = bench.state;
            const std::vector<cEmitterParticle> before = state.m_particles;
            SeedRandom(5);
            track->Apply(bench.state);
            // The next number shows how many draws Apply made: after the same seed, it must equal
            // the number that follows two draws in mode 8 and none in modes 6 and 7.
            const int next = Rand();
            SeedRandom(5);
            if (mode == 8) {
                RandomUnit();
                RandomUnit();
            }
            EXPECT_EQ(Rand(), next);
            EXPECT_EQ(state.m_spawnAccumulator, 0.0f);
            EXPECT_EQ(state.m_boxSpawning, 0);
            EXPECT_EQ(state.m_emitter.life, 0.0f);
            // Comparing whole records catches a write to any field, not just the one the parameter
            // names.
            for (size_t i = 0; i < before.size(); ++i)
                EXPECT_EQ(std::memcmp(&before[i], &state.m_particles[i], sizeof before[i]), 0) << i;
        }
}

// A track with no keys, or a two-value track with an odd number of keys, does nothing at all: no
// field changes and no random number is drawn. This holds even where a complete pair is in reach,
// as with three keys in mode 5 at time 0.5.
TEST(ParticleTrackTest, KeysThatDoNotSuitTheModeNeverApply)
{
    GetParticleTrackFactory();
    struct cCase {
        int32_t mode;
        std::vector<std::vector<float>> keys;
        float time, step;
    };
    const cCase cases[] = {
        {0, {}, 1.0f, 0.0f},
        {3, {}, 1.0f, 1.0f},
        {1, {{0.0f, 1.0f}}, 0.0f, 0.0f},
        {2, {{0.0f, 1.0f}, {0.0f, 2.0f}, {1.0f, 3.0f}}, 0.5f, 0.0f},
        {4, {{0.5f, 1.0f}}, 0.5f, 0.5f},
        {5, {{0.5f, 1.0f}, {0.5f, 2.0f}, {0.9f, 3.0f}}, 0.5f, 0.5f},
        // A complete pair whose fired key is the last one.
        {4, {{0.5f, 1.0f}, {0.7f, 2.0f}}, 0.8f, 0.2f},
        {6, {}, 0.0f, 0.0f},
        {7, {{0.0f, 1.0f}}, 0.0f, 0.0f},
        {8, {{0.0f, 1.0f}, {0.0f, 2.0f}, {1.0f, 3.0f}}, 0.0f, 0.0f},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.keys.size() << " keys");
        auto track = Track(kParamSize, c.mode, c.keys);
        cBench bench;
        bench.AddParticle(0.5f, 1.0f);
        bench.At(c.time, c.step);
        // Equal next numbers after the same seed show that Apply left the generator alone.
        SeedRandom(3);
        track->Apply(bench.state);
        const int next = Rand();
        SeedRandom(3);
        EXPECT_EQ(Rand(), next);
        EXPECT_EQ(bench.state.m_emitter.size, 0.0f);
        EXPECT_EQ(bench.state.m_particles[0].size, 0.0f);
    }
    // Indexing still gives such tracks their slot and choice.
    cEmitterDefinition definition;
    // One key does not suit mode 7, but the track is marked as a choice, so it must still be
    // counted in its parameter's group.
    definition.m_particleTracks.push_back(Track(kParamSize, 7, {{0.0f, 1.0f}}, true));
    definition.IndexTracks();
    EXPECT_EQ(definition.m_particleTracks[0]->m_choiceIndex, 0);
    EXPECT_EQ(definition.m_particleTracks[0]->m_randomSlot, 0);
    EXPECT_EQ(definition.m_choiceGroups[kParamSize].size(), 1u);
}

TEST(ParticleTrackTest, EmissionThatWouldOverflowAddsNothing)
{
    GetParticleTrackFactory();
    cBench bench;
    // The window (0, 0.5] includes the key at 0.5, so each Apply below fires it.
    bench.At(0.5f, 0.5f);
    auto huge = Track(kParamEmissionRate, 3, {{0.5f, 3e38f}});
    huge->Apply(bench.state);
    EXPECT_EQ(bench.state.m_spawnAccumulator, 3e38f);
    // 3e38 + 3e38 would pass the largest float, about 3.4e38, so the accumulator keeps its old
    // value instead of becoming infinite.
    huge->Apply(bench.state);
    EXPECT_EQ(bench.state.m_spawnAccumulator, 3e38f);
    // Here the product alone overflows: 1e38 * 4 = 4e38.
    bench.At(1.0f, 4.0f);
    Track(kParamEmissionRate, 0, {{0.0f, 1e38f}})->Apply(bench.state);
    EXPECT_EQ(bench.state.m_spawnAccumulator, 3e38f);
}

// Table entry i must be the i-th RandomUnit drawn after the seed in force when the factory is
// made.
TEST(ParticleTrackTest, StoredRandomsComeFromTheTableFilledWhenTheFactoryWasMade)
{
    SeedRandom(77);
    std::vector<float> expected(kParticleRandomCount);
    for (float& value : expected)
        value = RandomUnit();
    // The factory made here, not by a case before this one in the process.
    if (cParticleTrackFactory::IsCreated())
        SingletoneBase::Destroy(GetParticleTrackFactory());
    // The draws above moved the generator on, so it is seeded again right before the factory is
    // made.
    SeedRandom(77);
    GetParticleTrackFactory();
    for (uint32_t i = 0; i < kParticleRandomCount; ++i)
        EXPECT_EQ(ParticleRandomTable()[i], expected[i]) << i;
}

} // namespace
