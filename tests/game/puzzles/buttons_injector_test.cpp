// The buttons injector in a working location: imprinted buttons stay down, a wrong one held and
// let go over itself lifts all six, the imprinted set lights the lamp, and nothing reacts before
// the script enables the panel.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/core/delay_manager.h"
#include "game/core/pointer_support.h"
#include "game/puzzles/hc_l9_buttons_injector.h"
#include "tests/game/puzzles/puzzle_test_support.h"

namespace {

// Button N spans x 100 N .. 100 N + 80; the panel's background all of them.
std::vector<cHitRect> ButtonRects()
{
    std::vector<cHitRect> rects = {{"background", 0, 0, 800, 200}};
    for (int n = 1; n <= 6; ++n)
        rects.push_back({"b" + std::to_string(n), 100.0f * n, 0.0f, 100.0f * n + 80.0f, 80.0f});
    return rects;
}

std::string ButtonsScene()
{
    std::string parts = "<object name=\"background\" collision=\"hits.background\"/><object name=\"lamp_lit\"/>";
    for (int n = 1; n <= 6; ++n) {
        const std::string rect = "hits.b" + std::to_string(n);
        // Both faces of a button share one rectangle, so a press lands on it whether it is up or
        // down.
        parts += "<object name=\"button" + std::to_string(n) + "\" collision=\"" + rect + "\"/><object name=\"pressed" +
                 std::to_string(n) + "\" collision=\"" + rect + "\"/>";
        // Only 2 and 5 carry imprints, one for each face; these two are the set that lights the
        // lamp.
        if (n == 2 || n == 5)
            parts += "<object name=\"impresses_" + std::to_string(n) + "\"/><object name=\"impresses_pressed" +
                     std::to_string(n) + "\"/>";
    }
    return "<l9_2_buttons_injector name=\"panel\" click_enable=\"true\" tooltip=\"true\" local=\"1 0 0 0 1 0 0 0 1 0 0 10\">" +
           parts + "</l9_2_buttons_injector>";
}

// Open builds the panel, and Press or Button works it. Down reads the panel's own buttons while
// Shown reads the objects in the scene, so a test can check that the two agree.
class ButtonsInjectorTest : public cPuzzleTest {
protected:
    void SetUp() override
    {
        cPuzzleTest::SetUp();
        if (IsSkipped())
            return;
        UseHits(ButtonRects());
        UseSounds({"click"});
        GetObjectManager()->RegisterType("l9_2_buttons_injector", &CreateObjectOfType<HcL9ButtonsInjector>);
    }
    HcL9ButtonsInjector* Open(bool enabled = true)
    {
        // Set before the location opens, because a button's imprint is shown or hidden when the
        // button is set up. Enabled later, the panel takes input at once but the imprints stay
        // hidden for a while.
        if (enabled)
            Variable("l9.l9_2_buttons_enabled") = "true";
        m_location = OpenLocation("l9", ButtonsScene());
        m_panel = FindPuzzle<HcL9ButtonsInjector>(m_location, "panel");
        return m_panel;
    }
    static void PointAt(int n) { Point(100.0f * n + 40.0f, 40.0f); }
    // Presses and lets go over the same button, which for a wrong one lifts all six: Press(1) also
    // resets the panel.
    void Press(int n)
    {
        PointAt(n);
        ClickAt(100.0f * n + 40.0f, 40.0f);
    }
    // Which buttons are down, as digits.
    std::string Down() const
    {
        // Index 0 gives '1', and the digits rise whatever the order of the presses, so 2 and 5
        // down read "25".
        std::string down;
        for (size_t i = 0; i < m_panel->GetButtons().size(); ++i)
            if (m_panel->GetButtons()[i].IsDown())
                down += static_cast<char>('1' + i);
        return down;
    }
    bool Shown(const std::string& name) const { return m_location->FindDescendant(name)->IsVisible(); }

    cLocationForm* m_location = nullptr;
    HcL9ButtonsInjector* m_panel = nullptr;
};

TEST_F(ButtonsInjectorTest, TheImprintedButtonsStayDownAndLightTheLamp)
{
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Down(), "");
    EXPECT_FALSE(Shown("lamp_lit"));
    EXPECT_TRUE(Shown("impresses_2"));
    PointAt(2);
    Frame();
    EXPECT_EQ(Cursors().back(), "finger");

    Press(2);
    EXPECT_EQ(Down(), "2");
    EXPECT_FALSE(Shown("button2"));
    EXPECT_FALSE(Shown("impresses_2"));
    EXPECT_TRUE(Shown("pressed2"));
    EXPECT_TRUE(Shown("impresses_pressed2"));
    Press(2);  // down already: it stays and clicks again
    EXPECT_EQ(Down(), "2");
    EXPECT_EQ(Plays("click"), 2u);

    Press(5);
    EXPECT_EQ(Plays("click"), 3u);
    EXPECT_TRUE(m_panel->IsLighting());
    EXPECT_TRUE(Shown("lamp_lit"));
    // The lamp is visible as soon as its fade starts, so the fade tells lighting from lit. The
    // unlock variable stays empty until the fade has ended.
    EXPECT_TRUE(m_location->GetDelayManager()->IsFading(m_location->FindDescendant("lamp_lit")));
    Press(1);  // nothing reacts while the lamp lights
    EXPECT_EQ(Down(), "25");
    EXPECT_EQ(Variable("l9.l9_2_buttons_unlocked"), "");
    Run(0.3f);
    EXPECT_EQ(Variable("l9.l9_2_buttons_unlocked"), "true");
    EXPECT_TRUE(m_panel->IsUnlocked());
    EXPECT_FALSE(m_panel->IsLighting());
    EXPECT_FALSE(m_panel->IsHintAvailable());
}

