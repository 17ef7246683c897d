/*
 * These tests check how cTransformNode derives its world matrix, inverse, world colour and world
 * bounds from its local values and its parent. Objects are linked into a small tree, and Propagate
 * visits a parent before its children because a child's world values are built from the parent's
 * finished ones. Tests that run a second pass can call ClearChanged first, so that the changed
 * flags they check come from that pass alone. The nodes' fields are public and often written
 * directly, in which case the test raises the matching dirty flag itself.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/transform_node.h"
#include "tests/engine/render/matrix_test_support.h"

namespace {

// A stand-in for the object tree: one node with children, propagated from the root down.
struct cTestObject {
    cTransformNode node;
    std::vector<cTestObject*> children;

    // Both links are plain pointers and nothing is owned, so parent and child must stay at the
    // same address for as long as the tree is used. The tests keep them as locals of one scope.
    void Add(cTestObject& child)
    {
        child.node.m_parent = &node;
        children.push_back(&child);
    }
};

// The flags are taken by value: whatever the update calls do to them reaches this object's
// children but not its siblings. Passing false at the root therefore leaves it to each node's own
// dirty state to start an update.
void Propagate(cTestObject& object, bool matrixChanged, bool colorChanged)
{
    object.node.UpdateWorldMatrix(matrixChanged);
    object.node.UpdateWorldColor(colorChanged);
    for (cTestObject* child : object.children)
        Propagate(*child, matrixChanged, colorChanged);
}

// Resets only the changed flags. The dirty flags stay as they are, so work still pending is not
// lost.
void ClearChanged(cTestObject& object)
{
    object.node.m_worldChanged = false;
    object.node.m_colorChanged = false;
    for (cTestObject* child : object.children)
        ClearChanged(*child);
}

// Translations by whole units: held to a tighter bound than the default.
constexpr float kTolerance = 1e-5f;

// A new node has to start dirty so that its first pass computes world values even when no ancestor
// reports a change.
TEST(TransformNode, StartsDirtyWithIdentityAndWhite)
{
    cTransformNode node;
    EXPECT_EQ(node.m_parent, nullptr);
    EXPECT_TRUE(node.m_worldDirty);
    EXPECT_TRUE(node.m_colorDirty);
    EXPECT_TRUE(node.m_boundsDirty);
    EXPECT_FALSE(node.m_inverseValid);
    EXPECT_TRUE(node.m_localBounds.IsEmpty());
    ExpectMatrixNear(node.m_worldMatrix, kIdentityMatrix, kTolerance);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(node.m_worldColor[i], 1.0f);
}

TEST(TransformNode, RootWorldIsLocalAndPlacementStoresBoth)
{
    cTestObject root;
    root.node.m_localMatrix = Translation(1, 2, 3);
    root.node.m_color[1] = 0.25f;
    root.node.m_colorDirty = true;
    Propagate(root, false, false);
    ExpectMatrixNear(root.node.m_worldMatrix, Translation(1, 2, 3), kTolerance);
    EXPECT_FLOAT_EQ(root.node.m_worldColor[1], 0.25f);
    EXPECT_FALSE(root.node.m_worldDirty);

    // Without a parent, world and local are the same matrix, so both take the new value at once.
    // The world stays marked dirty so that the next pass still carries the move to any children.
    root.node.SetObjectWorldMatrix(Translation(5, 0, 0));
    ExpectMatrixNear(root.node.m_localMatrix, Translation(5, 0, 0), kTolerance);
    ExpectMatrixNear(root.node.m_worldMatrix, Translation(5, 0, 0), kTolerance);
    EXPECT_TRUE(root.node.m_worldDirty);
    EXPECT_TRUE(root.node.m_boundsDirty);
}

TEST(TransformNode, MovingAParentMovesItsSubtreeInOnePass)
{
    cTestObject root, parent, child, grandchild, sibling;
    root.Add(parent);
    root.Add(sibling);
    parent.Add(child);
    child.Add(grandchild);
    child.node.m_localMatrix = Translation(0, 1, 0);
    grandchild.node.m_localMatrix = Translation(0, 0, 1);
    sibling.node.m_localMatrix = Translation(7, 0, 0);
    // Settles the whole tree first, so that the only pending change in the second pass is the move
    // of parent.
    Propagate(root, true, true);
    ClearChanged(root);

    parent.node.SetObjectWorldMatrix(Translation(10, 0, 0));
    Propagate(root, false, false);

    ExpectMatrixNear(child.node.m_localMatrix, Translation(0, 1, 0), kTolerance);
    // The parent's (10, 0, 0) plus the child's own (0, 1, 0) gives (10, 1, 0); the grandchild adds
    // (0, 0, 1) to that. Neither was marked dirty by the test, so the update must have come down
    // from parent.
    ExpectMatrixNear(child.node.m_worldMatrix, Translation(10, 1, 0), kTolerance);
    ExpectMatrixNear(grandchild.node.m_worldMatrix, Translation(10, 1, 1), kTolerance);
    EXPECT_TRUE(parent.node.m_worldChanged);
    EXPECT_TRUE(child.node.m_worldChanged);
    EXPECT_TRUE(grandchild.node.m_worldChanged);
    EXPECT_TRUE(grandchild.node.m_boundsDirty);
    EXPECT_FALSE(root.node.m_worldChanged);
    EXPECT_FALSE(sibling.node.m_worldChanged);
    EXPECT_FALSE(child.node.m_colorChanged);  // the colour aspect stayed quiet
}

TEST(TransformNode, PlacementUnderAParentDerivesTheLocalMatrix)
{
    cTestObject root, child;
    root.Add(child);
    root.node.m_localMatrix = Translation(3, 0, 0);
    Propagate(root, true, true);

    child.node.SetObjectWorldMatrix(Translation(3, 4, 0));
    // The local matrix is the wanted world with the parent's taken out: (3, 4, 0) less (3, 0, 0)
    // is (0, 4, 0). The pass that follows must arrive at the same world again.
    ExpectMatrixNear(child.node.m_localMatrix, Translation(0, 4, 0), kTolerance);
    Propagate(root, false, false);
    ExpectMatrixNear(child.node.m_worldMatrix, Translation(3, 4, 0), kTolerance);
}

TEST(TransformNode, ColourIsTheComponentWiseMinimum)
{
    cTestObject parent, child;
    parent.Add(child);
    // Each side supplies one of the lower values: component 0 comes from the child, min(1.0, 0.8)
    // = 0.8, and component 3 from the parent, min(0.5, 1.0) = 0.5.
    const float parentColor[4] = {1.0f, 1.0f, 1.0f, 0.5f};
    const float childColor[4] = {0.8f, 1.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        parent.node.m_color[i] = parentColor[i];
        child.node.m_color[i] = childColor[i];
    }
    Propagate(parent, true, true);
    const float expected[4] = {0.8f, 1.0f, 1.0f, 0.5f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(child.node.m_worldColor[i], expected[i]) << i;

    // A parent fading to 0 hides its subtree after one pass.
    ClearChanged(parent);
    parent.node.m_color[3] = 0.0f;
    parent.node.m_colorDirty = true;
    Propagate(parent, false, false);
    EXPECT_EQ(child.node.m_worldColor[3], 0.0f);
    EXPECT_TRUE(child.node.m_colorChanged);
    EXPECT_FALSE(child.node.m_worldChanged);
}

TEST(TransformNode, InverseBetweenLocalChangeAndUpdateUsesTheNewLocal)
{
    cTestObject root, child;
    root.Add(child);
    root.node.m_localMatrix = Translation(1, 0, 0);
    Propagate(root, true, true);

    child.node.m_localMatrix = Translation(0, 2, 0);
    child.node.m_worldDirty = true;
    const cMatrix& inverse = child.node.GetInverseWorldMatrix();
    // The pending world is (1, 0, 0) plus (0, 2, 0), that is (1, 2, 0), and its inverse is (-1,
    // -2, 0). The query leaves the dirty flag set, so the next pass still does the real update.
    ExpectMatrixNear(inverse, Translation(-1, -2, 0), kTolerance);
    EXPECT_TRUE(child.node.m_worldDirty);
    EXPECT_TRUE(child.node.m_inverseValid);
    ExpectMatrixNear(child.node.m_worldMatrix, Translation(1, 0, 0), kTolerance);  // the new world was not stored
}

TEST(TransformNode, TwoInverseQueriesInvertOnce)
{
    cTransformNode node;
    bool changed = false;
    node.m_localMatrix = Translation(0, 0, 4);
    node.UpdateWorldMatrix(changed);
    ExpectMatrixNear(node.GetInverseWorldMatrix(), Translation(0, 0, -4), kTolerance);

    // Changing the world behind the node's back shows whether the second query inverts again.
    node.m_worldMatrix = Translation(9, 9, 9);
    // Inverting again would give (-9, -9, -9); the old result shows that the cached inverse was
    // returned.
    ExpectMatrixNear(node.GetInverseWorldMatrix(), Translation(0, 0, -4), kTolerance);

    node.m_worldDirty = true;
    node.UpdateWorldMatrix(changed);  // recomputing drops the cache
    EXPECT_FALSE(node.m_inverseValid);
    ExpectMatrixNear(node.GetInverseWorldMatrix(), Translation(0, 0, -4), kTolerance);
}

TEST(TransformNode, WorldBoundsAreTheTransformedLocalBounds)
{
    cTransformNode node;
    bool changed = false;
    node.m_localBounds = cBoundingBox({-1, -1, -1}, {1, 1, 1});
    cMatrix m;
    // The translation comes first and the scale second. In x the box from -1 to 1 becomes -2 to 2
    // and then 8 to 12; in y it becomes -3 to 3, and z keeps its size.
    m.MakeScaleTranslation({10, 0, 0}, {2, 3, 1});
    node.m_localMatrix = m;
    node.UpdateWorldMatrix(changed);
    // Updating the matrix does not refresh the bounds; they stay dirty until UpdateWorldBounds is
    // called.
    ASSERT_TRUE(node.m_boundsDirty);
    node.UpdateWorldBounds();
    EXPECT_FALSE(node.m_boundsDirty);
    EXPECT_FLOAT_EQ(node.m_worldBounds.m_min.x, 8.0f);
    EXPECT_FLOAT_EQ(node.m_worldBounds.m_max.x, 12.0f);
    EXPECT_FLOAT_EQ(node.m_worldBounds.m_min.y, -3.0f);
    EXPECT_FLOAT_EQ(node.m_worldBounds.m_max.z, 1.0f);
}

}  // namespace
