// The fly-ship's lock: the linked wings, the win after "start" with the unlock cut at 3 s, a
// press released elsewhere, a wing turned back half-way, the light and the cursor, and a model
// missing wings.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/game_profile.h"
#include "game/core/object_animation.h"
#include "game/minigames/minigame_l2_fly_ship.h"
#include "tests/game/minigames/minigame_test_support.h"
#include "tests/support/log_capture.h"

namespace {

// Builds a six-wing model as XML, opens it as a MinigameL2FlyShip and drives it frame by frame
// with the pointer and the button, then checks the phase, wing states, clips, sounds and the
// result passed to the hall. OpenPlaying, or OpenShip when a test needs the time before play, must
// come first, because it sets m_ship, which the other helpers read without a null test. State 1 is
// a wing up and 2 a wing down. The lock opens with wings 1 and 2 up and the other four down.
const std::vector<cHitRect> kRects = {{"wing", -40, -40, 40, 40}};
constexpr float kMoveTime = 0.5f;

// Wings stand 100 units apart and their hit box is 80 wide, so 20 units separate neighbours and
// the pointer on one centre hits one wing.
std::string Wing(int n)
{
    return "<object name=\"wing_" + std::to_string(n) + "\" collision=\"hits.wing\" motion=\"clips.still\"" +
           At(100.0f * static_cast<float>(n), 300.0f) + ">" + Clip("move_up", kMoveTime) + Clip("move_down", kMoveTime) +
           Clip("move_up_end", 0.1f) + Clip("move_down_end", 0.1f) +
           // The light on a part of its own, so that it does not stop a move.
           "<object name=\"glow\" motion=\"clips.still\">" + Clip("light_on", 0.5f) + Clip("light_off", 0.5f) +
           "</object></object>";
}

std::string Ship(const std::vector<int>& wings, float unlock = 5.0f)
{
    std::string xml;
    for (int n : wings)
        xml += Wing(n);
    return xml + "<object name=\"fx_start\" motion=\"clips.still\">" + Clip("start", 1.0f) +
           "</object><object name=\"fx_lock\" motion=\"clips.still\">" + Clip("open_lock", unlock) + "</object>";
}

class FlyShipTest : public cMinigameStageTest {
protected:
    void SetUp() override
    {
        cMinigameStageTest::SetUp();
        // A skip raised in the base SetUp returns from that function alone, so this one has to
        // test for it and stop by itself.
        if (IsSkipped())
            return;
        UseHits(kRects);
        UseSounds({"ship_wing_move", "ship_click", "ship_wing_stop", "ship_unlock_animation"});
    }
    MinigameL2FlyShip* OpenShip(const std::string& model)
    {
        WriteModel("l2_2_minigame", model);
        m_ship = Open<MinigameL2FlyShip>("l2_2_minigame");
        return m_ship;
    }
    bool OpenPlaying(const std::vector<int>& wings = {1, 2, 3, 4, 5, 6}, float unlock = 5.0f)
    {
        return OpenShip(Ship(wings, unlock)) != nullptr &&
               FramesUntil([this] { return m_ship->GetPhase() == MinigameL2FlyShip::kPlaying; });
    }
    cGameObject* WingObject(int n) const { return m_ship->FindDescendant("wing_" + std::to_string(n)); }
    // Each wing's state, by number.
    std::vector<int> States() const
    {
        std::vector<int> states;
        for (const FlyShipWing& wing : m_ship->GetWings())
            states.push_back(wing.state);
        return states;
    }
    // A wing's state is its goal and changes with the click, while settled follows later; when
    // they agree on each wing, no move is under way. With no wings the result is true at once.
    bool Settled() const
    {
        for (const FlyShipWing& wing : m_ship->GetWings())
            if (wing.settled != wing.state)
                return false;
        return true;
    }

    MinigameL2FlyShip* m_ship = nullptr;
};

}  // namespace

