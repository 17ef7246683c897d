// The archive lock in a working location: clicks on the holes turn their parts one position on
// through their 0.5 s clips, the goal comes from a variable (an invalid one is logged every
// frame), the positions live in variables of their own, and the flag goes to the location the
// player is in.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/game_main_form.h"
#include "game/core/pointer_support.h"
#include "game/core/sub_location_list.h"
#include "game/puzzles/hc_l5_lock.h"
#include "tests/game/puzzles/puzzle_test_support.h"

namespace {

// Hole n spans x 100 n .. 100 n + 80, y 0 .. 80.
std::vector<cHitRect> HoleRects()
{
    std::vector<cHitRect> rects;
    for (int n = 0; n < 3; ++n)
        rects.push_back({PatternName("hole_ca_*", n), 100.0f * n, 0.0f, 100.0f * n + 80.0f, 80.0f});
    return rects;
}

// Each part's seven clips on a wheel of its own ("wheel_<n>"); `missing` names a hole left out
// (-1: none).
std::string LockScene(int missing = -1)
{
    std::string parts;
    // The star takes the clip's number, so part 1's third clip is "3change_r". The suffixes differ
    // so that a test can ask the whole lock about a clip and mean one part.
    const char* const patterns[] = {"*change", "*change_r", "*change_3"};
    for (int n = 0; n < 3; ++n) {
        parts += "<object name=\"wheel_" + std::to_string(n) + "\" motion=\"clips.still\">";
        for (int k = 1; k <= 7; ++k)
            parts += Clip(PatternName(patterns[n], k), 0.5f);
        parts += "</object>";
        // Only the hole is dropped. Its wheel and clips stay, so the lock still has three parts
        // and the goal still counts the one that can't be clicked.
        if (n != missing)
            parts += "<object name=\"hole_ca_" + std::to_string(n) + "\" collision=\"hits.hole_ca_" + std::to_string(n) + "\"/>";
    }
    return "<hc_l5_lock name=\"lock\" click_enable=\"true\" tooltip=\"true\">" + parts + "</hc_l5_lock>";
}

const char* const kGoal = "l5.l5_4_archive_lock_goal";
const char* const kUnlocked = "l5.l5_4_archive_unlocked";

// Open comes first, and Goal before any click that should count: the lock stays in kWaiting and
// ignores clicks until a frame has read a valid goal. ClickHole then works it through the pointer.
class ArchiveLockTest : public cPuzzleTest {
protected:
    void SetUp() override
    {
        cPuzzleTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to check for
        // itself before it stages anything.
        if (IsSkipped())
            return;
        StagePuzzle<HcL5Lock>("hc_l5_lock", HoleRects(), {"click"});
    }
    HcL5Lock* Open(int missing = -1)
    {
        m_location = OpenLocation("l5", LockScene(missing));
        m_lock = FindPuzzle<HcL5Lock>(m_location, "lock");
        return m_lock;
    }
    // Sets the goal and lets the lock take it.
    void Goal(const std::string& goal)
    {
        // The variable alone changes nothing; the lock reads it in its update, so a frame must
        // pass. That frame only brings it to kPlaying: a solution already standing is seen on the
        // next one.
        Variable(kGoal) = goal;
        Frame();
    }
    void ClickHole(int n, float dt = 0.1f) { ClickAt(100.0f * n + 40.0f, 40.0f, dt); }
    // A position moves on with the click, not at the end of the clip, so these values already show
    // a turn that is still running.
    std::vector<int> Positions() const
    {
        std::vector<int> positions;
        for (const LockPart& part : m_lock->GetParts())
            positions.push_back(part.m_wheel.GetPosition());
        return positions;
    }

