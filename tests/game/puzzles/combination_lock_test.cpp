// The combination lock in a working location: a press on a wheel's lever turns it one digit
// through its "go_" clip, the lock opens once the wheels stop on the script's code, plays "finish"
// and then sets its flag; an unlocked lock shows the code at once; the hint points at the first
// wrong wheel.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/core/pointer_support.h"
#include "game/puzzles/hc_l4_combination_lock.h"
#include "tests/game/puzzles/puzzle_test_support.h"

namespace {

// Lever n (1..4) spans x 100 n .. 100 n + 80, y 0 .. 80.
std::vector<cHitRect> LeverRects()
{
    std::vector<cHitRect> rects;
    // Part names count from 1 while GetWheels() counts from 0, so "line01" belongs to wheel 0.
    for (int n = 1; n <= 4; ++n)
        rects.push_back({PatternName("line0*", n), 100.0f * n, 0.0f, 100.0f * n + 80.0f, 80.0f});
    return rects;
}

// `skip` leaves those parts out of the model.
std::string LockScene(const std::vector<std::string>& skip = {})
{
    // Names are compared whole, so skipping "line02" still leaves "numbers02" in the model.
    auto kept = [&](const std::string& name) { return std::find(skip.begin(), skip.end(), name) == skip.end(); };
    std::string wheels;
    for (int n = 1; n <= 4; ++n) {
        const std::string lever = PatternName("line0*", n);
        const std::string numbers = PatternName("numbers0*", n);
        if (kept(lever))
            wheels += "<object name=\"" + lever + "\" collision=\"hits." + lever + "\" motion=\"clips.still\">" +
                      Clip("pull", 0.3f) + "</object>";
        if (kept(numbers)) {
            wheels += "<object name=\"" + numbers + "\" motion=\"clips.still\">";
            // Each clip is named after the digit it turns to: going from 1 to 2 plays "go_2".
            for (int digit = 0; digit <= 9; ++digit)
                wheels += Clip(PatternName("go_*", digit), 0.5f);
            wheels += "</object>";
        }
        // The hint target is written whatever `skip` holds.
        wheels += "<object name=\"" + PatternName("hint0*", n) + "\"" + At(100.0f * n + 40.0f, 100.0f) + "/>";
    }
    return "<hc_l4_combination_lock name=\"lock\" click_enable=\"true\" tooltip=\"true\" motion=\"clips.still\">" +
           Clip("main", 2.0f) + Clip("finish", 1.0f) + wheels + "</hc_l4_combination_lock>";
}

// The tests write the code here in place of the script. A code set after Open() is followed by a
// Frame() before anything relies on it.
const char* const kCode = "l4.l4_2_lock_code";
// Works both ways: the lock sets it after "finish", and a lock opened with it already "true"
// starts out solved.
const char* const kUnlocked = "l4.l4_2_unlocked";

class CombinationLockTest : public cPuzzleTest {
protected:
    void SetUp() override
    {
        cPuzzleTest::SetUp();
        if (IsSkipped())
            return;
        StagePuzzle<HcL4CombinationLock>("hc_l4_combination_lock", LeverRects(), {"metal_put", "insert_metal"});
    }
    HcL4CombinationLock* Open(const std::vector<std::string>& skip = {})
    {
        m_location = OpenLocation("l4", LockScene(skip));
        m_lock = FindPuzzle<HcL4CombinationLock>(m_location, "lock");
        return m_lock;
    }
    // The x is the middle of the lever, 240 for lever 2. Tests pass a shorter `dt` to look at a
    // wheel while its clip is still running.
    void ClickLever(int n, float dt = 0.1f) { ClickAt(100.0f * n + 40.0f, 40.0f, dt); }
    // `times` clicks on the lever, each once the wheel's clip has run out.
    void Turn(int n, int times)
    {
        for (int i = 0; i < times; ++i) {
            ClickLever(n);
            // A turning wheel ignores clicks, so the wait and the click together have to outlast
            // the 0.5 s "go_" clip, or turns would be lost.
            Run(0.4f);
        }
    }
    std::string Digits() const
    {
        std::string digits;
        // One character per wheel, in wheel order. The sum with '0' gives a digit only for
        // positions 0 to 9.
        for (const CombinationWheel& wheel : m_lock->GetWheels())
            digits += static_cast<char>('0' + wheel.m_wheel.GetPosition());
        return digits;
    }
    bool AnyEnabled() const
    {
        for (const CombinationWheel& wheel : m_lock->GetWheels())
            if (wheel.m_enabled)
                return true;
        return false;
    }

