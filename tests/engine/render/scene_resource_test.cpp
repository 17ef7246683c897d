/*
 * Checks how a scene is converted from XML, written as packed bytes, read back, searched by path,
 * refused when damaged and released. The helpers build the expected layout field by field, so the
 * converter and the writer are compared with bytes made without them. Tests get a scene from XML
 * text, from packed bytes or from mounted files, and Written turns its data back into bytes for
 * comparison. The root node takes the resource's name, which is why the name room appears in the
 * expected strings and paths. Mounts and the byte-swap switch are shared state that the fixture
 * puts back after a test.
 */
#include "engine/render/scene_resource.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "engine/resources/resource_manager.h"
#include "engine/resources/xml_resource.h"
#include "tests/engine/render/gscene_test_support.h"
#include "tests/support/byte_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using byte_builder::Get32;
using byte_builder::Put32;
using byte_builder::PutFloat;
using byte_builder::Set32;

// One 72-byte node record as the layout table lists its fields.
struct cNodeFields {
    // Half-open index ranges into the node, animation-speed, property and clip tables. Equal ends
    // mean none: the door's child range is 2..2, while its property range 0..1 holds one entry.
    uint32_t firstChild, endChild, firstSpeed, endSpeed, firstProperty, endProperty, firstClip, endClip;
    // Indices into the string-offset table, signed so that -1 can mean no string.
    int32_t name, type, model, motion;
    // The first two index the matrix and colour tables, where entry 0 is the identity and white
    // for nodes without values of their own; shader is 0 when there is no requirement.
    uint32_t matrix, color, shader;
    // Single bytes holding 0 or 1; two padding bytes follow them in the packed record.
    uint8_t visible, enabled;
};

// Appends 2 leading words, 8 range ends, 4 string indices and 3 table words, 68 bytes in all, then
// 2 flags and 2 padding bytes to reach 72. Tests that patch a node by offset depend on this order,
// for example name at +40 and matrix at +56.
void PutNode(std::string& bytes, const cNodeFields& n)
{
    // Stored as 0 because a pointer has no meaning in a file; a loaded node's m_sceneData is
    // expected to point at the data that holds it.
    Put32(bytes, 0);  // back-pointer
    Put32(bytes, 0);  // reserved
    for (uint32_t v : {n.firstChild, n.endChild, n.firstSpeed, n.endSpeed, n.firstProperty, n.endProperty,
                       n.firstClip, n.endClip})
        Put32(bytes, v);
    // The cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF.
    for (int32_t v : {n.name, n.type, n.model, n.motion})
        Put32(bytes, static_cast<uint32_t>(v));
    for (uint32_t v : {n.matrix, n.color, n.shader})
        Put32(bytes, v);
    bytes.push_back(static_cast<char>(n.visible));
    bytes.push_back(static_cast<char>(n.enabled));
    bytes.append(2, '\0');
}

// Writes the 16 floats in array order, with the translation in elements 12 to 14.
void PutMatrix(std::string& bytes, const float (&m)[16])
{
    for (float v : m)
        PutFloat(bytes, v);
}

// The door model, as XML and as the packed bytes its conversion must give.
const char kDoorXml[] =
    "<model>\n"
    "  <object name=\"door\" model=\"door_mdl\" motion=\"Open\" color=\"0.5 1 0 0\"\n"
    "          local=\"1 0 0 0 1 0 0 0 1 10 20 0\" foo=\"bar\"/>\n"
    "</model>\n";

// Sections in layout order, back to back after the 64-byte header of (offset, count) pairs.
std::string Packed(const std::string (&sections)[8], const std::array<uint32_t, 8>& counts)
{
    // Each offset is the body size before its section is added, so it counts from the end of the
    // header, and nothing is aligned. For the door the string offsets begin at 39 and the nodes at
    // 39 + 28 = 67. An empty section still gets a pair, with the offset at which the next section
    // starts.
    std::string header;
    std::string body;
    for (int i = 0; i < 8; ++i) {
        Put32(header, static_cast<uint32_t>(body.size()));
        // Counts are entries, not bytes; an entry of the pool is one character, so the door's pool
        // has the count 39.
        Put32(header, counts[i]);
        body += sections[i];
    }
    return header + body;
}

