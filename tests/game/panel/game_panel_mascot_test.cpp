/*
 * Steps a game panel by hand, frame by frame, and checks how its mascot moves between numbered
 * states while the "bird" object plays the matching clips. The fixture builds the panel from a
 * short model and gives the mascot a 60 s recharge; a test then loads a saved state or calls a
 * transition, runs frames and reads the result. The states seen here run 0, 1 (recharging), 2
 * (just ready), 3 (idling), with 4 entered by activation and 5 by a rewind that leads back through
 * 0 to 1. Saved strings and clip progress are checked against the same states.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/panel/game_panel.h"
#include "game/panel/game_panel_mascot.h"
#include "tests/game/panel/panel_test_support.h"
#include "tests/support/log_capture.h"

namespace {

// "bird" on the track "anim.move": "hint_reload" keys 0 to 1 (stretched to the recharge time),
// "hint_ready" 1 s, "hint_activate" 1.5 s, "hint_ready_loop" 2 s.
std::string MascotPanel()
{
    return "<m><object name=\"inv_panel\">"
           "<object name=\"bird\" motion=\"anim.move\">"
               "<add_motion name=\"hint_reload\" first=\"0\" last=\"1\" length=\"1\"/>"
               "<add_motion name=\"hint_ready\" first=\"1\" last=\"2\" length=\"1\"/>"
               "<add_motion name=\"hint_activate\" first=\"2\" last=\"3\" length=\"1.5\"/>"
               "<add_motion name=\"hint_ready_loop\" first=\"1\" last=\"3\" length=\"2\"/>"
               "</object></object></m>";
}

class GamePanelMascotTest : public cPanelTest {
protected:
    void SetUp() override
    {
        cPanelTest::SetUp();
        // A skip raised in the base SetUp ends only that function, so it has to be checked again
        // here before the track is added.
        if (IsSkipped())
            return;
        AddMoveTrack();
    }
    // Gives null when the panel could not be opened, so a test asserts on the result before using
    // it. With 60 s for a whole recharge, one second is 1/60 of the progress.
    GamePanelMascot* Open()
    {
        if (OpenPanel(MascotPanel()) == nullptr)
            return nullptr;
        GamePanelMascot* mascot = m_panel->GetMascot();
        mascot->SetRechargeTime(60.0f);
        return mascot;
    }
    cGameObject* Bird() { return m_panel->FindDescendant("bird"); }
    // Frames of 0.1 s for that many seconds.
    void Run(float seconds)
    {
        // Adding a half before the cast rounds to the nearest count: 29.9 s gives 299 frames even
        // if the product lands just under 299.
        for (int i = 0; i < static_cast<int>(seconds * 10.0f + 0.5f); ++i)
            Step(0.1f);
    }
};

TEST_F(GamePanelMascotTest, AHalfDoneRechargeTakesHalfTheTimeLeft)
{
    GamePanelMascot* mascot = Open();
    ASSERT_NE(mascot, nullptr);
    cLogCapture log;
    // Half of 60 s is done, so 30 s are left: 299 frames stop at 29.9 s, and two more pass the
    // mark at 30.1 s.
    mascot->LoadState("f0.500000");
    EXPECT_TRUE(log.Contains("Mascot: Loading state from \"f0.500000\""));
    EXPECT_EQ(mascot->GetState(), 1);
    EXPECT_NEAR(Bird()->GetMotionProgress("hint_reload"), 0.5f, 1e-4f);
    Run(29.9f);
    EXPECT_EQ(mascot->GetState(), 1) << "not yet at 29.9 s";
    EXPECT_FALSE(mascot->IsReady());
    Run(0.2f);
    EXPECT_EQ(mascot->GetState(), 2);
    EXPECT_TRUE(mascot->IsReady());
    // The 1 s of "hint_ready" plus a frame to spare for rounding in the summed steps.
    Run(1.1f);
    EXPECT_EQ(mascot->GetState(), 3) << "once \"hint_ready\" has played";
}

TEST_F(GamePanelMascotTest, SavedStatesRestoreAFullRechargeOrAReadyMascot)
{
    GamePanelMascot* mascot = Open();
    ASSERT_NE(mascot, nullptr);
    struct Case {
        const char* saved;
        int first;
        int next;
    };
    // A full recharge goes 0 then 1; a ready one 2, then 3 once "hint_ready" has run (1 s).
    for (const Case& c : std::vector<Case>{{"f", 0, 1}, {"x", 0, 1}, {"e", 0, 1}, {"r", 2, 3}, {"i", 2, 3}, {"", 2, 3}}) {
        SCOPED_TRACE(c.saved);
        // The same mascot serves every case, so a load has to replace whatever state the case
        // before left. A bare "f" starts over in state 0, while an "f" with a number enters state
        // 1 directly.
        mascot->LoadState(c.saved);
        EXPECT_EQ(mascot->GetState(), c.first);
        Step(0.1f);
        if (c.next == 3)
            Run(1.1f);
        EXPECT_EQ(mascot->GetState(), c.next);
        if (c.next == 1) {
            // One frame of 0.1 s in 60 s is a progress of about 0.0017, well under the limit.
            EXPECT_LT(Bird()->GetMotionProgress("hint_reload"), 0.01f) << "from empty";
        }
    }
}

TEST_F(GamePanelMascotTest, ASavedProgressOutsideZeroToOneIsClamped)
{
    GamePanelMascot* mascot = Open();
    ASSERT_NE(mascot, nullptr);
    struct Case {
        const char* saved;
        const char* kept;
    };
    for (const Case& c : std::vector<Case>{{"fnan", "f0.000000"}, {"f1e9", "f1.000000"}, {"f-3", "f0.000000"},
                                           {"finf", "f1.000000"}, {"fabc", "f0.000000"}, {"f0.75", "f0.750000"}}) {
        SCOPED_TRACE(c.saved);
        mascot->LoadState(c.saved);
        // No frame runs between loading and checking, so even a progress of 1 is still seen in
        // state 1 and not yet as ready.
        EXPECT_EQ(mascot->GetState(), 1);
        EXPECT_EQ(mascot->GetSavedState(), c.kept);
    }
}

TEST_F(GamePanelMascotTest, SavingWritesTheProgressOrTheStateLetter)
{
    GamePanelMascot* mascot = Open();
    ASSERT_NE(mascot, nullptr);
    mascot->LoadState("e");
    // A frame of no length takes the mascot from state 0 to 1 without using up recharge time, so
    // the 15 s that follow are exactly a quarter of 60 s.
    Step(0.0f);
    Run(15.0f);
    cLogCapture log;
    EXPECT_EQ(mascot->GetSavedState(), "f0.250000");
    EXPECT_TRUE(log.Contains("Mascot: Saving state: \"f0.250000\""));
    // A trace for developers: the log keeps it, a normal run's stderr does not show it.
    GetLog()->SetStderr(true);
    testing::internal::CaptureStderr();
    mascot->GetSavedState();
    const std::string written = testing::internal::GetCapturedStderr();
    GetLog()->SetStderr(false);
    EXPECT_EQ(written.find("Mascot: Saving state"), std::string::npos) << written;
    // One line from the save above and one from the save made while stderr was captured.
    EXPECT_EQ(log.Count("Mascot: Saving state: \"f0.250000\""), 2u);

    mascot->SetReady();
    EXPECT_EQ(mascot->GetSavedState(), "r");
    Run(1.1f);
    EXPECT_EQ(mascot->GetSavedState(), "i");
    mascot->Activate();
    EXPECT_EQ(mascot->GetState(), 4);
    // An activation under way is saved as "e", the same as an empty recharge, so loading it starts
    // the recharge from the beginning. Rewinding and a reset save the same letter.
    EXPECT_EQ(mascot->GetSavedState(), "e");
    EXPECT_TRUE(Bird()->IsMotionPlaying("hint_activate"));
    mascot->RewindRecharge();
    EXPECT_EQ(mascot->GetSavedState(), "e");
    mascot->Reset();
    EXPECT_EQ(mascot->GetState(), 0);
    EXPECT_EQ(mascot->GetSavedState(), "e");
}

TEST_F(GamePanelMascotTest, AnOpenModalFormFreezesTheRechargeUntilItCloses)
{
    GamePanelMascot* mascot = Open();
    ASSERT_NE(mascot, nullptr);
    mascot->LoadState("f0.500000");
    cGameObject* options = m_panel->FindChild("in_game_options");
    ASSERT_NE(options, nullptr);
    options->SetVisible(true);
    // With no time in this frame, a change that needs a frame to take hold costs no progress.
    Step(0.0f);
    Run(10.0f);
    EXPECT_NEAR(Bird()->GetMotionProgress("hint_reload"), 0.5f, 1e-3f) << "frozen";
    EXPECT_EQ(mascot->GetState(), 1);
    options->SetVisible(false);
    // 6 s of 60 s add 0.1 to the 0.5 kept while the form was open.
    Run(6.0f);
    EXPECT_NEAR(Bird()->GetMotionProgress("hint_reload"), 0.6f, 0.01f) << "on from where it stood";
}

TEST_F(GamePanelMascotTest, ReadyTheMascotIdlesAndAfterAnIdleWaitsTenToThirtySeconds)
{
    GamePanelMascot* mascot = Open();
    ASSERT_NE(mascot, nullptr);
    mascot->SetReady();
    Run(1.1f);
    ASSERT_EQ(mascot->GetState(), 3);
    Step(0.1f);
    EXPECT_EQ(mascot->GetIdleName(), "hint_ready_loop") << "at once";
    EXPECT_TRUE(Bird()->IsMotionPlaying("hint_ready_loop"));
    ASSERT_TRUE(StepUntil([mascot] { return mascot->GetIdleName().empty(); }, 0.1f, 30));
    // The next one 20 s +- 10 s after it ended.
    float waited = 0.0f;
    // The limit of 40 s ends the loop when no idle comes, and the upper bound below then fails.
    while (mascot->GetIdleName().empty() && waited < 40.0f) {
        Step(0.1f);
        waited += 0.1f;
    }
    // Both bounds leave room for the 0.1 s grain of the count.
    EXPECT_GE(waited, 9.9f);
    EXPECT_LE(waited, 30.2f);
    EXPECT_EQ(mascot->GetIdleName(), "hint_ready_loop");
    mascot->Activate();
    EXPECT_EQ(mascot->GetIdleName(), "");
    EXPECT_FALSE(Bird()->IsMotionPlaying("hint_ready_loop"));
}

TEST_F(GamePanelMascotTest, RewindingRunsTheDisplayBackInAtMostFourTenthsThenRecharges)
{
    GamePanelMascot* mascot = Open();
    ASSERT_NE(mascot, nullptr);
    mascot->LoadState("f0.500000");
    mascot->RewindRecharge();
    EXPECT_EQ(mascot->GetState(), 5);
    // The same clip is squeezed from 60 s to 0.4 s, yet keeps its progress of 0.5, so the display
    // does not jump as it turns round.
    EXPECT_NEAR(Bird()->GetMotionLength("hint_reload"), 0.4f, 1e-4f);
    EXPECT_NEAR(Bird()->GetMotionProgress("hint_reload"), 0.5f, 1e-3f) << "at 0.2 s, counted from the end backwards";
    Step(0.1f);
    EXPECT_LT(Bird()->GetMotionProgress("hint_reload"), 0.5f) << "backwards";
    // Half of 0.4 s is 0.2 s to run back and 0.1 s is already gone, so this leaves ample time to
    // reach the new recharge, whose clip is stretched to 60 s again.
    Run(0.5f);
    EXPECT_EQ(mascot->GetState(), 1) << "state 0, then the new recharge";
    EXPECT_NEAR(Bird()->GetMotionLength("hint_reload"), 60.0f, 1e-3f);
    Run(1.0f);
    EXPECT_GT(Bird()->GetMotionProgress("hint_reload"), 0.0f) << "forward again";
}

TEST_F(GamePanelMascotTest, AHiddenOrMissingBirdIsReady)
{
    GamePanelMascot* mascot = Open();
    ASSERT_NE(mascot, nullptr);
    mascot->LoadState("e");
    EXPECT_FALSE(mascot->IsReady());
    // Only the visibility changes; the mascot is still in its recharge, so readiness has to look
    // at the bird as well as at the state.
    Bird()->SetVisible(false);
    EXPECT_TRUE(mascot->IsReady());

    // The null stands where the animated object would be given.
    auto* lone = new GamePanelMascot("lone", Root(), nullptr);
    lone->LoadState("e");
    EXPECT_TRUE(lone->IsReady());
}

}  // namespace
