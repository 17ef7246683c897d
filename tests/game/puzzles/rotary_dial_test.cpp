// The rotary dial in a working location: a hole dragged to the finger stop and let go enters its
// digit, four digits equal to "lock_code" open the lock, a wrong code or a dialled 0 clears it,
// the disk holds past the stop and ignores jumps, and a model the dial cannot measure leaves it
// inert with one log line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "game/core/pointer_support.h"
#include "game/puzzles/hc_ce_l2_rotary_dial_lock.h"
#include "tests/game/puzzles/puzzle_test_support.h"

namespace {

// Drives a rotary dial lock through simulated pointer and button frames, then reads back its
// state, its rotation, its digits and the location's variables. A model struct writes the scene,
// and each of its fields can spoil one part of it. The fixture opens that scene and turns "dial a
// digit" into a press on a hole, a drag clockwise to just before the stop and a release. Angles
// are in degrees counter-clockwise from the stop, so a drag from 30 to 2 turns the disk by 28. The
// last test calls the angle functions directly and needs no game.
constexpr float kRadius = 80.0f;

float Radians(float degrees)
{
    return degrees * std::numbers::pi_v<float> / 180.0f;
}

// Hole d rests at 30 d degrees from the stop, hole 0 at 300; the disk's clips turn it up to 300
// degrees toward the stop (clockwise) and back.
struct cDialModel {
    bool center = true;
    float stopX = 100.0f;
    // Also sets the full turn the dial measures: 300 here, and 0 leaves it no turn at all.
    float holeZeroDegrees = 300.0f;
    // -1 matches no index, so nothing is left out; the same holds for the missing number.
    int missingHole = -1;
    int missingNumber = -1;

    // Holes, points and lights are children of the disk and so turn with it, while the centre, the
    // stop and the number wheels stay outside it. Both disk clips last one second over 300
    // degrees, so a turn of x degrees is at x / 300 in the forward clip and at 1 - x / 300 in the
    // backward one.
    std::string Scene() const
    {
        std::string holes;
        for (int d = 0; d < 10; ++d) {
            if (d == missingHole)
                continue;
            const float degrees = d == 0 ? holeZeroDegrees : 30.0f * static_cast<float>(d);
            const std::string at = At(kRadius * std::cos(Radians(degrees)), kRadius * std::sin(Radians(degrees)));
            const std::string digit = std::to_string(d);
            holes += "<object name=\"hole" + digit + "\" collision=\"hits.hole\"" + at + "/><object name=\"point" + digit +
                     "\"" + at + "/><object name=\"light" + digit + "\"" + at + "/>";
        }
        std::string numbers;
        // The wheels play a still clip: nothing moves, but its time tells which digit a wheel
        // stopped on.
        for (int k = 0; k < 4; ++k)
            if (k != missingNumber)
                numbers += "<object name=\"number" + std::to_string(k) + "\" motion=\"clips.still\">" +
                           Clip("number_anim", 1.0f) + "</object>";
        return "<hc_ce_l2_rotary_dial_controller name=\"dial\" click_enable=\"true\" tooltip=\"true\">" +
               std::string(center ? "<object name=\"point_center\"/>" : "") + "<object name=\"point_fingerstop\"" +
               At(stopX, 0) + "/><object name=\"disk\" motion=\"clips.turn\">"
               "<add_motion name=\"rotate_forward\" first=\"0\" last=\"5\" length=\"1\"/>"
               "<add_motion name=\"rotate_backward\" first=\"5\" last=\"0\" length=\"1\"/>" + holes + "</object>" +
               numbers + "</hc_ce_l2_rotary_dial_controller>";
    }
};

class RotaryDialTest : public cPuzzleTest {
protected:
    void SetUp() override
    {
        cPuzzleTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked again
        // before staging anything.
        if (IsSkipped())
            return;
        // Neighbouring holes are about 41 apart on the circle of 80, so squares of 20 never
        // overlap and the pointer meets one hole at most.
        UseHits({{"hole", -10, -10, 10, 10}});
        UseSounds({"insert_key"});
        GetObjectManager()->RegisterType("hc_ce_l2_rotary_dial_controller", &CreateObjectOfType<HcCeL2RotaryDialLock>);
    }
    // The code is set before the location opens, so it is there from the dial's first frame.
    // Returns null if the dial is not found; the tests assert on that because the other helpers
    // use m_dial unchecked.
    HcCeL2RotaryDialLock* Open(const cDialModel& model = cDialModel(), const std::string& code = "1234")
    {
        Variable("ce_l2.lock_code") = code;
        m_location = OpenLocation("ce_l2", model.Scene());
        m_dial = FindPuzzle<HcCeL2RotaryDialLock>(m_location, "dial");
        return m_dial;
    }
    static void PointAtAngle(float degrees) { Point(kRadius * std::cos(Radians(degrees)), kRadius * std::sin(Radians(degrees))); }
    // Grabs the hole resting at `from` degrees, drags the pointer through the angles, one frame each.
    void Grab(float from, const std::vector<float>& through)
    {
        PointAtAngle(from);
        Button(true);
        Frame(0.01f);
        for (float degrees : through) {
            PointAtAngle(degrees);
            Hold(1, 0.01f);
        }
    }
    // Lets go and waits for the disk and the wheels.
    void LetGo()
    {
        Button(false);
        Frame(0.01f);
        // Longer than the one-second clips, so even a full turn back has ended before the next
        // grab.
        Run(1.5f);
    }
    void Dial(int digit)
    {
        // Hole 0 starts in the fourth quarter and the dial ignores jumps of two quarters, so the
        // drag goes through 200 and 100, one quarter at a time. Digits 1 to 6 rest at most one
        // quarter from the end at 2 degrees; 7 to 9 rest in the third quarter and would need a
        // step between too.
        if (digit == 0)
            Grab(300.0f, {200.0f, 100.0f, 2.0f});
        else
            Grab(30.0f * static_cast<float>(digit), {2.0f});
        LetGo();
    }
    // A wheel with nothing entered reads 0, so "0000" means empty or cleared and "1230" means
    // three digits entered.
    std::string Digits() const
    {
        std::string digits;
        for (const DialNumber& number : m_dial->GetNumbers())
            digits += number.m_digit;
        return digits;
    }