// The door model's packed bytes.
std::string DoorBytes()
{
    std::string sections[8];
    // The order is part of the expected result, with a property's value ahead of its name. The
    // type object is stored once though both nodes use it, and sizeof includes the literal's final
    // zero, which gives 39 bytes.
    const char pool[] = "room\0object\0door\0door_mdl\0open\0bar\0foo";
    sections[0].assign(pool, sizeof(pool));
    // Start of each string in the pool: room and its zero take 5 bytes, so object starts at 5, and
    // its 7 bytes put door at 12.
    for (uint32_t offset : {0u, 5u, 12u, 17u, 26u, 31u, 35u})
        Put32(sections[1], offset);
    // The root: child range 1..2, name string 0, type string 1, no model or motion, and entry 0 of
    // the matrix and colour tables.
    PutNode(sections[2], {1, 2, 0, 0, 0, 0, 0, 0, 0, 1, -1, -1, 0, 0, 0, 1, 1});
    // The door: empty child range 2..2, property range 0..1, strings 2, 1, 3 and 4, and entry 1 of
    // the matrix and colour tables.
    PutNode(sections[2], {2, 2, 0, 0, 0, 1, 0, 0, 2, 1, 3, 4, 1, 1, 0, 1, 1});
    PutMatrix(sections[3], {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // The 12 numbers of local are three rows of three and then the translation; the fourth column
    // comes from the identity.
    PutMatrix(sections[3], {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 0, 1});
    // Colours are stored r g b a while the XML lists alpha first, so 0.5 1 0 0 becomes 1 0 0 0.5
    // after the root's white.
    for (float v : {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.5f})
        PutFloat(sections[4], v);
    Put32(sections[6], 6);  // foo
    Put32(sections[6], 5);  // bar
    // Sections 5 and 7, the animation speeds and clips, are empty for this model.
    return Packed(sections, {39, 7, 2, 2, 2, 0, 1, 0});
}

// `count` nodes in which node i lists every later node as its children: each child block lies
// after its parent and inside the table, but the blocks overlap.
std::string OverlappingChildrenBytes(uint32_t count)
{
    std::string sections[8];
    const char pool[] = "room\0object";
    sections[0].assign(pool, sizeof(pool));
    Put32(sections[1], 0);
    Put32(sections[1], 5);
    // Node i gets the range i + 1..count, and the last node the empty range count..count. With 4
    // nodes the ranges are 1..4, 2..4, 3..4 and 4..4, so node 3 is listed three times.
    for (uint32_t i = 0; i < count; ++i)
        PutNode(sections[2], {i + 1 < count ? i + 1 : count, count, 0, 0, 0, 0, 0, 0, i == 0 ? 0 : 1, 1, -1, -1, 0, 0,
                              0, 1, 1});
    PutMatrix(sections[3], {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    for (int i = 0; i < 4; ++i)
        PutFloat(sections[4], 1.0f);
    return Packed(sections, {static_cast<uint32_t>(sizeof(pool)), 2, count, 1, 1, 0, 0, 0});
}

// Where section i's (offset, count) pair and data lie in a packed layout.
uint32_t SectionOffset(const std::string& bytes, int i) { return Get32(bytes, 8 * i); }
// Stored offsets leave out the 64-byte header, so it is added back to index the whole byte string.
size_t SectionAt(const std::string& bytes, int i) { return 64 + SectionOffset(bytes, i); }

// ---- fixture --------------------------------------------------------------------------------

class SceneResourceTest : public cResourceLogTest {
protected:
    // The base may skip the test in its own SetUp, and the return then keeps the manager from
    // being used. The type and its alias are in place before a test mounts anything, so that
    // .rscene files can be matched to scenes.
    void SetUp() override
    {
        cResourceLogTest::SetUp();
        if (IsSkipped())
            return;
        cResourceManager* manager = GetResourceManager();
        manager->RegisterType("scene_resource", &cSceneResource::Create);
        manager->RegisterAlias("rscene", "scene_resource");
    }
    // Also runs after a failed ASSERT, so it removes whatever is still mounted and turns off a
    // byte swap that a test stopped half way would leave on for the next one.
    void TearDown() override
    {
        for (const std::string& mount : m_mounts)
            GetResourceManager()->RemoveResourceFile(mount);
        SetByteSwap(false);
        cResourceLogTest::TearDown();
    }

    // A resource converted from XML text, as a loose file is.
    static std::unique_ptr<cSceneResource> FromXml(const std::string& xml, const std::string& name = "room")
    {
        return SceneFromXml(xml, name);
    }

    // A resource whose location holds the bytes as a pack entry does (no file path).
    static std::unique_ptr<cSceneResource> FromPacked(const std::string& bytes, const std::string& name = "room")
    {
        return std::make_unique<cSceneResource>(name, MemoryLocation(bytes));
    }

    // Packs the loaded data into a fresh stream and returns its bytes, so that two scenes can be
    // compared whole.
    static std::string Written(const cSceneResource& resource)
    {
        cMemoryStream out;
        resource.WriteBinary(out);
        return StreamBytes(out);
    }

    // Records the path before adding it, so that TearDown removes the mount even when the test
    // stops early.
    void Mount(const std::string& enginePath)
    {
        m_mounts.push_back(enginePath);
        GetResourceManager()->AddResourceFile(enginePath);
    }
    // The path must be spelt exactly as it was given to Mount, since the erase needs an entry that
    // find can return. Dropping it from the list keeps TearDown from removing it a second time.
    void Unmount(const std::string& enginePath)
    {
        GetResourceManager()->RemoveResourceFile(enginePath);
        m_mounts.erase(std::find(m_mounts.begin(), m_mounts.end(), enginePath));
    }

    // Paths that are mounted and not yet unmounted.
    std::vector<std::string> m_mounts;
};

// Reads the string table through GetString in index order, so a comparison checks both the order
// of the strings and that equal ones are stored once.
std::vector<std::string> Strings(const cSceneData& data)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < data.m_stringOffsets.size(); ++i)
        out.emplace_back(data.GetString(static_cast<int32_t>(i)));
    return out;
}

// ---- conversion -----------------------------------------------------------------------------

TEST_F(SceneResourceTest, DoorModelConvertsToTheDescribedArrays)
{
    auto scene = FromXml(kDoorXml);
    const cSceneData* data = scene->GetData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Strings(*data), (std::vector<std::string>{"room", "object", "door", "door_mdl", "open", "bar", "foo"}));
    ASSERT_EQ(data->m_nodes.size(), 2u);
    const cSceneNode& root = data->m_nodes[0];
    EXPECT_STREQ(root.GetName(), "room");
    EXPECT_STREQ(root.GetType(), "object");
    EXPECT_EQ(root.m_firstChild, 1u);
    EXPECT_EQ(root.m_endChild, 2u);
    const cSceneNode& door = root.GetChild(0);
    EXPECT_STREQ(door.GetName(), "door");
    EXPECT_STREQ(door.GetType(), "object");
    EXPECT_STREQ(door.GetModel(), "door_mdl");
    // The XML says Open; the motion name is stored in lower case.
    EXPECT_STREQ(door.GetMotion(), "open");
    // Entry 0 is the root's white, so the first colour the model brings lands at 1. The matrix
    // index follows the same rule.
    EXPECT_EQ(door.m_color, 1u);
    EXPECT_EQ(door.GetColor().r, 1.0f);
    EXPECT_EQ(door.GetColor().g, 0.0f);
    EXPECT_EQ(door.GetColor().b, 0.0f);
    EXPECT_EQ(door.GetColor().a, 0.5f);
    EXPECT_EQ(door.m_matrix, 1u);
    EXPECT_EQ(door.GetMatrix().GetTranslation(), (cVector3{10, 20, 0}));
    ASSERT_EQ(door.PropertiesEnd() - door.PropertiesBegin(), 1);
    EXPECT_STREQ(data->GetString(door.PropertiesBegin()->m_name), "foo");
    EXPECT_STREQ(data->GetString(door.PropertiesBegin()->m_value), "bar");
    EXPECT_EQ(door.m_visible, 1);
    EXPECT_EQ(door.m_enabled, 1);
    // The pointer ties the node to its tables, which the getters above need to turn indices into
    // values.
    EXPECT_EQ(door.m_sceneData, data);

    // Byte for byte the layout built from the record tables.
    EXPECT_EQ(Written(*scene), DoorBytes());
}

TEST_F(SceneResourceTest, PackedDoorBytesReadAsTheSameTree)
{
    auto scene = FromPacked(DoorBytes());
    // FromPacked just hands over the bytes, and Load parses them; the scenes made by FromXml are
    // used without this call.
    EXPECT_TRUE(scene->Load());
    ASSERT_NE(scene->GetData(), nullptr);
    const cSceneNode* door = scene->FindNode("door", scene->GetRootNode());
    ASSERT_NE(door, nullptr);
    EXPECT_STREQ(door->GetModel(), "door_mdl");
    EXPECT_EQ(door->GetColor().a, 0.5f);
    EXPECT_EQ(door->m_sceneData, scene->GetData());
    // Writing the loaded tree again must reproduce the input, which shows that reading dropped and
    // reordered nothing.
    EXPECT_EQ(Written(*scene), DoorBytes());
    EXPECT_TRUE(m_log.empty());
}

TEST_F(SceneResourceTest, EmptyModelIsTheRootAlone)
{
    // An empty root element and an empty text both give the root node, with entry 0 of the matrix
    // and colour tables already in place.
    for (const char* xml : {"<model/>", ""}) {
        auto scene = FromXml(xml);
        const cSceneData& data = *scene->GetData();
        ASSERT_EQ(data.m_nodes.size(), 1u) << xml;
        ASSERT_EQ(data.m_matrices.size(), 1u);
        EXPECT_EQ(std::memcmp(&data.m_matrices[0], &kIdentityMatrix, sizeof(cMatrix)), 0);
        ASSERT_EQ(data.m_colors.size(), 1u);
        EXPECT_EQ(data.m_colors[0].r + data.m_colors[0].g + data.m_colors[0].b + data.m_colors[0].a, 4.0f);
        EXPECT_EQ(Strings(data), (std::vector<std::string>{"room", "object"}));
        EXPECT_EQ(data.m_nodes[0].GetChildCount(), 0u);
        EXPECT_EQ(data.m_nodes[0].m_visible, 1);
        EXPECT_EQ(data.m_nodes[0].m_model, -1);
    }
}

TEST_F(SceneResourceTest, TablesShareEqualEntries)
{
    // Colours share an entry when their components differ by no more than a 1/255 step, about
    // 0.0039. The second node is at most 0.001 away and reuses the first entry; the third is 0.01
    // away in red and gets its own. The translations 5 6 7 and 5 6 8 keep their matrices apart.
    auto scene = FromXml(
        "<m><a color=\"1 0.5 0.25 0\" local=\"1 0 0 0 1 0 0 0 1 5 6 7\"/>"
        "<b color=\"1 0.5009 0.2509 0.001\" local=\"1 0 0 0 1 0 0 0 1 5 6 7\"/>"
        "<c color=\"1 0.51 0.25 0\" local=\"1 0 0 0 1 0 0 0 1 5 6 8\"/></m>");
    const cSceneData& data = *scene->GetData();
    ASSERT_EQ(data.m_nodes.size(), 4u);
    // Within one 1/255 step: the first colour's entry, values included.
    EXPECT_EQ(data.m_nodes[1].m_color, data.m_nodes[2].m_color);
    // 0.5 and not 0.5009: the later node takes the stored value in place of its own.
    EXPECT_EQ(data.m_nodes[2].GetColor().r, 0.5f);
    EXPECT_NE(data.m_nodes[3].m_color, data.m_nodes[1].m_color);
    // The root's white and two distinct colours; the matrices likewise are the identity and two
    // more.
    EXPECT_EQ(data.m_colors.size(), 3u);
    EXPECT_EQ(data.m_nodes[1].m_matrix, data.m_nodes[2].m_matrix);
    EXPECT_NE(data.m_nodes[3].m_matrix, data.m_nodes[1].m_matrix);
    EXPECT_EQ(data.m_matrices.size(), 3u);
}

TEST_F(SceneResourceTest, ElementsAndAttributesMapOntoNodeFields)
{
    // Covers the mapping rules in one document: elements such as button become nodes with that
    // type, animation and add_motion fill the tables of the node around them, and unknown
    // attributes such as x and y become properties.
    auto scene = FromXml(
        "<m>"
        "  <add_motion name=\"root_clip\" first=\"1\" last=\"3\" length=\"2\" loop=\"true\"/>"
        "  <button name=\"a\" shader_req=\"must_be\" visible=\"0\" enable=\"false\" name=\"a2\" x=\"\" y=\"1\">"
        "    <animation name=\"wave\"/>"
        "    <animation speed=\"2.5x\"/>"
        "    <add_motion name=\"open\" first=\"0\" last=\"2.5\" length=\"1.5\">"
        "      <add_motion name=\"nested\"/>"
        "      <object name=\"inside_clip\"/>"
        "    </add_motion>"
        "    <object name=\"b\" shader_req=\"must_not_be\" visible=\"true\" enable=\"1\"/>"
        "    <sprite name=\"c\" shader_req=\"Must_Be\"/>"
        "  </button>"
        "  <object model=\"\" local=\"2 0 0\" color=\"0.25\"/>"
        "</m>");
    const cSceneData& data = *scene->GetData();
    // Depth first: the root's children first, then each node's own block when it is visited.
    ASSERT_EQ(data.m_nodes.size(), 5u);
    const cSceneNode& root = data.m_nodes[0];
    // Children of one parent must be contiguous to fit a half-open range, so button and object
    // take 1 and 2 before button's own children take 3 and 4.
    EXPECT_EQ(root.m_firstChild, 1u);
    EXPECT_EQ(root.m_endChild, 3u);
    ASSERT_EQ(root.ClipsEnd() - root.ClipsBegin(), 1);
    EXPECT_STREQ(root.ClipsBegin()->GetName(), "root_clip");
    EXPECT_EQ(root.ClipsBegin()->m_loop, 1u);

    const cSceneNode& a = data.m_nodes[1];
    EXPECT_STREQ(a.GetType(), "button");
    EXPECT_STREQ(a.GetName(), "a2");  // a later duplicate overwrites
    EXPECT_EQ(a.m_shaderRequirement, SHADER_REQUIREMENT_MUST_BE);
    EXPECT_EQ(a.m_visible, 0);
    EXPECT_EQ(a.m_enabled, 0);
    EXPECT_EQ(a.m_firstChild, 3u);
    EXPECT_EQ(a.m_endChild, 5u);
    ASSERT_EQ(a.PropertiesEnd() - a.PropertiesBegin(), 2);
    EXPECT_STREQ(data.GetString(a.PropertiesBegin()[0].m_name), "x");
    EXPECT_EQ(a.PropertiesBegin()[0].m_value, -1);  // empty value: no string
    EXPECT_STREQ(data.GetString(a.PropertiesBegin()[1].m_value), "1");
    ASSERT_EQ(a.AnimationSpeedsEnd() - a.AnimationSpeedsBegin(), 2);
    EXPECT_STREQ(data.GetString(a.AnimationSpeedsBegin()[0].m_name), "wave");
    // A missing speed defaults to 1; the next entry, 2.5x, is read up to the first character that
    // is not part of the number.
    EXPECT_EQ(a.AnimationSpeedsBegin()[0].m_speed, 1.0f);
    EXPECT_EQ(a.AnimationSpeedsBegin()[1].m_name, -1);
    EXPECT_EQ(a.AnimationSpeedsBegin()[1].m_speed, 2.5f);
    // The nested "add_motion" and the object inside the clip are ignored.
    ASSERT_EQ(a.ClipsEnd() - a.ClipsBegin(), 1);
    const cSceneClip& open = *a.ClipsBegin();
    EXPECT_STREQ(open.GetName(), "open");
    EXPECT_EQ(open.m_first, 0.0f);
    EXPECT_EQ(open.m_last, 2.5f);
    EXPECT_EQ(open.m_length, 1.5f);
    EXPECT_EQ(open.m_loop, 0u);
    EXPECT_EQ(data.m_clips.size(), 2u);

    const cSceneNode& unnamed = data.m_nodes[2];
    EXPECT_STREQ(unnamed.GetType(), "object");
    // A missing name and an empty model both end as -1, for which the getters give an empty
    // string.
    EXPECT_EQ(unnamed.m_name, -1);
    EXPECT_EQ(unnamed.m_model, -1);
    // Numbers that are missing: the identity's matrix entries, colour components 1.
    const cMatrix& m = unnamed.GetMatrix();
    // The attribute held 2 0 0, so just the first three matrix elements come from the text.
    EXPECT_EQ(m.m[0], 2.0f);
    EXPECT_EQ(m.m[5], 1.0f);
    EXPECT_EQ(m.m[10], 1.0f);
    EXPECT_EQ(m.m[15], 1.0f);
    // A single number is the alpha, which comes first in the XML order.
    EXPECT_EQ(unnamed.GetColor().a, 0.25f);
    EXPECT_EQ(unnamed.GetColor().r, 1.0f);

    EXPECT_STREQ(data.m_nodes[3].GetName(), "b");
    EXPECT_EQ(data.m_nodes[3].m_shaderRequirement, SHADER_REQUIREMENT_MUST_NOT_BE);
    EXPECT_EQ(data.m_nodes[3].m_visible, 1);
    EXPECT_EQ(data.m_nodes[3].m_enabled, 1);
    EXPECT_STREQ(data.m_nodes[4].GetType(), "sprite");
    // The value Must_Be is not recognized, because the keyword is compared with its case.
    EXPECT_EQ(data.m_nodes[4].m_shaderRequirement, SHADER_REQUIREMENT_NONE);
}

TEST_F(SceneResourceTest, DeepNestingConvertsWithoutRecursion)
{
    // Deep enough that one nested call per level would put 50000 frames on the stack.
    constexpr int kDepth = 50000;
    std::string xml;
    for (int i = 0; i < kDepth; ++i)
        xml += "<o>";
    for (int i = 0; i < kDepth; ++i)
        xml += "</o>";
    auto scene = FromXml(xml);
    const cSceneData& data = *scene->GetData();
    // The outermost element is the document's root, which the root node stands for.
    ASSERT_EQ(data.m_nodes.size(), static_cast<size_t>(kDepth));
    // In a chain node i has the single child i + 1; the last node has none and is left out.
    for (size_t i = 0; i + 1 < data.m_nodes.size(); ++i)
        ASSERT_EQ(data.m_nodes[i].m_firstChild, i + 1);
}

TEST_F(SceneResourceTest, ByteSwappedConversionKeepsSwappedStringOffsets)
{
    // The swap is on for the conversion alone, so the swapped words in the output come from the
    // data and not from the writer.
    SetByteSwap(true);
    auto scene = FromXml(kDoorXml);
    SetByteSwap(false);
    ASSERT_NE(scene->GetData(), nullptr);
    const std::string bytes = Written(*scene);
    const size_t offsets = SectionAt(bytes, 1);
    // String 1 starts at 5 and string 6 at 35, which is 0x23, so the swapped words carry those
    // values in the top byte.
    EXPECT_EQ(Get32(bytes, offsets + 4), 0x05000000u);
    EXPECT_EQ(Get32(bytes, offsets + 24), 0x23000000u);
    // Every other value stays little-endian.
    std::string expected = DoorBytes();
    for (int i = 0; i < 7; ++i)
        Set32(expected, offsets + 4 * i, __builtin_bswap32(Get32(expected, offsets + 4 * i)));
    EXPECT_EQ(bytes, expected);
}

// ---- packed form ----------------------------------------------------------------------------

TEST_F(SceneResourceTest, WrittenLayoutRoundTripsByteForByte)
{
    // This model puts at least one entry into each of the eight sections, so no table is tested
    // just in its empty state.
    auto scene = FromXml(
        "<m><a name=\"a\" color=\"0.5 0.5 0.5 0.5\"><add_motion name=\"go\" first=\"1\" last=\"2\" length=\"3\"/>"
        "<animation name=\"spin\" speed=\"4\"/><b name=\"b\" k=\"v\"/></a><c name=\"c\" local=\"0 1 0 -1 0 0 0 0 1 "
        "3 4 5\"/></m>");
    const std::string first = Written(*scene);
    cMemoryStream stream;
    stream.Write(first.data(), static_cast<uint32_t>(first.size()));
    // Reading begins at the current position, so the stream is wound back after the write.
    stream.Seek(0, 0);
    std::unique_ptr<cSceneData> read = scene->ReadBinary(stream);
    ASSERT_NE(read, nullptr);
    const cSceneData& original = *scene->GetData();
    EXPECT_EQ(read->m_strings, original.m_strings);
    EXPECT_EQ(read->m_stringOffsets, original.m_stringOffsets);
    ASSERT_EQ(read->m_nodes.size(), original.m_nodes.size());
    for (size_t i = 0; i < read->m_nodes.size(); ++i) {
        EXPECT_EQ(read->m_nodes[i].m_sceneData, nullptr);  // set by the loader, not the reader
        // Compares the 72-byte records without their first 8 bytes, where the back-pointer lies:
        // null in the fresh copy, set in the original.
        EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&read->m_nodes[i]) + 8,
                              reinterpret_cast<const char*>(&original.m_nodes[i]) + 8, 64),
                  0);
    }
    EXPECT_EQ(read->m_clips.size(), 1u);
    EXPECT_EQ(read->m_animationSpeeds.size(), 1u);

    // Written after a position that is not 0: the header goes to where the writer started.
    cMemoryStream prefixed;
    prefixed.Write("xyz", 3);
    scene->WriteBinary(prefixed);
    EXPECT_EQ(StreamBytes(prefixed), "xyz" + first);
    // The position must end behind the layout, so that a caller can go on writing there.
    EXPECT_EQ(prefixed.GetPosition(), prefixed.GetSize());

    auto reloaded = FromPacked(first);
    ASSERT_TRUE(reloaded->Load());
    EXPECT_EQ(Written(*reloaded), first);
}