    cLocationForm* m_location = nullptr;
    HcL4CombinationLock* m_lock = nullptr;
};

TEST_F(CombinationLockTest, WheelsTurnedToTheCodeLockThemselvesPlayFinishAndThenUnlock)
{
    ASSERT_NE(Open(), nullptr);
    EXPECT_STREQ(m_lock->GetType(), "geometry");
    EXPECT_STREQ(m_lock->GetPuzzleKeyword(), "hc_l4_combination_lock");
    EXPECT_TRUE(IsObjectAnimationPlaying(m_lock, "main"));
    Variable(kCode) = "1302";
    Frame();
    ASSERT_TRUE(AnyEnabled());

    // All wheels start at 0, so "1302" takes 1, 3, 0 and 2 turns. The second turn of wheel 4 is
    // held back to watch the lock close in on its code.
    Turn(1, 1);
    Turn(2, 3);
    ClickLever(4);
    Run(0.4f);
    // 1 + 3 + 1 turns so far, and each plays both sounds once.
    EXPECT_EQ(Plays("metal_put"), 5u);
    EXPECT_EQ(Plays("insert_metal"), 5u);

    // The last turn: the digits are right as soon as it starts, the lock waits for its clip.
    ClickLever(4, 0.05f);
    EXPECT_EQ(Digits(), "1302");
    EXPECT_FALSE(m_lock->IsFinishing());
    EXPECT_TRUE(IsObjectAnimationPlaying(m_lock->FindDescendant("numbers04"), "go_2"));
    EXPECT_TRUE(IsObjectAnimationPlaying(m_lock->FindDescendant("line04"), "pull"));
    Run(0.5f);
    EXPECT_TRUE(m_lock->IsFinishing());
    EXPECT_FALSE(AnyEnabled());
    EXPECT_TRUE(IsObjectAnimationPlaying(m_lock, "finish"));
    // The flag stays empty while "finish" plays, so nothing that reads it can run ahead of the
    // clip.
    EXPECT_EQ(Variable(kUnlocked), "");
    ClickLever(3);  // disabled while finishing
    EXPECT_EQ(Digits(), "1302");
    // Longer than the 1 s "finish" clip, whose end sets the flag.
    Run(1.2f);
    EXPECT_TRUE(m_lock->IsDone());
    EXPECT_EQ(Variable(kUnlocked), "true");
    EXPECT_FALSE(m_lock->IsHintAvailable());
    Point(340.0f, 40.0f);
    // Cleared so that back() can only come from the frame that follows.
    Cursors().clear();
    Frame();
    ASSERT_FALSE(Cursors().empty());
    EXPECT_EQ(Cursors().back(), "");
}

TEST_F(CombinationLockTest, NineTurnsToZeroAndATurningWheelIgnoresClicks)
{
    ASSERT_NE(Open(), nullptr);
    // No wheel but the first is turned far enough to show 5 here, so the lock stays shut
    // throughout.
    Variable(kCode) = "5555";
    Frame();
    Turn(1, 9);
    EXPECT_EQ(Digits(), "9000");
    // The tenth turn wraps from 9 to 0. The short frame leaves "go_0" running for the next click
    // to run into.
    ClickLever(1, 0.05f);
    EXPECT_EQ(m_lock->GetWheels()[0].m_wheel.GetRunningClip(), "go_0");
    ClickLever(1, 0.05f);  // still turning
    ClickLever(2, 0.05f);  // another wheel takes the click
    // The position changes when a turn starts, so wheel 1 already reads 0. Had its second click
    // counted, it would read 1.
    EXPECT_EQ(Digits(), "0100");
    Run(0.5f);
    EXPECT_FALSE(m_lock->GetWheels()[0].m_wheel.IsBusy());
    // Nine turns, the wrap and one turn of wheel 2 make 11; the ignored click is silent.
    EXPECT_EQ(Plays("insert_metal"), 11u);
    Point(140.0f, 40.0f);
    Cursors().clear();
    Frame();
    ASSERT_FALSE(Cursors().empty());
    EXPECT_EQ(Cursors().back(), "hand");
}

TEST_F(CombinationLockTest, LeavingDuringFinishUnlocksAtOnce)
{
    ASSERT_NE(Open(), nullptr);
    Variable(kCode) = "1";  // the other wheels are out of the comparison
    Frame();
    Turn(1, 1);
    ASSERT_TRUE(m_lock->IsFinishing());
    // Hiding the location cuts "finish" short. The lock has to jump to the end of the clip and set
    // its flag now, or the player's solution would be lost.
    m_location->Hide();
    EXPECT_TRUE(m_lock->IsDone());
    EXPECT_EQ(Variable(kUnlocked), "true");
    EXPECT_FLOAT_EQ(m_lock->GetMotionTime("finish"), 1.0f);
}

TEST_F(CombinationLockTest, AnUnlockedLockShowsTheCodeAndTheEndOfFinishAtOnce)
{
    // Both variables are set before Open(), so the lock finds them when it is first shown.
    Variable(kUnlocked) = "true";
    Variable(kCode) = "1302";
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(m_lock->IsDone());
    EXPECT_EQ(Digits(), "1302");
    EXPECT_FALSE(AnyEnabled());
    cGameObject* numbers = m_lock->FindDescendant("numbers02");
    // The second digit of "1302" is 3, so "numbers02" rests on the last moment of "go_3", 0.5 s,
    // without playing it.
    EXPECT_FALSE(numbers->IsMotionPlaying("go_3"));
    EXPECT_FLOAT_EQ(numbers->GetMotionTime("go_3"), 0.5f);
    EXPECT_FALSE(IsObjectAnimationPlaying(m_lock, "finish"));
    EXPECT_EQ(Variable(kUnlocked), "true");
    ClickLever(1);
    EXPECT_EQ(Digits(), "1302");
    EXPECT_EQ(Plays("insert_metal"), 0u);
}

TEST_F(CombinationLockTest, WithoutACodeTheLockTakesNoClickOffersNoHintAndKeepsTheDefaultCursor)
{
    ASSERT_NE(Open(), nullptr);
    Point(140.0f, 40.0f);
    Cursors().clear();
    Frame();
    ASSERT_FALSE(Cursors().empty());
    EXPECT_EQ(Cursors().back(), "");
    EXPECT_FALSE(m_lock->IsHintAvailable());
    // Without a code the clicks turn nothing, and the digits "0000" do not count as a match for
    // the empty code.
    Turn(1, 2);
    EXPECT_EQ(Digits(), "0000");
    Run(1.0f);
    EXPECT_FALSE(m_lock->IsFinishing());
    EXPECT_EQ(Variable(kUnlocked), "");
}

TEST_F(CombinationLockTest, TheHintPointsAtTheFirstWrongWheelsTarget)
{
    ASSERT_NE(Open(), nullptr);
    // Wheel 1 already shows its 0, so the first wrong wheel is the second.
    Variable(kCode) = "0302";
    Frame();
    EXPECT_TRUE(m_location->GetLogic()->HasHintTarget());
    ASSERT_EQ(Panel().m_hint.m_arrows.size(), 1u);
    EXPECT_EQ(Panel().m_hint.m_arrows[0], GetWorldPosition(m_lock->FindDescendant("hint02")));
    // Three turns put wheel 2 right, and wheel 3 is right at 0, which leaves wheel 4 for the next
    // hint.
    Turn(2, 3);
    EXPECT_TRUE(m_lock->IsHintAvailable());
    // back() takes the newest arrow, whether or not the earlier one is still in the list.
    EXPECT_EQ(Panel().m_hint.m_arrows.back(), GetWorldPosition(m_lock->FindDescendant("hint04")));
}

TEST_F(CombinationLockTest, MissingLeversOrNumbersLeaveTheirWheelsUnturned)
{
    ASSERT_NE(Open({"line02", "numbers03"}), nullptr);
    // A wheel with a missing part keeps its place in the list, so the digits still line up with
    // the code.
    ASSERT_EQ(m_lock->GetWheels().size(), 4u);
    // The code asks 0 of both incomplete wheels, which they show without turning, so wheel 1 alone
    // can open the lock.
    Variable(kCode) = "1000";
    Frame();
    Point(240.0f, 40.0f);
    // The point lies in the rect of "line02", but without that lever nothing there takes the hit.
    EXPECT_FALSE(m_lock->HitTest());
    Turn(2, 1);
    Turn(3, 1);  // a lever without numbers
    EXPECT_EQ(Digits(), "0000");
    EXPECT_EQ(Plays("insert_metal"), 0u);
    Turn(1, 1);
    // Turn() has already waited out the wheel's clip, so this only has to cover the 1 s of
    // "finish".
    Run(1.2f);
    EXPECT_EQ(Variable(kUnlocked), "true");
}

}  // namespace
