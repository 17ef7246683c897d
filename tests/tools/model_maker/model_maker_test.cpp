/*
 * Checks the way from an XML model description to the scene data the engine loads. The fixture
 * tests parse a description, write it as gscene bytes and read those bytes with the engine's own
 * reader, so that writer and reader are held against each other. They open a display first, since
 * the vertices they look at sit in DirectX vertex buffers. Refusals are tested in memory by their
 * message. The last test runs the built tool as a process and looks at its exit code and at the
 * files it leaves.
 */
#include "tools/model_maker/model_description.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/stream.h"
#include "engine/render/directx_vertex_buffer.h"
#include "engine/render/gscene.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

// The vase's pivot is the middle of its bottom edge, counted in pixels from the picture's top left
// corner, while model y points up: x runs from 0 - 48 to 96 - 48 and y from 0 to 160. No key of
// the track gives a scale, which lets a test see that a channel nobody names stays empty.
const char kModel[] = R"(<model>
  <quad name="background" texture="room" size="1024 768"/>
  <quad name="vase" texture="vase" size="96 160" pivot="48 160"/>
  <track name="pulse">
    <key time="0" translation="0 0 0" rotation="0" color="1 1 1 1"/>
    <key time="0.5" translation="0 8 0" rotation="90" color="1 1 1 0.5"/>
  </track>
</model>
)";

// Takes the place of the tool's picture folder: the parser asks it about each texture name, and a
// name it does not know, such as "stone" in the table of damaged descriptions, is refused.
bool KnownTexture(const std::string& name)
{
    return name == "room" || name == "vase";
}

class ModelMakerTest : public cGraphicsTest {
protected:
    // Runs the whole round trip: parse, write, read back. It uses EXPECT because gtest's ASSERT
    // macros need a function that returns void, so after a failure it carries on and may return
    // null. Callers therefore assert on the result before they use it.
    std::unique_ptr<cGSceneData> Made(const std::string& description)
    {
        cModelDescription model;
        std::string error;
        EXPECT_TRUE(ReadModelDescription(description, "room.xml", KnownTexture, model, error)) << error;
        const std::string bytes = WriteModelGScene(model);
        cMemoryStream stream;
        stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // Writing leaves the stream's position behind the last byte, so without this step the
        // reader would start at the end.
        stream.Seek(0, 0);
        std::string refusal;
        auto data = cGSceneData::Read(stream, refusal);
        EXPECT_TRUE(refusal.empty()) << refusal;
        return data;
    }
};

// Each vertex: position x, y, z, then u, v.
std::vector<float> NodeVertices(const cGSceneData& scene, const cGSceneMeshNode& node)
{
    // Copies one node's share of its vertex buffer. The lock is given in vertices, the copy in
    // bytes: a quad has 4 vertices of 5 floats, so 4 * 5 * 4 = 80 bytes.
    cDirectXVertexBuffer* buffer = scene.GetVertexBuffer(node.vertexBuffer);
    const uint32_t count = node.VertexCount();
    std::vector<float> floats(count * 5);
    const void* bytes = buffer->Lock(node.firstVertex, count, 0);
    std::memcpy(floats.data(), bytes, floats.size() * 4);
    // The floats are copied by now. The pointer that Lock gave must not be used after this call.
    buffer->Unlock();
    return floats;
}

} // namespace

TEST_F(ModelMakerTest, QuadsAreTexturedNodesAroundTheirPivotWithTheTopOfThePictureUp)
{
    Open(Desktop(1024, 768), Mode(1024, 768, true));
    auto scene = Made(kModel);
    ASSERT_NE(scene, nullptr);
    const cGSceneMeshNode* vase = scene->FindMeshNode("vase");
    ASSERT_NE(vase, nullptr);
    ASSERT_NE(scene->FindMeshNode("background"), nullptr);
    EXPECT_EQ(vase->VertexCount(), 4u);
    // endIndex is one past the node's last index, so the difference is the index count: two
    // triangles of three.
    EXPECT_EQ(vase->endIndex - vase->firstIndex, 6u);
    // From size 96 x 160 and pivot 48, 160: the left edge is 0 - 48, the right 96 - 48, the bottom
    // 160 - 160 and the top 160 - 0.
    EXPECT_FLOAT_EQ(vase->boundsMin.x, -48.0f);
    EXPECT_FLOAT_EQ(vase->boundsMin.y, 0.0f);
    EXPECT_FLOAT_EQ(vase->boundsMax.x, 48.0f);
    EXPECT_FLOAT_EQ(vase->boundsMax.y, 160.0f);
    // One part of two triangles, textured "vase", clamped both ways.
    ASSERT_EQ(vase->parts.Size(), 1u);
    // A node holds only a range, a first index and a size, into arrays that belong to the whole
    // scene. Parts, texture names and stage settings are all looked up this way, so an index is
    // meaningless without the range's first.
    const cGScenePart& part = scene->parts[vase->parts.first];
    EXPECT_EQ(part.primitiveCount, 2u);
    ASSERT_EQ(part.textureNames.Size(), 1u);
    EXPECT_STREQ(scene->GetString(scene->textureNames[part.textureNames.first]), "vase");
    ASSERT_EQ(part.stageSettings.Size(), 1u);
    // 3 is clamp among Direct3D's texture address modes.
    EXPECT_EQ(scene->stageSettings[part.stageSettings.first].addressU, 3u);
    // The picture's top row (v = 0) lies at the largest y.
    const std::vector<float> v = NodeVertices(*scene, *vase);
    for (int corner = 0; corner < 4; ++corner) {
        const float y = v[corner * 5 + 1], texelV = v[corner * 5 + 4];
        // The corners lie at y 0 or 160, so comparing with the middle, 80, tells top from bottom
        // without relying on the order in which the writer puts the vertices.
        EXPECT_FLOAT_EQ(texelV, y > 80.0f ? 0.0f : 1.0f) << corner;
    }
}