TEST_F(SceneResourceTest, LoadedFromAPackEqualsLoadedLoose)
{
    cTempDir dir;
    const std::string xml =
        "<model><object name=\"door\" model=\"door_mdl\" motion=\"Open\"><add_motion name=\"open\" first=\"0\" "
        "last=\"1\" length=\"1\"/><handle name=\"knob\" color=\"1 0.5 0.5 0.5\"/></object><panel name=\"p\" "
        "local=\"1 0 0 0 1 0 0 0 1 4 5 6\"/></model>";
    // The capital in the file name checks that a lookup for door still finds it.
    dir.WriteFile("loose/Door.rscene", xml);
    const std::string folder = dir.EnginePath() + "\\loose";
    Mount(folder);
    cResource* loose = FindSceneResource("door");
    ASSERT_NE(loose, nullptr);
    auto* looseScene = dynamic_cast<cSceneResource*>(loose);
    ASSERT_NE(looseScene, nullptr);
    const std::string looseBytes = Written(*looseScene);
    // With no start node the path begins with the root's name: the root door, its child door, then
    // knob.
    ASSERT_NE(looseScene->FindNode("door/door/knob", nullptr), nullptr);
    // The test still reads looseScene afterwards, so the object has to outlive the release while
    // its folder is mounted.
    ReleaseResource(loose);
    // The last release frees the data of a loose file.
    EXPECT_EQ(looseScene->GetData(), nullptr);

    cMemoryStream pack;
    // The pack is built when the scene holds no data, and while the folder is still mounted as its
    // source.
    ASSERT_TRUE(GetResourceManager()->BuildResourceFile(folder, pack, 0));
    // Without this the loose file could still answer the lookup for door below.
    Unmount(folder);
    dir.WriteFile("door.pack", StreamBytes(pack));
    Mount(dir.EnginePath() + "\\door.pack");
    cResource* packed = FindSceneResource("door");
    ASSERT_NE(packed, nullptr);
    auto* packedScene = dynamic_cast<cSceneResource*>(packed);
    ASSERT_NE(packedScene, nullptr);
    // An empty path shows that the scene came from the pack and not from the folder.
    EXPECT_TRUE(packedScene->GetLocation().GetPath().empty());
    EXPECT_EQ(Written(*packedScene), looseBytes);
    const cSceneNode* knob = packedScene->FindNode("door/door/knob", nullptr);
    ASSERT_NE(knob, nullptr);
    EXPECT_STREQ(knob->GetType(), "handle");
    EXPECT_EQ(knob->GetColor().r, 0.5f);
    ReleaseResource(packed);
    // The message is evaluated just when the check fails, so front() is not called on an empty
    // log.
    EXPECT_TRUE(m_log.empty()) << m_log.front();
}

