// Fades and timers: durations, reversal, the journal records of finished fades, cancelling, and
// timer ids. The curve of the camera and the sub-location fade is here too.
#include <gtest/gtest.h>

#include <memory>

#include "engine/objects/game_object.h"
#include "game/core/delay_manager.h"
#include "game/core/float_keys.h"

namespace {

// Members are built in this order and destroyed in reverse: m_root must come before m_object,
// which takes it as parent, and m_delays goes first at teardown, while the object its fades point
// to still exists.
class DelayManagerTest : public ::testing::Test {
protected:
    float Alpha() const { return m_object->GetTransform().m_color[3]; }

    std::unique_ptr<cGameObject> m_root = std::make_unique<cGameObject>("root", nullptr);
    cGameObject* m_object = new cGameObject("door", m_root.get());
    cDelayManager m_delays{nullptr};
};

}  // namespace

TEST_F(DelayManagerTest, ANegativeDurationIsHalfASecondAndAZeroOneEndsAtItsFirstStep)
{
    // The flags are fade in, then only-if-running. The start itself shows the object and sets
    // alpha 0, before any Update.
    m_delays.StartFade(m_object, true, false, -1.0f);
    ASSERT_EQ(m_delays.GetFades().size(), 1u);
    EXPECT_FLOAT_EQ(m_delays.GetFades()[0].m_duration, 0.5f);
    EXPECT_TRUE(m_object->IsVisible());
    EXPECT_FLOAT_EQ(Alpha(), 0.0f);
    // 0.25 of 0.5 seconds leaves half the fade, so alpha is 0.5; the second step brings the
    // remainder to 0, which ends and removes it.
    m_delays.Update(0.25f);
    EXPECT_FLOAT_EQ(Alpha(), 0.5f);
    m_delays.Update(0.25f);
    EXPECT_TRUE(m_delays.GetFades().empty());
    EXPECT_FLOAT_EQ(Alpha(), 1.0f);

    m_delays.StartFade(m_object, false, false, 0.0f);
    // A step of 0 is enough here because a fade ends at exactly 0 remaining, unlike a timer, which
    // has to fall below it.
    m_delays.Update(0.0f);
    EXPECT_TRUE(m_delays.GetFades().empty());
    EXPECT_FALSE(m_object->IsVisible());
    EXPECT_FLOAT_EQ(Alpha(), 0.0f);
}

TEST_F(DelayManagerTest, ReversingGoesOnFromTheAlphaReachedAndTheSameDirectionKeepsTheFirst)
{
    m_delays.StartFade(m_object, false, false, 1.0f);
    m_delays.Update(0.7f);  // 30 % left, alpha 0.3
    EXPECT_NEAR(Alpha(), 0.3f, 1e-5f);
    m_delays.StartFade(m_object, true, false, 2.0f);
    const cObjectFade& fade = m_delays.GetFades().at(0);
    EXPECT_TRUE(fade.m_fadeIn);
    EXPECT_FLOAT_EQ(fade.m_duration, 2.0f);
    // Alpha 0.3 leaves 0.7 to gain, and 0.7 of the new 2 seconds is 1.4.
    EXPECT_NEAR(fade.m_remaining, 1.4f, 1e-5f) << "70 % of the way back";
    EXPECT_NEAR(Alpha(), 0.3f, 1e-5f) << "no jump";
    m_delays.Update(0.7f);
    // 0.7 of 2 seconds are left, a share of 0.35, so alpha is 1 - 0.35.
    EXPECT_NEAR(Alpha(), 0.65f, 1e-5f);
    // And back again, at the alpha reached.
    m_delays.StartFade(m_object, false, false, 1.0f);
    EXPECT_NEAR(Alpha(), 0.65f, 1e-5f);
    // Fading out, the remaining share equals alpha: 0.65 of 1 second.
    EXPECT_NEAR(m_delays.GetFades().at(0).m_remaining, 0.65f, 1e-5f);
    m_delays.StartFade(m_object, true, false, 2.0f);

    m_delays.StartFade(m_object, true, false, 9.0f);  // same direction: kept
    EXPECT_EQ(m_delays.GetFades().size(), 1u);
    EXPECT_FLOAT_EQ(m_delays.GetFades()[0].m_duration, 2.0f);
    EXPECT_TRUE(m_delays.IsFading(m_object));
    EXPECT_FALSE(m_delays.IsFadingOut(m_object));

    // A zero-length fade reversed runs its new duration whole.
    cObjectFade zero;
    zero.Start(m_object, true, 0.0f);
    // With a duration of 0 there is no share done to carry over; remaining over duration would be
    // 0 / 0.
    zero.Reverse(1.0f);
    EXPECT_FLOAT_EQ(zero.m_remaining, 1.0f);
}

