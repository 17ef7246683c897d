// The crane in a working location: held direction buttons move the hook along its clips, the
// handle catches the box inside the zone or shows a short or long miss, the win waits for the
// box's clip and the press sound, the hint names the buttons to press, and leaving the controls
// lets go of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/core/pointer_support.h"
#include "game/puzzles/hc_l11_crane.h"
#include "tests/game/puzzles/puzzle_test_support.h"

namespace {

const std::vector<cHitRect> kRects = {{"back", 0, 0, 50, 50},      {"forward", 100, 0, 150, 50}, {"left", 200, 0, 250, 50},
                                      {"right", 300, 0, 350, 50}, {"handle", 400, 0, 450, 50}};

std::string Lights()
{
    std::string lights;
    for (const char* name : {"light_buttons_down", "light_buttons_up", "light_buttons_left", "light_buttons_right"})
        lights += std::string("<object name=\"") + name + "\" motion=\"clips.still\">" + Clip("lights_on", 0.3f) + "</object>";
    return lights;
}

// The hook's clips sit on parts of their own, so that they run side by side.
std::string Hook()
{
    return "<object name=\"hook_base\"" + At(0, 0, -10) + ">"
           "<object name=\"hook_x\" motion=\"clips.still\">" + Clip("hook_move_x", 1.0f) + "</object>"
           "<object name=\"hook_y\" motion=\"clips.still\">" + Clip("hook_move_y", 1.0f) + "</object>"
           "<object name=\"hook_ends\" motion=\"clips.still\">" + Clip("hook_move_left_start", 0.2f) +
           Clip("hook_move_right_start", 0.2f) + "</object>"
           "<object name=\"hook_stops\" motion=\"clips.still\">" + Clip("hook_move_left_stop", 0.2f) +
           Clip("hook_move_right_stop", 0.2f) + "</object>"
           "<object name=\"hook_result\" motion=\"clips.still\">" + Clip("hook_fail_long", 0.5f) +
           Clip("hook_fail_short", 0.5f) + Clip("hook_win", 0.5f) + "</object></object>";
}

const char* const kBox = "<object name=\"box\" ver_min=\"0.2\" ver_max=\"0.6\" hor_min=\"0.6\" hor_max=\"1\" hor_c=\"0.8\" "
                         "hor_d=\"0.15\" ver_c=\"0.3\" ver_d=\"0.05\" motion=\"clips.still\"";

std::string Controls(bool hook = true, bool handleDown = true)
{
    return "<object name=\"idle_anim\">" + Lights() + "</object>"
           "<object name=\"c_button_back\" val=\"b\" collision=\"hits.back\"/>"
           "<object name=\"c_button_forward\" val=\"f\" collision=\"hits.forward\"/>"
           "<object name=\"c_button_left\" val=\"l\" collision=\"hits.left\"/>"
           "<object name=\"c_button_right\" val=\"r\" collision=\"hits.right\"/>"
           "<object name=\"c_handle\" val=\"h\" collision=\"hits.handle\"/><object name=\"handle_up\"/>" +
           std::string(handleDown ? "<object name=\"handle_down\"/>" : "") + (hook ? Hook() : std::string()) + kBox +
           At(0, 0, 5) + ">" + Clip("hook_win", 1.0f) + "</object>";
}

class CraneTest : public cPuzzleTest {
protected:
    void SetUp() override
    {
        cPuzzleTest::SetUp();
        if (IsSkipped())
            return;
        UseHits(kRects);
        UseSounds({"metal_door", "wood_move"});
        GetObjectManager()->RegisterType("l11_0_crane", &CreateObjectOfType<HcL11Crane>);
    }
    HcL11Crane* Open(const std::string& controls = Controls())
    {
        m_location = OpenLocation("l11", "<l11_0_crane name=\"crane\" click_enable=\"true\" tooltip=\"true\">" + controls +
                                             "</l11_0_crane>");
        m_crane = FindPuzzle<HcL11Crane>(m_location, "crane");
        return m_crane;
    }
    cGameObject* Part(const std::string& name) const { return m_location->FindDescendant(name); }
    void PointAt(const std::string& rect)
    {
        for (const cHitRect& r : kRects)
            if (r.name == rect)
                Point((r.left + r.right) / 2, (r.bottom + r.top) / 2);
    }
    // Presses the control for one frame of `pressed` seconds, keeps it down `held` more frames of
    // 0.1 s, then lets go in a short frame.
    void Press(const std::string& rect, float pressed = 0.1f, int held = 0)
    {
        PointAt(rect);
        Button(true);
        Frame(pressed);
        Hold(held);
        Button(false);
        Frame(0.001f);
    }
    const HookMover& Hook() const { return *m_crane->GetHook(); }
    float BoxZ() const { return GetWorldPosition(Part("box")).z; }

