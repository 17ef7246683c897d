// The table injector in a working location: presses on the six buttons' click areas put them down
// and up again, exactly the script's digits down solve it, the hint marks the wrong buttons and
// lets the hint go on, and the state string keeps the buttons and the solved flag.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/core/pointer_support.h"
#include "game/puzzles/hc_l11_table_injector.h"
#include "tests/game/puzzles/puzzle_test_support.h"

namespace {

// Button n's click area spans x 100 n .. 100 n + 90 (button 2's from 180, over button 1's
// edge), y 0 .. 80, all on the table's area.
std::vector<cHitRect> ButtonRects()
{
    // The first rectangle is the area of the whole table and encloses all six button areas, with a
    // margin of 20 above and below them.
    std::vector<cHitRect> rects = {{"c_buttons", 0, -20, 800, 100}};
    for (int n = 1; n <= 6; ++n)
        rects.push_back({"c_button_" + std::to_string(n), n == 2 ? 180.0f : 100.0f * n, 0.0f, 100.0f * n + 90.0f, 80.0f});
    return rects;
}

// `skip` leaves those objects out.
std::string TableScene(const std::vector<std::string>& skip = {})
{
    // A name is kept unless it is listed in `skip`, so the two pictures and the click area of one
    // button can be left out independently.
    auto kept = [&](const std::string& name) { return std::find(skip.begin(), skip.end(), name) == skip.end(); };
    std::string parts = "<object name=\"c_buttons\" collision=\"hits.c_buttons\"/>";
    for (int n = 1; n <= 6; ++n) {
        const std::string digit = std::to_string(n);
        for (const std::string& name : {"button_" + digit, "button_pressed_" + digit})
            if (kept(name))
                parts += "<object name=\"" + name + "\"/>";
        if (kept("c_button_" + digit))
            parts += "<object name=\"c_button_" + digit + "\" collision=\"hits.c_button_" + digit + "\"" +
                     At(0.0f, 0.0f) + "/>";
    }
    return "<l11_5_table_injector name=\"table\" click_enable=\"true\" tooltip=\"true\">" + parts +
           "</l11_5_table_injector>";
}

const char* const kCode = "l11_5.l11_5_table_code";
const char* const kUnlocked = "l11_5.l11_5_table_unlocked";

class TableInjectorTest : public cPuzzleTest {
protected:
    void SetUp() override
    {
        cPuzzleTest::SetUp();
        if (IsSkipped())
            return;
        StagePuzzle<HcL11TableInjector>("l11_5_table_injector", ButtonRects(), {"connect"});
    }
    // A null code leaves the script variable unset. Otherwise it is written before the location
    // opens, so the table can find it from the start.
    HcL11TableInjector* Open(const char* code = "135", const std::vector<std::string>& skip = {})
    {
        if (code != nullptr)
            Variable(kCode) = code;
        m_location = OpenLocation("l11_5", TableScene(skip));
        m_table = FindPuzzle<HcL11TableInjector>(m_location, "table");
        return m_table;
    }
    // The press lands at x 100 n + 45, for button 2 at 245, which is clear of the strip 180..190
    // that it shares with button 1.
    void Press(int n) { ClickAt(100.0f * n + 45.0f, 40.0f); }
    std::string Saved() const
    {
        std::string state;
        m_table->SaveState(state);
        return state;
    }
    // The up and pressed pictures must be opposites, which is checked on each call. Both objects
    // have to exist, so this cannot be used for a button whose picture was skipped.
    bool Down(int n) const
    {
        const cGameObject* up = m_table->FindDescendant("button_" + std::to_string(n));
        const cGameObject* down = m_table->FindDescendant("button_pressed_" + std::to_string(n));
        EXPECT_NE(up->IsVisible(), down->IsVisible()) << n;
        return down->IsVisible();
    }

