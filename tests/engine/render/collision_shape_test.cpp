/*
 * Tests ray hits against a cCollisionShape, which answers from one source at a time: part data set
 * directly, a part looked up by name in a registered scene, or a cCustomShape. The early tests
 * build parts in memory with Part and check HitTest, HitTestPoint and GetPolygon on small
 * triangles and squares. The scene tests go through SetPart and also watch the reference the shape
 * holds on its scene. Setting a new source replaces the one before, so one shape can be reused
 * from step to step within a test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/collision_shape.h"
#include "engine/render/gscene.h"
#include "engine/resources/resource_manager.h"
#include "tests/engine/render/gscene_test_support.h"
#include "tests/engine/render/model_test_support.h"
#include "tests/engine/render/render_test_support.h"

namespace {

cCollisionPart Part(uint32_t kind, std::vector<cVector3> points, std::vector<uint16_t> indices = {})
{
    cCollisionPart part;
    part.kind = kind;
    // The bounds have to be gathered here, before the points are moved into the part and the
    // parameter is left without them.
    for (const cVector3& p : points)
        part.bounds.AddPoint(p);
    part.points = std::move(points);
    part.indices = std::move(indices);
    return part;
}

// Triangle (0,0,0) (1,0,0) (0,1,0) in the z = 0 plane, and the same in the x = 0 plane.
const std::vector<cVector3> kFloorTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
const std::vector<cVector3> kWallTriangle = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const std::vector<cVector3> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// One row of the hit table. The points are held by pointer, so rows share the constants above
// instead of copying them; `what` is printed when a row fails.
struct cHitCase {
    const char* what;
    const std::vector<cVector3>* points;
    uint32_t kind;
    std::vector<uint16_t> indices;
    cRay ray;
    bool hit;
};

TEST(CollisionShape, HitTestTable)
{
    // Runs towards +z. From z = -1 the plane z = 0 is met at t = 0.5.
    const cVector3 down{0, 0, 2};
    // The floor triangle covers x, y >= 0 with x + y <= 1, borders included: (0.5, 0.5) sums to 1
    // and hits, (0.6, 0.6) sums to 1.2 and misses although it is inside the bounding box. Without
    // indices the points are taken in threes, so the square's four points give only the triangle
    // (0,0) (1,0) (1,1). The point (0.25, 0.75) lies beyond that diagonal and is missed until
    // indices 0, 2, 3 or kPolygon cover the other half.
    const std::vector<cHitCase> cases = {
        {"inside", &kFloorTriangle, 0, {}, {{0.25f, 0.25f, -1}, down}, true},
        {"edge", &kFloorTriangle, 0, {}, {{0.5f, 0, -1}, down}, true},
        {"vertex", &kFloorTriangle, 0, {}, {{1, 0, -1}, down}, true},
        {"hypotenuse", &kFloorTriangle, 0, {}, {{0.5f, 0.5f, -1}, down}, true},
        {"outside", &kFloorTriangle, 0, {}, {{0.6f, 0.6f, -1}, down}, false},
        {"outside the bounds", &kFloorTriangle, 0, {}, {{5, 5, -1}, down}, false},
        {"starts on the plane (t = 0)", &kFloorTriangle, 0, {}, {{0.25f, 0.25f, 0}, {0, 0, 1}}, false},
        {"points away", &kFloorTriangle, 0, {}, {{0.25f, 0.25f, -1}, {0, 0, -1}}, false},
        {"parallel in the plane", &kFloorTriangle, 0, {}, {{-1, 0.25f, 0}, {3, 0, 0}}, false},
        {"no upper limit on t", &kFloorTriangle, 0, {}, {{0.25f, 0.25f, -1}, {0, 0, 1}}, true},
        {"wall, dominant x", &kWallTriangle, 0, {}, {{-1, 0.25f, 0.25f}, {2, 0, 0}}, true},
        {"wall, outside", &kWallTriangle, 0, {}, {{-1, 0.75f, 0.75f}, {2, 0, 0}}, false},
        {"unindexed square: one triangle", &kSquare, 0, {}, {{0.25f, 0.75f, -1}, down}, false},
        {"indexed square: second triangle", &kSquare, 0, {0, 1, 2, 0, 2, 3}, {{0.25f, 0.75f, -1}, down}, true},
        {"polygon square", &kSquare, cCollisionPart::kPolygon, {}, {{0.25f, 0.75f, -1}, down}, true},
        {"polygon, outside", &kSquare, cCollisionPart::kPolygon, {}, {{0.25f, 1.5f, -1}, down}, false},
    };
    for (const cHitCase& c : cases) {
        cCollisionShape shape;
        shape.SetPartData(Part(c.kind, *c.points, c.indices));
        EXPECT_EQ(shape.HitTest(c.ray), c.hit) << c.what;
    }
}

TEST(CollisionShape, NothingAttachedNeverHits)
{
    cCollisionShape shape;
    const cRay ray{{0, 0, -1}, {0, 0, 2}};
    EXPECT_FALSE(shape.HasSource());
    EXPECT_FALSE(shape.HitTest(ray));
    // With no source the output must keep its old value. That differs from a miss inside the
    // bounds of a real part, which writes a far point.
    cVector3 point{7, 7, 7};
    EXPECT_FALSE(shape.HitTestPoint(ray, point));
    EXPECT_EQ(point, (cVector3{7, 7, 7}));

    shape.SetPartData(Part(0, {}));  // an empty part: no points, empty bounds
    EXPECT_FALSE(shape.HitTest(ray));
    // Starts with one stale entry, so the empty result below shows that GetPolygon clears the
    // list. An empty part still counts as a success, hence the true.
    std::vector<const cVector3*> outline{nullptr};
    EXPECT_TRUE(shape.GetPolygon(outline));
    EXPECT_TRUE(outline.empty());
}

TEST(CollisionShape, HitTestPointGivesTheNearestHitOrTheFarPoint)
{
    // Two floors at z = 0 and z = 1, walked in that order; a unit segment from above reaches the
    // upper one at t = 0.5 and the lower one's plane at t = 1.5.
    cCollisionShape shape;
    shape.SetPartData(Part(0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}}));
    cVector3 point;
    EXPECT_TRUE(shape.HitTestPoint({{0.25f, 0.25f, 1.5f}, {0, 0, -1}}, point));
    // 1.5 - 0.5 = 1, the upper floor, although its corners come second in the list.
    EXPECT_NEAR(point.z, 1.0f, 1e-5f);
    EXPECT_NEAR(point.x, 0.25f, 1e-5f);

    // A miss inside the bounds: 100000 units along the unit direction.
    EXPECT_FALSE(shape.HitTestPoint({{0.9f, 0.9f, -1}, {0, 0, 4}}, point));
    EXPECT_NEAR(point.x, 0.9f, 1e-3f);
    // The direction (0, 0, 4) is brought to length 1 first, so z ends at -1 + 100000 = 99999; the
    // raw vector would give 399999.
    EXPECT_NEAR(point.z, 100000.0f - 1.0f, 1e-1f);
}

TEST(CollisionShape, HitTestPointParallelCaseUsesTheXYEdges)
{
    // In HitTest the in-plane segment misses; the point variant crosses two edges in x-y and takes
    // the nearer crossing (edge x = 0 at distance 1).
    cCollisionShape shape;
    shape.SetPartData(Part(0, kFloorTriangle));
    const cRay ray{{-1, 0.25f, 0}, {3, 0, 0}};
    EXPECT_FALSE(shape.HitTest(ray));
    cVector3 point;
    EXPECT_TRUE(shape.HitTestPoint(ray, point));
    EXPECT_NEAR(point.x, 0.0f, 1e-5f);
    EXPECT_NEAR(point.y, 0.25f, 1e-5f);

    float t = 0.0f;
    EXPECT_TRUE(IntersectTriangleT(kFloorTriangle[0], kFloorTriangle[1], kFloorTriangle[2], ray, t));
    // The result is a distance, not a fraction of the segment: from x = -1 to x = 0 is 1 unit,
    // whereas the fraction of this 3-unit segment would be 1/3.
    EXPECT_NEAR(t, 1.0f, 1e-5f);
    float distance = 0.0f;
    EXPECT_TRUE(IntersectEdgeXY(ray, kFloorTriangle[1], kFloorTriangle[2], distance));
    // The edge from (1, 0) to (0, 1) has x = 0.75 at y = 0.25, which is 1.75 from the start at x =
    // -1.
    EXPECT_NEAR(distance, 1.75f, 1e-5f);
    EXPECT_FALSE(IntersectEdgeXY(ray, kFloorTriangle[0], kFloorTriangle[1], distance));  // parallel edge
}

TEST(CollisionShape, PolygonPointIsOnThePlane)
{
    cCollisionShape shape;
    shape.SetPartData(Part(cCollisionPart::kPolygon, kSquare));
    cVector3 point;
    EXPECT_TRUE(shape.HitTestPoint({{0.75f, 0.25f, -1}, {0, 0, 4}}, point));
    EXPECT_NEAR(point.z, 0.0f, 1e-5f);
    EXPECT_NEAR(point.x, 0.75f, 1e-5f);
}

TEST(CollisionShape, GetPolygonListsPointsOrTriangleCorners)
{
    cCollisionShape shape;
    shape.SetPartData(Part(cCollisionPart::kPolygon, kSquare));
    std::vector<const cVector3*> points;
    ASSERT_TRUE(shape.GetPolygon(points));
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(*points[2], kSquare[2]);

    shape.SetPartData(Part(0, kSquare, {0, 1, 2, 0, 2, 3}));
    // The list still holds the four pointers from the polygon, so a size of 6 shows it is
    // refilled, not appended to. Now there is one entry per index: entries 4 and 5 come from
    // indices 2 and 3.
    ASSERT_TRUE(shape.GetPolygon(points));
    ASSERT_EQ(points.size(), 6u);
    EXPECT_EQ(*points[4], kSquare[2]);
    EXPECT_EQ(*points[5], kSquare[3]);
}

// Says yes to whatever ray it is given and counts the questions, so a false from the shape that
// wraps it can only come from the bounds check made beforehand.
class cCountingShape : public cCustomShape {
public:
    cBoundingBox GetBounds() override { return cBoundingBox({0, 0, 0}, {1, 1, 1}); }
    bool HitTest(const cRay&) override
    {
        ++m_hitTests;
        return true;
    }
    bool HitTestPoint(const cRay&, cVector3& point) override
    {
        ++m_pointTests;
        point = {0.5f, 0.5f, 0.5f};
        return true;
    }
    int m_hitTests = 0;
    int m_pointTests = 0;
};

TEST(CollisionShape, CustomShapeIsAskedOnlyPastItsBounds)
{
    cCountingShape custom;
    cCollisionShape shape;
    shape.SetCustom(&custom);
    EXPECT_FALSE(shape.HitTest({{5, 5, -1}, {0, 0, 2}}));
    EXPECT_EQ(custom.m_hitTests, 0);
    EXPECT_TRUE(shape.HitTest({{0.5f, 0.5f, -1}, {0, 0, 2}}));
    EXPECT_EQ(custom.m_hitTests, 1);
    cVector3 point;
    EXPECT_TRUE(shape.HitTestPoint({{0.5f, 0.5f, -1}, {0, 0, 2}}, point));
    EXPECT_EQ(custom.m_pointTests, 1);
    // The ray enters the unit box at z = 0 and leaves it at z = 1, so z = 0.5 can only be the
    // custom shape's own answer, passed on unchanged.
    EXPECT_EQ(point, (cVector3{0.5f, 0.5f, 0.5f}));

    shape.SetPartData(Part(0, kFloorTriangle));  // a new source replaces the custom one
    EXPECT_EQ(shape.GetCustom(), nullptr);
}

TEST(CollisionShape, IsWithinIsInclusiveAndNeedsAnOrderedRange)
{
    EXPECT_TRUE(IsWithin(0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(IsWithin(1.0f, 0.0f, 1.0f));
    EXPECT_FALSE(IsWithin(1.5f, 0.0f, 1.0f));
    // Limits given high first are not swapped; nothing lies within such a range.
    EXPECT_FALSE(IsWithin(0.5f, 1.0f, 0.0f));
}

// A scene "house" with the shapes "dummy" (a floor triangle), "door" (a polygon square at
// z = 5), "door.left" (indexed) and "bad" (an index past its points).
class CollisionShapeSceneTest : public cRegisteredSceneTest {
protected:
    void SetUp() override
    {
        cRegisteredSceneTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked again
        // before a scene is built.
        if (IsSkipped())
            return;
        cGSceneBytes bytes;
        auto point = [&](float x, float y, float z) { return bytes.Add(11, {x, y, z}); };
        // Adds one shape record. The name goes in first because the record stores its index. Both
        // ranges are half open, [first, end), and the box is flat: (0, 0, z) to (1, 1, z).
        auto shape = [&](const std::string& name, uint32_t kind, uint32_t first, uint32_t end, uint32_t indexFirst,
                         uint32_t indexEnd, float z) {
            const uint32_t s = bytes.AddString(name);
            bytes.Add(5, {cWord::Unchanged(0), cWord::Unchanged(0), s, kind, 0.0f, 0.0f, z, 1.0f, 1.0f, z, first, end,
                          indexFirst, indexEnd});
        };
        point(0, 0, 0), point(1, 0, 0), point(0, 1, 0);
        shape("dummy", 0, 0, 3, 0, 0, 0);
        // The count before adding is the index of the door's first point.
        const uint32_t door = bytes.Count(11);
        point(0, 0, 5), point(1, 0, 5), point(1, 1, 5), point(0, 1, 5);
        shape("door", cCollisionPart::kPolygon, door, door + 4, 0, 0, 5);
        // The index values are relative to the shape's own first point, which is why they start at
        // 0 although the door's points do not.
        const uint32_t indices = bytes.Count(6);
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            bytes.AddValue16(i);
        shape("door.left", 0, door, door + 4, indices, indices + 6, 5);
        // Lands right behind the six indices of "door.left", so the range of "bad" is those six
        // plus this 9, one index too many for four points.
        bytes.AddValue16(9);
        shape("bad", 0, door, door + 4, indices, indices + 7, 5);
        m_resource = AddScene("house", bytes.Build());
    }
    cGSceneResource* m_resource = nullptr;
};

TEST_F(CollisionShapeSceneTest, NamesSplitAtTheFirstDot)
{
    const cRay floorRay{{0.25f, 0.25f, -1}, {0, 0, 2}};
    const cRay doorRay{{0.25f, 0.75f, 4}, {0, 0, 2}};
    cCollisionShape shape;
    // A name without a dot picks the part "dummy": the floor ray hits and the door ray, starting
    // at z = 4, does not.
    shape.SetPart("house");
    ASSERT_NE(shape.GetPart(), nullptr);
    EXPECT_EQ(m_resource->GetRefCount(), 1);
    EXPECT_TRUE(shape.HitTest(floorRay));
    EXPECT_FALSE(shape.HitTest(doorRay));

    shape.SetPart("house.door");
    ASSERT_NE(shape.GetPart(), nullptr);
    EXPECT_EQ(shape.GetPart()->kind, cCollisionPart::kPolygon);
    // Moving to another part of the same scene must not pile up references.
    EXPECT_EQ(m_resource->GetRefCount(), 1);
    EXPECT_TRUE(shape.HitTest(doorRay));
    EXPECT_FLOAT_EQ(shape.GetBounds().m_min.z, 5.0f);

    // Scene "house", part "door.left". Splitting at the last dot would look for a scene called
    // "house.door".
    shape.SetPart("house.door.left");
    ASSERT_NE(shape.GetPart(), nullptr);
    EXPECT_EQ(shape.GetPart()->indices.size(), 6u);
    EXPECT_TRUE(shape.HitTest(doorRay));

    shape.SetPart("house.window");
    EXPECT_EQ(shape.GetPart(), nullptr);
    EXPECT_FALSE(shape.HitTest(floorRay));
    EXPECT_EQ(m_resource->GetRefCount(), 1);  // the scene stays referenced

    shape.SetPart("");
    EXPECT_EQ(m_resource->GetRefCount(), 0);
    EXPECT_FALSE(shape.HasSource());

    shape.SetPart("garden.dummy");
    EXPECT_EQ(shape.GetPart(), nullptr);
}

TEST_F(CollisionShapeSceneTest, AnIndexPastThePointsIsRefused)
{
    cCollisionShape shape;
    shape.SetPart("house.bad");
    EXPECT_EQ(shape.GetPart(), nullptr);
    EXPECT_TRUE(Logged("collision shape house.bad: index 9 past its 4 points"));
    // The first six indices alone would form the square this ray crosses, so a miss shows that the
    // whole part is refused, not just the triangle with the wrong index.
    EXPECT_FALSE(shape.HitTest({{0.25f, 0.75f, 4}, {0, 0, 2}}));
}

TEST_F(CollisionShapeSceneTest, TheShapeReleasesItsSceneWhenDestroyed)
{
    {
        cCollisionShape shape;
        shape.SetPart("house.door");
        EXPECT_EQ(m_resource->GetRefCount(), 1);
        cCountingShape custom;
        shape.SetCustom(&custom);
        EXPECT_EQ(m_resource->GetRefCount(), 0);
        // Takes a scene reference again for the destructor to give back. It also replaces
        // `custom`, which is declared after the shape and so is destroyed before it.
        shape.SetPart("house");
    }
    EXPECT_EQ(m_resource->GetRefCount(), 0);
}

}  // namespace
