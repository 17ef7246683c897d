/*
 * Checks skeletal animation of a model instance on a device that reports no blend matrices, so the
 * positions are skinned on the processor into a vertex copy held by the instance. Each test
 * registers a scene as "skin" and creates an instance of its node "body", whose animator then
 * plays the clip "turn". Play selects the clip for a layer, Update advances time and flags the
 * change, and BeforeDraw writes the skinned positions. Reading the copy is therefore meaningful
 * only after those three calls, in that order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/render/collision_shape.h"
#include "engine/render/directx_vertex_buffer.h"
#include "engine/render/gscene.h"
#include "engine/render/model_instance.h"
#include "engine/render/skeletal_animator.h"
#include "engine/resources/resource_manager.h"
#include "tests/engine/render/gscene_samples.h"
#include "tests/engine/render/gscene_test_support.h"
#include "tests/engine/render/model_test_support.h"
#include "tests/engine/render/render_test_support.h"

namespace {

// With no fade-in the clip has full weight at once, so the tests can expect the turned pose after
// a single step of 0.1 s.
cPlayRequest Turn()
{
    cPlayRequest request;
    request.name = "turn";
    request.fadeIn = 0.0f;
    return request;
}

class SkinnedModelTest : public cRegisteredSceneTest {
protected:
    void TearDown() override
    {
        UnregisterAll();
        SetSkeletalAnimatorFactory(nullptr);
        // The base class goes last, so its state still exists while the two resets above run.
        cRegisteredSceneTest::TearDown();
    }
    void Load(const std::string& bytes) { AddScene("skin", bytes); }
    // The instance must have a vertex copy, since the pointer is used unchecked. The offset is in
    // bytes from the start of the vertex: 0 reads the position, 12 the normal behind its three
    // floats.
    static cVector3 Position(cModelInstance& instance, int vertex, int offset = 0)
    {
        cDirectXVertexBuffer* copy = instance.GetVertexCopy();
        const uint8_t* bytes = static_cast<const uint8_t*>(copy->Lock(0, 0, 1));
        cVector3 v;
        std::memcpy(&v, bytes + vertex * copy->GetStride() + offset, sizeof(v));
        copy->Unlock();
        return v;
    }
};

TEST_F(SkinnedModelTest, SkinsOnTheProcessorIntoThePrivateCopy)
{
    Load(SkinScene());
    cModelInstance instance("skin.body");
    auto* animator = dynamic_cast<cSkeletalAnimator*>(instance.GetAnimator());
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(animator->GetSkeleton(), nullptr);
    EXPECT_FALSE(CanBlendInHardware());  // the device reports no blend matrices
    EXPECT_TRUE(animator->NeedsPrivateVertices());
    ASSERT_NE(instance.GetVertexCopy(), nullptr);
    EXPECT_TRUE(animator->IsLooped());

    EXPECT_FALSE(animator->Play(0, cPlayRequest{1.0f, "missing", 0.0f, 0.0f, false}));
    EXPECT_FALSE(animator->IsPlaying());
    ASSERT_TRUE(animator->Play(0, Turn()));
    EXPECT_TRUE(animator->IsPlaying());
    EXPECT_FLOAT_EQ(animator->GetLayerLength(0), 1.0f);  // the clip's own 5 seconds are not used
    // Cleared so that the equality below sees only the flags set by Update.
    instance.SetChangeFlags(0);
    animator->Update(0.1f);
    EXPECT_EQ(instance.GetChangeFlags(), cModelInstance::kPositionsChanged);
    EXPECT_TRUE(animator->IsSoftwareSkinning());
    // Dropped here so that the call checks below cover BeforeDraw alone.
    m_calls.Clear();
    animator->BeforeDraw(nullptr);

    // A quarter turn about z takes vertex 1 from (1, 0, 0) to (0, 1, 0).
    const cVector3 moved = Position(instance, 1);
    EXPECT_NEAR(moved.x, 0.0f, 1e-5f);
    EXPECT_NEAR(moved.y, 1.0f, 1e-5f);
    const cVector3 normal = Position(instance, 1, 12);
    EXPECT_EQ(normal, (cVector3{0, 0, 1}));  // normals are not skinned
    EXPECT_EQ(Position(instance, 2), (cVector3{0, 1, 0}));
    EXPECT_EQ(CountCalls("SetTransform"), 0);  // no device blending
    EXPECT_FALSE(HasCall("SetRenderState(" + std::to_string(GPURS_INDEXEDVERTEXBLENDENABLE) + ", 1)"));

    // The clip fields of the common animator stay empty.
    EXPECT_EQ(animator->GetName(), "");
    EXPECT_EQ(animator->GetLength(), 0.0f);
    const cMatrix& bone = animator->GetBoneMatrix("root");
    // This element carries x into y. For a quarter turn it is the sine of 90 degrees, 1.
    EXPECT_NEAR(bone.m[1], 1.0f, 1e-5f);
    // Comparing addresses shows that the shared identity matrix itself comes back, not a copy of
    // it.
    EXPECT_EQ(&animator->GetBoneMatrix("tail"), &kIdentityMatrix);
}

TEST_F(SkinnedModelTest, LengthMapSetsTheDuration)
{
    Load(SkinScene());
    cModelInstance instance("skin.body");
    cModelAnimator* animator = instance.GetAnimator();
    ASSERT_NE(animator, nullptr);
    // Set before Play, this replaces the length of 1 second that the clip gets without an entry.
    animator->SetLength("turn", 2.0f);
    ASSERT_TRUE(animator->Play(3, Turn()));
    EXPECT_FLOAT_EQ(animator->GetLayerLength(3), 2.0f);
    EXPECT_TRUE(animator->IsLayerActive(3));
    animator->Stop(3);
    animator->Update(0.1f);  // a fade-out of 0.3 s is still running
    EXPECT_TRUE(animator->IsPlaying());
    // The two steps add up to 0.4 s, past the end of the 0.3 s fade, so the layer is released.
    animator->Update(0.3f);
    EXPECT_FALSE(animator->IsPlaying());
    EXPECT_FALSE(animator->IsLayerActive(3));
}

TEST_F(SkinnedModelTest, ACopyOwnsItsAnimatorAndVertices)
{
    Load(SkinScene());
    cModelInstance original("skin.body");
    cModelInstance copy(original);
    ASSERT_NE(copy.GetAnimator(), nullptr);
    EXPECT_NE(copy.GetAnimator(), original.GetAnimator());
    ASSERT_NE(copy.GetVertexCopy(), nullptr);
    EXPECT_NE(copy.GetVertexCopy(), original.GetVertexCopy());

    // Only the copy plays. If the two shared an animator or a buffer, vertex 1 of the original
    // would leave (1, 0, 0).
    ASSERT_TRUE(copy.GetAnimator()->Play(0, Turn()));
    copy.GetAnimator()->Update(0.1f);
    copy.GetAnimator()->BeforeDraw(nullptr);
    EXPECT_NEAR(Position(copy, 1).y, 1.0f, 1e-5f);
    EXPECT_EQ(Position(original, 1), (cVector3{1, 0, 0}));
    EXPECT_FALSE(original.GetAnimator()->IsPlaying());
}

TEST_F(SkinnedModelTest, HitTestReadsTheInstancesVertices)
{
    Load(SkinScene());
    cModelInstance instance("skin.body");
    cCollisionShape shape;
    shape.SetModel(&instance);
    ASSERT_TRUE(shape.HasSource());
    // The segment runs from z = -1 to z = 1 and crosses the plane of the triangle halfway, at
    // (0.25, 0.25), which is inside because 0.25 + 0.25 is less than 1.
    const cRay ray{{0.25f, 0.25f, -1}, {0, 0, 2}};
    EXPECT_TRUE(shape.HitTest(ray));
    std::vector<const cVector3*> corners;
    shape.GetPolygon(corners);
    EXPECT_EQ(corners.size(), 3u);

    // Skinned, the triangle folds onto the y axis and the segment passes it.
    ASSERT_TRUE(instance.GetAnimator()->Play(0, Turn()));
    instance.GetAnimator()->Update(0.1f);
    instance.GetAnimator()->BeforeDraw(nullptr);
    EXPECT_FALSE(shape.HitTest(ray));

    cModelInstance empty;
    shape.SetModel(&empty);
    EXPECT_FALSE(shape.HasSource());
    EXPECT_FALSE(shape.HitTest(ray));
}

TEST_F(SkinnedModelTest, AnOwnerWithoutItsNodeIsNotAnimated)
{
    Load(SkinScene());
    cModelInstance instance("skin.body");
    cModelAnimator* animator = instance.GetAnimator();
    ASSERT_NE(animator, nullptr);
    ASSERT_TRUE(animator->Play(0, Turn()));
    // An unknown node keeps the animator but leaves the instance without a node.
    instance.SetModel("skin.tail");
    ASSERT_EQ(instance.GetMeshNode(), nullptr);
    ASSERT_EQ(instance.GetAnimator(), animator);
    // Neither call may rely on a mesh node here. After them, the layer started before the switch
    // must be inactive with length 0.
    animator->Update(0.1f);
    animator->BeforeDraw(nullptr);
    EXPECT_FALSE(animator->IsLayerActive(0));
    EXPECT_FLOAT_EQ(animator->GetLayerLength(0), 0.0f);
    EXPECT_FALSE(animator->Play(1, Turn()));
    EXPECT_EQ(&animator->GetBoneMatrix("root"), &kIdentityMatrix);
}

TEST_F(SkinnedModelTest, AShortKeyRangeIsRefused)
{
    Load(SkinScene(1));
    cModelInstance instance("skin.body");
    ASSERT_NE(instance.GetMeshNode(), nullptr);
    auto* animator = dynamic_cast<cSkeletalAnimator*>(instance.GetAnimator());
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->GetSkeleton(), nullptr);
    EXPECT_TRUE(Logged("skeleton body: channel of bone 10 has 1 keys for 2 key times"));
    // Without a skeleton the animator still exists but refuses to play, and the vertices keep
    // their unskinned positions.
    EXPECT_FALSE(animator->Play(0, Turn()));
    animator->Update(0.1f);
    animator->BeforeDraw(nullptr);
    EXPECT_EQ(Position(instance, 1), (cVector3{1, 0, 0}));
}

}  // namespace
