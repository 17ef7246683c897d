// The key animator, colour packing, Euler angles, the animation controls and the tree walks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/core/log.h"
#include "engine/core/property_set.h"
#include "engine/core/singletone_base.h"
#include "engine/render/render_globals.h"
#include "game/core/key_animator.h"
#include "game/core/object_animation.h"
#include "game/core/scene_helpers.h"
#include "tests/game/core/object_probes.h"
#include "tests/support/log_capture.h"

namespace {

// Exercises small scene helpers: keyed movement of a transform, colour packing, Euler angles,
// named object animations, walks over an object tree and bounded formatting. The scene tests hang
// objects under the fixture's root, call a helper and read the outcome from transforms, flags and
// names, while the colour and Euler tests are plain calculations without a fixture. Objects
// created with new under the root are left to their parent, and the fixture drops that root before
// it destroys the singletons. The row length computed here is the scale a matrix applies along one
// axis.
float RowLength(const cMatrix& m, int row)
{
    return std::sqrt(m.m[row * 4] * m.m[row * 4] + m.m[row * 4 + 1] * m.m[row * 4 + 1] +
                     m.m[row * 4 + 2] * m.m[row * 4 + 2]);
}

// Besides counting calls, it samples the target's x and the animator's time at the moment of the
// call, so a listener called too early would record the old values.
struct cFinishCounter : cKeyAnimatorListener {
    void OnKeysFinished(cKeyAnimator* animator) override
    {
        ++calls;
        // The final key has reached the target and the time has advanced: the listener comes last.
        targetXWhenCalled = animator->target->GetTransform().m_localMatrix.m[12];
        timeWhenCalled = animator->time;
    }
    int calls = 0;
    float targetXWhenCalled = 0.0f;
    float timeWhenCalled = 0.0f;
};

// An animator's owner, deleted with its target by the listener, as a finished flight deletes
// its slot object.
struct cAnimatedOwner : cKeyAnimatorListener {
    // Two keys one second apart move x from 0 to 3. The animator is a member and its target is
    // owned here too, so deleting this object destroys both while the animator's own Update or
    // Finish is still running.
    cAnimatedOwner()
    {
        cMatrix moved;
        moved.m[12] = 3.0f;
        animator.keys = {cTransformKey(0.0f, cMatrix()), cTransformKey(1.0f, moved)};
        animator.target = target.get();
        animator.listener = this;
        animator.colourMode = 1;
        animator.playing = true;
    }
    void OnKeysFinished(cKeyAnimator*) override
    {
        *finished = target->GetTransform().m_localMatrix.m[12];
        // The position has already been copied out, since the target dies with this object.
        // Instances must come from new for this to be valid.
        delete this;
    }
    // Declared before the animator and therefore destroyed after it, so the animator's raw target
    // pointer stays valid for as long as the animator exists.
    std::unique_ptr<cGameObject> target = std::make_unique<cGameObject>("flying", nullptr);
    cKeyAnimator animator;
    // Must point to a variable that outlives this object and be set before the animation ends,
    // because OnKeysFinished writes through it unchecked.
    float* finished = nullptr;
};

class HelpersTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Left to the destructor, the tree would go only after DestroyAll had removed the
        // singletons.
        m_root.reset();
        SingletoneBase::DestroyAll();
    }
    cLogCapture m_log;
    std::unique_ptr<cGameObject> m_root = std::make_unique<cGameObject>("root", nullptr);
};

} // namespace

