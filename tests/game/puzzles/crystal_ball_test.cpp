// The crystal ball in a working location: it waits for a five-digit code, shows its symbols in
// turn through the positions not yet answered, takes the button of the shown symbol as an answer
// and clears every answer at a wrong one; five answers store "v", and once no "open" plays the
// ball is solved. The state string keeps dormant, active with its code, or solved.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/core/pointer_support.h"
#include "game/puzzles/hc_l6_crystal_ball.h"
#include "tests/game/puzzles/puzzle_test_support.h"

namespace {

// Button n's click area spans x 100 n .. 100 n + 80, y 0 .. 80.
std::vector<cHitRect> ButtonRects()
{
    std::vector<cHitRect> rects;
    // The names b1 to b5 must match the "hits.b" collisions in BallScene. A 20 unit gap separates
    // neighbours: button 3 spans x 300 to 380 and button 4 starts at 400, so a press at 340 can
    // hit button 3 alone.
    for (int n = 1; n <= 5; ++n)
        rects.push_back({"b" + std::to_string(n), 100.0f * n, 0.0f, 100.0f * n + 80.0f, 80.0f});
    return rects;
}

std::string BallScene()
{
    std::string parts = "<object name=\"back\"" + At(300.0f, 300.0f) + "/>";
    for (int n = 1; n <= 5; ++n) {
        const std::string digit = std::to_string(n);
        // Symbol clips last 0.5 s and button clips 0.3 s. The state string test tells the two
        // kinds apart by these lengths, so a change here must be carried over there.
        parts += "<object name=\"symbol" + digit + "\" motion=\"clips.still\">" + Clip("show", 0.5f) + Clip("hide", 0.5f) +
                 "</object><object name=\"button" + digit + "\" motion=\"clips.still\">" + Clip("show", 0.3f) +
                 Clip("hide", 0.3f) + "</object><object name=\"click_button" + digit + "\" collision=\"hits.b" + digit +
                 "\"/>";
    }
    // "open" lies on the ball itself. A test that wants the kOpening phase plays it by hand,
    // because a right fifth answer does not start it.
    return "<hc_l6_crystal_ball name=\"ball\" click_enable=\"true\" tooltip=\"true\" motion=\"clips.still\">" +
           Clip("open", 1.0f) + parts + "</hc_l6_crystal_ball>";
}

// The tests write kCode in the script's place. The ball writes the other two: kState at the fifth
// answer or on leaving, kUnlocked once it is solved.
const char* const kCode = "l6_0.l6_0_0_code";
const char* const kUnlocked = "l6_0.l6_0_0_unlocked";
const char* const kState = "l6_0.__hc_l6_crystal_ball_state";

class CrystalBallTest : public cPuzzleTest {
protected:
    void SetUp() override
    {
        cPuzzleTest::SetUp();
        // A skip inside the base SetUp leaves that function alone, not this one, so the staging
        // below would still run without this check.
        if (IsSkipped())
            return;
        StagePuzzle<HcL6CrystalBall>("hc_l6_crystal_ball", ButtonRects(), {"show_score"});
    }
    // Without a code the ball is left dormant. The result is null when the scene held no ball, so
    // tests assert on it before touching m_ball.
    HcL6CrystalBall* Open(const char* code = nullptr)
    {
        m_location = OpenLocation("l6_0", BallScene());
        m_ball = FindPuzzle<HcL6CrystalBall>(m_location, "ball");
        if (m_ball != nullptr && code != nullptr) {
            // The ball reads the variable in an update, not when it is assigned. Without the frame
            // the caller would get a ball that is still dormant.
            Variable(kCode) = code;
            Frame();
        }
        return m_ball;
    }
    // One frame with the button down, one with it up, 0.1 s in all, which is short enough for a
    // freshly shown symbol to stay on display. afterInput goes to the press frame and runs between
    // the ball's input and its update, where a test can start "open" or look at the state in
    // between.
    void PressButton(int n, const std::function<void()>& afterInput = {})
    {
        Point(100.0f * n + 40.0f, 40.0f);
        Button(true);
        Frame(0.05f, afterInput);
        Button(false);
        Frame(0.05f);
    }
    // Frames until the display shows another position.
    bool WaitForMove()
    {
        const int32_t from = m_ball->GetPosition();
        return FramesUntil([&] { return m_ball->GetPosition() != from; }, 0.05f);
    }
    // Answers the shown position and waits for the display to move on.
    void AnswerShown()
    {
        // Turns the shown digit into a button number: with code "31425" and position 2 the
        // character is '4', so button 4 is pressed. It needs an active ball whose digits are 1 to
        // 5.
        PressButton(m_ball->GetCode()[m_ball->GetPosition()] - '0');
        // The result is dropped on purpose: after the answer that solves the ball there is no
        // further position to wait for.
        WaitForMove();
    }
    cGameObject* Part(const std::string& name) const { return m_ball->FindDescendant(name); }
    std::string Saved() const
    {
        // Asks the ball directly, so it shows the present state even when kState still holds an
        // older string.
        std::string state;
        m_ball->SaveState(state);
        return state;
    }

