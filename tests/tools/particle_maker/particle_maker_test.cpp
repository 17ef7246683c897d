/*
 * Checks that particle descriptions become files the engine's own readers accept. One maker
 * function handles both kinds, emitter and psys, and reports which one it made; the tests read the
 * bytes back through cEmitterData or cParticleData and compare fields, key counts and units. A
 * table of damaged descriptions checks the messages, and runs of the built tool check that a
 * refused description, or one whose kind does not fit the output's extension, leaves no file.
 */
#include "tools/particle_maker/particle_description.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/singletone_base.h"
#include "engine/core/stream.h"
#include "engine/particles/emitter_resource.h"
#include "engine/particles/particle_resource.h"
#include "engine/particles/particle_track.h"
#include "tests/support/temp_dir.h"

namespace {

// The stream is rewound before it is returned, since writing leaves it at its end and the readers
// start from the current position.
cMemoryStream StreamOf(const std::string& bytes)
{
    cMemoryStream stream;
    stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream.Seek(0, 0);
    return stream;
}

// Makes the file and checks that it is of the expected kind. The bytes come back even when a check
// fails, so the reader's own assertion in the test is what stops it.
std::string Made(const std::string& text, bool expectPsys)
{
    std::string bytes, error;
    // Starts as the opposite of what is expected, so the check below can only pass if the maker
    // really set it.
    bool psys = !expectPsys;
    EXPECT_TRUE(MakeParticleFile(text, "fx.xml", bytes, psys, error)) << error;
    EXPECT_EQ(psys, expectPsys);
    return bytes;
}

class ParticleMakerTest : public ::testing::Test {
protected:
    // The engine's singletons outlive a test unless they are destroyed here, and the next test
    // would then start with what this one left in them.
    void TearDown() override { SingletoneBase::DestroyAll(); }
};

} // namespace

TEST_F(ParticleMakerTest, AnEmitterReadsBackThroughTheEngineWithItsTracksAndKeys)
{
    const std::string bytes = Made(R"(<emitter texture="spark" name="motes" loop="true">
  <definition>
    <emitter_track parameter="emission_rate" mode="0"><key time="0" value="5"/><key time="4" value="5"/></emitter_track>
    <emitter_track parameter="velocity" mode="1"><key time="0" value="-6 6 0"/><key time="0" value="6 14 0"/></emitter_track>
    <particle_track parameter="spin" mode="6"><key time="0" value="180"/></particle_track>
    <particle_track parameter="colour" mode="6" choice="true"><key time="0" value="1 0.5 0.25 0"/></particle_track>
  </definition>
</emitter>)",
                                   false);
    cMemoryStream stream = StreamOf(bytes);
    cEmitterData data;
    std::string error;
    ASSERT_TRUE(data.Read(stream, error)) << error;
    EXPECT_EQ(data.m_name, "motes");
    EXPECT_TRUE(data.m_loop);
    ASSERT_EQ(data.m_definitions.size(), 1u);
    const cEmitterDefinition& d = *data.m_definitions[0];
    ASSERT_EQ(d.m_emitterTracks.size(), 2u);
    ASSERT_EQ(d.m_particleTracks.size(), 2u);
    // The duration is not written in the description. It follows from the tracks: the latest key,
    // of the emission rate, lies at 4 s.
    EXPECT_FLOAT_EQ(d.m_duration, 4.0f);
    EXPECT_TRUE(d.HasTrack(9) && d.HasTrack(1) && d.HasTrack(4) && d.HasTrack(8));
    // Mode 1 takes its keys in pairs. Both velocity keys lie at time 0, and they must stay two
    // keys instead of being merged into one.
    EXPECT_EQ(d.m_emitterTracks[1]->GetKeyCount(), 2u);
    // Only the colour track has choice="true", so this is the group of parameter 8, with that one
    // track in it.
    EXPECT_EQ(d.m_choiceGroups[8].size(), 1u);
    // The packed block again, to see the stored radians and the colour's alpha-first order.
    cMemoryStream spin;
    d.m_particleTracks[0]->Write(spin);
    const std::vector<uint8_t> words = spin.ToVector();
    // One key with a single value takes 12 bytes in all, and the value is the last 4 of them, from
    // offset 8.
    ASSERT_EQ(words.size(), 12u);
    float radians = 0.0f;
    std::memcpy(&radians, words.data() + 8, 4);
    // The description gives degrees and the file holds radians: 180 becomes pi.
    EXPECT_NEAR(radians, 3.1415927f, 1e-5f);
    cMemoryStream colour;
    d.m_particleTracks[1]->Write(colour);
    const std::vector<uint8_t> c = colour.ToVector();
    // A colour has four floats where spin has one, so the block grows from 12 to 24 bytes. The
    // value still starts at offset 8.
    ASSERT_EQ(c.size(), 4u + 20u);
    float alphaFirst[4] = {};
    std::memcpy(alphaFirst, c.data() + 8, 16);
    // The description's order is red, green, blue, alpha: "1 0.5 0.25 0" is stored as 0, 1, 0.5,
    // 0.25. Index 0 is thus alpha, 1 red and 3 blue.
    EXPECT_FLOAT_EQ(alphaFirst[0], 0.0f);
    EXPECT_FLOAT_EQ(alphaFirst[1], 1.0f);
    EXPECT_FLOAT_EQ(alphaFirst[3], 0.25f);
}