    cLocationForm* m_location = nullptr;
    HcL5Lock* m_lock = nullptr;
};

TEST_F(ArchiveLockTest, AClickTurnsItsPartOnePositionAndSevenComeRoundToZero)
{
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(m_lock->GetState(), HcL5Lock::kWaiting);
    // This goal never comes up here: part 0 passes 6, but the other two stay between 0 and 2, so
    // the lock goes on playing to the end of the test.
    Goal("654");
    ASSERT_EQ(m_lock->GetState(), HcL5Lock::kPlaying);

    const char* const clips[] = {"1change", "2change", "3change", "4change", "5change", "6change", "7change"};
    for (int i = 0; i < 7; ++i) {
        ClickHole(0);
        EXPECT_EQ(m_lock->GetParts()[0].m_wheel.GetRunningClip(), clips[i]);
        EXPECT_TRUE(IsObjectAnimationPlaying(m_lock, clips[i]));
        // Click i runs clip i + 1 and stores (i + 1) % 7: the first gives "1change" and "1", the
        // seventh "7change" and "0".
        EXPECT_EQ(Variable("l5.__l5_4_lock_state_0"), std::to_string((i + 1) % 7));
        Run(0.5f);
    }
    EXPECT_EQ(Positions(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(Variable("l5.__l5_4_lock_state_0"), "0");
    EXPECT_EQ(Plays("click"), 7u);

    // While part 1's clip runs its clicks go unheard; part 2 still turns.
    ClickHole(1, 0.05f);
    ClickHole(1, 0.05f);
    ClickHole(2, 0.05f);
    EXPECT_EQ(Positions(), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(m_lock->GetParts()[1].m_wheel.GetRunningClip(), "1change_r");
    EXPECT_EQ(m_lock->GetParts()[2].m_wheel.GetRunningClip(), "1change_3");
    // Seven clicks from the loop and two heard now; the dropped one makes no sound either.
    EXPECT_EQ(Plays("click"), 9u);
    Run(0.5f);
    ClickHole(1);
    EXPECT_EQ(Positions(), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(Variable("l5.__hc_l5_lock_state"), "");  // no state string of its own
    m_location->Hide();
    EXPECT_EQ(Variable("l5.__hc_l5_lock_state"), "");
}

TEST_F(ArchiveLockTest, AnInvalidGoalIsLoggedEveryFrameAndKeepsTheLockInert)
{
    ASSERT_NE(Open(), nullptr);
    const std::string line = "Script error at l5: variable #l5_4_archive_lock_goal should contain two-digit number "
                             "(digits from 0 to 6): state of first and second parts of a lock. \"19x\" found instead.";
    Goal("12");  // too short: waits without a word
    EXPECT_EQ(LogCount("Script error at"), 0u);
    Goal("19x");
    Run(0.3f);
    // One line from the frame in Goal and three from 0.3 s of 0.1 s frames.
    EXPECT_EQ(LogCount(line), 4u);
    EXPECT_EQ(m_lock->GetState(), HcL5Lock::kWaiting);
    ClickHole(0);
    EXPECT_EQ(Positions(), (std::vector<int>{0, 0, 0}));
    EXPECT_FALSE(m_lock->IsHintAvailable());

    // A goal longer than three digits counts its first three.
    Goal("1234");
    EXPECT_EQ(m_lock->GetState(), HcL5Lock::kPlaying);
    EXPECT_EQ(m_lock->GetParts()[2].m_target, 3);
    // The click above ran under the bad goal too and logged more lines, so the total is taken
    // afresh and not assumed to be 4.
    const size_t logged = LogCount("Script error at");
    Run(0.3f);
    EXPECT_EQ(LogCount("Script error at"), logged);
}

TEST_F(ArchiveLockTest, StoredPositionsShowAtOnceAndAStoredSolutionOpensOnTheFirstPlayingFrame)
{
    ASSERT_NE(Open(), nullptr);
    // Written after Open, so the lock must read them no earlier than the frame that takes the
    // goal.
    Variable("l5.__l5_4_lock_state_0") = "1";
    Variable("l5.__l5_4_lock_state_1") = "2";
    Variable("l5.__l5_4_lock_state_2") = "3";
    Goal("123");
    ASSERT_EQ(m_lock->GetState(), HcL5Lock::kPlaying);
    EXPECT_EQ(Positions(), (std::vector<int>{1, 2, 3}));
    // A turn of part 2 to position 3 would run this clip; a stored position is set without it.
    EXPECT_FALSE(IsObjectAnimationPlaying(m_lock, "3change_3"));
    EXPECT_EQ(Variable(kUnlocked), "");
    Frame();
    EXPECT_EQ(m_lock->GetState(), HcL5Lock::kSolved);
    EXPECT_EQ(Variable(kUnlocked), "true");

    // Solved is final.
    ClickHole(0);
    EXPECT_EQ(Positions(), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(m_lock->IsHintAvailable());
}

TEST_F(ArchiveLockTest, AStoredValueThatNamesNoPositionReadsAsZero)
{
    ASSERT_NE(Open(), nullptr);
    struct cRow {
        const char* stored;
        int position;
    };
    // Positions run from 0 to 6. "2x" counts its leading digit, and the last row is too big for a
    // 32-bit int. The order matters: a 0 right after "6" and right after "2x" shows that a bad
    // value resets the wheel and doesn't just leave it where it was.
    for (const cRow& row : {cRow{"6", 6}, cRow{"7", 0}, cRow{"-1", 0}, cRow{"x", 0}, cRow{"", 0}, cRow{"2x", 2},
                            cRow{"99999999999", 0}}) {
        Variable("l5.__l5_4_lock_state_0") = row.stored;
        m_lock->LoadState("ignored");
        EXPECT_EQ(m_lock->GetParts()[0].m_wheel.GetPosition(), row.position) << row.stored;
    }
    // Position 0 shows the end of the seventh clip.
    Variable("l5.__l5_4_lock_state_0") = "9";
    m_lock->LoadState("");
    cGameObject* wheel = m_lock->FindDescendant("wheel_0");
    EXPECT_FLOAT_EQ(wheel->GetMotionTime("7change"), 0.5f);
    EXPECT_FALSE(wheel->IsMotionPlaying("7change"));
}

TEST_F(ArchiveLockTest, TheArrowEndsOnTheLastPartThatIsWrongOrTurning)
{
    ASSERT_NE(Open(), nullptr);
    Goal("112");
    ClickHole(0);  // at its goal, but turning
    const std::vector<cVector3>& arrows = Panel().m_hint.m_arrows;
    EXPECT_TRUE(m_location->GetLogic()->HasHintTarget());
    // Parts 1 and 2 stand at 0 against goals of 1 and 2, and part 0 still turns, so the arrow runs
    // over all three holes.
    ASSERT_EQ(arrows.size(), 3u);
    EXPECT_EQ(arrows[0], GetWorldPosition(m_lock->FindDescendant("hole_ca_0")));
    EXPECT_EQ(arrows[2], GetWorldPosition(m_lock->FindDescendant("hole_ca_2")));
    Run(0.5f);
    Panel().m_hint.m_arrows.clear();
    ClickHole(2);
    Run(0.5f);
    // This brings part 2 to its goal of 2, but its clip is still running, so it counts along with
    // part 1, which is wrong at 0. Part 0 rests at its goal and drops out.
    ClickHole(2);
    EXPECT_TRUE(m_lock->IsHintAvailable());
    ASSERT_EQ(arrows.size(), 2u);
    EXPECT_EQ(arrows[0], GetWorldPosition(m_lock->FindDescendant("hole_ca_1")));
    EXPECT_EQ(arrows[1], GetWorldPosition(m_lock->FindDescendant("hole_ca_2")));

    m_lock->SetEnabled(false);
    EXPECT_FALSE(m_lock->IsHintAvailable());
}

TEST_F(ArchiveLockTest, AMissingHoleIsNeverHitAndGetsNoHint)
{
    ASSERT_NE(Open(1), nullptr);
    // Under this goal only the part without a hole is wrong, so a hint is on offer but has no hole
    // to point at.
    Goal("010");
    Point(140.0f, 40.0f);
    EXPECT_FALSE(m_lock->HitTest());
    ClickHole(1);
    EXPECT_EQ(Positions(), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(m_lock->IsHintAvailable());
    EXPECT_TRUE(Panel().m_hint.m_arrows.empty());
    Point(40.0f, 40.0f);
    EXPECT_TRUE(m_lock->HitTest());
}

TEST_F(ArchiveLockTest, TheFlagIsReadHereAndWrittenWhereThePlayerIs)
{
    ASSERT_NE(Open(), nullptr);
    WriteScene("l5_cu", LocationScene("l5_cu", ""));
    AddScript("l5_cu", "<r><s name=\"startup\"/></r>");
    cSubLocationList* list = m_location->GetSubLocations();
    cLocationForm* closeUp = list->GetOrCreate("l5_cu");
    ASSERT_NE(closeUp, nullptr);
    list->SetOpen(closeUp);

    // Stored ahead so that the lock solves without a click while the close-up is open: the frame
    // in Goal starts play and the next one sees the solution.
    Variable("l5.__l5_4_lock_state_1") = "1";
    Goal("010");
    Frame();
    EXPECT_EQ(m_lock->GetState(), HcL5Lock::kSolved);
    EXPECT_EQ(Variable("l5_cu.l5_4_archive_unlocked"), "true");
    EXPECT_EQ(Variable(kUnlocked), "");

    // The flag in the lock's own location makes a new lock solved at once.
    list->SetOpen(nullptr);
    Variable(kUnlocked) = "true";
    auto* fresh = new HcL5Lock("fresh", m_location);  // the location owns it
    // Solving by positions takes two updates, one for the goal and one for the check. Reaching
    // kSolved in a single update shows that the flag was enough.
    fresh->Update(0.1f);
    EXPECT_EQ(fresh->GetState(), HcL5Lock::kSolved);
}

}  // namespace