TEST_F(FlyShipTest, EachWingMovesItsLinkedWings)
{
    // Each row is the full state after one click from all up, so the links are 1 with 5, 2 with 3,
    // 3 with 6, 4 with 5 and 6 with 4, while 5 moves alone. They run one way: 1 moves 5, but 5
    // does not move 1. No row is the solved pattern, so the lock stays shut through the loop.
    struct {
        int pressed;
        std::vector<int> states;
    } const cases[] = {{1, {2, 1, 1, 1, 2, 1}}, {2, {1, 2, 2, 1, 1, 1}}, {3, {1, 1, 2, 1, 1, 2}},
                       {4, {1, 1, 1, 2, 2, 1}}, {5, {1, 1, 1, 1, 2, 1}}, {6, {1, 1, 1, 2, 1, 2}}};
    ASSERT_TRUE(OpenPlaying());
    for (const auto& c : cases) {
        Click(WingObject(c.pressed));
        EXPECT_EQ(States(), c.states) << "wing " << c.pressed;
        ASSERT_TRUE(FramesUntil([this] { return Settled(); }));
        // The same click again brings every wing back up.
        Click(WingObject(c.pressed));
        ASSERT_TRUE(FramesUntil([this] { return Settled(); }));
        EXPECT_EQ(States(), (std::vector<int>{1, 1, 1, 1, 1, 1}));
    }
}

TEST_F(FlyShipTest, WingsThreeAndFourOpenTheLockAndTheUnlockIsCutAfterThreeSeconds)
{
    ASSERT_NE(OpenShip(Ship({1, 2, 3, 4, 5, 6})), nullptr);
    // Before "start" has ended nothing lights or moves.
    Run(0.3f);
    Click(WingObject(3));
    EXPECT_EQ(States(), (std::vector<int>{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(m_ship->GetHovered(), nullptr);
    EXPECT_EQ(Plays("ship_wing_move"), 1u);
    ASSERT_TRUE(FramesUntil([this] { return m_ship->GetPhase() == MinigameL2FlyShip::kPlaying; }));
    EXPECT_EQ(Plays("ship_wing_stop"), 1u);

    Click(WingObject(3));
    EXPECT_EQ(Plays("ship_click"), 1u);
    EXPECT_TRUE(IsObjectAnimationPlaying(WingObject(3), "move_down"));
    EXPECT_TRUE(IsObjectAnimationPlaying(WingObject(6), "move_down"));
    // Wing 4 is clicked while 3 and 6 are still in their 0.5 s move, so one group may start before
    // another has settled. It brings 4 and 5 down, which completes the pattern.
    Click(WingObject(4));
    ASSERT_TRUE(FramesUntil([this] { return m_ship->IsWon(); }));
    EXPECT_EQ(States(), (std::vector<int>{1, 1, 2, 2, 2, 2}));
    EXPECT_TRUE(IsObjectAnimationPlaying(m_ship, "open_lock"));
    EXPECT_EQ(Plays("ship_unlock_animation"), 1u);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"22 l2_2_minigame"}));
    Run(2.8f);
    EXPECT_EQ(m_ship->GetPhase(), MinigameL2FlyShip::kSolved);
    // Cut at 3 s of its 5 s.
    Run(0.4f);
    EXPECT_EQ(m_ship->GetPhase(), MinigameL2FlyShip::kDone);
    EXPECT_FALSE(IsObjectAnimationPlaying(m_ship, "open_lock"));
    // 3 s of 5 s is a progress of 0.6, while a clip run to its end would read 1.0.
    EXPECT_LT(GetObjectAnimationProgress(m_ship->FindDescendant("fx_lock"), "open_lock"), 0.7f);
    EXPECT_EQ(m_sounds.Count(cSoundCall::kStopSound, "ship_unlock_animation"), 1u);
    ASSERT_TRUE(FramesUntil([this] { return Variable("hall.won") == "win"; }));
}

TEST_F(FlyShipTest, AShorterUnlockRunsToItsEnd)
{
    ASSERT_TRUE(OpenPlaying({1, 2, 3, 4, 5, 6}, 1.0f));
    Click(WingObject(3));
    Click(WingObject(4));
    ASSERT_TRUE(FramesUntil([this] { return m_ship->IsWon(); }));
    ASSERT_TRUE(FramesUntil([this] { return m_ship->GetPhase() == MinigameL2FlyShip::kDone; }));
    EXPECT_NEAR(GetObjectAnimationProgress(m_ship->FindDescendant("fx_lock"), "open_lock"), 1.0f, 0.01f);
}

