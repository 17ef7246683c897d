/*
 * Tests the loading of emitter files and the tracks they are made of. A file built in memory is
 * registered as a resource and read when a handle first uses it; the data is then checked down to
 * its keys, random slots and choice indices, and is gone once the last handle lets go. Tracks come
 * from a factory that picks the key kind by parameter, and are read and written as packed blocks
 * or converted from an authoring form. The last test feeds in damaged and shortened files, each of
 * which must give no data and one refusal in the log.
 */
#include "engine/particles/emitter_resource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/stream.h"
#include "engine/particles/emitter_render_object.h"
#include "engine/render/directx_texture.h"
#include "engine/render/material.h"
#include "tests/engine/particles/particles_test_support.h"
#include "tests/support/log_capture.h"

namespace {

using namespace particle_builders;
using byte_builder::Get32;

class EmitterResourceTest : public cParticlesTest {};

// Two definitions: the first with emitter tracks of modes 1, 4, 1 and size tracks of modes 7, 6,
// 7 on the particles (the first two flagged); the second with a colour key in a particle track
// only.
std::string TwoDefinitions()
{
    cDefinitionBytes first;
    // Each row is parameter, mode and choice flag, then the keys with their time first. The second
    // row is flagged to show that the flag gives no choice index on an emitter track.
    first.emitterTracks = {
        {7, 1, 0, {{0.0f, 10.0f}, {0.0f, 20.0f}, {2.5f, 30.0f}, {2.5f, 40.0f}}},
        {9, 4, 1, {{0.5f, 3.0f}, {0.5f, 6.0f}}},
        {1, 1, 0, {{1.0f, 1.0f, 2.0f, 3.0f}, {1.0f, 4.0f, 5.0f, 6.0f}}},
    };
    first.particleTracks = {
        {7, 7, 1, {{0.0f, 1.0f}, {0.0f, 2.0f}, {9.0f, 3.0f}, {9.0f, 4.0f}}},
        {7, 6, 1, {{0.0f, 5.0f}}},
        {7, 7, 0, {{0.0f, 1.0f}, {0.0f, 2.0f}}},
    };
    cDefinitionBytes second;
    // A colour key is stored as time, alpha, red, green, blue, so the 0.5 after the time is the
    // alpha.
    second.particleTracks = {{8, 6, 0, {{4.0f, 0.5f, 0.1f, 0.2f, 0.3f}}}};
    return EmitterFile({first, second}, "white", "sparkle", 1);
}

TEST_F(EmitterResourceTest, TwoDefinitionsAreReadAndIndexed)
{
    const cEmitterData* data = EmitterData("two", TwoDefinitions());
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->m_definitions.size(), 2u);
    const cEmitterDefinition& first = *data->m_definitions[0];
    ASSERT_EQ(first.m_emitterTracks.size(), 3u);
    ASSERT_EQ(first.m_particleTracks.size(), 3u);
    const int emitterSlots[] = {0, 1, 2};
    // The 0 in the middle is the value a track starts with, not a slot shared with the first: the
    // mode-6 track uses up no number, so the third track gets 1.
    const int particleSlots[] = {0, 0, 1};  // the mode-6 track gets none
    // The flagged particle tracks are numbered in file order, and the track without a flag has no
    // number.
    const int choices[] = {0, 1, kNoChoice};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(first.m_emitterTracks[i]->m_randomSlot, emitterSlots[i]) << i;
        EXPECT_EQ(first.m_emitterTracks[i]->m_choiceIndex, kNoChoice) << i;  // flags count on particle tracks only
        EXPECT_EQ(first.m_particleTracks[i]->m_randomSlot, particleSlots[i]) << i;
        EXPECT_EQ(first.m_particleTracks[i]->m_choiceIndex, choices[i]) << i;
    }
    EXPECT_EQ(first.m_emitterTracks[1]->m_choice, 1);
    // The group points at the definition's own tracks, so these pointers hold no longer than the
    // definition does.
    EXPECT_EQ(first.m_choiceGroups[kParamSize], (std::vector<const cParticleTrack*>{first.m_particleTracks[0].get(),
                                                                                    first.m_particleTracks[1].get()}));
    EXPECT_TRUE(first.m_choiceGroups[kParamEmissionRate].empty());
    // One bit for each parameter used in either list. Size occurs in both lists and still sets a
    // single bit.
    EXPECT_EQ(first.m_parameters, (1u << kParamVelocity) | (1u << kParamSize) | (1u << kParamEmissionRate));
    // The particle track's key at 9 s does not count.
    EXPECT_FLOAT_EQ(first.m_duration, 2.5f);

    // Every key kind in its file order.
    const auto* scalars = TrackKeys<cScalarKey>(*first.m_emitterTracks[0]);
    ASSERT_NE(scalars, nullptr);
    ASSERT_EQ(scalars->size(), 4u);
    EXPECT_EQ((*scalars)[2].time, 2.5f);
    EXPECT_EQ((*scalars)[2].value, 30.0f);
    const auto* vectors = TrackKeys<cVectorKey>(*first.m_emitterTracks[2]);
    ASSERT_NE(vectors, nullptr);
    EXPECT_EQ((*vectors)[1].time, 1.0f);
    EXPECT_EQ((*vectors)[1].value, (cVector3{4.0f, 5.0f, 6.0f}));
    const cEmitterDefinition& second = *data->m_definitions[1];
    EXPECT_TRUE(second.m_emitterTracks.empty());
    EXPECT_EQ(second.m_duration, 0.0f);  // its only timed key is a particle track's
    const auto* colors = TrackKeys<cColorKey>(*second.m_particleTracks[0]);
    ASSERT_NE(colors, nullptr);
    const cColorKey& key = (*colors)[0];
    EXPECT_EQ(key.time, 4.0f);
    EXPECT_EQ(key.value.red, 0.1f);
    EXPECT_EQ(key.value.green, 0.2f);
    EXPECT_EQ(key.value.blue, 0.3f);
    EXPECT_EQ(key.value.alpha, 0.5f);

    EXPECT_EQ(data->m_name, "sparkle");
    EXPECT_TRUE(data->m_loop);
    cResourceHandle white;
    white.AssignTexture("white");
    ASSERT_TRUE(white);
    // A second handle assigned by name must end at the same resource, which shows that the data
    // refers to the registered texture and not to a copy.
    EXPECT_EQ(data->m_texture.Get(), white.Get());
    cDirectXTexture* texture = GetResourceTexture(data->m_texture.Get());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDescription().Width, 1u);
    EXPECT_EQ(texture->GetDescription().Height, 1u);
    // GetTexture hands over a reference of its own.
    const int32_t held = white->GetRefCount();
    cResource* handed = data->GetTexture();
    EXPECT_EQ(handed, white.Get());
    EXPECT_EQ(white->GetRefCount(), held + 1);
    // The caller owns the reference it was handed and has to give it back, or the texture would
    // stay held.
    ReleaseResource(handed);
}

