// The bell injector in a working location: presses on still bells append their digits, the code
// matches wherever it starts in the presses, the unlock waits for the last touch clip, and the
// hint follows how much of the code the latest presses have begun.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/pointer_support.h"
#include "game/puzzles/hc_l9_bell_injector.h"
#include "tests/game/puzzles/puzzle_test_support.h"

namespace {

const std::vector<cHitRect> kRects = {{"small", 0, 0, 100, 100}, {"large", 200, 0, 300, 100}};

std::string BellScene(bool withSmall = true)
{
    return std::string("<hc_l9_bell_injector name=\"bells\" click_enable=\"true\" tooltip=\"true\">") +
           (withSmall ? "<object name=\"c_play_small\" collision=\"hits.small\"/>" : "") +
           "<object name=\"c_play_large\" collision=\"hits.large\"/>"
           "<object name=\"bell_anim\" motion=\"clips.still\">" + Clip("touch_small", 0.5f) + Clip("touch_large", 0.5f) +
           "</object></hc_l9_bell_injector>";
}

class BellInjectorTest : public cPuzzleTest {
protected:
    void SetUp() override
    {
        cPuzzleTest::SetUp();
        if (IsSkipped())
            return;
        UseHits(kRects);
        UseSounds({"bell_1", "bell_2"});
        GetObjectManager()->RegisterType("hc_l9_bell_injector", &CreateObjectOfType<HcL9BellInjector>);
    }
    HcL9BellInjector* Open(const std::string& code = "1121", bool withSmall = true)
    {
        if (!code.empty())
            Variable("l9.l9_1_bell_code") = code;
        m_location = OpenLocation("l9", BellScene(withSmall));
        m_bells = FindPuzzle<HcL9BellInjector>(m_location, "bells");
        return m_bells;
    }
    // A press on the bell, then time for its clip to end.
    void Ring(const std::string& bell, float settle = 0.6f)
    {
        ClickAt(bell == "small" ? 50.0f : 250.0f, 50.0f);
        Run(settle);
    }
    cLocationForm* m_location = nullptr;
    HcL9BellInjector* m_bells = nullptr;
};

TEST_F(BellInjectorTest, TheCodeMatchesWhereverItStartsAndUnlocksOnceTheBellIsStill)
{
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(m_bells->GetBells().size(), 2u);
    EXPECT_EQ(m_bells->GetEntered(), "    ");
    for (const char* bell : {"large", "small", "small", "large"})
        Ring(bell);
    EXPECT_EQ(m_bells->GetEntered(), "2112");
    EXPECT_FALSE(m_bells->IsSolved());
    m_location->GetLogic()->OnLocationLeave(m_location);
    EXPECT_EQ(Variable("l9.__hc_l9_bell_injector_state"), "-");
    EXPECT_EQ(Plays("bell_1"), 2u);
    EXPECT_EQ(Plays("bell_2"), 2u);

    ClickAt(50.0f, 50.0f, 0.05f);  // the fifth press: the last four are the code
    EXPECT_TRUE(m_bells->IsSolved());
    EXPECT_EQ(Plays("bell_1"), 3u);
    EXPECT_TRUE(IsObjectAnimationPlaying(m_location->FindDescendant("bell_anim"), "touch_small"));
    EXPECT_EQ(Variable("l9.l9_1_bell_unlocked"), "");  // the bell still swings
    Run(0.6f);
    EXPECT_EQ(Variable("l9.l9_1_bell_unlocked"), "true");
    EXPECT_TRUE(m_bells->IsUnlocked());

    // Solved takes no more presses or pointer, and leaving stores it.
    EXPECT_FALSE(m_bells->HitTest());
    Ring("large");
    EXPECT_EQ(Plays("bell_2"), 2u);
    m_location->Hide();
    EXPECT_EQ(Variable("l9.__hc_l9_bell_injector_state"), "V");
}

TEST_F(BellInjectorTest, BellsBuiltAgainForgetThePressesButNotAMatchStillRinging)
{
    ASSERT_NE(Open(), nullptr);
    Ring("small");
    Ring("small");
    m_bells = Rebuild<HcL9BellInjector>("bells");
    ASSERT_NE(m_bells, nullptr);
    Ring("large");
    Ring("small");
    EXPECT_EQ(Variable("l9.l9_1_bell_unlocked"), "");
    Ring("small");
    Ring("small");
    Ring("large");
    Ring("small", 0.0f);  // the match, left before its clip ends
    EXPECT_EQ(Variable("l9.l9_1_bell_unlocked"), "");
    m_bells = Rebuild<HcL9BellInjector>("bells");
    ASSERT_NE(m_bells, nullptr);
    Run(0.2f);
    EXPECT_EQ(Variable("l9.l9_1_bell_unlocked"), "true");
}

TEST_F(BellInjectorTest, APressOnASwingingBellIsNotCounted)
{
    ASSERT_NE(Open(), nullptr);
    ClickAt(50.0f, 50.0f, 0.05f);
    ClickAt(50.0f, 50.0f, 0.05f);  // 0.1 s into its 0.5 s clip
    EXPECT_EQ(m_bells->GetEntered(), "   1");
    EXPECT_EQ(Plays("bell_1"), 1u);
    Ring("large");  // the other bell is still
    EXPECT_EQ(m_bells->GetEntered(), "  12");
}

TEST_F(BellInjectorTest, TheHintPointsAtTheBellThatCarriesOnTheCode)
{
    ASSERT_NE(Open(), nullptr);
    cGameObject* small = m_location->FindDescendant("c_play_small");
    cGameObject* large = m_location->FindDescendant("c_play_large");
    const std::vector<cHintPoint>& points = Panel().m_hint.m_points;
    struct cRow {
        const char* bell;
        cGameObject* hinted;
    };
    // Code 1121: nothing begun, "1", "11", then "112" wanting "1", then "1" again after a wrong 2.
    const cRow rows[] = {{nullptr, small}, {"small", small}, {"small", large}, {"large", small}, {"large", small}};
    for (const cRow& row : rows) {
        if (row.bell != nullptr)
            Ring(row.bell);
        ASSERT_TRUE(m_location->GetLogic()->HasHintTarget()) << m_bells->GetEntered();
        ASSERT_FALSE(points.empty());
        EXPECT_EQ(points.back().position, GetWorldPosition(row.hinted)) << m_bells->GetEntered();
        EXPECT_FLOAT_EQ(points.back().delay, 0.0f);
    }
    EXPECT_EQ(points.size(), 5u);
}

TEST_F(BellInjectorTest, WithoutACodeTheBellsTakeNoPointerUntilTheScriptSetsIt)
{
    ASSERT_NE(Open(""), nullptr);
    Point(50.0f, 50.0f);
    Cursors().clear();
    Frame();
    EXPECT_FALSE(m_bells->HitTest());
    EXPECT_EQ(m_location->GetLogic()->GetHoveredPuzzle(), nullptr);
    EXPECT_EQ(std::count(Cursors().begin(), Cursors().end(), "hand"), 0);
    EXPECT_FALSE(m_bells->IsHintAvailable());
    ClickAt(50.0f, 50.0f);
    EXPECT_EQ(Plays("bell_1"), 0u);

    Variable("l9.l9_1_bell_code") = "12";
    Frame();
    EXPECT_EQ(m_bells->GetEntered(), "  ");
    Frame();
    EXPECT_EQ(m_location->GetLogic()->GetHoveredPuzzle(), m_bells);
    EXPECT_EQ(Cursors().back(), "hand");
    Ring("small");
    Ring("large");
    EXPECT_TRUE(m_bells->IsSolved());
}

TEST_F(BellInjectorTest, WithoutTheSmallBellTheLargeOneRingsTheFirstDigit)
{
    ASSERT_NE(Open("12", false), nullptr);
    ASSERT_EQ(m_bells->GetBells().size(), 1u);
    Ring("large");
    EXPECT_EQ(m_bells->GetEntered(), " 1");
    EXPECT_EQ(Plays("bell_2"), 1u);  // its sound still follows its name
    EXPECT_FALSE(m_bells->IsHintAvailable());  // "2" names no bell
}

TEST_F(BellInjectorTest, TheStateKeepsTheMatchAndAnUnlockedEntryTakesNoPointer)
{
    ASSERT_NE(Open(), nullptr);
    for (const char* state : {"", "-", "v", "x"}) {
        m_bells->LoadState(state);
        EXPECT_FALSE(m_bells->IsSolved()) << state;
    }
    m_bells->LoadState("V...");
    EXPECT_TRUE(m_bells->IsSolved());
    Frame();  // no bell swings: solved is unlocked at once
    EXPECT_EQ(Variable("l9.l9_1_bell_unlocked"), "true");

    m_location->Hide();
    m_bells->LoadState("-");
    m_bells->OnEnter();
    EXPECT_TRUE(m_bells->IsUnlocked());  // from the variable
    EXPECT_FALSE(m_bells->HitTest());
}

}  // namespace