    cLocationForm* m_location = nullptr;
    HcL11Crane* m_crane = nullptr;
};

TEST_F(CraneTest, AHeldButtonMovesTheHookAlongItsClipUntilReleasedOrAtTheEnd)
{
    ASSERT_NE(Open(), nullptr);
    ASSERT_NE(m_crane->GetHook(), nullptr);
    EXPECT_FLOAT_EQ(Hook().m_x, 0.5f);
    EXPECT_FLOAT_EQ(Hook().m_y, 0.3f);
    EXPECT_FLOAT_EQ(Part("hook_x")->GetMotionTime("hook_move_x"), 0.5f);  // frozen there
    EXPECT_FALSE(Part("handle_down")->IsVisible());

    PointAt("right");
    Button(true);
    Frame();
    EXPECT_EQ(Hook().m_state, HookMover::kSideways);
    EXPECT_TRUE(IsObjectAnimationPlaying(Part("hook_ends"), "hook_move_right_start"));
    // The light's clip runs backwards from its start on the press, and plays again on the release.
    EXPECT_FALSE(IsObjectAnimationPlaying(Part("light_buttons_right"), "lights_on"));
    Hold(2);
    Button(false);
    Frame(0.001f);
    EXPECT_TRUE(IsObjectAnimationPlaying(Part("light_buttons_right"), "lights_on"));
    EXPECT_NEAR(Hook().m_x, 0.8f, 1e-5f);
    EXPECT_EQ(Hook().m_state, HookMover::kIdle);
    EXPECT_EQ(Plays("metal_door"), 1u);
    EXPECT_TRUE(IsObjectAnimationPlaying(Part("hook_stops"), "hook_move_right_stop"));
    EXPECT_FALSE(IsObjectAnimationPlaying(Part("hook_x"), "hook_move_x"));

    // The next move goes on from there, and the end of the clip is the end of the rail.
    Press("right", 0.1f, 3);
    EXPECT_FLOAT_EQ(Hook().m_x, 1.0f);
    EXPECT_EQ(Plays("metal_door"), 2u);
    Press("right");
    EXPECT_FLOAT_EQ(Hook().m_x, 1.0f);
    EXPECT_EQ(Plays("metal_door"), 3u);  // the press sounds even when nothing moves
    EXPECT_EQ(Hook().m_state, HookMover::kIdle);

    // Let go while the start clip still runs: it runs back instead of the stop clip.
    Press("left", 0.1f);
    EXPECT_NEAR(Hook().m_x, 0.9f, 1e-5f);
    EXPECT_TRUE(IsObjectAnimationPlaying(Part("hook_ends"), "hook_move_left_start"));
    EXPECT_FALSE(IsObjectAnimationPlaying(Part("hook_stops"), "hook_move_left_stop"));
    Run(0.2f);
    EXPECT_FALSE(IsObjectAnimationPlaying(Part("hook_ends"), "hook_move_left_start"));
    EXPECT_FLOAT_EQ(Part("hook_ends")->GetMotionTime("hook_move_left_start"), 0.0f);
    Press("forward", 0.2f);
    EXPECT_NEAR(Hook().m_y, 0.1f, 1e-5f);
    Press("back", 0.3f);
    EXPECT_NEAR(Hook().m_y, 0.4f, 1e-5f);
}

TEST_F(CraneTest, TheHandleCatchesInsideTheZoneAndTheWinWaitsForTheBoxAndThePressSound)
{
    ASSERT_NE(Open(), nullptr);
    Press("right", 0.3f);
    Press("handle");
    EXPECT_EQ(LogCount("Hook at: 0.800000, 0.300000"), 1u);
    EXPECT_TRUE(m_crane->IsWinPending());
    EXPECT_EQ(Hook().m_state, HookMover::kWin);
    EXPECT_TRUE(IsObjectAnimationPlaying(Part("hook_result"), "hook_win"));
    EXPECT_TRUE(IsObjectAnimationPlaying(Part("box"), "hook_win"));
    EXPECT_FLOAT_EQ(BoxZ(), 5.0f);  // back at rest for its own clip
    EXPECT_EQ(Plays("metal_door"), 2u);

    // "wood_move" waits while "metal_door" still sounds; the loopback clock stands still.
    Run(0.3f);
    EXPECT_EQ(Plays("wood_move"), 0u);
    Press("left");  // input waits for the win
    EXPECT_EQ(Plays("metal_door"), 2u);
    m_device.Advance(1.0);
    Frame();
    EXPECT_EQ(Plays("wood_move"), 1u);
    EXPECT_EQ(Variable("l11.l11_crane_done"), "");
    Run(1.0f);
    EXPECT_EQ(Variable("l11.l11_crane_done"), "true");
    EXPECT_TRUE(m_crane->IsDone());
    EXPECT_FALSE(m_crane->IsHintAvailable());
    EXPECT_EQ(Plays("wood_move"), 1u);
}

TEST_F(CraneTest, WhenTheBoxEndsFirstTheWinSoundNeverPlays)
{
    ASSERT_NE(Open(), nullptr);
    Press("right", 0.3f);
    Press("handle");
    Run(1.2f);
    EXPECT_TRUE(m_crane->IsDone());
    m_device.Advance(1.0);
    Run(0.3f);
    EXPECT_EQ(Plays("wood_move"), 0u);
}

TEST_F(CraneTest, MissesOutsideTheZoneAreShortOrLong)
{
    ASSERT_NE(Open(), nullptr);
    // Each row moves the hook on from where the last one left it, then drops it.
    struct cRow {
        const char* button;
        float seconds;
        const char* line;
        int32_t state;
        float boxAboveHook;
    };
    const cRow rows[] = {
        {nullptr, 0.0f, "Hook at: 0.500000, 0.300000", HookMover::kLongMiss, 0.2f},  // left of the zone
        {"right", 0.12f, "Hook at: 0.620000, 0.300000", HookMover::kShortMiss, 0.2f},
        {"forward", 0.2f, "Hook at: 0.620000, 0.100000", HookMover::kLongMiss, -0.3f},  // below ver_min
        {"back", 0.5f, "Hook at: 0.620000, 0.600000", HookMover::kLongMiss, 0.2f},     // at ver_max
    };
    for (const cRow& row : rows) {
        SCOPED_TRACE(row.line);
        if (row.button != nullptr)
            Press(row.button, row.seconds);
        Press("handle");
        EXPECT_EQ(LogCount(row.line), 1u);
        EXPECT_EQ(Hook().m_state, row.state);
        EXPECT_NEAR(BoxZ() - GetWorldPosition(Part("hook_base")).z, row.boxAboveHook, 1e-4f);
        EXPECT_FALSE(m_crane->IsWinPending());
        Run(0.6f);  // the miss clip ends
        EXPECT_EQ(Hook().m_state, HookMover::kIdle);
    }
}

TEST_F(CraneTest, AButtonHeldThroughAMissMovesTheHookOnceTheMissIsOver)
{
    ASSERT_NE(Open(), nullptr);
    Press("handle");
    ASSERT_EQ(Hook().m_state, HookMover::kLongMiss);
    // Pressed 0.2 s into the 0.5 s miss and held 0.6 s: the last 0.3 s of it move the hook.
    Run(0.2f);
    PointAt("back");
    Button(true);
    Frame();
    EXPECT_EQ(Hook().m_state, HookMover::kLongMiss);
    EXPECT_EQ(Plays("metal_door"), 2u);
    Hold(5);
    EXPECT_EQ(Hook().m_state, HookMover::kBackForth);
    Button(false);
    Frame(0.001f);
    EXPECT_EQ(Hook().m_state, HookMover::kIdle);
    EXPECT_NEAR(Hook().m_y, 0.6f, 1e-5f);
    EXPECT_EQ(Plays("metal_door"), 2u);  // one press, one sound
}

TEST_F(CraneTest, TheHintNamesTheButtonsTowardTheCatchThenTheHandle)
{
    ASSERT_NE(Open(), nullptr);
    std::vector<cHintPoint>& points = Panel().m_hint.m_points;
    EXPECT_TRUE(m_location->GetLogic()->HasHintTarget());
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].position, GetWorldPosition(Part("c_button_right")));
    EXPECT_FLOAT_EQ(points[0].delay, 0.0f);
    EXPECT_EQ(points[1].position, GetWorldPosition(Part("c_handle")));
    EXPECT_FLOAT_EQ(points[1].delay, 0.9f);

    Press("right", 0.5f);  // past the zone: x 1
    Press("forward", 0.2f);
    points.clear();
    EXPECT_TRUE(m_crane->IsHintAvailable());
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].position, GetWorldPosition(Part("c_button_left")));
    EXPECT_EQ(points[1].position, GetWorldPosition(Part("c_button_back")));
    EXPECT_FLOAT_EQ(points[2].delay, 1.8f);
}

