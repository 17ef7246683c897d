/*
 * Checks skeletal animation on a small hand-made scene: building bones and tracks, fading between
 * clips, mixing in the rest pose, skinning vertices in software, copying a skeleton and refusing
 * damaged data. cSkinScene supplies the tables, a skeleton is built from them, Play starts a track
 * on a layer, and Update advances time and computes the bone and skin matrices that are compared.
 * Both keys of a clip are equal, so an expected pose depends on the clips and their weights and
 * not on the time inside a clip.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/skeletal_animator.h"
#include "tests/engine/render/matrix_test_support.h"

namespace {

// Quaternion for a turn by angle radians about an axis that must have length 1. It uses the half
// angle: pi/2 about y gives about (0, 0.707, 0, 0.707).
cQuaternion AxisRotation(const cVector3& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

// Returns the string's index, not its position in the pool. The offset has to be recorded before
// the characters go in: A starts at 0 and, with its zero, puts B at 2.
uint32_t AddString(cGSceneData& data, const std::string& text)
{
    data.stringOffsets.push_back(static_cast<uint32_t>(data.stringPool.size()));
    data.stringPool.insert(data.stringPool.end(), text.begin(), text.end());
    data.stringPool.push_back('\0');
    return static_cast<uint32_t>(data.stringOffsets.size() - 1);
}

// Quarter turns about two different axes, so that a blend of them can be told from either one.
const cQuaternion kRotationA = AxisRotation({0, 1, 0}, 1.5707963f);
const cQuaternion kRotationB = AxisRotation({1, 0, 0}, 1.5707963f);

// One node of 3 vertices with a root bone (id 10, slot 0) and its child (id 11, slot 1). The
// shared key-time list 0 1 2 3 holds clip "A" over 0..1 and "B" over 2..3; the root's only
// channel rotates it by kRotationA in A and kRotationB in B. Vertex 0 follows the root, vertex 1
// both bones by half, vertex 2 nothing.
struct cSkinScene {
    cGSceneData data;
    cGSceneMeshNode node;

    cSkinScene()
    {
        data.keyTimes = {0, 1, 2, 3};
        // The 5 is the clip's own length, chosen apart from the lengths the tests pass to Play, so
        // that it shows which of the two is used.
        data.clips.push_back({AddString(data, "A"), 0, 1, 5.0f, 0});
        data.clips.push_back({AddString(data, "B"), 2, 3, 5.0f, 0});
        // One rotation per key time; with equal keys in a clip, interpolation cannot change the
        // pose.
        data.vectors4 = {kRotationA, kRotationA, kRotationB, kRotationB};

        cGSceneBone root;
        root.boneId = 10;
        root.boneIndex = 0;
        root.restScale = {1, 1, 1};
        // Ranges are half-open indices into the data's tables, so this is bone 1 alone.
        root.children = {1, 2};
        cGSceneBone child;
        child.boneId = 11;
        child.boneIndex = 1;
        // The scale, offset and turn differ from the identity, so a rest pose that is left out
        // shows in the results.
        child.restScale = {2, 2, 2};
        child.restTranslation = {0, 5, 0};
        child.restRotation = AxisRotation({0, 0, 1}, 0.5f);
        data.bones = {root, child};

        cGSceneChannel channel;
        channel.boneId = 10;
        channel.rotationKeys = {0, 4};
        data.channels = {channel};

        // Vertex and weight, grouped by bind record: the first two belong to root and the third to
        // arm.
        data.influences = {{0, 1.0f}, {1, 0.5f}, {1, 0.5f}};
        cGSceneBindRecord rootBind;
        rootBind.name = AddString(data, "root");
        rootBind.influences = {0, 2};
        cGSceneBindRecord childBind;
        childBind.name = AddString(data, "arm");
        childBind.influences = {2, 3};
        // Not the identity, so a skin matrix computed without the bind matrix would be wrong
        // visibly.
        childBind.bind.MakeTranslation({0, -5, 0});
        data.bindRecords = {rootBind, childBind};

        cGSceneSkin skin;
        skin.bindRecords = {0, 2};
        skin.rootBones = {0, 1};
        skin.channels = {0, 1};
        data.skins = {skin};

        node.name = AddString(data, "body");
        node.animationKind = cGSceneMeshNode::kSkeleton;
        node.animationData = 0;
        node.clips = {0, 2};
        // The channel's key range must be as long as this one; 3 keys against these 4 times are
        // refused.
        node.keyTimes = {0, 4};
        // Influences have to name vertices inside this range, here 0 to 2.
        node.firstVertex = 0;
        node.endVertex = 3;
    }
};

cPlayRequest Request(const std::string& name, float fadeIn, float fadeOut, float weight = 1.0f)
{
    cPlayRequest r;
    r.name = name;
    r.fadeIn = fadeIn;
    r.fadeOut = fadeOut;
    r.weight = weight;
    return r;
}

cMatrix RotationMatrix(const cQuaternion& q)
{
    cMatrix m;
    m.FromQuaternion(q);
    return m;
}

TEST(SkeletalSkeleton, BuildsBonesTracksAndIdentitySkinMatrices)
{
    cSkinScene scene;
    // Passing true as the last argument keeps the vertex influences, which software skinning
    // needs.
    cSkeletalSkeleton skeleton(scene.data, scene.node, true);
    ASSERT_TRUE(skeleton.IsValid());
    ASSERT_EQ(skeleton.GetRoots().size(), 1u);
    EXPECT_EQ(skeleton.GetRoots()[0]->children.size(), 1u);
    ASSERT_EQ(skeleton.GetSkinMatrices().size(), 2u);
    // No Update has run, so the skin matrices still have their starting value.
    ExpectMatrixNear(skeleton.GetSkinMatrices()[1], kIdentityMatrix);
    ASSERT_NE(skeleton.FindTrack("A"), nullptr);
    const cAnimationTrack* b = skeleton.FindTrack("B");
    ASSERT_NE(b, nullptr);
    // Key numbers index the shared time list, so B starts at 2 and not at 0.
    EXPECT_EQ(b->GetStartKey(), 2u);
    EXPECT_EQ(b->GetEndKey(), 3u);
    // A track that has not been played counts as finished.
    EXPECT_EQ(b->GetState(), cAnimationTrack::kFinished);
    EXPECT_EQ(b->GetBindings().size(), 1u);
    EXPECT_EQ(skeleton.FindBoneByIndex(1)->record.boneId, 11u);
    EXPECT_FALSE(skeleton.IsPlaying());
}

TEST(SkeletalSkeleton, CrossFadeAtMidFadeIsTheWeightedQuaternionSum)
{
    cSkinScene scene;
    cSkeletalSkeleton skeleton(scene.data, scene.node, false);
    // A fade-in of 0 gives the track its full weight at once, so the pose is exactly kRotationA.
    ASSERT_TRUE(skeleton.Play(0, Request("A", 0.0f, 1.0f), 1.0f));
    ASSERT_TRUE(skeleton.Update(0.1f));
    ExpectMatrixNear(skeleton.GetSkinMatrices()[0], RotationMatrix(kRotationA));

    // Playing on the same layer sends A into its own fade-out of 1 second while B fades in over 1,
    // so half a second later both weigh 0.5.
    ASSERT_TRUE(skeleton.Play(0, Request("B", 1.0f, 1.0f), 1.0f));
    EXPECT_EQ(skeleton.FindTrack("A")->GetState(), cAnimationTrack::kFadingOut);
    ASSERT_TRUE(skeleton.Update(0.5f));
    EXPECT_FLOAT_EQ(skeleton.FindTrack("A")->GetWeight(), 0.5f);
    EXPECT_FLOAT_EQ(skeleton.FindTrack("B")->GetWeight(), 0.5f);

    // The weights add up to 1, so the rest pose plays no part. The sum is about (0.354, 0.354, 0,
    // 0.707) and is not brought to unit length: its first matrix element is 1 - 2 * 0.125 = 0.75,
    // where the unit quaternion of the slerp gives about 0.667.
    const cQuaternion sum{0.5f * (kRotationA.x + kRotationB.x), 0.5f * (kRotationA.y + kRotationB.y),
                          0.5f * (kRotationA.z + kRotationB.z), 0.5f * (kRotationA.w + kRotationB.w)};
    ExpectMatrixNear(skeleton.GetSkinMatrices()[0], RotationMatrix(sum));
    cQuaternion slerped;
    kRotationA.Slerp(slerped, kRotationB, 0.5f);
    EXPECT_GT(std::fabs(RotationMatrix(slerped).m[0] - RotationMatrix(sum).m[0]), 0.05f);  // not a slerp

    // A finishes after its fade-out and leaves the active list.
    skeleton.Update(0.6f);
    ASSERT_EQ(skeleton.GetActiveTracks().size(), 1u);
    EXPECT_EQ(skeleton.GetActiveTracks()[0], skeleton.FindTrack("B"));
}

TEST(SkeletalSkeleton, ABoneWithoutChannelsKeepsItsRestPose)
{
    cSkinScene scene;
    cSkeletalSkeleton skeleton(scene.data, scene.node, false);
    ASSERT_TRUE(skeleton.Play(0, Request("A", 0.0f, 0.0f), 1.0f));
    ASSERT_TRUE(skeleton.Update(0.25f));
    const cSkeletalBone* child = skeleton.FindBoneByIndex(1);
    // Builds the expected local matrix by hand: the rotation, its rows scaled by 2, and the
    // translation set last so that it stays 5.
    cMatrix rest = RotationMatrix(scene.data.bones[1].restRotation);
    rest.ScaleRows({2, 2, 2});
    rest.m[13] = 5.0f;
    // Row-vector order: the child's local matrix stands to the left of its parent's world matrix,
    // which is the turn of clip A.
    ExpectMatrixNear(child->world, rest * RotationMatrix(kRotationA));
    // Skin matrix = bind x bone world.
    ExpectMatrixNear(skeleton.GetSkinMatrices()[1], scene.data.bindRecords[1].bind * child->world);
    // The lookup uses the bind record's name; an unknown name gives the identity.
    ExpectMatrixNear(skeleton.GetBoneMatrix("arm"), skeleton.GetSkinMatrices()[1]);
    ExpectMatrixNear(skeleton.GetBoneMatrix("no such bone"), kIdentityMatrix);
}

TEST(SkeletalSkeleton, PartialWeightsMixInTheRestPose)
{
    cSkeletalBone bone;
    bone.record.restRotation = AxisRotation({0, 0, 1}, 1.0f);
    bone.record.restScale = {1, 1, 1};
    bone.record.restTranslation = {10, 0, 0};
    const cQuaternion pose = AxisRotation({0, 0, 1}, 2.0f);
    // Sets the sums as one track of weight 0.6 would leave them: values already multiplied by the
    // weight, with the weight kept beside them.
    bone.rotationSum = {pose.x * 0.6f, pose.y * 0.6f, pose.z * 0.6f, pose.w * 0.6f};
    bone.rotationWeight = 0.6f;
    bone.translationSum = {0, 0.6f * 5.0f, 0};
    bone.translationWeight = 0.6f;

    const cMatrix local = BlendBoneLocal(bone);
    cQuaternion expected;
    // The missing 0.4 comes from the rest rotation, by a slerp that starts from the weighted sum
    // without normalizing it.
    bone.rotationSum.Slerp(expected, bone.record.restRotation, 0.4f);
    cMatrix rotation = RotationMatrix(expected);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(local.m[i], rotation.m[i], 1e-5f) << i;
    EXPECT_NEAR(local.m[12], 4.0f, 1e-5f);  // 0.4 of the rest translation
    // This is 0.6 * 5 from the pose; the rest translation has no y part.
    EXPECT_NEAR(local.m[13], 3.0f, 1e-5f);

    // With no weight gathered, the result is the rest pose alone.
    cSkeletalBone quiet;
    quiet.record = bone.record;
    ExpectMatrixNear(BlendBoneLocal(quiet), [&] {
        cMatrix m = RotationMatrix(bone.record.restRotation);
        m.m[12] = 10.0f;
        return m;
    }());
}

TEST(SkeletalSkeleton, DurationComesFromTheCallerAndTracksRepeat)
{
    cSkinScene scene;
    cSkeletalSkeleton skeleton(scene.data, scene.node, false);
    ASSERT_TRUE(skeleton.Play(2, Request("A", 0.0f, 0.0f), 1.0f));  // the clip's own length is 5
    EXPECT_FLOAT_EQ(skeleton.GetLayerLength(2), 1.0f);
    EXPECT_FLOAT_EQ(skeleton.GetLayerLength(0), 0.0f);
    EXPECT_TRUE(skeleton.IsLayerActive(2));
    EXPECT_FALSE(skeleton.IsLayerActive(0));

    // Two steps of 0.75 in a length of 1 pass the end and wrap to 0.5, although the loop flag is
    // off.
    skeleton.Update(0.75f);
    skeleton.Update(0.75f);
    ASSERT_TRUE(skeleton.IsPlaying());
    EXPECT_NEAR(skeleton.FindTrack("A")->GetTime(), 0.5f, 1e-5f);
    EXPECT_FALSE(skeleton.FindTrack("A")->GetLoop());

    ASSERT_TRUE(skeleton.Play(0, Request("B", 0.0f, 0.0f), 2.5f));
    EXPECT_FLOAT_EQ(skeleton.GetLayerLength(0), 2.5f);
}

TEST(SkeletalSkeleton, ALengthOfZeroHoldsTheClipAtItsStart)
{
    cSkinScene scene;
    cSkeletalSkeleton skeleton(scene.data, scene.node, false);
    // A zero length leaves nothing to divide the time by. B is used because its keys start at 2: a
    // track that fell back to key 0 would show A's rotation.
    ASSERT_TRUE(skeleton.Play(0, Request("B", 0.0f, 0.0f), 0.0f));
    ASSERT_TRUE(skeleton.Update(0.3f));
    ASSERT_TRUE(skeleton.Update(0.3f));
    ExpectMatrixNear(skeleton.GetSkinMatrices()[0], RotationMatrix(kRotationB));
}

TEST(SkeletalSkeleton, SharedChildRangesAreCopiedPerPath)
{
    // Both bones list bone 2 as a child: no cycle, and the tree holds a copy under each.
    cSkinScene scene;
    scene.data.bones.push_back(scene.data.bones[1]);
    scene.data.bones[2].boneId = 12;
    scene.data.bones[2].children = {};
    scene.data.bones[1].children = {2, 3};
    // Bones 0 and 1 both become roots, each with the child range 2..3.
    scene.data.skins[0].rootBones = {0, 2};
    scene.data.bones[0].children = {2, 3};
    cSkeletalSkeleton skeleton(scene.data, scene.node, false);
    ASSERT_TRUE(skeleton.IsValid());
    ASSERT_EQ(skeleton.GetRoots().size(), 2u);
    EXPECT_EQ(skeleton.GetRoots()[0]->children[0]->record.boneId, 12u);
    EXPECT_EQ(skeleton.GetRoots()[1]->children[0]->record.boneId, 12u);
}

TEST(SkeletalSkeleton, PlayingTheActiveOrAnUnknownTrackDoesNothing)
{
    cSkinScene scene;
    cSkeletalSkeleton skeleton(scene.data, scene.node, false);
    // An unknown name returns false, whereas playing the active track again returns true and
    // changes nothing.
    EXPECT_FALSE(skeleton.Play(0, Request("missing", 0, 0), 1.0f));
    EXPECT_FALSE(skeleton.IsPlaying());
    ASSERT_TRUE(skeleton.Play(0, Request("A", 0.5f, 0.5f), 1.0f));
    // 0.25 of a 0.5 second fade puts the weight at 0.5. It must still be 0.5 after the second
    // Play, where a restarted fade would begin again from 0.
    skeleton.Update(0.25f);
    EXPECT_TRUE(skeleton.Play(0, Request("A", 0.5f, 0.5f), 1.0f));
    EXPECT_EQ(skeleton.GetActiveTracks().size(), 1u);
    EXPECT_EQ(skeleton.FindTrack("A")->GetState(), cAnimationTrack::kFadingIn);
    EXPECT_FLOAT_EQ(skeleton.FindTrack("A")->GetWeight(), 0.5f);

    skeleton.Stop(0);
    EXPECT_EQ(skeleton.FindTrack("A")->GetState(), cAnimationTrack::kFadingOut);
    // As long as A's fade-out, after which no track is active.
    skeleton.Update(0.5f);
    EXPECT_FALSE(skeleton.IsPlaying());
}

TEST(SkeletalSkeleton, SoftwareSkinningMovesOnlyInfluencedPositions)
{
    // An affine skin, and one whose second bind matrix has w = 2 (the point transform divides).
    for (const float w : {1.0f, 2.0f}) {
        cSkinScene scene;
        scene.data.bindRecords[1].bind.m[15] = w;
        cSkeletalSkeleton skeleton(scene.data, scene.node, true);
        ASSERT_TRUE(skeleton.HasInfluences());
        ASSERT_TRUE(skeleton.Play(0, Request("A", 0.0f, 0.0f), 1.0f));
        ASSERT_TRUE(skeleton.Update(0.1f));

        // Position and normal per vertex (24 bytes).
        const std::vector<float> source = {1, 0, 0, 0, 0, 1,  //
                                           0, 5, 0, 0, 1, 0,  //
                                           3, 3, 3, 1, 0, 0};
        // Filled with a value that the skinning would not produce, so a float that still holds it
        // was not written.
        std::vector<float> target(source.size(), -9.0f);
        skeleton.SkinVertices(reinterpret_cast<const uint8_t*>(source.data()),
                              reinterpret_cast<uint8_t*>(target.data()), 24);

        const std::vector<cMatrix>& skin = skeleton.GetSkinMatrices();
        cVector3 v0;
        TransformCoord(v0, {1, 0, 0}, skin[0]);
        EXPECT_NEAR(target[0], v0.x, 1e-5f) << w;
        EXPECT_NEAR(target[1], v0.y, 1e-5f) << w;
        EXPECT_NEAR(target[2], v0.z, 1e-5f) << w;
        // Each bone's point is divided by its own w before the halves are added, so the expected
        // value mixes two points and does not send one point through a mixed matrix.
        cVector3 a, b;
        TransformCoord(a, {0, 5, 0}, skin[0]);
        TransformCoord(b, {0, 5, 0}, skin[1]);
        EXPECT_NEAR(target[6], 0.5f * a.x + 0.5f * b.x, 1e-4f) << w;
        EXPECT_NEAR(target[7], 0.5f * a.y + 0.5f * b.y, 1e-4f) << w;
        EXPECT_NEAR(target[8], 0.5f * a.z + 0.5f * b.z, 1e-4f) << w;
        // Normals and the vertex without influences are left as they were.
        for (int i : {3, 4, 5, 9, 10, 11, 12, 13, 14, 15, 16, 17})
            EXPECT_EQ(target[i], -9.0f) << i;
    }

    cSkinScene scene;
    cSkeletalSkeleton hardware(scene.data, scene.node, false);
    EXPECT_FALSE(hardware.HasInfluences());
}

TEST(SkeletalSkeleton, CopyStartsAtRestWithItsOwnMatrices)
{
    cSkinScene scene;
    cSkeletalSkeleton original(scene.data, scene.node, true);
    original.Play(0, Request("A", 0.0f, 0.0f), 1.0f);
    original.Update(0.1f);

    cSkeletalSkeleton copy(original);
    EXPECT_TRUE(copy.IsValid());
    EXPECT_FALSE(copy.IsPlaying());
    // The copy takes over the skin matrices as they stand, while its bones go back to rest.
    ExpectMatrixNear(copy.GetSkinMatrices()[0], original.GetSkinMatrices()[0]);
    ExpectMatrixNear(copy.GetRoots()[0]->world, kIdentityMatrix);  // rest pose
    EXPECT_NE(copy.GetRoots()[0].get(), original.GetRoots()[0].get());

    // Playing B on the copy changes only the copy's skinning.
    copy.Play(0, Request("B", 0.0f, 0.0f), 1.0f);
    copy.Update(0.1f);
    ExpectMatrixNear(original.GetSkinMatrices()[0], RotationMatrix(kRotationA));
    ExpectMatrixNear(copy.GetSkinMatrices()[0], RotationMatrix(kRotationB));
    // Three tightly packed positions, hence the stride of 12; the checks look at vertex 0, which
    // follows the root alone.
    const std::vector<float> source = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<float> fromCopy(9, 0.0f), fromOriginal(9, 0.0f);
    copy.SkinVertices(reinterpret_cast<const uint8_t*>(source.data()), reinterpret_cast<uint8_t*>(fromCopy.data()), 12);
    original.SkinVertices(reinterpret_cast<const uint8_t*>(source.data()),
                          reinterpret_cast<uint8_t*>(fromOriginal.data()), 12);
    EXPECT_NEAR(fromCopy[0], 1.0f, 1e-5f);      // a turn about x keeps (1, 0, 0)
    EXPECT_NEAR(fromOriginal[2], -1.0f, 1e-5f);  // a turn about y takes it to -z
}

// Collects log lines while a test runs, so that the error text of a refused skeleton can be
// checked.
class SkeletalBadInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetLog()->SetStderr(false);
        // The sink captures this, so TearDown has to remove it before the fixture is destroyed.
        GetLog()->SetDebugSink([this](int, const std::string& text) { m_log.push_back(text); });
    }
    void TearDown() override
    {
        GetLog()->SetDebugSink(nullptr);
        GetLog()->SetStderr(true);
    }
    // True when a single line holds both the text and the word Error; finding them in separate
    // lines does not count.
    bool Logged(const std::string& text) const
    {
        for (const std::string& line : m_log)
            if (line.find(text) != std::string::npos && line.find("Error") != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> m_log;
};

TEST_F(SkeletalBadInput, DamagedSkeletonsAreRefusedWithAnErrorLine)
{
    struct cCase {
        const char* what;
        // A plain function pointer is enough, since the lambdas capture nothing and change the
        // scene they are given.
        void (*damage)(cSkinScene&);
        const char* message;
    } cases[] = {
        {"influence vertex outside the node", [](cSkinScene& s) { s.data.influences[2].vertex = 3; },
         "outside the node"},
        {"key range shorter than the key times", [](cSkinScene& s) { s.data.channels[0].rotationKeys = {0, 3}; },
         "key times"},
        {"bone child ranges forming a cycle", [](cSkinScene& s) { s.data.bones[1].children = {0, 1}; }, "cycle"},
        {"a bone chain deeper than the walks may recurse",
         [](cSkinScene& s) {
             s.data.bones.resize(1100, s.data.bones[1]);
             // Bones 1 to 1098 get the next bone as their one child, so with the root the chain is
             // 1100 deep.
             for (uint32_t i = 1; i + 1 < 1100; ++i)
                 s.data.bones[i].children = {i + 1, i + 2};
         },
         "deeper than"},
        {"shared child ranges that multiply the tree",
         [](cSkinScene& s) {
             // Bone i has the children i + 1 and i + 2: the copied tree grows like the Fibonacci numbers.
             s.data.bones.resize(40, s.data.bones[1]);
             // Ranges are half-open, hence i + 3; min keeps them within 40, so bone 38 has one
             // child and bone 39 none. Counted from the end, subtree sizes run 1, 2, 4, 7, 12,
             // each being 1 plus the two before it, which reaches 165580140 at bone 1 while the
             // depth is just 40.
             for (uint32_t i = 1; i < 40; ++i)
                 s.data.bones[i].children = {std::min(i + 1, 40u), std::min(i + 3, 40u)};
         },
         "more than"},
    };
    for (const cCase& c : cases) {
        m_log.clear();
        // A fresh scene per case, so one case's damage does not carry into the next.
        cSkinScene scene;
        c.damage(scene);
        cSkeletalSkeleton skeleton(scene.data, scene.node, true);
        EXPECT_FALSE(skeleton.IsValid()) << c.what;
        EXPECT_TRUE(Logged(c.message)) << c.what;
        // A refused skeleton can still be called and does nothing: Play and Update return false,
        // the bone matrix is the identity and the vertices stay as they were.
        EXPECT_FALSE(skeleton.Play(0, Request("A", 0, 0), 1.0f)) << c.what;
        EXPECT_FALSE(skeleton.Update(0.1f)) << c.what;
        ExpectMatrixNear(skeleton.GetBoneMatrix("root"), kIdentityMatrix);
        std::vector<float> vertices(9, 1.0f);
        // Source and target are the same buffer, so an untouched vertex keeps its 1.
        skeleton.SkinVertices(reinterpret_cast<const uint8_t*>(vertices.data()),
                              reinterpret_cast<uint8_t*>(vertices.data()), 12);
        EXPECT_EQ(vertices[0], 1.0f) << c.what;
    }
}

}  // namespace