TEST_F(SceneResourceTest, FindNodeTakesTheFirstMatchAndNeverBacktracks)
{
    auto scene = FromXml(
        "<m><a name=\"a\"><object name=\"x\"/></a><a name=\"a\"><object name=\"b\"/></a>"
        "<object/><object name=\"d\"><object name=\"e\"/></object></m>");
    const cSceneNode* root = scene->GetRootNode();
    const cSceneData& data = *scene->GetData();
    struct cCase {
        const char* path;
        // False passes no start node, and the path must then begin with the root's name.
        bool fromRoot;
        const cSceneNode* expected;
    };
    // The order is root, a, a, the unnamed object, d, and then their children x, b and e, hence
    // the indices 1, 3 and 4.
    const cSceneNode& firstA = data.m_nodes[1];
    const cSceneNode& d = data.m_nodes[4];
    // An empty segment matches a child without a name. Once room is matched in the path room,
    // nothing is left, so the search looks for an unnamed child and returns node 3, not the root.
    // A trailing slash adds no segment, so a/ equals a. Case counts, which rules out Room.
    const cCase cases[] = {
        {"a/b", true, nullptr},  // the first "a" has no "b"; the second is not tried
        {"a/x", true, &firstA.GetChild(0)},
        {"a", true, &firstA},
        {"a/", true, &firstA},
        {"d/e", true, &d.GetChild(0)},
        {"d/e/f", true, nullptr},
        {"", true, &data.m_nodes[3]},  // the first unnamed child
        {"room/a/x", false, &firstA.GetChild(0)},
        {"room", false, &data.m_nodes[3]},
        {"Room/a", false, nullptr},
        {"a/x", false, nullptr},
    };
    for (const cCase& c : cases)
        EXPECT_EQ(scene->FindNode(c.path, c.fromRoot ? root : nullptr), c.expected) << c.path;
    // A node other than the root can be the start; the path is then relative to its children.
    EXPECT_EQ(scene->FindNode("x", &firstA), &firstA.GetChild(0));

    // A resource that was not loaded has no nodes to search and must answer with null.
    cSceneResource unloaded("room", cResourceLocation());
    EXPECT_EQ(unloaded.FindNode("room", nullptr), nullptr);
}