TEST_F(HelpersTest, TheKeyAnimatorKeepsTheInterpolatedScaleAndEndsOnce)
{
    // The second key is a quarter turn about z, scaled by 2 and moved to x = 8. Half-way the rows
    // must have length 1.5, midway between 1 and 2. Blending the matrix elements directly would
    // give a first row of 0.5 and 1 in size, with a length of only about 1.12.
    cMatrix turned;
    turned.MakeRotationZ(static_cast<float>(M_PI / 2));
    turned.ScaleRows({2.0f, 2.0f, 2.0f});
    turned.m[12] = 8.0f;
    cKeyAnimator animator;
    cFinishCounter listener;
    animator.keys = {cTransformKey(0.0f, cMatrix()), cTransformKey(1.0f, turned, {0.0f, 0.0f, 0.0f, 0.0f})};
    animator.target = m_root.get();
    animator.listener = &listener;
    animator.playing = true;
    m_root->GetTransform().m_color[0] = 0.3f;
    // Update shows the pose for the current time and only then adds its step. This call shows time
    // 0 and leaves the clock at 0.5; the zero step after it shows 0.5 without moving on.
    animator.Update(0.5f);  // the first key
    animator.Update(0.0f);  // at 0.5 s
    for (int row = 0; row < 3; ++row)
        EXPECT_NEAR(RowLength(animator.matrix, row), 1.5f, 1e-5) << row;
    EXPECT_NEAR(m_root->GetTransform().m_localMatrix.m[12], 4.0f, 1e-5);
    EXPECT_FLOAT_EQ(m_root->GetTransform().m_color[0], 0.3f);  // colour mode 0: never written
    // The animator's own colour is interpolated, half-way down to the last key's 0, even though
    // mode 0 keeps it from the target.
    EXPECT_FLOAT_EQ(animator.colour.r, 0.5f);

    // Still shows 0.5 and moves the clock to 1.25, so it is the following call that finds itself
    // past the last key at 1.0.
    animator.Update(0.75f);
    animator.Update(0.1f);  // at 1.25 s: past the last key
    EXPECT_FALSE(animator.playing);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_FLOAT_EQ(listener.targetXWhenCalled, 8.0f);
    // The time is pulled back to the last key before the step is added: 1.0 + 0.1 = 1.1, not 1.25
    // + 0.1 = 1.35.
    EXPECT_FLOAT_EQ(listener.timeWhenCalled, 1.1f);
    EXPECT_FLOAT_EQ(m_root->GetTransform().m_localMatrix.m[12], 8.0f);
    EXPECT_FLOAT_EQ(animator.time, 1.1f);
    // Moving the target by hand shows that a stopped animator neither writes to it nor calls the
    // listener again.
    m_root->GetTransform().m_localMatrix.m[12] = 0.0f;
    animator.Update(1.0f);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_FLOAT_EQ(m_root->GetTransform().m_localMatrix.m[12], 0.0f);

    // Colour mode 1 writes the colour too; Finish jumps to the last key.
    animator.colourMode = 1;
    // Rewound and set playing again, so that Finish has an animation to end and the listener gets
    // its second call.
    animator.time = 0.0f;
    animator.playing = true;
    animator.Finish();
    EXPECT_EQ(listener.calls, 2);
    EXPECT_FLOAT_EQ(m_root->GetTransform().m_color[0], 0.0f);
    EXPECT_TRUE(m_root->GetTransform().m_colorDirty);
}

// Nothing of the animator is touched after its listener: one that deletes the owner (and so the
// animator and its target) ends the update safely.
TEST_F(HelpersTest, AKeyAnimatorListenerMayDeleteTheAnimatorsOwner)
{
    float finished = 0.0f;
    // Not deleted by the test, because the listener does it; the pointer is dead after the third
    // Update.
    auto* owner = new cAnimatedOwner();
    owner->finished = &finished;
    owner->animator.Update(0.5f);
    owner->animator.Update(0.6f);  // at 0.5 s
    owner->animator.Update(0.1f);  // at 1.1 s: past the last key; the owner is gone
    EXPECT_FLOAT_EQ(finished, 3.0f);

    auto* finishing = new cAnimatedOwner();
    finishing->finished = &finished;
    // Reset so that the 3.0 below can only come from the second owner.
    finished = 0.0f;
    // Finish also calls the listener, so the deletion must be harmless on this path as well.
    finishing->animator.Finish();
    EXPECT_FLOAT_EQ(finished, 3.0f);
}