TEST_F(EmitterResourceTest, NoDefinitionsStillReadNamesAndLoop)
{
    const cEmitterData* data = EmitterData("empty", EmitterFile({}, "no_such_texture", "idle", 0));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->m_definitions.empty());
    // An unknown texture does not make the file fail: the handle stays empty and the name and loop
    // are still read.
    EXPECT_FALSE(data->m_texture);
    EXPECT_EQ(data->GetTexture(), nullptr);
    EXPECT_EQ(data->m_name, "idle");
    EXPECT_FALSE(data->m_loop);
    // Any non-zero loop byte loops.
    EXPECT_TRUE(EmitterData("looped", EmitterFile({}, "", "idle", 7))->m_loop);
}

TEST_F(EmitterResourceTest, UnloadDeletesTheDataAndTheNextUseReadsItAgain)
{
    cEmitterResource* resource = AddEmitter("cycle", TwoDefinitions());
    // Registering reads nothing. The data appears with the first handle that is assigned.
    EXPECT_EQ(resource->GetData(), nullptr);
    {
        // This handle is the only holder, so the end of the block drops the last reference and
        // deletes the data, while the resource itself stays registered.
        cResourceHandle handle;
        handle.AssignEmitter("cycle");
        ASSERT_NE(resource->GetData(), nullptr);
    }
    EXPECT_EQ(resource->GetData(), nullptr);
    cResourceHandle again;
    again.AssignEmitter("cycle");
    ASSERT_NE(resource->GetData(), nullptr);
    EXPECT_EQ(resource->GetData()->m_definitions.size(), 2u);
}