TEST_F(FlyShipTest, APressReleasedOnAnotherWingMovesNothing)
{
    ASSERT_TRUE(OpenPlaying());
    PointAt(WingObject(1));
    Button(true);
    Frame();
    EXPECT_EQ(m_ship->GetPressed(), WingObject(1));
    PointAt(WingObject(2));
    Button(false);
    Frame();
    EXPECT_EQ(States(), (std::vector<int>{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(Plays("ship_click"), 0u);
    // The release does not clear the pressed wing, so a non-null GetPressed does not mean that the
    // button is still down.
    EXPECT_EQ(m_ship->GetPressed(), WingObject(1));
}

TEST_F(FlyShipTest, AMovingWingClickedAgainReturnsFromWhereItStands)
{
    ASSERT_TRUE(OpenPlaying());
    Click(WingObject(5));
    // Two frames of 0.1 s into its 0.5 s move.
    const float progress = GetObjectAnimationProgress(WingObject(5), "move_down");
    ASSERT_GT(progress, 0.1f);
    ASSERT_LT(progress, 0.9f);
    // The way back starts at the mirrored progress: 0.4 of the way down becomes 0.6 of the way up,
    // without a jump. One 0.1 s frame would add 0.2, far beyond the 0.01 tolerance.
    Click(WingObject(5), 0.0f);
    EXPECT_TRUE(IsObjectAnimationPlaying(WingObject(5), "move_up"));
    EXPECT_NEAR(GetObjectAnimationProgress(WingObject(5), "move_up"), 1.0f - progress, 0.01f);
    ASSERT_TRUE(FramesUntil([this] { return Settled(); }));
    EXPECT_EQ(States(), (std::vector<int>{1, 1, 1, 1, 1, 1}));
}

TEST_F(FlyShipTest, TheWingUnderThePointerIsLitAndAsksForTheFinger)
{
    ASSERT_TRUE(OpenPlaying());
    m_stage.m_cursor.m_cursors.clear();
    PointAt(WingObject(2));
    Frame();
    EXPECT_EQ(m_ship->GetHovered(), WingObject(2));
    EXPECT_TRUE(IsObjectAnimationPlaying(WingObject(2), "light_on"));
    EXPECT_EQ(m_stage.m_cursor.m_cursors, (std::vector<std::string>{"finger"}));
    // Once "light_on" has ended, "light_off" runs whole.
    Run(0.5f);
    m_stage.m_cursor.m_cursors.clear();
    PointAt(WingObject(3));
    Frame();
    EXPECT_EQ(m_ship->GetHovered(), WingObject(3));
    EXPECT_TRUE(IsObjectAnimationPlaying(WingObject(2), "light_off"));
    Run(0.5f);
    Point(-1000.0f, -1000.0f);
    Frame();
    EXPECT_EQ(m_ship->GetHovered(), nullptr);
    EXPECT_TRUE(IsObjectAnimationPlaying(WingObject(3), "light_off"));
    // One frame on wing 3 and five more in the 0.5 s run give six requests; the frame with the
    // pointer off the wings adds none.
    EXPECT_EQ(m_stage.m_cursor.m_cursors, (std::vector<std::string>(6, "finger")));
}

TEST_F(FlyShipTest, WithoutAllSixWingsTheLockNeverOpensAndOnlyTheSkipEndsIt)
{
    struct cModel {
        const char* what;
        std::vector<int> wings;
    };
    // Wings 1 and 2 by themselves are up from the start and so already agree with the pattern, as
    // an empty list does. In the third model the clicks below bring 3, 4 and 5 down, which leaves
    // wing 6 as the one thing lacking.
    const cModel models[] = {{"no wings", {}}, {"wings 1 and 2", {1, 2}}, {"no wing 6", {1, 2, 3, 4, 5}}};
    for (const cModel& model : models) {
        SCOPED_TRACE(model.what);
        cLogCapture log;
        ASSERT_TRUE(OpenPlaying(model.wings));
        EXPECT_TRUE(log.Contains("L2 FlyShip Minigame: Bad model!"));
        // The present wings in the solved pattern: "among those present" would hold.
        for (int n : {3, 4})
            if (WingObject(n) != nullptr)
                Click(WingObject(n));
        Run(2.0f);
        EXPECT_FALSE(m_ship->IsWon());
        EXPECT_EQ(m_ship->GetPhase(), MinigameL2FlyShip::kPlaying);
        m_ship->Skip();
        ASSERT_TRUE(FramesUntil([this] { return Variable("hall.won") == "win"; }));
        // The next case from a new game: the hall's script waits for the box's click again.
        delete m_game;
        // Cleared at once, since a second delete through the old pointer would be undefined;
        // m_ship is set anew by the next OpenPlaying.
        m_game = nullptr;
        GetCurrentGameProfile()->Reset(false);
    }
}