    cLocationForm* m_location = nullptr;
    HcL11TableInjector* m_table = nullptr;
};

TEST_F(TableInjectorTest, ExactlyTheCodesButtonsDownSolveTheTable)
{
    ASSERT_NE(Open(), nullptr);
    // The string has seven characters: index 0 is the solved flag, 'U' or '-', and index n is
    // button n, 'p' when down. Buttons 1 and 3 down therefore give "-p-p---".
    EXPECT_EQ(Saved(), "-------");
    EXPECT_FALSE(Down(1));
    Press(1);
    Press(3);
    EXPECT_TRUE(Down(1));
    EXPECT_TRUE(Down(3));
    EXPECT_EQ(Saved(), "-p-p---");
    EXPECT_EQ(Plays("connect"), 2u);
    EXPECT_EQ(Variable(kUnlocked), "");
    Press(5);
    EXPECT_TRUE(m_table->IsSolved());
    EXPECT_EQ(Variable(kUnlocked), "true");
    EXPECT_EQ(Saved(), "Up-p-p-");
    // Hiding the location is what writes the state string to its variable.
    m_location->Hide();
    EXPECT_EQ(Variable("l11_5.__l11_5_table_injector_state"), "Up-p-p-");

    // Solved is final.
    Press(2);
    EXPECT_FALSE(Down(2));
    EXPECT_FALSE(m_table->IsHintAvailable());
}

TEST_F(TableInjectorTest, AnExtraButtonDownBlocksTheSolutionUntilItIsPressedAgain)
{
    ASSERT_NE(Open(), nullptr);
    Press(2);
    Press(1);
    Press(3);
    // Buttons 1, 3 and 5 are all down here, but so is 2, and the set has to match exactly. Letting
    // 2 up again is itself the press that solves the table.
    Press(5);
    EXPECT_FALSE(m_table->IsSolved());
    Point(285.0f, 40.0f);
    // Older requests are cleared so that the last cursor is the one asked for in this frame.
    Cursors().clear();
    Frame();
    ASSERT_FALSE(Cursors().empty());
    EXPECT_EQ(Cursors().back(), "finger");
    Press(2);
    EXPECT_FALSE(Down(2));
    EXPECT_TRUE(m_table->IsSolved());
}

TEST_F(TableInjectorTest, RepeatedDigitsAskForTheirButtonsOnceAndOverlappingAreasToggleTheFirst)
{
    ASSERT_NE(Open("1133"), nullptr);
    // IsWanted counts buttons from 0, while the object names count from 1. The code "1133" reduces
    // to the set 1 and 3.
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(m_table->IsWanted(n - 1), n == 1 || n == 3) << n;
    // x 185 lies in both 100..190 and 180..290. Only the lower-numbered button may react, or a
    // single click would toggle two.
    ClickAt(185.0f, 40.0f);  // on buttons 1 and 2
    EXPECT_TRUE(Down(1));
    EXPECT_FALSE(Down(2));
    Press(3);
    EXPECT_TRUE(m_table->IsSolved());
}

TEST_F(TableInjectorTest, TheStateStringRestoresTheButtonsAndTheSolvedFlag)
{
    ASSERT_NE(Open(), nullptr);
    struct cRow {
        const char* state;
        bool solved;
        const char* saved;
    };
    // Only a capital 'U' at index 0 marks the table solved. "xpxpxpx" puts down exactly 1, 3 and
    // 5, the code itself, and still loads as unsolved, because loading does not test the solution.
    // In the row of ten, the first 'p' is no flag, six set the buttons and three are ignored.
    // Short strings leave the remaining buttons up.
    const cRow rows[] = {
        {"U", true, "U------"},         {"-p-p---", false, "-p-p---"}, {"", false, "-------"},
        {"xpxpxpx", false, "-p-p-p-"},  {"pppppppppp", false, "-pppppp"}, {"u-p", false, "--p----"},
    };
    // The rows are loaded into the same table one after another, so each load must also clear the
    // buttons and the solved flag left by the row before.
    for (const cRow& row : rows) {
        m_table->LoadState(row.state);
        EXPECT_EQ(m_table->IsSolved(), row.solved) << row.state;
        EXPECT_EQ(Saved(), row.saved) << row.state;
    }
    m_table->LoadState("U");
    for (int n = 1; n <= 6; ++n)
        EXPECT_FALSE(Down(n)) << n;
    Press(1);
    EXPECT_FALSE(Down(1));  // solved: the buttons stay as they are
}

TEST_F(TableInjectorTest, ATableBuiltAgainKeepsItsButtonsAndItsCode)
{
    ASSERT_NE(Open(), nullptr);
    Press(1);
    Press(4);
    m_table = Rebuild<HcL11TableInjector>("table");
    ASSERT_NE(m_table, nullptr);
    EXPECT_TRUE(Down(1));
    EXPECT_TRUE(Down(4));
    EXPECT_FALSE(Down(3));
    // Button 4 came back down with the saved state and has to be let up before 1, 3 and 5 can
    // match.
    Press(4);
    Press(3);
    Press(5);
    EXPECT_TRUE(m_table->IsSolved());
}

TEST_F(TableInjectorTest, TheHintMarksTheWrongButtonsAndLetsTheHintGoOn)
{
    ASSERT_NE(Open(), nullptr);
    Press(2);
    Press(5);
    // The hint adds its points and still reports no target, so the location's own hint search goes
    // on.
    EXPECT_FALSE(m_location->GetLogic()->HasHintTarget());
    const std::vector<cHintPoint>& points = Panel().m_hint.m_points;
    ASSERT_EQ(points.size(), 3u);
    // Wrong means differing from the code in either direction: 1 and 3 should be down and are up,
    // 2 is down and should be up. Button 5 is right and gets no point. The delays are 0, 0.8 and
    // 1.6 seconds.
    const char* const wrong[] = {"c_button_1", "c_button_2", "c_button_3"};
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].position, GetWorldPosition(m_table->FindDescendant(wrong[i]))) << i;
        EXPECT_FLOAT_EQ(points[i].delay, 0.8f * static_cast<float>(i)) << i;
    }
}

