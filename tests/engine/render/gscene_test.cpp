/*
 * Builds gscene files in memory with cGSceneBytes and checks that cGSceneData::Read fills its
 * tables from good ones and refuses damaged ones, that SwapGScene produces the same bytes as a
 * file built swapped, and that cGSceneResource loads, keeps, writes and releases such data. Parse
 * does the reading for the tests. SampleScene supplies static nodes, a track and a shape;
 * AnimatedScene supplies morph, texture-frame and skin data for the damage table. That table finds
 * its bytes through FieldAt by section, record and word, so it depends on the order in which
 * AnimatedScene adds its records.
 */
#include "engine/render/gscene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/core/stream.h"
#include "engine/render/directx_index_buffer.h"
#include "engine/render/directx_vertex_buffer.h"
#include "engine/resources/resource_manager.h"
#include "tests/engine/render/gscene_test_support.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/support/byte_builder.h"

namespace {

// Returns null when the reader refuses the bytes; the reason then goes to `error` if the caller
// passed one.
std::unique_ptr<cGSceneData> Parse(const std::string& bytes, std::string* error = nullptr)
{
    cMemoryStream stream;
    stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Writing leaves the stream at its end, and the reader starts at the current position.
    stream.Seek(0, 0);
    std::string message;
    auto data = cGSceneData::Read(stream, message);
    if (error != nullptr)
        *error = message;
    return data;
}

// A scene with a little of everything: two nodes named "box" (the later wins), an FVF buffer of
// position, normal and one texture set, a declaration buffer, a motion track and a shape.
cGSceneBytes SampleScene()
{
    cGSceneBytes g;
    const uint32_t tex = g.AddString("wood");
    g.Add(2, {tex});
    g.Add(9, {3, 1});
    g.AddPart(0, 1, 0, 1, 0, 1);
    // vertex buffer 0: FVF 0x112, 3 vertices of 8 floats
    std::vector<cWord> v;
    // The value encodes its place, vertex * 10 + float, so a wrong stride or offset shows up as a
    // wrong number: the last float of the last vertex is 27.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 8; ++k)
            v.push_back(cWord(static_cast<float>(i * 10 + k)));
    g.AddVertexBuffer(0x112, 0, 0, 3, v);
    // vertex buffer 1: declaration of a float3 position and a colour
    const uint32_t e0 = g.AddElement(0, 0, GPUDECLTYPE_FLOAT3, GPUDECLUSAGE_POSITION, 0);
    g.AddElement(0, 12, GPUDECLTYPE_D3DCOLOR, GPUDECLUSAGE_COLOR, 0);
    const uint32_t e2 = g.AddEndElement();
    // The element range is half open and includes the closing record, hence e2 + 1. Position and
    // colour take 12 + 4 bytes, which gives a stride of 16.
    g.AddVertexBuffer(0xFFFFFFFF, e0, e2 + 1, 2,
                      {cWord(1.0f), cWord(2.0f), cWord(3.0f), cWord::Unchanged(0xFF102030), cWord(4.0f), cWord(5.0f),
                       cWord(6.0f), cWord::Unchanged(0x80405060)});
    g.AddIndexBuffer({0, 1, 2});
    g.AddMeshNode("box", 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 3);
    g.AddMeshNode("box", 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 3);
    // A node that draws nothing: its part, vertex and index ranges are empty. It names vertex
    // buffer 7 and index buffer 9, which this scene does not have, and must load all the same.
    g.AddMeshNode("dummy", 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 9, 0, 0);
    g.Add(7, {0.0f});
    g.Add(7, {1.0f});
    g.Add(11, {1.0f, 2.0f, 3.0f});
    g.Add(11, {4.0f, 5.0f, 6.0f});
    g.Add(11, {7.0f, 8.0f, 9.0f});
    g.Add(12, {0.0f, 0.0f, 0.0f, 1.0f});
    // Word 0 comes back as sceneWord and word 1 names the track. The pairs after them are
    // half-open key ranges: the second pair, 0 to 1, is read back as translationKeys.
    g.Add(4, {cWord::Unchanged(0xCAFEF00D), g.AddString("walk"), 0, 2, 0, 1, 0, 1, 0, 0, 0, 0});
    g.Add(5, {cWord::Unchanged(7), cWord::Unchanged(8), g.AddString("door"), 3, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0,
              3, 0, 3});
    // Three 16-bit values make 6 bytes, so this section does not fill a whole number of 32-bit
    // words.
    g.AddValue16(0);
    g.AddValue16(1);
    g.AddValue16(2);
    return g;
}

// Adds nothing to the fixture; it gives the tests here a suite of their own.
class GSceneTest : public cGraphicsTest {};

} // namespace

