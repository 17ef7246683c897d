/*
 * Checks how child models are merged into one vertex and index buffer and drawn as few runs. Init
 * fixes the vertex format and, optionally, the single texture to merge. Build takes the items in
 * order, writes their vertices in the target's space, records the groups, returns the number of
 * indices, and puts the items it does not handle into the main list; Draw then issues the groups
 * in order. The fixture keeps the children under one root and offers helpers that overwrite and
 * read back the vertex buffer, which reveals what a build has really written.
 */
#include "engine/render/target_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/model_render_object.h"
#include "engine/render/render_globals.h"
#include "tests/engine/render/render_owner_test_support.h"

namespace {

constexpr uint32_t kTargetFormat = GPUFVF_XYZ | GPUFVF_DIFFUSE | GPUFVF_TEX1; // 322

// Scene "tg": unit squares (4 vertices, 6 indices) on "white" ("white"), on "red" ("red"), on
// both as two stages ("multi"), without parts ("bare"), and `bigVertices` vertices drawn by the
// same 6 indices ("big"); "coloured" carries its own vertex colours.
std::string TargetScene(uint32_t bigVertices)
{
    cGSceneBytes g;
    const uint32_t white = g.AddString("white");
    const uint32_t red = g.AddString("red");
    g.Add(2, {white});
    g.Add(2, {red});
    // The last two numbers are a half-open range over the two entries added above: 0 to 1 is
    // white, 1 to 2 is red, and 0 to 2 takes both as two stages.
    g.AddPart(0, 2, 0, 0, 0, 1);
    g.AddPart(0, 2, 0, 0, 1, 2);
    g.AddPart(0, 2, 0, 0, 0, 2);
    std::vector<cWord> words = SquareVertexWords();
    g.AddVertexBuffer(GPUFVF_XYZ | GPUFVF_TEX1, 0, 0, 4, words);
    // Five words per vertex, three for the position and two for the texture coordinates. Zeros
    // will do, as only the number of vertices matters for this buffer.
    g.AddVertexBuffer(GPUFVF_XYZ | GPUFVF_TEX1, 0, 0, bigVertices, std::vector<cWord>(bigVertices * 5, cWord(0.0f)));
    // The same square with a colour after each position.
    const uint32_t colours[4] = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC};
    // Inserting from the last vertex to the first keeps the remaining insert positions valid: 18,
    // 13, 8, then 3. Going forward, each insertion would shift the later vertices by one word.
    for (int v = 3; v >= 0; --v)
        words.insert(words.begin() + v * 5 + 3, cWord::Unchanged(colours[v]));
    g.AddVertexBuffer(GPUFVF_XYZ | GPUFVF_DIFFUSE | GPUFVF_TEX1, 0, 0, 4, words);
    g.AddIndexBuffer({0, 1, 2, 0, 2, 3});
    // The first two numbers are a half-open range of parts, so 0, 0 in "bare" is empty. The ninth
    // picks the vertex buffer, the eleventh is the vertex count and the last is the index count.
    g.AddMeshNode("white", 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 6);
    g.AddMeshNode("red", 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 6);
    g.AddMeshNode("multi", 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 6);
    g.AddMeshNode("bare", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 6);
    g.AddMeshNode("big", 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, bigVertices, 0, 0, 6);
    g.AddMeshNode("coloured", 0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 4, 0, 0, 6);
    return g.Build();
}

// One target vertex of format 322.
struct cTargetVertex {
    // The members must stay in the order and size of the format, 24 bytes in all, because Vertices
    // copies raw buffer bytes into this struct.
    float x, y, z;
    uint32_t colour;
    float u, v;
};