TEST_F(TableInjectorTest, WithoutACodeTheButtonsIgnoreClicks)
{
    ASSERT_NE(Open(nullptr), nullptr);
    Press(1);
    EXPECT_FALSE(Down(1));
    Point(145.0f, 40.0f);
    Cursors().clear();
    Frame();
    ASSERT_FALSE(Cursors().empty());
    EXPECT_EQ(Cursors().back(), "");
    EXPECT_FALSE(m_table->IsHintAvailable());
    EXPECT_TRUE(Panel().m_hint.m_points.empty());
    // The code may arrive after the table has opened. One frame lets the table pick it up, and the
    // next press counts.
    Variable(kCode) = "1";
    Frame();
    Press(1);
    EXPECT_TRUE(m_table->IsSolved());
}

TEST_F(TableInjectorTest, OnlyAPressTestsTheSolution)
{
    // No digit 1-6: every button up already meets the code, yet the hover alone opens nothing.
    ASSERT_NE(Open("7x"), nullptr);
    Point(145.0f, 40.0f);
    Run(0.5f);
    EXPECT_FALSE(m_table->IsSolved());
    EXPECT_EQ(Variable(kUnlocked), "");
    // Button 1 down is one too many for an empty set of wanted buttons. The second press restores
    // the empty set, and being a press it is tested.
    Press(1);
    EXPECT_FALSE(m_table->IsSolved());
    Press(1);
    EXPECT_TRUE(m_table->IsSolved());
    EXPECT_EQ(Variable(kUnlocked), "true");
}

TEST_F(TableInjectorTest, MissingButtonObjectsAreSkippedWhereTheyAreUsed)
{
    ASSERT_NE(Open("134", {"button_pressed_3", "c_button_4"}), nullptr);
    Press(1);
    Press(3);
    // Button 3 has no pressed picture, yet its state changes and its up picture is hidden as
    // usual.
    EXPECT_FALSE(m_table->FindDescendant("button_3")->IsVisible());
    Press(4);  // no click area: never down, so never solved
    EXPECT_EQ(Saved(), "-p-p---");
    // The one wrong button is 4, and it has no area to point at, so there is no hint to give.
    EXPECT_FALSE(m_table->IsHintAvailable());
    EXPECT_TRUE(Panel().m_hint.m_points.empty());
    // The state string can still put button 4 down without its click area. Button 3 is '-' in it,
    // so its up picture returns.
    m_table->LoadState("----p");
    EXPECT_EQ(Saved(), "----p--");
    EXPECT_TRUE(m_table->FindDescendant("button_3")->IsVisible());
}

}  // namespace