TEST_F(GSceneTest, AllZeroFileGivesEmptyTables)
{
    Open();
    // 220 bytes are exactly one header. With zero for the sizes and offsets no section has
    // content, which is a valid empty scene and not an error, and lookups in it return null.
    auto data = Parse(std::string(220, '\0'));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->meshNodes.empty());
    EXPECT_TRUE(data->stringPool.empty());
    EXPECT_EQ(data->GetVertexBufferCount(), 0u);
    EXPECT_EQ(data->GetIndexBufferCount(), 0u);
    EXPECT_EQ(data->FindMeshNode("dummy"), nullptr);
    EXPECT_EQ(data->FindMotionTrack(""), nullptr);
    EXPECT_EQ(data->FindCollisionShape(""), nullptr);
}

TEST_F(GSceneTest, HandBuiltSceneLoads)
{
    Open();
    cGSceneBytes g = SampleScene();
    g.padding = 12;  // offsets count from 220, the geometry base from the end of the last section
    auto data = Parse(g.Build());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->header.leadingWord, 0x01020304u);
    EXPECT_EQ(data->header.words[1], 0x22222222u);
    ASSERT_EQ(data->meshNodes.size(), 3u);
    // Two nodes are called "box" and the later one is found. Names are compared with case, so
    // "Box" below finds nothing.
    EXPECT_EQ(data->FindMeshNode("box"), &data->meshNodes[1]);
    EXPECT_EQ(data->meshNodes[1].sceneWord, 0xDEADBEEFu);
    EXPECT_EQ(data->meshNodes[1].boundsMax.y, 1.0f);
    EXPECT_EQ(data->FindMeshNode("dummy"), &data->meshNodes[2]);
    EXPECT_EQ(data->FindMeshNode("Box"), nullptr);
    const cGSceneMotionTrack* walk = data->FindMotionTrack("walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->translationKeys.end, 1u);
    EXPECT_EQ(walk->sceneWord, 0xCAFEF00Du);
    const cGSceneCollisionShape* door = data->FindCollisionShape("door");
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->kind, 3u);
    EXPECT_EQ(door->points.Size(), 3u);
    EXPECT_EQ(data->vectors3[2].z, 9.0f);
    EXPECT_EQ(data->values16[2], 2u);
    EXPECT_STREQ(data->GetString(data->textureNames[0]), "wood");
    EXPECT_EQ(data->stageSettings[0].addressU, 3u);
    EXPECT_EQ(GetGSceneDataOf(door), data.get());
    EXPECT_EQ(GetGSceneDataOf(data->FindMeshNode("box")), data.get());
    EXPECT_EQ(GetGSceneDataOf(walk), data.get());
    // A node outside any loaded scene has no owner, even though its type is right.
    cGSceneMeshNode stranger;
    EXPECT_EQ(GetGSceneDataOf(&stranger), nullptr);

    ASSERT_EQ(data->GetVertexBufferCount(), 2u);
    cDirectXVertexBuffer* fvf = data->GetVertexBuffer(0);
    EXPECT_EQ(fvf->GetStride(), 32u);
    EXPECT_EQ(fvf->GetCount(), 3u);
    const float* vertices = static_cast<const float*>(fvf->Lock(0, 0, 1));
    ASSERT_NE(vertices, nullptr);
    // Vertex 2, float 7: 2 * 10 + 7 = 27, which holds only if the 32-byte stride was applied.
    EXPECT_EQ(vertices[8 * 2 + 7], 27.0f);
    fvf->Unlock();
    cDirectXVertexBuffer* declared = data->GetVertexBuffer(1);
    // A buffer described by an element list has no FVF and reports -1.
    EXPECT_EQ(declared->GetFVF(), -1);
    EXPECT_EQ(declared->GetStride(), 16u);
    const uint8_t* colour = static_cast<const uint8_t*>(declared->Lock(1, 1, 1));
    ASSERT_NE(colour, nullptr);
    uint32_t packed;
    // The colour follows the 12 bytes of the position. The lock began at vertex 1, so this is the
    // second colour of the sample.
    std::memcpy(&packed, colour + 12, 4);
    EXPECT_EQ(packed, 0x80405060u);
    declared->Unlock();
    cDirectXIndexBuffer* indices = data->GetIndexBuffer(0);
    ASSERT_EQ(indices->GetCount(), 3u);
    const uint16_t* index = indices->Lock(0, 0, 1);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index[2], 2u);
    indices->Unlock();
    EXPECT_EQ(data->GetVertexBuffer(7), nullptr);
}