class TargetGeometryTest : public cRenderObjectTest {
protected:
    void SetUp() override
    {
        cRenderObjectTest::SetUp();
        // Skipping a test inside the base SetUp returns only from that function, so the rest of
        // this one has to be left explicitly.
        if (IsSkipped())
            return;
        AddTexture("red");
        // With 7501 vertices, four copies of "big" need 30,004, just over the limit of 30,000 that
        // the overflow test checks.
        AddScene("tg", TargetScene(7501));
        m_root = std::make_unique<cTestOwner>("target");
    }
    void TearDown() override
    {
        // The children and their models go before the base class tears down what they were created
        // on.
        m_root.reset();
        cRenderObjectTest::TearDown();
    }

    // A mergeable child drawing the node of "tg", placed at x = 10 * its number.
    cTestOwner* Child(const std::string& node)
    {
        // Constructing the child with a parent adds it to the root's children, which own it. The
        // returned pointer is borrowed and ends with that list.
        auto* child = new cTestOwner(node + std::to_string(m_root->m_children.size()), m_root.get());
        cModelRenderObject* model = child->Give(std::make_unique<cModelRenderObject>(true));
        model->SetModel("tg." + node);
        child->m_drawFlags = 0;
        cMatrix at;
        // The child is already in the list here, hence the minus one: the third child sees a size
        // of 3 and is placed at x = 20.
        at.MakeTranslation({10.0f * float(m_root->m_children.size() - 1), 0, 0});
        child->Place(at);
        return child;
    }
    // Gives the current children in order, without flags. The items only borrow their objects, so
    // a list taken earlier does not see children added later.
    std::vector<cRenderItem> Items() const
    {
        std::vector<cRenderItem> items;
        for (const auto& child : m_root->m_children)
            items.push_back({child.get(), nullptr, 0});
        return items;
    }
    std::vector<cTargetVertex> Vertices(cTargetGeometry& geometry, uint32_t count)
    {
        // The elements start as zeros and stay so if the lock fails. The count must not exceed the
        // vertices the buffer holds.
        std::vector<cTargetVertex> out(count);
        const void* data = geometry.GetVertexBuffer().Lock(0, 0, 1);
        if (data != nullptr) {
            std::memcpy(out.data(), data, count * sizeof(cTargetVertex));
            geometry.GetVertexBuffer().Unlock();
        }
        return out;
    }
    // Overwrites every vertex position, so that a build's writes show.
    void Poison(cTargetGeometry& geometry, uint32_t count)
    {
        auto* v = static_cast<cTargetVertex*>(geometry.GetVertexBuffer().Lock(0, 0, 0));
        ASSERT_NE(v, nullptr);
        // Only x is overwritten, with a value at which no child is placed. Reading -1000 after a
        // later build means that this vertex was left alone.
        for (uint32_t i = 0; i < count; ++i)
            v[i].x = -1000.0f;
        geometry.GetVertexBuffer().Unlock();
    }
    // Five squares built once, their positions then overwritten.
    void BuildFivePoisoned(cTargetGeometry& geometry, std::vector<cRenderItem>& main)
    {
        // Leaves five children at x = 0, 10, 20, 30 and 40, with 4 vertices each, so child n
        // starts at vertex 4n.
        geometry.Init(kTargetFormat, "");
        for (int i = 0; i < 5; ++i)
            Child("white");
        geometry.Build(Items(), main);
        Poison(geometry, 20);
    }
    // Writes the groups as text: "run 0+12/8" is a run of 12 indices from index 0 over 8 vertices,
    // which is two squares, and "object" is a child drawn by itself.
    static std::string Runs(const cTargetGeometry& geometry)
    {
        std::string text;
        for (const cTargetGroup& group : geometry.GetGroups()) {
            if (!text.empty())
                text += " ";
            if (group.object != nullptr)
                text += "object";
            else
                text += "run " + std::to_string(group.first_index) + "+" + std::to_string(group.index_count) + "/" +
                        std::to_string(group.vertex_count);
        }
        return text;
    }

    std::unique_ptr<cTestOwner> m_root;
};

} // namespace