    cLocationForm* m_location = nullptr;
    HcCeL2RotaryDialLock* m_dial = nullptr;
};

TEST_F(RotaryDialTest, AHoleLetGoAtTheStopEntersItsDigitAndItsWheelStopsOnIt)
{
    ASSERT_NE(Open(), nullptr);
    EXPECT_NEAR(m_dial->GetFullTurn(), Radians(300.0f), 1e-4f);
    Grab(30.0f, {2.0f});
    EXPECT_EQ(m_dial->GetState(), HcCeL2RotaryDialLock::kTurning);
    EXPECT_NEAR(m_dial->GetRotation(), Radians(28.0f), 1e-3f);
    EXPECT_TRUE(m_dial->GetHoles()[1].m_light->IsVisible());
    cGameObject* disk = m_location->FindDescendant("disk");
    // 28 of the 300 degrees the clip covers in its one second.
    EXPECT_NEAR(disk->GetMotionTime("rotate_forward"), 28.0f / 300.0f, 1e-3f);
    Point(0.0f, 0.0f);  // at the centre the pointer has no angle: the drag waits
    Hold(1, 0.01f);
    EXPECT_NEAR(m_dial->GetRotation(), Radians(28.0f), 1e-3f);
    // Gives the pointer an angle again before the release, 2 degrees from the stop, which is near
    // enough to enter the digit.
    PointAtAngle(2.0f);
    Hold(1, 0.01f);

    Button(false);
    Frame(0.01f);
    EXPECT_EQ(m_dial->GetState(), HcCeL2RotaryDialLock::kRunningBack);
    EXPECT_FALSE(m_dial->GetHoles()[1].m_light->IsVisible());
    EXPECT_EQ(Plays("insert_key"), 1u);
    // The tolerance leaves room for the 0.01 s frame that has already run.
    EXPECT_NEAR(disk->GetMotionTime("rotate_backward"), 1.0f - 28.0f / 300.0f, 0.02f);  // back from where it was
    // The digit counts from the release, while the disk is still running back.
    EXPECT_EQ(Digits(), "1000");
    Run(1.5f);
    EXPECT_EQ(m_dial->GetState(), HcCeL2RotaryDialLock::kIdle);
    cGameObject* wheel = m_location->FindDescendant("number0");
    EXPECT_FALSE(wheel->IsMotionPlaying("number_anim"));
    // Digit 1 stops the wheel at one ninth of its one-second clip.
    EXPECT_FLOAT_EQ(wheel->GetMotionTime("number_anim"), 0.11111111f);
    EXPECT_EQ(Variable("ce_l2.lock_open"), "");
}

TEST_F(RotaryDialTest, TheRightFourDigitsOpenTheLockAndAWrongOneOrZeroClears)
{
    ASSERT_NE(Open(), nullptr);
    // The right digits in the wrong order: the code is compared as a sequence, and only once the
    // fourth digit is in.
    for (int digit : {1, 2, 4, 3})
        Dial(digit);
    EXPECT_EQ(Digits(), "0000");
    EXPECT_EQ(m_dial->GetState(), HcCeL2RotaryDialLock::kIdle);
    EXPECT_FLOAT_EQ(m_location->FindDescendant("number3")->GetMotionTime("number_anim"), 0.0f);

    Dial(1);
    Dial(2);
    // Had the 0 been entered as a digit, the wheels would read the same as "1200"; clearing gives
    // "0000".
    Dial(0);
    EXPECT_EQ(Digits(), "0000");

    for (int digit : {1, 2, 3})
        Dial(digit);
    EXPECT_EQ(Digits(), "1230");
    Dial(4);
    EXPECT_EQ(m_dial->GetState(), HcCeL2RotaryDialLock::kOpen);
    EXPECT_EQ(Variable("ce_l2.lock_open"), "true");
    EXPECT_FALSE(m_dial->IsHintAvailable());

    // Open is final.
    Grab(30.0f, {2.0f});
    EXPECT_EQ(m_dial->GetState(), HcCeL2RotaryDialLock::kOpen);
    LetGo();
    EXPECT_EQ(Digits(), "1234");
}

TEST_F(RotaryDialTest, ALetGoShortOfTheStopEntersNothing)
{
    ASSERT_NE(Open(), nullptr);
    Grab(60.0f, {20.0f});
    LetGo();
    EXPECT_EQ(Digits(), "0000");
    EXPECT_EQ(m_dial->GetState(), HcCeL2RotaryDialLock::kIdle);
    // The sound comes with this drag too, so it does not prove that a digit was entered.
    EXPECT_EQ(Plays("insert_key"), 1u);
}

TEST_F(RotaryDialTest, PastTheStopTheDiskHoldsAndJumpsOfTwoQuartersAreIgnored)
{
    ASSERT_NE(Open(), nullptr);
    // 358 lies just past the stop, in the fourth quarter; the rotation stays at 30, the whole way
    // from hole 1 to the stop.
    Grab(30.0f, {2.0f, 358.0f});
    EXPECT_NEAR(m_dial->GetRotation(), Radians(30.0f), 1e-4f);  // the hole stays at the stop
    PointAtAngle(10.0f);
    Hold(1, 0.01f);
    EXPECT_NEAR(m_dial->GetRotation(), Radians(20.0f), 1e-3f);  // back in the first quarter: turning again
    LetGo();

    // Grabbed and let go at once: the disk runs back from rest, not from the last turn.
    Grab(90.0f, {});
    Button(false);
    Frame(0.01f);
    // A rotation left over from the 20 degrees above would start the clip at 1 - 20 / 300 = 0.93,
    // outside the tolerance.
    EXPECT_NEAR(m_location->FindDescendant("disk")->GetMotionTime("rotate_backward"), 1.0f, 0.02f);
    Run(1.5f);

    // From the second quarter straight to the fourth: the jump is dropped, and the next angle is
    // still measured from the grab, 150 - 100 = 50.
    Grab(150.0f, {330.0f});
    EXPECT_NEAR(m_dial->GetRotation(), 0.0f, 1e-4f);
    PointAtAngle(100.0f);
    Hold(1, 0.01f);
    EXPECT_NEAR(m_dial->GetRotation(), Radians(50.0f), 1e-3f);
    LetGo();
}

TEST_F(RotaryDialTest, TheFingerShowsOverAHoleAndNothingReactsWithoutACodeOrOnceOpen)
{
    ASSERT_NE(Open(), nullptr);
    PointAtAngle(90.0f);
    // Cleared just before the frame, so the count covers that frame alone.
    Cursors().clear();
    Frame();
    EXPECT_EQ(std::count(Cursors().begin(), Cursors().end(), "finger"), 1);
    Point(0.0f, 0.0f);
    Cursors().clear();
    Frame();
    EXPECT_EQ(std::count(Cursors().begin(), Cursors().end(), "finger"), 0);

    // This call is also what puts the arrow on the panel, so it must come before the arrow is
    // checked.
    EXPECT_TRUE(m_dial->IsHintAvailable());
    ASSERT_EQ(Panel().m_hint.m_arrows.size(), 1u);
    EXPECT_EQ(Panel().m_hint.m_arrows[0], GetWorldPosition(m_location->FindDescendant("disk")));
}

TEST_F(RotaryDialTest, ALockOpenBeforeTheCodeIsReadNeverReacts)
{
    Variable("ce_l2.lock_open") = "true";
    ASSERT_NE(Open(), nullptr);
    // The state comes from the variable alone: the wheels still read "0000".
    EXPECT_EQ(m_dial->GetState(), HcCeL2RotaryDialLock::kOpen);
    Dial(1);
    EXPECT_EQ(Digits(), "0000");
    EXPECT_FALSE(m_dial->IsHintAvailable());
}

TEST_F(RotaryDialTest, WithoutACodeTheHolesTakeNoFinger)
{
    ASSERT_NE(Open(cDialModel(), ""), nullptr);
    Dial(1);
    EXPECT_EQ(Digits(), "0000");
    EXPECT_EQ(Plays("insert_key"), 0u);
    EXPECT_FALSE(m_dial->IsHintAvailable());
    Variable("ce_l2.lock_code") = "1111";  // the script may set it later
    // A frame between setting the code and the press lets the dial pick the code up.
    Frame();
    Dial(1);
    EXPECT_EQ(Digits(), "1000");
}

TEST_F(RotaryDialTest, AModelTheDialCannotMeasureIsLoggedOnceAndLeavesItInert)
{
    struct cRow {
        const char* what;
        cDialModel model;
    };
    cDialModel noHole;
    noHole.missingHole = 3;
    cDialModel noCenter;
    noCenter.center = false;
    cDialModel noNumber;
    noNumber.missingNumber = 2;
    cDialModel stopAtCenter;
    // A stop on the centre gives no direction to measure angles from.
    stopAtCenter.stopX = 0.0f;
    cDialModel noTurn;
    // Hole 0 on the stop makes the full turn 0, which leaves nothing to scale the clips by.
    noTurn.holeZeroDegrees = 0.0f;
    const cRow rows[] = {{"a hole", noHole},
                         {"the centre", noCenter},
                         {"a number", noNumber},
                         {"the stop at the centre", stopAtCenter},
                         {"hole 0 at the stop", noTurn}};
    // Every scene written before any is held: writing one mounts the folder again.
    for (size_t i = 0; i < std::size(rows); ++i)
        WriteScene("dial_model" + std::to_string(i), "<m>" + rows[i].model.Scene() + "</m>");
    for (size_t i = 0; i < std::size(rows); ++i) {
        const cRow& row = rows[i];
        SCOPED_TRACE(row.what);
        // Cleared for each row, so the count of one message below belongs to this model alone.
        m_log.clear();
        HcCeL2RotaryDialLock dial("dial", nullptr);
        const cSceneNode* root = Root("dial_model" + std::to_string(i));
        ASSERT_NE(root, nullptr);
        // The dial is the first child of the "m" element wrapped around each scene.
        dial.LoadFromNode(root->GetChild(0));
        EXPECT_TRUE(dial.IsBroken());
        const std::vector<std::string> errors = ErrorTexts(m_log);
        // The whole text is compared, and its prefix differs from the keyword used in the scene.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), "hc_lx_rotary_dial_controller: bad structure"), 1);
    }
}

TEST_F(RotaryDialTest, ABrokenDialTakesNoFingerEntersNothingAndOffersNoHint)
{
    cDialModel stopAtCenter;
    stopAtCenter.stopX = 0.0f;
    // A code is set here, so it is the broken model that keeps the dial from reacting; the dial
    // itself is still built and found.
    ASSERT_NE(Open(stopAtCenter), nullptr);
    EXPECT_TRUE(m_dial->IsBroken());
    Cursors().clear();
    Dial(1);
    EXPECT_EQ(m_dial->GetState(), HcCeL2RotaryDialLock::kIdle);
    EXPECT_EQ(std::count(Cursors().begin(), Cursors().end(), "finger"), 0);
    EXPECT_EQ(Plays("insert_key"), 0u);
    EXPECT_FALSE(m_dial->IsHintAvailable());
}

TEST(RotaryDialAngles, AnglesRunCounterClockwiseFromTheStopAndNeverLeaveTheCircle)
{
    const cVector3 stop{100.0f, 0.0f, 0.0f};
    struct cRow {
        cVector3 v;
        float degrees;
        int32_t quadrant;
    };
    // The vectors differ in length and one has a z of 99: only the direction in the x-y plane
    // counts. 90 belongs to the first quarter and 270 to the third. The y of 0.001 keeps the third
    // row just under 180, in the second quarter.
    for (const cRow& row : {cRow{{1, 0, 0}, 0.0f, 1}, cRow{{0, 5, 0}, 90.0f, 1}, cRow{{-3, 0.001f, 0}, 180.0f, 2},
                            cRow{{-3, -3, 0}, 225.0f, 3}, cRow{{0, -1, 0}, 270.0f, 3}, cRow{{1, -1, 99}, 315.0f, 4}}) {
        // Starts at a value no angle can have, so a call that returns true without writing it is
        // noticed.
        float angle = -1.0f;
        ASSERT_TRUE(HcCeL2RotaryDialLock::AngleFromStop(stop, row.v, angle));
        EXPECT_NEAR(angle, Radians(row.degrees), 1e-3f) << row.degrees;
        EXPECT_EQ(HcCeL2RotaryDialLock::Quadrant(angle), row.quadrant) << row.degrees;
    }
    // Angles outside the circle are wrapped first: -30 counts as 330 and 390 as 30.
    EXPECT_EQ(HcCeL2RotaryDialLock::Quadrant(Radians(-30.0f)), 4);
    EXPECT_EQ(HcCeL2RotaryDialLock::Quadrant(Radians(390.0f)), 1);

    // A cosine rounded a hair above 1 is still the angle 0, not NaN.
    const cVector3 slanted{0.37f, 0.11f, 0.0f};
    float angle = -1.0f;
    ASSERT_TRUE(HcCeL2RotaryDialLock::AngleFromStop(slanted, {0.37f * 3.0f, 0.11f * 3.0f, 0.0f}, angle));
    EXPECT_EQ(angle, 0.0f);
    // No length, no angle.
    EXPECT_FALSE(HcCeL2RotaryDialLock::AngleFromStop(stop, {0.0f, 0.0f, 7.0f}, angle));
    // The stop needs a length too; this is what the model with its stop at the centre runs into.
    EXPECT_FALSE(HcCeL2RotaryDialLock::AngleFromStop({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, angle));
}

}  // namespace