TEST_F(GSceneTest, ReleasedDataIsNoLongerAnOwner)
{
    auto data = Parse(SampleScene().Build());
    ASSERT_NE(data, nullptr);
    const cGSceneMeshNode* node = data->FindMeshNode("box");
    // After this the node pointer dangles. The lookup has to answer from the address alone, and
    // destroying the scene must have removed its entry.
    data.reset();
    EXPECT_EQ(GetGSceneDataOf(node), nullptr);
}

TEST(GSceneSwap, WriterOutputEqualsHandSwappedFile)
{
    cGSceneBytes g = SampleScene();
    // A skinned node's data, so that the 76-byte bind records and their followers are covered.
    g.Add(21, {g.AddString("bone"), 0, 1, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 5.0f,
               6.0f, 7.0f, 1.0f});
    // Follows the bind record on purpose: 3 words and 16 floats make 76 bytes, and a wrong record
    // size there would shift what comes after.
    g.Add(22, {0, 0.5f});
    g.Add(16, {1, 2, 0, 1, 0, 0, 0, 0});
    g.Add(10, {0.25f, 0.75f});
    g.AddClip("open", 0.0f, 1.0f, 2.0f, 1);
    g.Add(14, {0.25f, 0.5f, 8, 4});
    g.Add(15, {0, 0});
    g.Add(17, {0, 1});
    g.Add(18, {0, 0, 9});
    g.Add(19, {4, 0, 0, 0, 0, 0, 0});
    g.Add(20, {4, 0, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0, 0});
    cMemoryStream input;
    const std::string bytes = g.Build();
    input.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    input.Seek(0, 0);
    cMemoryStream output;
    ASSERT_TRUE(SwapGScene(input, output));
    const std::string expected = g.Build(true);
    // Sizes are compared first, so a missing or surplus section is reported as a number before the
    // bytes are compared.
    EXPECT_EQ(output.GetSize(), expected.size());
    EXPECT_EQ(StreamBytes(output), expected);
}

TEST(GSceneSwap, FvfVertexSwapsEightFloats)
{
    cGSceneBytes g;
    std::vector<cWord> v;
    // The half keeps each float away from zero. Zero has the same bytes in both orders, so a word
    // that was skipped would go unnoticed.
    for (int k = 0; k < 16; ++k)
        v.push_back(cWord(k + 0.5f));
    g.AddVertexBuffer(0x112, 0, 0, 2, v);
    cMemoryStream input, output;
    const std::string bytes = g.Build();
    input.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    input.Seek(0, 0);
    ASSERT_TRUE(SwapGScene(input, output));
    EXPECT_EQ(StreamBytes(output), g.Build(true));
    // Header, one 16-byte vertex buffer record and 2 vertices of 32 bytes: 300 bytes in all.
    EXPECT_EQ(output.GetSize(), 220u + 16u + 64u);
}