TEST_F(TargetGeometryTest, RunsOfOneTextureWithUnmergeableChildrenDrawnInPlace)
{
    cTargetGeometry geometry;
    geometry.Init(kTargetFormat, "");
    EXPECT_FALSE(geometry.IsSingleTexture());
    for (const char* node : {"white", "white", "red", "white"})
        Child(node);
    std::vector<cRenderItem> main;
    // Four squares of 6 indices. The last white one cannot join the first two, because the red one
    // between them must keep its place in the drawing order.
    EXPECT_EQ(geometry.Build(Items(), main), 24u);
    EXPECT_EQ(Runs(geometry), "run 0+12/8 run 12+6/4 run 18+6/4");
    EXPECT_EQ(geometry.GetVertexCount(), 16u);
    EXPECT_TRUE(main.empty());

    // A two-stage child, one without parts and one kept out of merging are drawn in place.
    m_root->m_children.clear();
    Child("white");
    Child("multi");
    Child("white");
    Child("bare");
    Child("white")->m_drawFlags = cRenderOwner::kDrawUnmerged;
    Child("white");
    // Only the first, third and sixth child are merged, giving 3 x 6 indices. The runs stay
    // contiguous in the index buffer, at 0, 6 and 12, even though objects are drawn between them.
    EXPECT_EQ(geometry.Build(Items(), main), 18u);
    EXPECT_EQ(Runs(geometry), "run 0+6/4 object run 6+6/4 object object run 12+6/4");
    EXPECT_TRUE(main.empty());
    for (const cTargetGroup& group : geometry.GetGroups())
        if (group.material) {
            // The stage takes the vertex colour as its second argument, since a merged child's
            // colour exists only in its vertices.
            EXPECT_EQ(group.material->m_stageStates[0].colorArg2, GPUTA_DIFFUSE);
            EXPECT_EQ(group.material->m_stageStates[0].alphaArg2, GPUTA_DIFFUSE);
        }

    // Drawn: each run from its first index, the in-place children by themselves in between.
    GetGraphics()->BeginFrame();
    // Switched on beforehand so that the check after Draw can show that the state was put back.
    GetGraphics()->SetLighting(true);
    m_calls.Clear();
    geometry.Draw();
    const std::vector<std::string> draws = m_calls.Only({"DrawIndexedPrimitive"});
    // The fifth number is the first index and the last is the triangle count, 6 / 3 = 2. Children
    // drawn in place use their own buffers and so start at index 0.
    const std::vector<std::string> expected = {
        "DrawIndexedPrimitive(4, 0, 0, 4, 0, 2)",  "DrawIndexedPrimitive(4, 0, 0, 4, 0, 2)",
        "DrawIndexedPrimitive(4, 0, 0, 4, 6, 2)",  "DrawIndexedPrimitive(4, 0, 0, 4, 0, 2)",
        "DrawIndexedPrimitive(4, 0, 0, 4, 12, 2)"}; // "bare" has no parts and draws nothing
    EXPECT_EQ(draws, expected);
    EXPECT_TRUE(GetGraphics()->GetLighting());
    EXPECT_TRUE(HasCall("SetRenderState(137, 0)"));
}