TEST_F(CraneTest, LeavingTheControlsWhileHoldingReleasesAndStops)
{
    ASSERT_NE(Open(), nullptr);
    PointAt("right");
    Button(true);
    Frame();
    Point(-500.0f, -500.0f);  // off every control, the button still down
    Hold(1);
    EXPECT_NEAR(Hook().m_x, 0.6f, 1e-5f);
    EXPECT_EQ(Hook().m_state, HookMover::kIdle);
    for (const CraneControl& control : m_crane->GetControls())
        EXPECT_FALSE(control.m_held);
    Hold(3);
    EXPECT_NEAR(Hook().m_x, 0.6f, 1e-5f);
    Button(false);
    Frame();

    // The handle shows down while held and up once let go.
    PointAt("handle");
    Button(true);
    Frame();
    EXPECT_TRUE(Part("handle_down")->IsVisible());
    EXPECT_FALSE(Part("handle_up")->IsVisible());
    Point(-500.0f, -500.0f);
    Hold(1);
    EXPECT_FALSE(Part("handle_down")->IsVisible());
    EXPECT_TRUE(Part("handle_up")->IsVisible());
}

TEST_F(CraneTest, TheCursorIsTheHandOverTheHandleAndTheFingerOverAButton)
{
    ASSERT_NE(Open(), nullptr);
    struct cRow {
        const char* rect;
        const char* cursor;
    };
    for (const cRow& row : {cRow{"handle", "hand"}, cRow{"left", "finger"}}) {
        PointAt(row.rect);
        std::string cursor;
        m_crane->GetCursor(cursor);
        EXPECT_EQ(cursor, row.cursor);
    }
    Point(-500.0f, -500.0f);
    std::string cursor = "kept";
    m_crane->GetCursor(cursor);
    EXPECT_EQ(cursor, "kept");
}

TEST_F(CraneTest, AModelWithoutTheHookOrAHandlePartLogsItOnceAndLeavesItOut)
{
    ASSERT_NE(Open(Controls(false, false)), nullptr);
    const std::vector<std::string> errors = ErrorTexts(m_log);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "l11_0_crane: the model has no \"hook_base\""), 1);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "l11_0_crane: the model has no \"handle_down\""), 1);
    EXPECT_EQ(m_crane->GetHook(), nullptr);
    EXPECT_EQ(m_crane->GetControls().size(), 4u);  // the buttons alone
    Press("right", 0.3f);
    Press("handle");
    EXPECT_EQ(LogCount("Hook at:"), 0u);
    EXPECT_EQ(Plays("metal_door"), 1u);
    EXPECT_FALSE(m_crane->IsHintAvailable());
    // A second showing builds nothing again.
    m_crane->OnEnter();
    EXPECT_EQ(ErrorTexts(m_log).size(), errors.size());
}

}  // namespace