TEST(GSceneSwap, UnparsableInputWritesNothing)
{
    cMemoryStream input, output;
    // Five bytes cannot hold the 220-byte header. The output has to stay empty, so input must be
    // parsed before the first write.
    input.Write("short", 5);
    input.Seek(0, 0);
    EXPECT_FALSE(SwapGScene(input, output));
    EXPECT_EQ(output.GetSize(), 0u);
}

class GSceneResourceTest : public cGraphicsTest {
protected:
    void TearDown() override
    {
        // The switch is global, so it is reset here and not at the end of a test, where a failed
        // ASSERT would skip it and later tests would write swapped files.
        SetByteSwap(false);
        cGraphicsTest::TearDown();
    }
    std::unique_ptr<cGSceneResource> Make(const std::string& name, const std::string& bytes)
    {
        return std::make_unique<cGSceneResource>(name, MemoryLocation(bytes));
    }
};

TEST_F(GSceneResourceTest, WriteDataKeepsOrSwapsTheBytes)
{
    const std::string bytes = SampleScene().Build();
    // The resource is never loaded here: WriteData works from its source bytes, which is what
    // CanWriteUnloaded promises. With the switch off they are copied as they are, with it on they
    // equal the file built swapped.
    auto resource = Make("s", bytes);
    EXPECT_TRUE(resource->CanWriteUnloaded());
    EXPECT_TRUE(resource->IsCompressible());
    EXPECT_STREQ(resource->GetTypeName(), "gscene");
    cMemoryStream plain;
    resource->WriteData(plain);
    EXPECT_EQ(StreamBytes(plain), bytes);
    SetByteSwap(true);
    cMemoryStream swapped;
    resource->WriteData(swapped);
    EXPECT_EQ(StreamBytes(swapped), SampleScene().Build(true));
}

TEST_F(GSceneResourceTest, LoadUnloadAndRegistry)
{
    if (cResourceManager::IsShuttingDown())
        GTEST_SKIP() << "needs a process whose resource manager was never destroyed";
    Open();
    cGSceneResource::RegisterType();
    const cResourceLocation none;
    cResource* created = GetResourceManager()->CreateResourceForAlias("gscene", "made", none);
    ASSERT_NE(created, nullptr);
    EXPECT_STREQ(created->GetTypeName(), "gscene");
    // Creating by alias hands the object to the caller, who has to delete it.
    delete created;

    auto resource = Make("scene_a", SampleScene().Build());
    resource->Register();
    // Finding the resource also loads it and takes a reference: the data is there without a call
    // to Load, and a single Release below brings the count to 0.
    cGSceneResource* found = FindGSceneResource("scene_a");
    ASSERT_EQ(found, resource.get());
    ASSERT_NE(found->GetData(), nullptr);
    const cGSceneData* first = found->GetData();
    EXPECT_NE(first->FindMeshNode("box"), nullptr);

    // A damaged file keeps the data loaded before; so does a location that cannot be read.
    resource->GetLocation().SetSource(NewMemoryStream(std::string(100, '\0')));
    EXPECT_TRUE(resource->Load());
    // The same pointer as before, so the old data was kept and not read anew. Load returns true in
    // both failing cases, which means its result does not tell whether new data arrived.
    EXPECT_EQ(resource->GetData(), first);
    EXPECT_TRUE(Logged("gscene \"scene_a\" refused: the file has 100 bytes"));
    resource->GetLocation().SetSource(nullptr);
    EXPECT_TRUE(resource->Load());
    EXPECT_EQ(resource->GetData(), first);

    // At a count of 0 the data is unloaded, but the object stays alive because the test owns it.
    EXPECT_EQ(GetResourceManager()->Release(found), 0);
    EXPECT_EQ(resource->GetData(), nullptr);
    // Taken out of the registry while the object still exists, so that no entry points to it after
    // the test.
    resource->Unregister();
    EXPECT_EQ(FindGSceneResource("scene_a"), nullptr);
}