    cLocationForm* m_location = nullptr;
    HcL6CrystalBall* m_ball = nullptr;
};

TEST_F(CrystalBallTest, TheBallStaysDormantUntilACodeOfFiveDigitsIsSet)
{
    ASSERT_NE(Open(), nullptr);
    // Nothing, four digits and six digits: a length other than five leaves the ball waiting,
    // however many updates see the variable.
    for (const char* code : {"", "3142", "314253"}) {
        Variable(kCode) = code;
        Run(0.3f);
        EXPECT_EQ(m_ball->GetState(), HcL6CrystalBall::kDormant) << code;
    }
    EXPECT_EQ(Saved(), "d");
    PressButton(3);
    EXPECT_EQ(Plays("show_score"), 0u);
    EXPECT_FALSE(m_ball->IsHintAvailable());
    Variable(kCode) = "31425";
    Frame();
    EXPECT_EQ(m_ball->GetState(), HcL6CrystalBall::kActive);
    // One character per position, with '*' for a position not yet answered.
    EXPECT_EQ(m_ball->GetAnswered(), "*****");
    EXPECT_TRUE(IsObjectAnimationPlaying(Part("symbol3"), "show"));
}

TEST_F(CrystalBallTest, AButtonPressedWhileItsSymbolShowsIsAnsweredAndTheDisplayMovesOn)
{
    ASSERT_NE(Open("31425"), nullptr);
    PressButton(3);
    EXPECT_EQ(m_ball->GetAnswered(), "3****");
    EXPECT_EQ(Plays("show_score"), 1u);
    EXPECT_TRUE(IsObjectAnimationPlaying(Part("button3"), "show"));
    // The press took 0.1 s of a 0.5 s clip, so the answer is recorded while the display has not
    // moved yet.
    EXPECT_EQ(m_ball->GetPosition(), 0);  // symbol 3 still shows
    ASSERT_TRUE(WaitForMove());
    EXPECT_EQ(m_ball->GetPosition(), 1);
    EXPECT_TRUE(IsObjectAnimationPlaying(Part("symbol3"), "hide"));
    EXPECT_TRUE(IsObjectAnimationPlaying(Part("symbol1"), "show"));
    PressButton(1);
    EXPECT_EQ(m_ball->GetAnswered(), "31***");
    PressButton(1);  // answered already: heard, nothing more
    // Three presses, three sounds, but two answers. The sound belongs to the press, and repeating
    // the digit of the shown, already answered position is not a wrong answer.
    EXPECT_EQ(Plays("show_score"), 3u);
    EXPECT_EQ(m_ball->GetAnswered(), "31***");

    // The hint points at the ball's back while it plays; the cursor is the finger.
    EXPECT_TRUE(m_location->GetLogic()->HasHintTarget());
    // Asking for the hint target just above is what filled the panel, hence exactly one point.
    ASSERT_EQ(Panel().m_hint.m_points.size(), 1u);
    EXPECT_EQ(Panel().m_hint.m_points[0].position, GetWorldPosition(Part("back")));
    Point(140.0f, 40.0f);
    // Drops the cursors of earlier frames, so that the last entry comes from the frame with the
    // pointer over button 1.
    Cursors().clear();
    Frame(0.01f);
    ASSERT_FALSE(Cursors().empty());
    EXPECT_EQ(Cursors().back(), "finger");
}

TEST_F(CrystalBallTest, ARepeatedSymbolShowsOnceInARowAndTheDisplayComesBackToIt)
{
    ASSERT_NE(Open("11234"), nullptr);
    PressButton(1);
    ASSERT_EQ(m_ball->GetAnswered(), "1****");
    ASSERT_TRUE(WaitForMove());
    EXPECT_EQ(m_ball->GetPosition(), 1);
    // Positions 0 and 1 both hold digit 1, so the symbol is already on display and its clip is not
    // started a second time.
    EXPECT_FALSE(IsObjectAnimationPlaying(Part("symbol1"), "show"));  // not shown again
    ASSERT_TRUE(WaitForMove());
    EXPECT_EQ(m_ball->GetPosition(), 2);
    EXPECT_TRUE(IsObjectAnimationPlaying(Part("symbol2"), "show"));
    ASSERT_TRUE(WaitForMove());
    // Two more moves, from position 2 over 3 to 4, the end of the code. The next one wraps round,
    // skips answered position 0 and lands on 1.
    ASSERT_TRUE(WaitForMove());
    EXPECT_EQ(m_ball->GetPosition(), 4);
    ASSERT_TRUE(WaitForMove());
    EXPECT_EQ(m_ball->GetPosition(), 1);  // past the answered position 0
    // Symbol 4 was shown in between, so this time symbol 1 does play its clip.
    EXPECT_TRUE(IsObjectAnimationPlaying(Part("symbol1"), "show"));
}

TEST_F(CrystalBallTest, FiveAnswersStoreVAtOnceAndTheBallIsSolvedWhenOpenHasEnded)
{
    ASSERT_NE(Open("31425"), nullptr);
    for (int i = 0; i < 4; ++i)
        AnswerShown();
    ASSERT_EQ(m_ball->GetAnswered(), "3142*");
    // Content starts "open" as the last answer comes.
    PressButton(5, [this] { m_ball->PlayMotion("open"); });
    EXPECT_EQ(m_ball->GetState(), HcL6CrystalBall::kOpening);
    // The solved state is stored before the clip ends, while the flag stays empty until then.
    // Leaving in the middle of the clip therefore cannot lose the solution.
    EXPECT_EQ(Variable(kState), "v");
    EXPECT_EQ(Variable(kUnlocked), "");
    for (int n = 1; n <= 5; ++n) {
        EXPECT_FALSE(Part("symbol" + std::to_string(n))->IsMotionPlaying("hide")) << n;
        EXPECT_TRUE(IsObjectAnimationPlaying(Part("button" + std::to_string(n)), "hide")) << n;
    }
    EXPECT_FALSE(m_ball->IsHintAvailable());
    Run(1.0f);
    EXPECT_EQ(m_ball->GetState(), HcL6CrystalBall::kSolved);
    EXPECT_EQ(Variable(kUnlocked), "true");
}

TEST_F(CrystalBallTest, WithoutAnOpenTheLastAnswerSolvesTheBallInItsFrame)
{
    ASSERT_NE(Open("31425"), nullptr);
    // A code from the state string may have any length, unlike the script's variable, so one right
    // press is enough to finish here.
    m_ball->LoadState("i1");  // a stored code of one position
    PressButton(1, [this] {
        // Seen between input and update: the answer has already moved the ball to kOpening and
        // stored "v". The update of the same frame finds no "open" playing and solves it.
        EXPECT_EQ(m_ball->GetState(), HcL6CrystalBall::kOpening);
        EXPECT_EQ(Variable(kState), "v");
        EXPECT_EQ(Variable(kUnlocked), "");
    });
    EXPECT_EQ(m_ball->GetState(), HcL6CrystalBall::kSolved);
    EXPECT_EQ(Variable(kUnlocked), "true");
    EXPECT_EQ(Saved(), "v");
}

TEST_F(CrystalBallTest, LeftWhileItOpensTheRebuiltBallIsSolvedWithItsFlag)
{
    ASSERT_NE(Open("31425"), nullptr);
    m_ball->LoadState("i3");
    PressButton(3, [this] { m_ball->PlayMotion("open"); });
    ASSERT_EQ(m_ball->GetState(), HcL6CrystalBall::kOpening);
    m_location->Hide();
    EXPECT_EQ(Variable(kState), "v");
    EXPECT_EQ(Variable(kUnlocked), "");
    // Stands in for the ball of a location built again. RestoreState finds "v" in kState, and it
    // is this restore that sets the flag the first ball never reached.
    auto* rebuilt = new HcL6CrystalBall("rebuilt", m_location);  // the location owns it
    rebuilt->RestoreState();
    EXPECT_EQ(rebuilt->GetState(), HcL6CrystalBall::kSolved);
    EXPECT_EQ(Variable(kUnlocked), "true");
}

TEST_F(CrystalBallTest, ABallVisitedBeforeItsCodeTakesTheCodeWhenItsLocationIsBuiltAgain)
{
    ASSERT_NE(Open(), nullptr);
    m_location->Hide();
    ASSERT_EQ(Variable(kState), "d");
    // The rebuilt location updates the ball once before it is entered and restores "d".
    Variable(kCode) = "31425";
    m_location = ReopenLocation("l6_0");
    m_ball = FindPuzzle<HcL6CrystalBall>(m_location, "ball");
    ASSERT_NE(m_ball, nullptr);
    EXPECT_EQ(m_ball->GetState(), HcL6CrystalBall::kActive);
    EXPECT_EQ(m_ball->GetCode(), "31425");
    m_location->Hide();
    EXPECT_EQ(Variable(kState), "i31425");

    // Solved by the script while the stored state still says "d": solved when rebuilt.
    Variable(kState) = "d";
    Variable(kUnlocked) = "true";
    m_location = ReopenLocation("l6_0");
    m_ball = FindPuzzle<HcL6CrystalBall>(m_location, "ball");
    ASSERT_NE(m_ball, nullptr);
    // The flag wins over the stored "d"; otherwise a ball solved by the script would wait for a
    // code again.
    EXPECT_EQ(m_ball->GetState(), HcL6CrystalBall::kSolved);
}

TEST_F(CrystalBallTest, AnActiveBallBuiltAgainShowsItsCodeFromTheStart)
{
    ASSERT_NE(Open("31425"), nullptr);
    AnswerShown();
    m_ball = Rebuild<HcL6CrystalBall>("ball");
    ASSERT_NE(m_ball, nullptr);
    EXPECT_EQ(m_ball->GetState(), HcL6CrystalBall::kActive);
    EXPECT_EQ(m_ball->GetAnswered(), "*****");  // answers are not kept
    EXPECT_EQ(m_ball->GetCode(), "31425");
    // The state check ends the loop once the ball is solved, before AnswerShown would look up
    // another position. No "open" plays, so the fifth answer solves it at once.
    for (int i = 0; i < 5 && m_ball->GetState() == HcL6CrystalBall::kActive; ++i)
        AnswerShown();
    EXPECT_EQ(m_ball->GetState(), HcL6CrystalBall::kSolved);
}

TEST_F(CrystalBallTest, TheStateStringKeepsDormantActiveOrSolved)
{
    ASSERT_NE(Open("31425"), nullptr);
    PressButton(3);
    // Calls the leave handler alone, so the state is stored while the location stays open and the
    // same ball can go on being tested.
    m_location->GetLogic()->OnLocationLeave(m_location);
    EXPECT_EQ(Variable(kState), "i31425");

    m_ball->LoadState("i31425");
    EXPECT_EQ(m_ball->GetState(), HcL6CrystalBall::kActive);
    EXPECT_EQ(m_ball->GetAnswered(), "*****");
    EXPECT_EQ(m_ball->GetPosition(), 0);

    m_ball->LoadState("v");
    EXPECT_EQ(m_ball->GetState(), HcL6CrystalBall::kSolved);
    EXPECT_EQ(Variable(kUnlocked), "true");
    for (const char* part : {"symbol1", "symbol5", "button2"}) {
        EXPECT_FALSE(IsObjectAnimationPlaying(Part(part), "hide")) << part;
        // The parts are set to the end of "hide" without playing it: 0.5 s for a symbol, 0.3 s for
        // a button.
        EXPECT_FLOAT_EQ(Part(part)->GetMotionTime("hide"), part[0] == 's' ? 0.5f : 0.3f) << part;
    }
    EXPECT_EQ(Saved(), "v");

    // Dormant, and "i" with no code, wait for the script's code again.
    Variable(kUnlocked).clear();
    m_ball->LoadState("d");
    EXPECT_EQ(m_ball->GetState(), HcL6CrystalBall::kDormant);
    EXPECT_FALSE(m_ball->IsStarted());
    m_ball->LoadState("i");
    EXPECT_EQ(m_ball->GetState(), HcL6CrystalBall::kDormant);
    EXPECT_FALSE(m_ball->IsStarted());
    // kCode still holds "31425" from Open, so one update is enough to start the ball again.
    Frame();
    EXPECT_EQ(m_ball->GetState(), HcL6CrystalBall::kActive);
    EXPECT_EQ(m_ball->GetCode(), "31425");
}

TEST_F(CrystalBallTest, AWrongButtonClearsEveryAnswerAndSoDoesTheNextDigitTooEarly)
{
    ASSERT_NE(Open("31425"), nullptr);
    for (int i = 0; i < 4; ++i)
        AnswerShown();
    ASSERT_EQ(m_ball->GetAnswered(), "3142*");
    PressButton(1);
    EXPECT_EQ(m_ball->GetAnswered(), "*****");
    for (int n = 1; n <= 5; ++n)
        EXPECT_TRUE(IsObjectAnimationPlaying(Part("button" + std::to_string(n)), "hide")) << n;
    EXPECT_EQ(m_ball->GetState(), HcL6CrystalBall::kActive);

    // Answered, then the next position's digit while the display still shows this one.
    m_ball->LoadState("i31425");
    PressButton(3);
    ASSERT_EQ(m_ball->GetAnswered(), "3****");
    // Position 0 still shows 3, so 1 is wrong although it is the next digit of the code. The
    // answer just given is lost as well, and position 0 is open again.
    PressButton(1);
    EXPECT_EQ(m_ball->GetAnswered(), "*****");
    EXPECT_EQ(m_ball->GetPosition(), 0);
}

TEST_F(CrystalBallTest, CodeDigitsOutsideOneToFiveNameNoSymbolOrButton)
{
    ASSERT_NE(Open("61234"), nullptr);
    EXPECT_EQ(m_ball->GetState(), HcL6CrystalBall::kActive);
    for (int n = 1; n <= 5; ++n)
        PressButton(n);
    // Digit 6 has no button, so its position keeps '*' and the code cannot be finished. Which of
    // the other digits get answered depends on what the display shows at each press, so the check
    // allows any of them.
    EXPECT_EQ(m_ball->GetAnswered().find_first_not_of("*1234"), std::string::npos);
    Run(3.0f, 0.05f);
    EXPECT_EQ(m_ball->GetState(), HcL6CrystalBall::kActive);
    // Five characters that are no valid digits. ':' follows '9', so it gives 10 after subtracting
    // '0', and the two high bytes are negative where char is signed. None of them may be used to
    // pick a part.
    m_ball->LoadState("i0\xff\x80:9");
    Run(0.5f, 0.05f);
    EXPECT_EQ(m_ball->GetState(), HcL6CrystalBall::kActive);
}

}  // namespace