TEST_F(EmitterResourceTest, TheDeviceRegistersBothParticleTypes)
{
    cResourceManager* manager = GetResourceManager();
    EXPECT_EQ(manager->GetTypeForAlias("psys"), "particle");
    EXPECT_EQ(manager->GetTypeForAlias("emitter"), "emitter");
    // The test owns the resources made here and frees them through unique_ptr.
    std::unique_ptr<cResource> emitter(manager->CreateResourceForAlias("emitter", "e", cResourceLocation()));
    std::unique_ptr<cResource> particles(manager->CreateResourceForAlias("psys", "p", cResourceLocation()));
    EXPECT_STREQ(emitter->GetTypeName(), "emitter");
    EXPECT_STREQ(particles->GetTypeName(), "particle");
    EXPECT_NE(dynamic_cast<cEmitterResource*>(emitter.get()), nullptr);
    EXPECT_NE(dynamic_cast<cParticleResource*>(particles.get()), nullptr);
    // The track factory is made with them, before any loader thread could read a file first.
    EXPECT_TRUE(cParticleTrackFactory::IsCreated());
}

// A device made without the hook knows neither type.
TEST(EmitterTypesTest, WithoutTheRegistrarTheDeviceRegistersNoParticleType)
{
    // A case before this one in the process may have swept the singletons.
    cResourceManager::EndShutDown();
    cTestGraphicsHost host;
    SetGraphicsHost(&host);
    // Has to be set before GetGraphics makes the device, because the types are registered along
    // with it.
    SetGraphicsTypeRegistrar(nullptr);
    GetGraphics();
    ASSERT_NE(GetResourceManager(), nullptr);
    EXPECT_EQ(GetResourceManager()->GetTypeForAlias("psys"), "");
    EXPECT_EQ(GetResourceManager()->GetTypeForAlias("emitter"), "");
    // The host is a local, so the singletons are destroyed while it still exists, and the global
    // pointer to it is cleared before it goes out of scope.
    SingletoneBase::DestroyAll();
    SetGraphicsHost(nullptr);
}

TEST_F(EmitterResourceTest, TheFactoryMakesEveryPairWithItsKeyKind)
{
    const cParticleTrackFactory* factory = GetParticleTrackFactory();
    for (int32_t mode = 0; mode < kTrackModeCount; ++mode)
        for (int32_t parameter = 0; parameter < kParameterCount; ++parameter) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", parameter " << parameter);
            // The flag changes with the parameter, so both of its values are tried in each mode.
            std::unique_ptr<cParticleTrack> track = factory->CreateTrack(mode, parameter, parameter % 2 == 0);
            ASSERT_NE(track, nullptr);
            EXPECT_EQ(track->m_mode, mode);
            EXPECT_EQ(track->m_parameter, parameter);
            EXPECT_EQ(track->m_choice, parameter % 2 == 0 ? 1 : 0);
            EXPECT_EQ(track->m_randomSlot, 0);
            EXPECT_EQ(track->m_choiceIndex, kNoChoice);
            EXPECT_EQ(track->GetKeyCount(), 0u);
            EXPECT_EQ(track->GetDuration(), 0.0f);
            // The parameter alone sets the kind, whatever the mode: 8 is a colour, 0 to 2 and 20
            // are vectors, and the rest are scalars. The three checks below then allow exactly one
            // kind to answer.
            const eTrackKeyKind kind = parameter == 8                                  ? eTrackKeyKind::kColor
                                       : (parameter <= 2 || parameter == 20)           ? eTrackKeyKind::kVector
                                                                                       : eTrackKeyKind::kScalar;
            EXPECT_EQ(TrackKeys<cScalarKey>(*track) != nullptr, kind == eTrackKeyKind::kScalar);
            EXPECT_EQ(TrackKeys<cVectorKey>(*track) != nullptr, kind == eTrackKeyKind::kVector);
            EXPECT_EQ(TrackKeys<cColorKey>(*track) != nullptr, kind == eTrackKeyKind::kColor);
        }
    // The values just outside the ranges, modes 0 to 8 and parameters 0 to 20, give no track.
    EXPECT_EQ(factory->CreateTrack(9, 0, false), nullptr);
    EXPECT_EQ(factory->CreateTrack(0, 21, false), nullptr);
    EXPECT_EQ(factory->CreateTrack(-1, 0, false), nullptr);
}