// ---- damaged files ------------------------------------------------------------------------------

namespace {

using byte_builder::Set32;

// A morphing node, a texture-frame node and a skinned node over one buffer of 4 positions.
cGSceneBytes AnimatedScene()
{
    cGSceneBytes g;
    std::vector<cWord> v;
    for (int i = 0; i < 4 * 3; ++i)
        v.push_back(cWord(static_cast<float>(i)));
    g.AddVertexBuffer(0x002, 0, 0, 4, v);
    g.AddIndexBuffer({0, 1, 2, 1, 2, 3});
    g.AddPart(0, 2, 0, 0, 0, 0);
    // Nine texture names, more than a part may use. The damage case that sets a part's count to 9
    // then passes the range check and reaches the limit on stages.
    for (int i = 0; i < 9; ++i)
        g.Add(2, {0});
    g.Add(7, {0.0f});
    g.Add(7, {1.0f});
    for (int i = 0; i < 8; ++i)
        g.Add(11, {0.0f, 0.0f, 0.0f});
    // Two keys of four values, one for each vertex of the node, over the eight vectors added
    // above.
    g.Add(17, {0, 4});
    g.Add(17, {4, 8});
    g.Add(18, {0, 0, 0});
    g.Add(15, {0, 1});
    g.AddMeshNode("morph", 0, 1, 1, 0, 0, 0, 0, 2, 0, 0, 4, 0, 0, 6);
    g.Add(14, {0.25f, 0.5f, 8, 4});
    g.AddMeshNode("frames", 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 6);
    g.Add(20, {1, 0, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1, 2});
    // Words 12 and 13 are the half-open range of children. Bone 0 has bone 1 as its child; the
    // range 2 to 2 here is empty and ends the chain.
    g.Add(20, {2, 1, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2, 2});
    g.Add(22, {3, 1.0f});
    g.Add(21, {g.AddString("root"), 0, 1, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f,
               0.0f, 0.0f, 0.0f, 1.0f});
    g.Add(19, {1, 0, 0, 0, 0, 0, 0});
    g.Add(16, {0, 0, 0, 1, 0, 1, 0, 1});
    g.AddMeshNode("skin", 0, 1, 3, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 6);
    return g;
}

// Where a record field lies in the little-endian file built without padding.
size_t FieldAt(const std::string& bytes, int section, uint32_t record, uint32_t word)
{
    // The header starts with one word, followed by an offset and a size for each section, so the
    // entry for section 3 begins at byte 4 + 8 * 3 = 28.
    uint32_t offset;
    std::memcpy(&offset, bytes.data() + 4 + 8 * section, 4);
    // Offsets count from the end of the 220-byte header. For the second node's vertex buffer index
    // (section 3, record 1, word 16) this adds one record size and 64 bytes.
    return 220 + offset + record * cGSceneBytes::kSizes[section] + 4 * word;
}

} // namespace