TEST_F(TargetGeometryTest, SingleTextureModeIsOneDrawAndForwardsTheRest)
{
    cTargetGeometry geometry;
    geometry.Init(kTargetFormat, "white");
    ASSERT_TRUE(geometry.IsSingleTexture());
    Child("white");
    Child("red");
    Child("white");
    Child("multi");
    std::vector<cRenderItem> items = Items();
    std::vector<cRenderItem> main;
    // Both white squares merge although a red one lies between them, giving 12 indices. The red
    // and the two-stage child go to the main list in their original order.
    EXPECT_EQ(geometry.Build(items, main), 12u);
    ASSERT_EQ(main.size(), 2u);
    EXPECT_EQ(main[0].object, items[1].object);
    EXPECT_EQ(main[1].object, items[3].object);

    GetGraphics()->BeginFrame();
    cMatrix world;
    world.MakeTranslation({3, 4, 5});
    geometry.SetWorld(world);
    m_calls.Clear();
    geometry.Draw();
    // One draw covers both squares: 8 vertices and 12 / 3 = 4 triangles.
    EXPECT_EQ(m_calls.Only({"DrawIndexedPrimitive"}), (std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 8, 0, 4)"}));
    EXPECT_EQ(GetRenderGlobals().world.GetTranslation(), (cVector3{3, 4, 5}));
}

TEST_F(TargetGeometryTest, OpaqueItemsGoToTheMainListAndInvisibleOnesAddNothing)
{
    cTargetGeometry geometry;
    geometry.Init(kTargetFormat, "");
    Child("white");
    // An alpha this close to zero counts as invisible, so the child reaches neither the buffers
    // nor the main list.
    Child("white")->Place(kIdentityMatrix, 0.00005f);
    Child("white");
    std::vector<cRenderItem> items = Items();
    items[2].flags = cRenderItem::kOpaque;
    std::vector<cRenderItem> main;
    // Only the first child is left to merge: 6 indices and 4 vertices.
    EXPECT_EQ(geometry.Build(items, main), 6u);
    EXPECT_EQ(geometry.GetVertexCount(), 4u);
    ASSERT_EQ(main.size(), 1u);
    EXPECT_EQ(main[0].object, items[2].object);
}

TEST_F(TargetGeometryTest, VerticesInTheTargetsSpaceWithTheChildsColour)
{
    cTargetGeometry geometry;
    geometry.Init(kTargetFormat, "");
    cTestOwner* child = Child("white");
    cMatrix world;
    world.MakeScaleTranslation({10, 20, 1}, {2, 2, 1});
    // The numbers are alpha, red, green and blue, which pack into the vertex colour 0xFFFF0000.
    child->Place(world, 1.0f, 1.0f, 0.0f, 0.0f);
    Child("coloured");
    cMatrix toTarget;
    toTarget.MakeTranslation({-5, -5, 0});
    geometry.SetToTarget(toTarget);
    std::vector<cRenderItem> main;
    geometry.Build(Items(), main);
    const std::vector<cTargetVertex> v = Vertices(geometry, 8);
    // The corner (0, 1) is scaled to (0, 2), moved by the child to (10, 22), and by the target's
    // matrix to (5, 17).
    const float expected[4][4] = {{5, 15, 0, 1}, {5, 17, 0, 0}, {7, 17, 1, 0}, {7, 15, 1, 1}}; // x, y, u, v
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_EQ(v[i].u, expected[i][2]) << i;
        EXPECT_EQ(v[i].v, expected[i][3]) << i;
        EXPECT_EQ(v[i].colour, 0xFFFF0000u) << i;
    }
    EXPECT_EQ(v[4].x, 5.0f); // the second child at x 10, moved by -5
    EXPECT_EQ(v[5].colour, 0xFF445566u); // its model's own colours
    // The second square repeats the pattern of the first plus 4, the number of vertices before it
    // in the run.
    const std::vector<uint16_t>& indices = geometry.GetIndices();
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 12),
              (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));

    // With texture_update the material's texture offset moves the coordinates.
    geometry.SetTextureUpdate(true);
    child->GetRenderObject()->SetTextureOffset(0.25f, 0.5f);
    // The first vertex had the coordinates (0, 1), so the offset has to give (0.25, 1.5).
    geometry.Build(Items(), main);
    const std::vector<cTargetVertex> moved = Vertices(geometry, 1);
    EXPECT_EQ(moved[0].u, 0.25f);
    EXPECT_EQ(moved[0].v, 1.5f);
}