// A control's quad shows one cell of its grid of looks: the texture coordinates span that share of
// the picture from its top left corner, and the control's texture offset picks the cell.
TEST_F(ModelMakerTest, AQuadsCellSpansItsShareOfThePicture)
{
    Open(Desktop(1024, 768), Mode(1024, 768, true));
    auto scene = Made("<model><quad name=\"box\" texture=\"vase\" size=\"32 32\" cell=\"0.25 0.5\"/></model>");
    ASSERT_NE(scene, nullptr);
    const cGSceneMeshNode* box = scene->FindMeshNode("box");
    ASSERT_NE(box, nullptr);
    // The quad gives no pivot, so its origin is its top left corner: x runs from 0 to 32 and y
    // from 0 down to -32. The comparisons below split the corners at the middles, 16 and -16.
    EXPECT_FLOAT_EQ(box->boundsMax.x, 32.0f);
    const std::vector<float> v = NodeVertices(*scene, *box);
    for (int corner = 0; corner < 4; ++corner) {
        const float x = v[corner * 5], y = v[corner * 5 + 1];
        // A cell of 0.25 by 0.5 makes u run from 0 to 0.25 and v from 0 at the top to 0.5 at the
        // bottom.
        EXPECT_FLOAT_EQ(v[corner * 5 + 3], x > 16.0f ? 0.25f : 0.0f) << corner;
        EXPECT_FLOAT_EQ(v[corner * 5 + 4], y > -16.0f ? 0.0f : 0.5f) << corner;
    }
}