TEST_F(GSceneTest, DamagedFilesAreRefused)
{
    Open();
    const std::string good = AnimatedScene().Build();
    // The undamaged file must load first; otherwise a refusal below would say nothing about the
    // damage.
    ASSERT_NE(Parse(good), nullptr);
    const uint32_t sectionsEnd = static_cast<uint32_t>(FieldAt(good, 22, 0, 0) - 220);
    // `damage` edits a copy of the good file in place, and `error` is a part of the message that
    // the refusal must contain.
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        const char* error;
    };
    const Case cases[] = {
        {"short header", [](std::string& b) { b.resize(219); }, "fewer than its 220-byte header"},
        {"section past the end", [&](std::string& b) { Set32(b, 4 + 8 * 11 + 4, 0x10000000); }, "section 11"},
        {"offset past the end", [&](std::string& b) { Set32(b, 4 + 8 * 3, 0xFFFFFF00); }, "section 3"},
        {"geometry table past the end", [&](std::string& b) { Set32(b, 188 + 8, sectionsEnd + 4000); },
         "geometry table 1"},
        {"vertex data past the end", [&](std::string& b) { b.resize(b.size() - 3); }, "index buffer 0"},
        {"vertex count past the end",
         [&](std::string& b) {
             // Section 22 holds one 8-byte record, so the first vertex buffer record starts 8
             // bytes on, with its count at byte 12. 0x40000000 vertices of 12 bytes are
             // 0x300000000 bytes; cut to 32 bits that is 0, which would seem to fit.
             Set32(b, FieldAt(b, 22, 0, 0) + 8 + 12, 0x40000000);
         },
         "vertex buffer 0 (1073741824 vertices"},
        {"vertices of 0 bytes",
         [&](std::string& b) {
             // With neither an FVF nor elements the stride is 0, so any count would need 0 bytes
             // and pass a check on length alone.
             Set32(b, FieldAt(b, 22, 0, 0) + 8, 0xFFFFFFFF);  // no FVF, no element list
             Set32(b, FieldAt(b, 22, 0, 0) + 8 + 12, 0x40000000);
         },
         "vertex buffer 0: 1073741824 vertices of 0 bytes"},
        {"string offset past the pool", [&](std::string& b) { Set32(b, FieldAt(b, 1, 0, 0), 999); },
         "string 0 at offset 999"},
        {"unterminated last string", [&](std::string& b) {
             // Byte 8 holds the size of section 0, the string pool. Overwriting the pool's last
             // byte removes the zero that ends the last string.
             uint32_t poolSize;
             std::memcpy(&poolSize, b.data() + 8, 4);
             b[220 + poolSize - 1] = 'x';
         }, "runs past the string pool"},
        {"node name past the strings", [&](std::string& b) { Set32(b, FieldAt(b, 3, 0, 1), 50); },
         "mesh node 0: string index 50"},
        {"part range past the parts", [&](std::string& b) { Set32(b, FieldAt(b, 3, 1, 9), 2); }, "mesh node 1: range"},
        {"reversed key range", [&](std::string& b) { Set32(b, FieldAt(b, 3, 0, 14), 3); }, "mesh node 0: range"},
        {"vertex buffer index", [&](std::string& b) { Set32(b, FieldAt(b, 3, 1, 16), 1); },
         "vertex buffer 1 does not exist"},
        {"index buffer index", [&](std::string& b) { Set32(b, FieldAt(b, 3, 1, 19), 5); },
         "index buffer 5 does not exist"},
        {"vertex range past the buffer", [&](std::string& b) { Set32(b, FieldAt(b, 3, 1, 18), 5); },
         "vertices (0, 5) run past"},
        {"index range past the buffer", [&](std::string& b) { Set32(b, FieldAt(b, 3, 1, 21), 7); },
         "indices (0, 7) run past"},
        {"part past the index buffer", [&](std::string& b) { Set32(b, FieldAt(b, 8, 0, 1), 3); },
         "part 0: its 3 triangles"},
        {"index past the node's vertices", [&](std::string& b) { Set32(b, FieldAt(b, 3, 2, 18), 3); },
         "index 3 is past the 3 vertices"},
        {"morph index", [&](std::string& b) { Set32(b, FieldAt(b, 3, 0, 11), 1); }, "morph 1 does not exist"},
        {"morph value ranges past section 17", [&](std::string& b) { Set32(b, FieldAt(b, 18, 0, 1), 1); },
         "value ranges 1 + 2 keys"},
        {"morph values past section 11", [&](std::string& b) { Set32(b, FieldAt(b, 17, 1, 1), 9); },
         "value range 1: range (4, 9)"},
        {"morph key larger than the copy", [&](std::string& b) {
             // The range 0 to 5 lies inside the eight vectors of section 11, so the range check
             // passes and the comparison with the node's 4 vertices must catch it.
             Set32(b, FieldAt(b, 17, 0, 0), 0);
             Set32(b, FieldAt(b, 17, 0, 1), 5);
         },
         "key 0 has 5 values for the 4 vertices"},
        {"morph keys of different sizes", [&](std::string& b) { Set32(b, FieldAt(b, 17, 1, 1), 7); },
         "key 1 has 3 values, key 0 has 4"},
        {"morph element kind", [&](std::string& b) { Set32(b, FieldAt(b, 18, 0, 0), 11); }, "unknown element kind 11"},
        {"morph element outside the format", [&](std::string& b) { Set32(b, FieldAt(b, 18, 0, 0), 1); },
         "not in the format of vertex buffer 0"},
        {"texture frames of 0 columns", [&](std::string& b) { Set32(b, FieldAt(b, 14, 0, 3), 0); },
         "texture-frame animation 0: 0 columns"},
        {"texture-frame index", [&](std::string& b) { Set32(b, FieldAt(b, 3, 1, 11), 3); },
         "texture-frame animation 3 does not exist"},
        {"skin index", [&](std::string& b) { Set32(b, FieldAt(b, 3, 2, 11), 1); }, "skin 1 does not exist"},
        {"influence vertex", [&](std::string& b) { Set32(b, FieldAt(b, 22, 0, 0), 4); }, "influence 0: vertex 4"},
        {"bone cycle", [&](std::string& b) {
             // Gives bone 1 the child range 0 to 1, so bone 0 becomes a child of its own child.
             // Both indices are valid, and walking the hierarchy would never end.
             Set32(b, FieldAt(b, 20, 1, 12), 0);
             Set32(b, FieldAt(b, 20, 1, 13), 1);
         },
         "lead back to itself"},
        {"bone children past section 20", [&](std::string& b) { Set32(b, FieldAt(b, 20, 0, 13), 3); }, "bone 0: range"},
        {"skin bind records", [&](std::string& b) { Set32(b, FieldAt(b, 16, 0, 3), 2); }, "skin 0: range"},
        {"channel keys", [&](std::string& b) { Set32(b, FieldAt(b, 19, 0, 4), 1); }, "channel 0: range"},
        {"more texture names than stages", [&](std::string& b) { Set32(b, FieldAt(b, 8, 0, 5), 9); },
         "part 0: 9 texture names"},
        {"bind record name", [&](std::string& b) { Set32(b, FieldAt(b, 21, 0, 0), 77); }, "bind record 0: string"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so damage does not add up.
        std::string bytes = good;
        c.damage(bytes);
        std::string error;
        EXPECT_EQ(Parse(bytes, &error), nullptr) << c.name;
        // Checking the text shows that the intended check refused the file and not an earlier one
        // that happened to fail.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

TEST_F(GSceneTest, EveryTruncationIsSafe)
{
    Open();
    const std::string good = AnimatedScene().Build();
    // Includes the empty file and the file short by one byte. Index data ends this scene, so no
    // trailing byte can be spared.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(Parse(good.substr(0, n)), nullptr) << n;
}

TEST_F(GSceneTest, DeclarationWithoutClosingRecordIsRefused)
{
    Open();
    cGSceneBytes g;
    const uint32_t e0 = g.AddElement(0, 0, GPUDECLTYPE_FLOAT3, GPUDECLUSAGE_POSITION, 0);
    // The range ends at e0 + 1 and so covers the position element but no closing record. The
    // vertex count is 0, which leaves the element list as the reason for the refusal.
    g.AddVertexBuffer(0xFFFFFFFF, e0, e0 + 1, 0, {});
    std::string error;
    EXPECT_EQ(Parse(g.Build(), &error), nullptr);
    EXPECT_NE(error.find("vertex buffer 0: its element list does not end"), std::string::npos) << error;
}
