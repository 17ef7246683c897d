/*
 * Checks the reader that turns an XML effect description into the model of a ptc file. One
 * description that uses every field is compared value by value, defaults included, and a table of
 * faulty ones checks the messages. Reading and writing share the work: the reader refuses what it
 * cannot understand, and the writer refuses a model that breaks its rules, so some tests pass the
 * result on to WritePtcFile. The last test goes all the way and plays a demo effect through the
 * Magic functions.
 */
#include "tools/ptc_build/ptc_description.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/particlekit/magic.h"
#include "platform/particlekit/ptc_file.h"

namespace {

// Passes the text with its length, so that the tests can hand over literals and joined strings
// alike.
bool Read(const std::string& text, cPtcFile& file, std::string& error)
{
    return ReadPtcDescription(text.data(), text.size(), file, error);
}

// Uses the different ways in which a value may be written: loop as "true" but intense as "1", a
// size of 1e1, and colours that are bare, start with 0x or start with #. The second type and the
// second emitter give little more than they must, which shows the defaults of the rest.
const char* kFull = R"(<?xml version="1.0"?>
<ptc>
  <!-- every field -->
  <emitter name="Fire" duration="1500" visible_from="100" loop="true" seed="77" shape="rectangle"
           shape_width="10.5" shape_height="4">
    <type texture="Flame.png" columns="4" rows="2" intense="1" live_max="300">
      <rate><key time="0" value="10"/><key time="1500" value="200.5"/></rate>
      <life base="800" variance="100"/>
      <direction base="90" variance="15"/>
      <speed base="40" variance="5"/>
      <acceleration_x variance="2"/>
      <acceleration_y base="-30"/>
      <spin base="45" variance="10"/>
      <start_angle base="0" variance="180"/>
      <size><key time="0" value="5"/><key time="1" value="1e1"/></size>
      <colour><key time="0" value="FFFFE080"/><key time="1" value="0x00400000"/></colour>
    </type>
    <type live_max="5">
      <rate><key time="0" value="1"/></rate>
      <size><key time="0" value="1"/></size>
      <colour><key time="0" value="#80808080"/></colour>
    </type>
  </emitter>
  <emitter name="Second" duration="10">
    <type live_max="1">
      <rate><key time="0" value="0"/></rate>
      <size><key time="0" value="1"/></size>
      <colour><key time="0" value="FFFFFFFF"/></colour>
    </type>
  </emitter>
</ptc>)";

} // namespace