TEST_F(ParticleMakerTest, APsysReadsBackThroughTheEngineWithItsColoursAndEffects)
{
    const std::string bytes = Made(R"(<psys texture="spark" burst_count="6" burst_interval="0.25" life="1.5" size="12"
      rotation="90" acceleration="0 -10 0" fade_out="0.3">
  <color time="0" value="1 1 1 1"/>
  <color time="1" value="1 0.5 0 0"/>
  <effect name="burst" length="2" loop="false"/>
  <effect name="glow" length="1" loop="true"/>
</psys>)",
                                   true);
    cMemoryStream stream = StreamOf(bytes);
    cParticleData data;
    std::string error;
    ASSERT_TRUE(data.Read(stream, error)) << error;
    EXPECT_EQ(data.m_burstCount, 6);
    EXPECT_FLOAT_EQ(data.m_burstInterval, 0.25f);
    EXPECT_FLOAT_EQ(data.m_life, 1.5f);
    // Degrees in the description, radians in the file, as for an emitter's spin: 90 becomes pi /
    // 2.
    EXPECT_NEAR(data.m_rotation, 1.5707964f, 1e-6f);
    EXPECT_FLOAT_EQ(data.m_acceleration.y, -10.0f);
    EXPECT_EQ(data.m_textureName, "spark");
    ASSERT_EQ(data.m_colorKeys.size(), 2u);
    EXPECT_FLOAT_EQ(data.m_colorKeys[1].time, 1.0f);
    ASSERT_EQ(data.m_effects.size(), 2u);
    // Effects keep the order of the description, so the second is "glow", the only one of the two
    // that loops.
    EXPECT_EQ(data.m_effects[1].name, "glow");
    EXPECT_TRUE(data.m_effects[1].loop);
}

TEST_F(ParticleMakerTest, DamagedDescriptionsNameTheirFileAndLineAndWriteNothing)
{
    struct cCase {
        const char* text;
        const char* message;
    };
    const cCase cases[] = {
        {"<emitter name=\"e\">\n<definition>\n<emitter_track parameter=\"glow\" mode=\"0\"/>\n</definition>\n</emitter>",
         "fx.xml:3: <emitter_track>: unknown parameter \"glow\""},
        {"<emitter name=\"e\">\n<definition>\n<emitter_track parameter=\"size\" mode=\"9\"/>\n</definition>\n</emitter>",
         "fx.xml:3: <emitter_track>: \"mode\" must lie in 0 .. 8"},
        {"<emitter name=\"e\">\n<definition>\n<emitter_track parameter=\"size\" mode=\"1\"><key time=\"0\" value=\"1\"/></emitter_track>\n</definition>\n</emitter>",
         "fx.xml:3: <emitter_track>: mode 1 takes its keys in pairs"},
        {"<emitter name=\"e\">\n<definition>\n<particle_track parameter=\"velocity\" mode=\"6\"><key time=\"0\" value=\"1 2\"/></particle_track>\n</definition>\n</emitter>",
         "fx.xml:3: <key>: \"value\" wants 3 numbers"},
        {"<emitter name=\"e\">\n<definition>\n<particle_track parameter=\"life\" mode=\"6\"><key time=\"0\" value=\"1\"/></particle_track>\n</definition>\n</emitter>",
         "fx.xml:3: <particle_track>: \"life\" acts on the emitter only"},
        {"<emitter name=\"e\">\n</emitter>", "fx.xml:1: <emitter>: has no <definition>"},
        {"<psys life=\"1\">\n<effect name=\"b\" length=\"-2\"/>\n</psys>", "fx.xml:2: <effect>: \"length\" must be above 0"},
        {"<psys life=\"0\">\n<effect name=\"b\" length=\"2\"/>\n</psys>", "fx.xml:1: <psys>: \"life\" must be above 0"},
        {"<psys life=\"1\">\n<color time=\"2\" value=\"1 1 1 1\"/>\n<effect name=\"b\" length=\"2\"/>\n</psys>",
         "fx.xml:2: <color>: \"time\" 2 lies outside 0 .. 1"},
        {"<fire/>", "fx.xml:1: <fire>: the document's element must be <emitter> or <psys>"},
        {"<psys life=\"1\">\n<effect name=\"b\" length=\"2\">\n</psys>", "fx.xml:3: does not parse"},
    };
    for (const cCase& c : cases) {
        std::string bytes, error;
        bool psys = false;
        EXPECT_FALSE(MakeParticleFile(c.text, "fx.xml", bytes, psys, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    cTempDir dir;
    // The first entry of the table, with its unknown parameter, serves as the description the tool
    // must refuse.
    dir.WriteFile("fx.xml", cases[0].text);
    dir.WriteFile("burst.xml", "<psys life=\"1\"><effect name=\"b\" length=\"2\"/></psys>");
    const std::string tool = CURIO_PARTICLE_MAKER;
    EXPECT_NE(std::system((tool + " " + dir.Path() + "/fx.xml " + dir.Path() + "/fx.emitter 2>/dev/null").c_str()), 0);
    EXPECT_FALSE(dir.Exists("fx.emitter"));
    // Nor may the unfinished output stay behind under its temporary name.
    EXPECT_FALSE(dir.Exists("fx.emitter.part"));
    // A psys description does not make an "emitter" file.
    EXPECT_NE(std::system((tool + " " + dir.Path() + "/burst.xml " + dir.Path() + "/burst.emitter 2>/dev/null").c_str()), 0);
    EXPECT_FALSE(dir.Exists("burst.emitter"));
    // The same description is accepted once the extension fits, which shows that the refusal above
    // came from the output's name and not from the text.
    EXPECT_EQ(std::system((tool + " " + dir.Path() + "/burst.xml " + dir.Path() + "/burst.psys").c_str()), 0);
    EXPECT_TRUE(dir.Exists("burst.psys"));
}