TEST_F(HelpersTest, AKeyAnimatorWithoutUsableKeysStaysStopped)
{
    // Without keys the first Update just stops the animator.
    cKeyAnimator empty;
    empty.target = m_root.get();
    empty.playing = true;
    empty.Update(0.1f);
    EXPECT_FALSE(empty.playing);
    cMatrix moved;
    moved.m[12] = 5.0f;
    cKeyAnimator late;
    // The first key lies at 1.0 but the clock is at 0, so no key covers the time. The animator
    // stops, and x staying at 0 instead of 5 shows the target was left alone.
    late.keys = {cTransformKey(1.0f, moved), cTransformKey(2.0f, moved)};
    late.target = m_root.get();
    late.playing = true;
    late.Update(0.1f);
    EXPECT_FALSE(late.playing);
    EXPECT_FLOAT_EQ(m_root->GetTransform().m_localMatrix.m[12], 0.0f);
    // Stop keeps the keys for another run; only Clear drops them.
    late.Stop();
    EXPECT_EQ(late.keys.size(), 2u);
    late.Clear();
    EXPECT_TRUE(late.keys.empty());
}

TEST(ColourTest, PackingTruncatesAndClampsEachChannel)
{
    // The arguments run alpha, red, green, blue, with alpha in the top byte.
    EXPECT_EQ(PackColorARGB(1.0f, 1.0f, 0.0f, 0.0f), 0xFFFF0000u);
    // 0.5 x 255 = 127.5 is cut to 127, which is 0x7F; rounding would give 0x80.
    EXPECT_EQ(PackColorARGB(0.5f, 0.0f, 0.0f, 0.0f), 0x7F000000u);
    // Alpha -0.5 clamps to 0, red 2.0 clamps to 255, NaN becomes 0, and blue 0.999 x 255 = 254.7
    // is cut to 0xFE.
    EXPECT_EQ(PackColorARGB(-0.5f, 2.0f, NAN, 0.999f), 0x00FF00FEu);
    EXPECT_EQ((cColor{0.0f, 0.0f, 1.0f, 1.0f}.GetArgb()), 0xFF0000FFu);
}