// ---- bad input ------------------------------------------------------------------------------

TEST_F(SceneResourceTest, DamagedPackedLayoutsAreRefused)
{
    const std::string door = DoorBytes();
    const size_t nodes = SectionAt(door, 2);
    const size_t node1 = nodes + 72;
    struct cCase {
        const char* what;
        std::string bytes;
        // Part of the expected error line, naming the section, string or node at which reading
        // stops.
        const char* message;
    };
    // Overwrites one 32-bit word in a copy. A section's offset lies at 8 * section and its count 4
    // bytes later; in a node the ranges start at +8, each end 4 bytes after its start. So node1 +
    // 28 is the end of the property range, raised to 2 where the table holds 1.
    auto with = [&](size_t at, uint32_t value) {
        std::string bytes = door;
        Set32(bytes, at, value);
        return bytes;
    };
    std::string unterminated = door;
    unterminated[SectionAt(door, 0) + 38] = 'x';  // the pool's last zero: "foo" runs off the end
    // Several values sit on the first step outside: string offset 39 in a pool of 39 bytes, matrix
    // index 2 in a table of 2. The matrix offset 0xFFFFFFF0 tests the sum instead: with its 128
    // bytes added in 32 bits it would wrap to 0x70 and seem to fit.
    const cCase cases[] = {
        {"header cut short", door.substr(0, 40), "header"},
        {"nothing after the header", door.substr(0, 64), "section 0"},
        {"pool past the data", with(4, 5000), "section 0"},
        {"node count past the data", with(2 * 8 + 4, 40), "section 2"},
        {"matrix section past the data", with(3 * 8, 0xFFFFFFF0u), "section 3"},
        {"clip count past the data", with(7 * 8 + 4, 0x7FFFFFFFu), "section 7"},
        {"string offset outside the pool", with(SectionAt(door, 1) + 8, 39), "string 2"},
        {"string without its terminator", unterminated, "string 6"},
        {"children past the node table", with(nodes + 12, 3), "node 0"},
        {"children reversed", with(nodes + 8, 3), "node 0"},
        {"a child block pointing back (cycle)", with(node1 + 8, 0) /* node 1 -> children 0..2 */, "node 1"},
        {"a node its own child", with(nodes + 8, 0), "node 0"},
        // A builder visiting every child would visit 2^39 nodes.
        {"nodes listed under more than one parent", OverlappingChildrenBytes(40), "node 1: its children are"},
        {"properties past their table", with(node1 + 28, 2), "node 1"},
        {"animation speeds past their table", with(node1 + 20, 1), "node 1"},
        {"clips past their table", with(node1 + 36, 1), "node 1"},
        {"matrix index past the table", with(node1 + 56, 2), "node 1"},
        {"colour index past the table", with(node1 + 60, 7), "node 1"},
    };
    for (const cCase& c : cases) {
        // Emptied per case, so that exactly one line can be demanded below.
        m_log.clear();
        auto scene = FromPacked(c.bytes);
        EXPECT_FALSE(scene->Load()) << c.what;
        // A refused load leaves no partial data, so both getters give null and the search finds
        // nothing.
        EXPECT_EQ(scene->GetData(), nullptr) << c.what;
        EXPECT_EQ(scene->GetRootNode(), nullptr) << c.what;
        EXPECT_EQ(scene->FindNode("room/door", nullptr), nullptr) << c.what;
        ASSERT_EQ(m_log.size(), 1u) << c.what;
        EXPECT_NE(m_log[0].find("Error"), std::string::npos) << m_log[0];
        EXPECT_NE(m_log[0].find(c.message), std::string::npos) << c.what << ": " << m_log[0];
        // Without data the pack writer gets the raw bytes back.
        cMemoryStream raw;
        scene->ReadData(raw);
        EXPECT_EQ(StreamBytes(raw), c.bytes) << c.what;
    }
}