// Restores the swap switch.
struct cSwapGuard {
    // The switch is global, and the destructor turns it off instead of putting an earlier value
    // back, so guards are not meant to be nested.
    explicit cSwapGuard(bool on) { SetByteSwap(on); }
    ~cSwapGuard() { SetByteSwap(false); }
};

uint32_t Swapped(uint32_t v)
{
    // Reverses the four bytes: 0x11223344 gives 0x11, 0x2200, 0x330000 and 0x44000000, together
    // 0x44332211.
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

TEST_F(EmitterResourceTest, WriteGivesThePackedBlockAndSwapsEveryWordUnderTheSwitch)
{
    // One track for each kind of key: scalar, vector and colour.
    const std::vector<cTrackBytes> tracks = {
        {4, 0, 0, {{0.0f, 1.5f}, {2.0f, -3.0f}}},
        {2, 5, 0, {{0.5f, 1.0f, 2.0f, 3.0f}, {0.5f, 4.0f, 5.0f, 6.0f}}},
        {8, 7, 0, {{0.25f, 0.5f, 0.1f, 0.2f, 0.3f}, {0.25f, 1.0f, 0.9f, 0.8f, 0.7f}}},
    };
    for (const cTrackBytes& spec : tracks) {
        SCOPED_TRACE(spec.parameter);
        std::string bytes;
        PutTrack(bytes, spec);
        const std::string block = bytes.substr(9);  // the key block after parameter, mode and choice
        cMemoryStream in;
        in.Write(block.data(), static_cast<uint32_t>(block.size()));
        // Writing leaves the stream at its end, so it is set back to the start for the track to
        // read.
        in.Seek(0, 0);
        std::unique_ptr<cParticleTrack> track = GetParticleTrackFactory()->CreateTrack(spec.mode, spec.parameter, false);
        ASSERT_TRUE(track->Read(in));
        cMemoryStream plain;
        track->Write(plain);
        const std::vector<uint8_t> written = plain.ToVector();
        EXPECT_EQ(std::string(written.begin(), written.end()), block);
        // Lasts until the end of the loop body, so the next track is read and written plainly
        // again before its own swap.
        cSwapGuard swap(true);
        cMemoryStream swapped;
        track->Write(swapped);
        const std::vector<uint8_t> words = swapped.ToVector();
        ASSERT_EQ(words.size(), block.size());
        // The block consists of 32-bit words throughout, so the key count is swapped in the same
        // way as the floats.
        for (size_t at = 0; at < block.size(); at += 4)
            EXPECT_EQ(Get32(words, at), Swapped(Get32(block, at))) << at;
    }
}

// An authoring key block read into a fresh track of the pair.
std::unique_ptr<cParticleTrack> Authored(int32_t parameter, int32_t mode, const std::string& block)
{
    cMemoryStream in;
    in.Write(block.data(), static_cast<uint32_t>(block.size()));
    in.Seek(0, 0);
    // The factory takes the mode first and the parameter second, the other way round from this
    // helper.
    std::unique_ptr<cParticleTrack> track = GetParticleTrackFactory()->CreateTrack(mode, parameter, false);
    // An ASSERT cannot be used in a function that returns a value, since it returns without one.
    EXPECT_TRUE(track->ReadAuthoring(in));
    return track;
}

std::string ScalarCurve(const std::vector<std::pair<float, float>>& keys)
{
    std::string b;
    // The count comes before the keys, so an empty list still gives a valid curve of four bytes,
    // used below for an axis without keys.
    Put32(b, static_cast<uint32_t>(keys.size()));
    for (const auto& [time, value] : keys) {
        PutFloat(b, time);
        PutFloat(b, value);
    }
    return b;
}

TEST_F(EmitterResourceTest, AuthoringFormsConvertAnglesColoursAndAxisCurves)
{
    // Degrees to radians for rotation, spin and spin acceleration only.
    for (int32_t parameter : {3, 4, 5, 7}) {
        auto track = Authored(parameter, 0, ScalarCurve({{0.0f, 180.0f}}));
        // 180 degrees become pi for parameters 3, 4 and 5, while 7 is passed on unchanged.
        const float expected = parameter == 7 ? 180.0f : 3.1415927f;
        EXPECT_NEAR((*TrackKeys<cScalarKey>(*track))[0].value, expected, 1e-6f) << parameter;
    }
    // Packed ARGB, each channel / 255.
    std::string colour;
    Put32(colour, 1);
    PutFloat(colour, 0.75f);
    // Read from the top byte down: 0x80 is alpha 128, 0xFF red 255, 0x40 green 64 and 0x00 blue 0.
    Put32(colour, 0x80FF4000u);
    auto colours = Authored(8, 0, colour);
    const cColorKey& key = (*TrackKeys<cColorKey>(*colours))[0];
    EXPECT_EQ(key.time, 0.75f);
    EXPECT_EQ(key.value.alpha, 128.0f / 255.0f);
    EXPECT_EQ(key.value.red, 1.0f);
    EXPECT_EQ(key.value.green, 64.0f / 255.0f);
    EXPECT_EQ(key.value.blue, 0.0f);

    // One curve per axis; merged times, one within 0.00001 of the last kept dropped.
    const std::string axes = ScalarCurve({{0.0f, 1.0f}, {1.0f, 3.0f}}) + ScalarCurve({{0.000005f, 10.0f}, {0.5f, 20.0f}}) +
                             ScalarCurve({});
    auto one = Authored(1, 0, axes);
    // The times 0, 0.000005, 0.5 and 1 merge into three. At 0.5 x is halfway between 1 and 3; y
    // gives its first value before its first key and holds 20 after its last; z has no keys and
    // stays 0.
    const std::vector<cVectorKey> expected = {
        {0.0f, {1.0f, 10.0f, 0.0f}}, {0.5f, {2.0f, 20.0f, 0.0f}}, {1.0f, {3.0f, 20.0f, 0.0f}}};
    const auto& keys = *TrackKeys<cVectorKey>(*one);
    ASSERT_EQ(keys.size(), expected.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].time, expected[i].time) << i;
        EXPECT_EQ(keys[i].value, expected[i].value) << i;
    }
    // Two-curve modes: even keys give each time's first key, odd keys its second.
    const std::string pairs = ScalarCurve({{0.0f, 1.0f}, {0.0f, 2.0f}, {1.0f, 3.0f}, {1.0f, 4.0f}}) +
                              ScalarCurve({{0.0f, 5.0f}, {0.0f, 6.0f}}) + ScalarCurve({{0.0f, 7.0f}, {0.0f, 8.0f}});
    auto two = Authored(20, 1, pairs);
    const auto& split = *TrackKeys<cVectorKey>(*two);
    // The y and z curves end at time 0, so at time 1 they hold their last pair: 5 and 7 for the
    // even key, 6 and 8 for the odd one.
    const std::vector<cVectorKey> expectedPairs = {{0.0f, {1.0f, 5.0f, 7.0f}},
                                                   {0.0f, {2.0f, 6.0f, 8.0f}},
                                                   {1.0f, {3.0f, 5.0f, 7.0f}},
                                                   {1.0f, {4.0f, 6.0f, 8.0f}}};
    ASSERT_EQ(split.size(), expectedPairs.size());
    for (size_t i = 0; i < split.size(); ++i) {
        EXPECT_EQ(split[i].time, expectedPairs[i].time) << i;
        EXPECT_EQ(split[i].value, expectedPairs[i].value) << i;
    }
}