TEST(PtcDescriptionTest, EveryFieldIsReadUnderItsModelName)
{
    cPtcFile file;
    std::string error;
    ASSERT_TRUE(Read(kFull, file, error)) << error;
    ASSERT_EQ(file.m_emitters.size(), 2u);
    const cPtcEmitter& fire = file.m_emitters[0];
    EXPECT_EQ(fire.m_name, "Fire");
    EXPECT_EQ(fire.m_duration, 1500u);
    EXPECT_EQ(fire.m_visibleFrom, 100u);
    EXPECT_TRUE(fire.m_loop);
    EXPECT_EQ(fire.m_seed, 77u);
    EXPECT_EQ(fire.m_shape, PTC_SHAPE_RECTANGLE);
    // Exact comparison works here because 10.5, like the other fractions in this description, has
    // an exact value as a float.
    EXPECT_EQ(fire.m_shapeWidth, 10.5f);
    EXPECT_EQ(fire.m_shapeHeight, 4.0f);
    ASSERT_EQ(fire.m_types.size(), 2u);
    const cPtcParticleType& flame = fire.m_types[0];
    EXPECT_EQ(flame.m_texture, "Flame.png");
    EXPECT_EQ(flame.m_columns, 4u);
    EXPECT_EQ(flame.m_rows, 2u);
    EXPECT_TRUE(flame.m_intense);
    EXPECT_EQ(flame.m_liveMax, 300u);
    ASSERT_EQ(flame.m_rate.size(), 2u);
    EXPECT_EQ(flame.m_rate[1].m_time, 1500.0f);
    EXPECT_EQ(flame.m_rate[1].m_value, 200.5f);
    EXPECT_EQ(flame.m_life.m_base, 800.0f);
    EXPECT_EQ(flame.m_life.m_variance, 100.0f);
    EXPECT_EQ(flame.m_direction.m_base, 90.0f);
    EXPECT_EQ(flame.m_speed.m_variance, 5.0f);
    // acceleration_x gives only its variance, so the base falls back to 0; acceleration_y does the
    // reverse.
    EXPECT_EQ(flame.m_accelerationX.m_base, 0.0f);
    EXPECT_EQ(flame.m_accelerationX.m_variance, 2.0f);
    EXPECT_EQ(flame.m_accelerationY.m_base, -30.0f);
    EXPECT_EQ(flame.m_spin.m_base, 45.0f);
    EXPECT_EQ(flame.m_startAngle.m_variance, 180.0f);
    ASSERT_EQ(flame.m_size.size(), 2u);
    EXPECT_EQ(flame.m_size[1].m_value, 10.0f);
    ASSERT_EQ(flame.m_colour.size(), 2u);
    EXPECT_EQ(flame.m_colour[0].m_argb, 0xFFFFE080u);
    // The colour with alpha 00 keeps its leading zeros' meaning: the eight digits are always
    // AARRGGBB, here alpha 0 and red 0x40.
    EXPECT_EQ(flame.m_colour[1].m_argb, 0x00400000u);
    // Defaults of what is left out.
    const cPtcParticleType& plain = fire.m_types[1];
    EXPECT_EQ(plain.m_texture, "");
    EXPECT_EQ(plain.m_columns, 1u);
    EXPECT_FALSE(plain.m_intense);
    EXPECT_EQ(plain.m_life.m_base, 0.0f);
    EXPECT_EQ(plain.m_colour[0].m_argb, 0x80808080u);
    const cPtcEmitter& second = file.m_emitters[1];
    EXPECT_FALSE(second.m_loop);
    EXPECT_EQ(second.m_shape, PTC_SHAPE_POINT);
    EXPECT_EQ(second.m_visibleFrom, 0u);

    // The full description must also satisfy the writer, which checks rules that the reader leaves
    // alone.
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(WritePtcFile(file, bytes, &error)) << error;
}