TEST_F(ButtonsInjectorTest, AWrongButtonLetGoOverItselfLiftsAllSixAndElsewhereOnlyItself)
{
    ASSERT_NE(Open(), nullptr);
    Press(2);
    PointAt(1);
    // The button and the frames are driven by hand because Press would let go at once, and the
    // wrong button has to be seen down before its release.
    Button(true);
    Frame();
    Hold(3);
    EXPECT_EQ(Down(), "12");  // held down
    Button(false);
    Frame();
    EXPECT_EQ(Down(), "");  // 2 as well
    EXPECT_TRUE(Shown("impresses_2"));

    Press(2);
    PointAt(1);
    Button(true);
    Frame();
    // This is off the button and off the 800 by 200 background too, so the release misses: 1 comes
    // up alone and 2 stays down.
    Point(900.0f, 500.0f);
    Button(false);
    Frame();
    EXPECT_EQ(Down(), "2");
}

TEST_F(ButtonsInjectorTest, BeforeTheScriptEnablesItThePanelTakesNoInputAndHidesTheImprints)
{
    ASSERT_NE(Open(false), nullptr);
    EXPECT_FALSE(m_panel->IsPanelEnabled());
    EXPECT_FALSE(Shown("impresses_2"));
    EXPECT_FALSE(Shown("impresses_5"));
    PointAt(2);
    // Drops the cursors of earlier frames, so the count covers just the frame with the pointer
    // over button 2.
    Cursors().clear();
    Frame();
    EXPECT_EQ(std::count(Cursors().begin(), Cursors().end(), "finger"), 0);
    EXPECT_FALSE(m_panel->IsHintAvailable());
    Press(2);
    EXPECT_EQ(Down(), "");
    EXPECT_EQ(Plays("click"), 0u);

    Variable("l9.l9_2_buttons_enabled") = "true";
    Frame();
    EXPECT_TRUE(m_panel->IsPanelEnabled());
    EXPECT_FALSE(Shown("impresses_5"));  // shown again only once the button is set up
    // 5 goes down, then 1, a wrong button, lifts everything. Coming up sets button 5 up again,
    // this time with the panel enabled, and that brings its imprint back.
    Press(5);
    Press(1);
    EXPECT_EQ(Down(), "");
    EXPECT_TRUE(Shown("impresses_5"));
}

TEST_F(ButtonsInjectorTest, AnUnlockedPanelShowsTheLampAndTheSolution)
{
    // Written before the location opens, so the lit lamp and the pressed buttons come from setting
    // up alone, with no press and no click sound.
    Variable("l9.l9_2_buttons_unlocked") = "true";
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(m_panel->IsUnlocked());
    EXPECT_TRUE(Shown("lamp_lit"));
    EXPECT_EQ(Down(), "25");
    // 1 is a wrong button and would lift 2 and 5 if the panel still took input.
    Press(1);
    EXPECT_EQ(Down(), "25");
    EXPECT_EQ(Plays("click"), 0u);
}

TEST_F(ButtonsInjectorTest, LeavingWhileTheLampLightsUnlocksAtOnce)
{
    ASSERT_NE(Open(), nullptr);
    Press(2);
    Press(5);
    ASSERT_TRUE(m_panel->IsLighting());
    // The fade is still running and no more time passes, so it is leaving that has to write the
    // flag.
    m_location->Hide();
    EXPECT_EQ(Variable("l9.l9_2_buttons_unlocked"), "true");
    EXPECT_TRUE(m_panel->IsUnlocked());
    EXPECT_EQ(Variable("l9.__l9_2_buttons_injector_state"), "");  // no state string
}

TEST_F(ButtonsInjectorTest, HintPointsGoToTheImprintedButtonsStillUpHalfASecondApart)
{
    ASSERT_NE(Open(), nullptr);
    const std::vector<cHintPoint>& points = Panel().m_hint.m_points;
    EXPECT_TRUE(m_location->GetLogic()->HasHintTarget());
    // Asking for a hint appends one point for each imprinted button still up, each 0.5 s after the
    // one before: 2 at 0, 5 at 0.5.
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].position, GetWorldPosition(m_location->FindDescendant("button2")));
    EXPECT_FLOAT_EQ(points[0].delay, 0.0f);
    EXPECT_EQ(points[1].position, GetWorldPosition(m_location->FindDescendant("button5")));
    EXPECT_FLOAT_EQ(points[1].delay, 0.5f);

    Press(2);
    EXPECT_TRUE(m_panel->IsHintAvailable());
    // The list isn't cleared in between, so one new point makes three. Delays start from 0 again
    // with each hint, so button 5 now comes first.
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[2].position, GetWorldPosition(m_location->FindDescendant("button5")));
    EXPECT_FLOAT_EQ(points[2].delay, 0.0f);
}

}  // namespace