TEST_F(EmitterResourceTest, DamagedFilesAreRefusedWholeWithOneErrorLine)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const auto one = [](cTrackBytes track) {
        cDefinitionBytes definition;
        definition.emitterTracks = {track};
        return EmitterFile({definition}, "white", "bad", 0);
    };
    std::string countPastEnd = EmitterFile({}, "white", "bad", 0);
    // The file starts with the number of definitions. This one has none and now claims 1000.
    byte_builder::Set32(countPastEnd, 0, 1000);
    std::string keysPastEnd = one({7, 0, 0, {{0.0f, 1.0f}}});
    // The offset passes the definition count (4), the emitter track count (4) and the track's
    // parameter, mode and choice (4 + 4 + 1).
    byte_builder::Set32(keysPastEnd, 4 + 4 + 9, 3);  // the key count
    std::string tracksPastEnd = one({7, 0, 0, {{0.0f, 1.0f}}});
    // Over a thousand million tracks: a count this large would also show up a reader that makes
    // room before comparing it with the bytes left.
    byte_builder::Set32(tracksPastEnd, 4, 0x40000000);
    struct cCase {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const cCase cases[] = {
        {"parameter 21", one({21, 0, 0, {{0.0f, 1.0f}}}), "parameter 21 outside"},
        {"parameter -1", one({-1, 0, 0, {{0.0f, 1.0f}}}), "parameter -1 outside"},
        {"mode 9", one({7, 9, 0, {{0.0f, 1.0f}}}), "mode 9 outside"},
        {"mode -3", one({7, -3, 0, {{0.0f, 1.0f}}}), "mode -3 outside"},
        {"NaN value", one({7, 0, 0, {{0.0f, nan}}}), "not finite"},
        {"infinite time", one({1, 0, 0, {{inf, 1.0f, 2.0f, 3.0f}}}), "not finite"},
        {"definitions past the end", countPastEnd, "definitions past the end"},
        {"tracks past the end", tracksPastEnd, "tracks past the end"},
        {"keys past the end", keysPastEnd, "past the end"},
    };
    int index = 0;
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is registered under a name of its own, so it cannot meet a resource from an
        // earlier case, and its log line can be told by that name.
        const std::string name = "bad" + std::to_string(index++);
        cLogCapture log;
        EXPECT_EQ(EmitterData(name, c.bytes), nullptr);
        EXPECT_EQ(log.Count("emitter \"" + name + "\" refused"), 1u);
        EXPECT_EQ(log.Count(c.reason), 1u);
        // Together with the counts above, this means that the name and the reason stand in one and
        // the same line.
        EXPECT_EQ(log.Lines().size(), 1u);
        // The object draws nothing.
        cEmitterRenderObject object;
        // Comes after the lines were counted, so nothing that this second use may log can change
        // the counts.
        object.SetEmitter(name);
        EXPECT_EQ(object.GetEmitter(), nullptr);
    }
    // Every truncation of a good file.
    const std::string good = TwoDefinitions();
    // Stops one byte short of the whole file, which would load. Even the longest cut, with just
    // the last byte gone, must be refused.
    for (size_t size = 0; size < good.size(); ++size) {
        const std::string name = "cut" + std::to_string(size);
        cLogCapture log;
        EXPECT_EQ(EmitterData(name, good.substr(0, size)), nullptr) << size;
        EXPECT_EQ(log.Count("refused"), 1u) << size;
    }
}

} // namespace