TEST(PtcDescriptionTest, FaultsNameWhereTheyAre)
{
    // A complete and valid particle type. Cases about the emitter add it so that their one fault
    // is the only thing there is to refuse.
    const std::string type = R"(<type live_max="1"><rate><key time="0" value="1"/></rate>)"
                             R"(<size><key time="0" value="1"/></size><colour><key time="0" value="FFFFFFFF"/></colour></type>)";
    struct cCase {
        std::string text;
        std::string error;   // a part of the message
    };
    // The messages tell where a fault lies by counting from 0, as in emitter 0, type 0 or key 0,
    // and not by line. The cases go from the outside in: the document, the emitter's attributes,
    // then the type and its keys.
    const cCase cases[] = {
        {"<ptc><emitter name=\"a\" duration=\"10\"></type></ptc>\n", "not well-formed"},
        {"<effects/>", "<ptc> expected"},
        {"<ptc><thing/></ptc>", "unknown element <thing>"},
        {"<ptc><emitter duration=\"10\">" + type + "</emitter></ptc>", "\"name\" missing"},
        {"<ptc><emitter name=\"a\">" + type + "</emitter></ptc>", "emitter 0 \"a\": \"duration\" missing"},
        {"<ptc><emitter name=\"a\" duration=\"1s\">" + type + "</emitter></ptc>", "no whole number: \"1s\""},
        {"<ptc><emitter name=\"a\" duration=\"-10\">" + type + "</emitter></ptc>", "no whole number"},
        {"<ptc><emitter name=\"a\" duration=\"10\" looping=\"1\">" + type + "</emitter></ptc>",
         "unknown attribute \"looping\""},
        {"<ptc><emitter name=\"a\" duration=\"10\" loop=\"yes\">" + type + "</emitter></ptc>", "neither 0, 1"},
        {"<ptc><emitter name=\"a\" duration=\"10\" shape=\"circle\">" + type + "</emitter></ptc>",
         "shape \"circle\""},
        {"<ptc><emitter name=\"a\" duration=\"10\" shape_width=\"wide\">" + type + "</emitter></ptc>",
         "\"shape_width\" is no number"},
        {"<ptc><emitter name=\"a\" duration=\"10\"><type><rate/></type></emitter></ptc>",
         "type 0: \"live_max\" missing"},
        {"<ptc><emitter name=\"a\" duration=\"10\"><type live_max=\"1\"><life base=\"x\"/></type></emitter></ptc>",
         "type 0 <life>: \"base\" is no number"},
        {"<ptc><emitter name=\"a\" duration=\"10\"><type live_max=\"1\"><life/><life/></type></emitter></ptc>",
         "more than one <life>"},
        {"<ptc><emitter name=\"a\" duration=\"10\"><type live_max=\"1\"><rate><key time=\"0\"/></rate></type></emitter></ptc>",
         "<rate> key 0: \"value\" missing"},
        {"<ptc><emitter name=\"a\" duration=\"10\"><type live_max=\"1\"><colour><key time=\"0\" value=\"FFFFFF\"/></colour></type></emitter></ptc>",
         "not AARRGGBB"},
        {"<ptc><emitter name=\"a\" duration=\"10\"><type live_max=\"1\"><size><point/></size></type></emitter></ptc>",
         "unknown element <point>"},
    };
    for (const cCase& c : cases) {
        cPtcFile file;
        std::string error;
        EXPECT_FALSE(Read(c.text, file, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << "\n  gave: " << error;
        // A refused description leaves no emitters behind, even where the fault lies deep inside
        // one that had already been begun.
        EXPECT_TRUE(file.m_emitters.empty());
    }
    // What reads but breaks a rule of the model is the writer's to refuse.
    cPtcFile file;
    std::string error;
    // A duration of 5 is a sound whole number, so the reader takes it and the writer turns it
    // down. The 10 of the full description's second emitter is accepted.
    ASSERT_TRUE(Read("<ptc><emitter name=\"a\" duration=\"5\">" + type + "</emitter></ptc>", file, error)) << error;
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(WritePtcFile(file, bytes, &error));
    EXPECT_NE(error.find("duration"), std::string::npos) << error;
}

TEST(PtcDescriptionTest, TheDemoEffectBuildsAndPlays)
{
    // Opened as binary so that the reader gets the file's bytes without any change to its line
    // ends.
    std::ifstream in(std::string(CURIO_DEMO_EFFECTS) + "/sparkle.xml", std::ios::binary);
    ASSERT_TRUE(in);
    // The extra parentheses around the first iterator are needed: without them C++ would take the
    // line for the declaration of a function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    cPtcFile file;
    std::string error;
    ASSERT_TRUE(Read(text, file, error)) << error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(WritePtcFile(file, bytes, &error)) << error;
    // The effect is opened straight from the written bytes, without a file on disk. They stay in
    // scope until Magic_CloseFile at the end.
    const tMagicFile opened = Magic_OpenFileInMemory(bytes.data(), bytes.size());
    ASSERT_NE(opened, 0u);
    // The emitter is loaded by the name that the search returns, so this also checks that the
    // written file can be searched.
    const tMagicEmitter emitter = Magic_LoadEmitter(opened, Magic_FindFirst(opened, nullptr, 3));
    EXPECT_STREQ(Magic_GetEmitterName(emitter), "sparkle");
    EXPECT_EQ(Magic_GetLoopMode(emitter), 1);
    // One big step instead of many small ones. The emitter loops, so it must still report itself
    // as running afterwards.
    EXPECT_NE(Magic_Update(emitter, 5000.0), 0);
    cMagicBatch batch;
    ASSERT_EQ(Magic_CreateFirstRenderedParticlesList(emitter, &batch), MAGIC_SUCCESS);
    // A lower bound and not an exact count, so that the demo effect can be tuned without breaking
    // the test as long as it shows more than 20 particles.
    EXPECT_GT(batch.m_count, 20u);
    Magic_CloseFile(opened);
}