TEST_F(SceneResourceTest, StringIndicesOutsideTheTableReadAsEmpty)
{
    // Bad string indices, unlike bad matrix or colour indices, do not stop the load. The table
    // holds 7 strings, so index 7 is the first one outside.
    std::string bytes = DoorBytes();
    const size_t node1 = SectionAt(bytes, 2) + 72;
    Set32(bytes, node1 + 40, 7);            // name: one past the table
    Set32(bytes, node1 + 48, 0x80000000u);  // model: a large negative index
    Set32(bytes, node1 + 52, static_cast<uint32_t>(-1));
    auto scene = FromPacked(bytes);
    ASSERT_TRUE(scene->Load());
    const cSceneNode& door = scene->GetRootNode()->GetChild(0);
    EXPECT_STREQ(door.GetName(), "");
    EXPECT_STREQ(door.GetModel(), "");
    EXPECT_STREQ(door.GetMotion(), "");
    EXPECT_STREQ(door.GetType(), "object");
    // The door's name now reads as empty, so the empty path finds it.
    EXPECT_EQ(scene->FindNode("", scene->GetRootNode()), &door);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(SceneResourceTest, LooseFileLoadingAndItsFailures)
{
    cTempDir dir;
    dir.WriteFile("door.rscene", kDoorXml);
    dir.WriteFile("broken.rscene", "model without tags");
    // Names the scene room whatever the file is called, so that door.rscene can be compared with
    // DoorBytes. Load is expected to fail just for the file that does not exist.
    auto load = [&](const std::string& file) {
        auto scene = std::make_unique<cSceneResource>(
            "room", cResourceLocation(cSharedRef<cStream>(), dir.EnginePath() + "\\" + file, std::string(), false));
        EXPECT_EQ(scene->Load(), file != "missing.rscene") << file;
        return scene;
    };
    auto door = load("door.rscene");
    EXPECT_EQ(Written(*door), DoorBytes());
    EXPECT_TRUE(door->Unload());
    EXPECT_EQ(door->GetData(), nullptr);

    // A file that does not parse: the root alone, and an error line.
    auto broken = load("broken.rscene");
    ASSERT_NE(broken->GetData(), nullptr);
    // Load still returned true: text that does not parse leaves a usable scene with an empty
    // model.
    EXPECT_EQ(broken->GetData()->m_nodes.size(), 1u);
    EXPECT_TRUE(Logged("\"room\" is not a valid model"));

    // A file that cannot be read leaves the data as it was.
    auto missing = load("missing.rscene");
    EXPECT_EQ(missing->GetData(), nullptr);

    // Without a source or a path the data cannot come back, so it is kept.
    auto kept = FromXml(kDoorXml);
    EXPECT_TRUE(kept->Unload());
    EXPECT_NE(kept->GetData(), nullptr);
}

// The demo's location script, its strings and a location scene, each cut to half its bytes: the
// loaders keep what was read and warn once, naming the file; the whole files load in silence.
TEST_F(SceneResourceTest, DemoFilesCutInHalfWarnOnceNamingTheFile)
{
    struct cCase {
        const char* source;  // in the demo folder
        const char* file;    // as mounted
        bool scene;
    };
    const cCase cases[] = {
        {"data/scripts/location_1_1.xml", "location_1_1.xml", false},
        {"localization.en/strings.xml", "strings.xml", false},
        {"data/scenes/location_1_1.rscene", "location_1_1.rscene", true},
    };
    cTempDir dir;
    for (const cCase& c : cases) {
        std::ifstream in(std::string(CURIO_DEMO_DIR) + "/" + c.source, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A source that could not be opened yields no bytes and stops the test here.
        ASSERT_GT(bytes.size(), 100u) << c.source;
        dir.WriteFile(std::string("cut/") + c.file, bytes.substr(0, bytes.size() / 2));
        dir.WriteFile(std::string("whole/") + c.file, bytes);
    }
    // Both folders use the same file names, so one is unmounted before the other is mounted.
    for (const char* folder : {"whole", "cut"}) {
        Mount(dir.EnginePath() + "\\" + folder);
        for (const cCase& c : cases) {
            SCOPED_TRACE(std::string(folder) + "/" + c.file);
            m_log.clear();
            // Takes the part before the first dot. The script and the scene both come out as
            // location_1_1 and are told apart by their type.
            const std::string name = std::string(c.file).substr(0, std::string(c.file).find('.'));
            // Declared inside the loop, so it is gone before the folder is unmounted.
            cResourceHandle handle;
            if (c.scene)
                handle.AssignScene(name);
            else
                handle.AssignXml(name);
            ASSERT_TRUE(handle);
            // What was read is kept.
            if (c.scene)
                EXPECT_GT(static_cast<cSceneResource*>(handle.Get())->GetData()->m_nodes.size(), 1u);
            else
                EXPECT_NE(static_cast<cXmlResource*>(handle.Get())->GetDocument().m_root.m_firstChild, nullptr);
            // Counts the lines that start with the warning prefix and name the folder, the file
            // and the cut; each match adds 1.
            size_t warnings = 0;
            for (const std::string& line : m_log)
                warnings += line.find("Warning: ") == 0 && line.find(std::string(folder) + "\\" + c.file +
                                                                      "\" is cut short: its data ends with ") !=
                                                                std::string::npos;
            EXPECT_EQ(warnings, std::string(folder) == "cut" ? 1u : 0u);
            // No line may exist beyond the counted warnings, so the log is empty for the whole
            // files.
            EXPECT_EQ(m_log.size(), warnings);
        }
        Unmount(dir.EnginePath() + "\\" + folder);
    }
}

TEST_F(SceneResourceTest, RegistersInTheSceneRegistry)
{
    cSceneResource scene("door_scene_test", cResourceLocation());
    scene.Register();
    EXPECT_EQ(GetSceneResourceRegistry().Entries().count("door_scene_test"), 1u);
    scene.Unregister();
    EXPECT_EQ(GetSceneResourceRegistry().Entries().count("door_scene_test"), 0u);
    EXPECT_STREQ(scene.GetTypeName(), "scene_resource");
    EXPECT_TRUE(scene.IsCompressible());
    EXPECT_FALSE(scene.CanWriteUnloaded());
    // Goes through the alias registered in SetUp. The caller owns the returned object, hence the
    // delete, which does nothing if the cast gave null.
    auto* created = dynamic_cast<cSceneResource*>(
        GetResourceManager()->CreateResourceForAlias("rscene", "x", cResourceLocation()));
    EXPECT_NE(created, nullptr);
    delete created;
}

} // namespace