TEST_F(TargetGeometryTest, OnlyChildrenFromTheFirstChangeOnAreWrittenAgain)
{
    cTargetGeometry geometry;
    std::vector<cRenderItem> main;
    BuildFivePoisoned(geometry, main);
    geometry.Build(Items(), main); // nothing changed: nothing written
    EXPECT_EQ(Vertices(geometry, 20)[0].x, -1000.0f);
    EXPECT_EQ(Vertices(geometry, 20)[19].x, -1000.0f);

    // Replacing the second child rewrites the second to the fifth.
    std::vector<cRenderItem> items = Items();
    // This also joins the root as a sixth child at x = 50. The item list was taken before, so it
    // still has five entries, and the replacement is moved to x = 10 to fill the second place.
    cTestOwner* replacement = Child("white");
    cMatrix at;
    at.MakeTranslation({10, 0, 0});
    replacement->Place(at);
    items[1].object = replacement;
    geometry.Build(items, main);
    const std::vector<cTargetVertex> v = Vertices(geometry, 20);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v[i].x, -1000.0f) << i;
    for (int child = 1; child < 5; ++child)
        EXPECT_EQ(v[child * 4].x, 10.0f * float(child)) << child;

    // A moved child is written again, its neighbours not.
    Poison(geometry, 20);
    cMatrix moved;
    moved.MakeTranslation({33, 0, 0});
    static_cast<cTestOwner*>(items[3].object)->Place(moved);
    // Marks the world matrix as changed for the next build, which must then rewrite this child.
    items[3].object->GetTransform().m_worldChanged = true;
    geometry.Build(items, main);
    const std::vector<cTargetVertex> after = Vertices(geometry, 20);
    // Vertices 8, 12 and 16 are the first ones of the third, fourth and fifth child. Only the
    // fourth was moved.
    EXPECT_EQ(after[8].x, -1000.0f);
    EXPECT_EQ(after[12].x, 33.0f);
    EXPECT_EQ(after[16].x, -1000.0f);
}

TEST_F(TargetGeometryTest, AChildFadingOutMovesTheLaterOnesWithTheirOwnVertices)
{
    cTargetGeometry geometry;
    std::vector<cRenderItem> main;
    BuildFivePoisoned(geometry, main);
    // With alpha 0 the second child drops out, and the three after it move down by 4 vertices.
    // Their places hold other children's data, so they must be written again even though they did
    // not change themselves.
    m_root->m_children[1]->Place(m_root->m_children[1]->m_transform.m_worldMatrix, 0.0f);
    EXPECT_EQ(geometry.Build(Items(), main), 24u);
    const std::vector<cTargetVertex> v = Vertices(geometry, 16);
    EXPECT_EQ(v[0].x, -1000.0f); // the first child kept its place and its vertices
    EXPECT_EQ(v[4].x, 20.0f);    // the third child, now second
    EXPECT_EQ(v[8].x, 30.0f);
    EXPECT_EQ(v[12].x, 40.0f);
    EXPECT_EQ(Runs(geometry), "run 0+24/16");
}

TEST_F(TargetGeometryTest, MoreThanItsVerticesOrIndicesIsFatal)
{
    const auto build = [this](const char* node, int children) {
        // EXPECT_EXIT matches its text against the standard error of the process that exits, so
        // the log has to write there. The statement runs in a separate process, so its children
        // never reach the root of this one.
        GetLog()->SetStderr(true);
        cTargetGeometry geometry;
        geometry.Init(kTargetFormat, "");
        for (int i = 0; i < children; ++i)
            Child(node);
        std::vector<cRenderItem> main;
        geometry.Build(Items(), main);
    };
    // 4 x 7501 vertices with 6 indices each; 5001 squares: 20,004 vertices, 30,006 indices.
    EXPECT_EXIT(build("big", 4), ::testing::ExitedWithCode(3), "targetgeometry vb overflow 30004/30000");
    EXPECT_EXIT(build("white", 5001), ::testing::ExitedWithCode(3), "targetgeometry ib overflow 30006/30000");
}