TEST(EulerTest, IdentityAndThePole)
{
    // Started at 1 so that the zeros must have been written by the call.
    float x = 1, y = 1, z = 1;
    MatrixToEuler(cMatrix(), x, y, z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(z, 0.0f);
    cMatrix pole;
    // At a quarter turn the first and last rotations share an axis and cannot be told apart, so y
    // is required to be exactly 0.
    pole.m[0] = 0.0f;
    pole.m[2] = 1.0f;
    pole.m[8] = -1.0f;
    pole.m[10] = 0.0f;
    MatrixToEuler(pole, x, y, z);
    EXPECT_NEAR(x, -M_PI / 2, 1e-6);
    EXPECT_EQ(y, 0.0f);
    // An arcsine of a value just above 1 is NaN, so the input has to be limited first.
    pole.m[2] = 1.0000001f;  // rounding past 1 stays defined
    MatrixToEuler(pole, x, y, z);
    EXPECT_FALSE(std::isnan(x));
    cMatrix turned;
    turned.MakeRotationZ(0.5f);
    MatrixToEuler(turned, x, y, z);
    EXPECT_NEAR(std::fabs(z), 0.5f, 1e-6);
}

TEST_F(HelpersTest, SwitchingAnimationsMirrorsTheProgress)
{
    auto* door = new cClipObject("door", m_root.get());
    PlayObjectAnimation(door, "open");
    door->m_clip.m_time = 0.6f;  // 30 % of 2 s
    // Opening is 30 % done, so closing starts at 1 - 0.3 = 0.7 of its own length, 2.8 s of 4 s,
    // and the door keeps its place though the clips differ in length.
    SwitchObjectAnimation(door, "close", "open", false);
    EXPECT_EQ(door->m_clip.m_current, "close");
    EXPECT_NEAR(GetObjectAnimationProgress(door, "close"), 0.7f, 1e-5);
    // A counterpart that already plays is left alone, or finished when asked.
    door->m_clip.m_time = 1.0f;
    SwitchObjectAnimation(door, "close", "open", false);
    EXPECT_FLOAT_EQ(door->m_clip.m_time, 1.0f);
    SwitchObjectAnimation(door, "close", "open", true);
    EXPECT_FLOAT_EQ(door->m_clip.m_time, 4.0f);
    // From nothing playing, the counterpart starts at its beginning; finish jumps to its end.
    door->m_clip.StopAnimation();
    SwitchObjectAnimation(door, "open", "close", false);
    EXPECT_FLOAT_EQ(door->m_clip.m_time, 0.0f);
    door->m_clip.StopAnimation();
    SwitchObjectAnimation(door, "open", "close", true);
    EXPECT_FLOAT_EQ(door->m_clip.m_time, 2.0f);
    // A null object is accepted and ignored; returning is all that is checked.
    SwitchObjectAnimation(nullptr, "open", "close", true);

    auto* idle = new cClipObject("idle", m_root.get());
    // Nothing plays on this object, and finishing must not start anything.
    FinishObjectAnimation(idle, "open");
    EXPECT_FALSE(IsObjectAnimationPlaying(idle, "open"));
    PauseObjectAnimation(door, "open");
    EXPECT_FALSE(IsObjectAnimationPlaying(door, "open"));
    EXPECT_FALSE(IsObjectAnimationPlaying(nullptr, "open"));
    EXPECT_EQ(GetObjectAnimationProgress(nullptr, "open"), 0.0f);
}

TEST_F(HelpersTest, TreeWalksVisitParentsFirstAndSkipDeletedSubtrees)
{
    auto* a = new cGameObject("a", m_root.get());
    auto* a1 = new cGameObject("a1", a);
    auto* b = new cGameObject("b", m_root.get());
    for (cGameObject* object : {a, a1, b})
        SetPropertyValue(object->GetProperties(), "selectable", "true");
    // The match is on the exact text, so the trailing space keeps b out of the result.
    SetPropertyValue(b->GetProperties(), "selectable", "true ");
    std::vector<cGameObject*> found;
    FindChildrenByProperty(m_root.get(), found, "selectable", "true");
    EXPECT_EQ(found, (std::vector<cGameObject*>{a, a1}));

    SetClickEnabledTree(m_root.get(), true);
    EXPECT_TRUE(IsClickEnabled(m_root.get()) && IsClickEnabled(a1) && IsClickEnabled(b));

    // The path leaves out the object the walk starts from, so the root seen from itself is an
    // empty path; an object outside the subtree gives false.
    std::string path;
    EXPECT_TRUE(GetObjectPath(m_root.get(), a1, path));
    EXPECT_EQ(path, "a.a1");
    EXPECT_TRUE(GetObjectPath(m_root.get(), m_root.get(), path));
    EXPECT_EQ(path, "");
    EXPECT_FALSE(GetObjectPath(a, b, path));

    // Bounds: only objects with render objects count; a subtree flagged for deletion is skipped.
    auto* drawn = new cClipObject("drawn", m_root.get());
    drawn->GetTransform().m_localBounds = cBoundingBox({0, 0, 0}, {1, 1, 1});
    auto* doomed = new cClipObject("doomed", m_root.get());
    doomed->GetTransform().m_localBounds = cBoundingBox({0, 0, 0}, {50, 50, 50});
    auto* below = new cClipObject("below", doomed);
    below->GetTransform().m_localBounds = cBoundingBox({0, 0, 0}, {60, 60, 60});
    m_root->UpdateEffectiveFlags(true, true);
    // The flag on "doomed" must also rule out its child: either box leaking in would push the
    // maximum to 50 or 60 instead of 1.
    doomed->ScheduleDelete();
    cBoundingBox box;
    MergeDescendantBounds(m_root.get(), box);
    EXPECT_FLOAT_EQ(box.m_max.x, 1.0f);
    cBoundingBox untouched;
    MergeDescendantBounds(a, untouched);
    EXPECT_TRUE(untouched.IsEmpty());

    // A parentless object, a null and a child of the root: the null is tolerated, and b must also
    // leave its parent's children.
    std::vector<cGameObject*> list{new cGameObject("loose", nullptr), nullptr, b};
    DeleteObjects(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(m_root->FindChild("b"), nullptr);
}

TEST_F(HelpersTest, FormattingLongerThan256BytesGivesNothing)
{
    char out[256];
    EXPECT_EQ(FormatString256(out, "%s-%d", "item", 7), 6);
    EXPECT_STREQ(out, "item-7");
    const std::string longText(300, 'x');
    // 300 characters do not fit into 255 plus the terminator; the buffer ends up empty instead of
    // holding a cut-off text.
    EXPECT_EQ(FormatString256(out, "%s", longText.c_str()), -1);
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(m_log.Contains("longer than 255 bytes"));
    EXPECT_EQ(FormatString256(out, "%s", std::string(255, 'y').c_str()), 255);
}