TEST_F(DelayManagerTest, OnlyIfRunningStartsNothingAndCancelFinishesInPlace)
{
    m_delays.StartFade(m_object, false, true, 1.0f);
    EXPECT_TRUE(m_delays.GetFades().empty());
    EXPECT_FLOAT_EQ(Alpha(), 1.0f);

    m_delays.StartFade(m_object, false, false, 1.0f);
    EXPECT_TRUE(m_delays.IsFadingOut(m_object));
    // Cancelling applies the end state of the fade, here hidden at alpha 0, rather than restoring
    // the look from before it.
    m_delays.CancelFade(m_object);
    EXPECT_TRUE(m_delays.GetFades().empty());
    EXPECT_FALSE(m_object->IsVisible());
    EXPECT_FLOAT_EQ(Alpha(), 0.0f);

    // A fade without an object never ends by itself.
    m_delays.StartFade(nullptr, true, false, 0.1f);
    m_delays.Update(5.0f);
    EXPECT_EQ(m_delays.GetFades().size(), 1u);
    m_delays.FinishAll();
    EXPECT_TRUE(m_delays.GetFades().empty());
}

TEST_F(DelayManagerTest, TimerIdsStartAt10000AndAreNeverReused)
{
    // An unknown id reads as done, so a caller can't tell it from an elapsed timer.
    EXPECT_TRUE(m_delays.IsTimerDone(10000));  // never issued
    const int32_t first = m_delays.StartTimer(0.5f);
    const int32_t zero = m_delays.StartTimer(0.0f);
    EXPECT_EQ(first, 10000);
    EXPECT_EQ(zero, 10001);
    m_delays.Update(0.0f);
    EXPECT_FALSE(m_delays.IsTimerDone(zero));  // exactly 0 is not below it
    m_delays.Update(0.01f);
    EXPECT_TRUE(m_delays.IsTimerDone(zero));
    EXPECT_FALSE(m_delays.IsTimerDone(first));
    // The earlier 0.01 step matters: 0.5 - 0.01 - 0.5 is below 0, while 0.5 alone would stop at
    // exactly 0 and not count as done.
    m_delays.Update(0.5f);
    EXPECT_TRUE(m_delays.IsTimerDone(first));
    EXPECT_EQ(m_delays.StartTimer(1.0f), 10002);
}

TEST(FloatKeysTest, TheCurveIsPiecewiseLinearAndHeldAtItsEnds)
{
    const tFloatKeys keys{{0.0f, 0.0f}, {0.8f, 0.0f}, {1.5f, 1.5f}};
    const struct {
        float x;
        float y;
    } cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.0f}, {0.8f, 0.0f}, {1.15f, 0.75f}, {1.5f, 1.5f}, {9.0f, 1.5f}};
    // For example, 1.15 lies halfway between the keys at 0.8 and 1.5, giving half of 1.5, or 0.75;
    // -1 and 9 take the nearest end value.
    for (const auto& c : cases)
        EXPECT_NEAR(EvaluateFloatKeys(keys, c.x), c.y, 1e-5f) << c.x;
    // No keys at all give 0.
    EXPECT_EQ(EvaluateFloatKeys({}, 1.0f), 0.0f);
    EXPECT_EQ(EvaluateFloatKeys({{0.5f, 3.0f}, {1.0f, 4.0f}}, 0.2f), 3.0f);  // starting late: its first value
}