TEST_F(ModelMakerTest, TracksHoldTheirKeysChannelByChannel)
{
    Open(Desktop(1024, 768), Mode(1024, 768, true));
    auto scene = Made(kModel);
    ASSERT_NE(scene, nullptr);
    const cGSceneMotionTrack* pulse = scene->FindMotionTrack("pulse");
    ASSERT_NE(pulse, nullptr);
    ASSERT_EQ(pulse->keyTimes.Size(), 2u);
    // The track too holds ranges into scene-wide arrays; first + 1 is its second key. Translations
    // lie in vectors3, while rotations and colours share vectors4, each under its own range.
    EXPECT_FLOAT_EQ(scene->keyTimes[pulse->keyTimes.first + 1], 0.5f);
    ASSERT_EQ(pulse->translationKeys.Size(), 2u);
    EXPECT_FLOAT_EQ(scene->vectors3[pulse->translationKeys.first + 1].y, 8.0f);
    // Scale is on neither key, so the channel is an empty range and not one filled with default
    // values.
    EXPECT_EQ(pulse->scaleKeys.Size(), 0u);
    ASSERT_EQ(pulse->rotationKeys.Size(), 2u);
    // The description gives the rotation in degrees about z. For 90 the quaternion's z is sin(45)
    // and its w is cos(45), both the square root of 0.5, about 0.7071.
    const cQuaternion& quarter = scene->vectors4[pulse->rotationKeys.first + 1];
    EXPECT_NEAR(quarter.z, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(quarter.w, std::sqrt(0.5f), 1e-6f);
    ASSERT_EQ(pulse->colorKeys.Size(), 2u);
    // The fourth number of a key's colour is its alpha, kept in w.
    EXPECT_FLOAT_EQ(scene->vectors4[pulse->colorKeys.first + 1].w, 0.5f);
}

TEST(ModelDescriptionTest, DamagedDescriptionsNameTheirFileAndLine)
{
    struct cCase {
        const char* text;
        const char* message;
    };
    const cCase cases[] = {
        {"<model>\n  <quad name=\"a\" texture=\"stone\" size=\"1 1\"/>\n</model>",
         "room.xml:2: <quad>: texture \"stone\" is not among the pictures"},
        {"<model>\n\n  <quad name=\"a\" texture=\"vase\" size=\"1\n\"/>\n</model>", "room.xml:3: <quad>: \"size\" wants 2 numbers"},
        {"<model>\n  <quad name=\"a\" texture=\"vase\" size=\"0 4\"/>\n</model>", "room.xml:2: <quad>: \"size\" must be above 0"},
        {"<model>\n  <quad name=\"a\" texture=\"vase\" size=\"4 4\" cell=\"0.5 1.5\"/>\n</model>",
         "room.xml:2: <quad>: \"cell\" must be above 0 and at most 1"},
        {"<model>\n  <quad name=\"a\" texture=\"vase\" size=\"4 4\" cell=\"0 1\"/>\n</model>", "\"cell\" must be above 0"},
        {"<model>\n  <quad name=\"a\" texture=\"vase\" size=\"1 1\"/>\n  <quad name=\"a\" texture=\"vase\" size=\"1 1\"/>\n</model>",
         "room.xml:3: <quad>: a second quad named \"a\""},
        {"<model>\n  <track name=\"t\">\n    <key time=\"1\"/>\n    <key time=\"0.5\"/>\n  </track>\n</model>",
         "room.xml:4: <key>: keys must come in time order"},
        {"<model>\n  <track name=\"t\">\n    <key time=\"0\" color=\"1 1 1 1\"/>\n    <key time=\"1\"/>\n  </track>\n</model>",
         "room.xml:4: <key>: \"color\" is given on some keys"},
        {"<model>\n  <track name=\"t\"/>\n</model>", "room.xml:2: <track>: has no <key>"},
        {"<model>\n  <quad name=\"a\" texture=\"vase\" size=\"1 1\" sizes=\"2\"/>\n</model>", "unknown attribute \"sizes\""},
        {"<model>\n  <quad name=\"a\"\n</model>", "room.xml:3: does not parse"},
        {"<scene/>", "room.xml:1: <scene>: the document's element must be <model>"},
    };
    for (const cCase& c : cases) {
        cModelDescription model;
        std::string error;
        EXPECT_FALSE(ReadModelDescription(c.text, "room.xml", KnownTexture, model, error)) << c.text;
        // The message is searched and not compared whole, so a case may give just the part that
        // matters.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(ModelMakerToolTest, AFailedRunWritesNoOutputAndKeepsAnOlderOne)
{
    cTempDir dir;
    // The tool knows a texture by the name of a file in this folder without its extension: "vase"
    // is found through vase.svg, and "stone" has no file.
    dir.WriteFile("pictures/vase.svg", "<svg/>");
    dir.WriteFile("good.xml", "<model><quad name=\"v\" texture=\"vase\" size=\"2 2\"/></model>");
    dir.WriteFile("bad.xml", "<model><quad name=\"v\" texture=\"stone\" size=\"2 2\"/></model>");
    const std::string tool = CURIO_MODEL_MAKER;
    const std::string textures = " --textures " + dir.Path() + "/pictures";
    // The good run comes first, as it makes the older output that the failing run below must leave
    // alone.
    ASSERT_EQ(std::system((tool + " " + dir.Path() + "/good.xml " + dir.Path() + "/out.gscene" + textures).c_str()), 0);
    const std::string made = dir.ReadFile("out.gscene");
    EXPECT_FALSE(made.empty());
    // The error output goes to a file so that the message can be checked afterwards.
    EXPECT_NE(std::system((tool + " " + dir.Path() + "/bad.xml " + dir.Path() + "/out.gscene" + textures + " 2>" +
                           dir.Path() + "/err.txt").c_str()),
              0);
    EXPECT_EQ(dir.ReadFile("out.gscene"), made);
    // A leftover under this name would mean that a failed run does not clear away its unfinished
    // output.
    EXPECT_FALSE(dir.Exists("out.gscene.part"));
    EXPECT_NE(dir.ReadFile("err.txt").find("bad.xml:1: <quad>: texture \"stone\""), std::string::npos);
    // The same failure with no older output present: here nothing at all may appear under the
    // output's name.
    EXPECT_NE(std::system((tool + " " + dir.Path() + "/bad.xml " + dir.Path() + "/new.gscene" + textures + " 2>/dev/null").c_str()), 0);
    EXPECT_FALSE(dir.Exists("new.gscene"));
}
