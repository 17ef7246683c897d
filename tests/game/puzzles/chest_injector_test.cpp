// The chest injector in a working location: "mg_" areas switch their toggles, the solution fades
// the toggles out, and the state string of joined names reads back even where one name holds
// another ("coin1" in "coin10").

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/delay_manager.h"
#include "game/core/pointer_support.h"
#include "game/puzzles/hc_l8_chest_injector.h"
#include "tests/game/puzzles/puzzle_test_support.h"

namespace {

// The rects lie 100 apart, so the midpoints 50, 250 and 450 each fall in exactly one area, and x
// 900 in none.
const std::vector<cHitRect> kRects = {{"coin1", 0, 0, 100, 100}, {"coin2", 200, 0, 300, 100}, {"coin10", 400, 0, 500, 100}};

// The goal is "coin1" and "coin10" on with "coin2" off. "mg_coin10" sits inside "holder" while its
// picture "coin10" is outside it.
const char* const kCoins =
    "<object name=\"mg_coin1\" collision=\"hits.coin1\" goal=\"true\"/><object name=\"coin1\"/>"
    "<object name=\"mg_coin2\" collision=\"hits.coin2\"/><object name=\"coin2\"/>"
    "<object name=\"holder\"><object name=\"mg_coin10\" collision=\"hits.coin10\" goal=\"true\"/></object>"
    "<object name=\"coin10\"/>";

// Holds raw pointers into the open location. They must be read again after a rebuild, because On()
// and Saved() go through them without a null check.
class ChestInjectorTest : public cPuzzleTest {
protected:
    void SetUp() override
    {
        cPuzzleTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so the rest of this one
        // has to be stopped here.
        if (IsSkipped())
            return;
        UseHits(kRects);
        UseSounds({"coin02"});
        // Open() names this type in its markup, so it has to be registered first.
        GetObjectManager()->RegisterType("l8_2_chest_injector", &CreateObjectOfType<HcL8ChestInjector>);
    }
    HcL8ChestInjector* Open(const std::string& areas = kCoins)
    {
        m_location = OpenLocation("l8", "<l8_2_chest_injector name=\"chest\" click_enable=\"true\" tooltip=\"true\">" +
                                            areas + "</l8_2_chest_injector>");
        m_chest = FindPuzzle<HcL8ChestInjector>(m_location, "chest");
        return m_chest;
    }
    void Click(const std::string& rect)
    {
        // A name missing from kRects clicks nothing and reports nothing, so a misspelt one shows
        // up only in later checks.
        for (const cHitRect& r : kRects)
            if (r.name == rect)
                ClickAt((r.left + r.right) / 2, 50.0f);
    }
    // The names of the toggles that are on, in list order.
    std::string On() const
    {
        std::string on;
        // The space after each name keeps "coin1 " apart from "coin10 "; with the last two coins
        // on, the result is "coin2 coin10 ".
        for (const ChestToggle& toggle : m_chest->GetToggles())
            on += toggle.m_on ? toggle.m_name + " " : "";
        return on;
    }
    std::string Saved() const
    {
        std::string state;
        m_chest->SaveState(state);
        return state;
    }
    cDelayManager& Fades() const { return *m_location->GetDelayManager(); }

    cLocationForm* m_location = nullptr;
    HcL8ChestInjector* m_chest = nullptr;
};

TEST_F(ChestInjectorTest, TogglesSwitchAndTheSolutionFadesThemOut)
{
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(m_chest->GetToggles().size(), 3u);
    EXPECT_EQ(m_chest->GetToggles()[2].m_name, "coin10");  // found below "holder" too
    EXPECT_FALSE(m_location->FindDescendant("coin1")->IsVisible());
    Point(250.0f, 50.0f);
    Frame();
    EXPECT_EQ(Cursors().back(), "finger");

    Click("coin2");
    EXPECT_EQ(On(), "coin2 ");
    EXPECT_TRUE(m_location->FindDescendant("coin2")->IsVisible());
    // Calling the leave handler directly writes the state variable without hiding the location, so
    // the clicks below still land.
    m_location->GetLogic()->OnLocationLeave(m_location);
    EXPECT_EQ(Variable("l8.__l8_2_chest_injector_state"), "coin2");

    // The second click switches "coin2" off again. Left on, it would keep the toggles from
    // matching the goal.
    Click("coin2");
    Click("coin1");
    // This gives the fade-in of "coin1" time to progress. "coin10" gets no such time before the
    // chest opens, hence the looser check on it below.
    Run(0.6f);
    Click("coin10");
    EXPECT_TRUE(m_chest->IsUnlocked());
    EXPECT_EQ(Variable("l8.l8_2_chest_unlocked"), "true");
    // The toggles are off as soon as the chest opens, while their pictures are still fading.
    EXPECT_EQ(On(), "");
    EXPECT_TRUE(Fades().IsFadingOut(m_location->FindDescendant("coin1")));
    // Turned round at the alpha its fade-in had reached, none yet: it goes out at once.
    EXPECT_TRUE(Fades().IsFadingOut(m_location->FindDescendant("coin10")) || !m_location->FindDescendant("coin10")->IsVisible());
    EXPECT_FALSE(Fades().IsFading(m_location->FindDescendant("coin2")));
    m_location->Hide();
    // With no toggle on, the saved state is "-" and not an empty string.
    EXPECT_EQ(Variable("l8.__l8_2_chest_injector_state"), "-");
    Click("coin2");
    EXPECT_EQ(On(), "");
    EXPECT_FALSE(m_chest->IsHintAvailable());
}

TEST_F(ChestInjectorTest, AChestBuiltAgainKeepsItsToggles)
{
    ASSERT_NE(Open(), nullptr);
    Click("coin2");
    Click("coin10");
    m_chest = Rebuild<HcL8ChestInjector>("chest");
    ASSERT_NE(m_chest, nullptr);
    // The location is fetched again as well, so that the visibility checks look at the rebuilt
    // objects.
    m_location = m_game->GetLocation();
    EXPECT_EQ(On(), "coin2 coin10 ");
    Run(1.0f);
    EXPECT_TRUE(m_location->FindDescendant("coin2")->IsVisible());
    EXPECT_FALSE(m_location->FindDescendant("coin1")->IsVisible());
    // "coin10" is still on from before the rebuild, so "coin2" off and "coin1" on complete the
    // goal.
    Click("coin2");
    Click("coin1");
    EXPECT_EQ(Variable("l8.l8_2_chest_unlocked"), "true");
}

TEST_F(ChestInjectorTest, TheSoundPlaysPerClickUnlessItStillPlays)
{
    ASSERT_NE(Open(), nullptr);
    Click("coin2");
    Click("coin2");
    EXPECT_EQ(Plays("coin02"), 1u);  // the loopback clock stands still
    m_device.Advance(1.0);
    Click("coin2");
    EXPECT_EQ(Plays("coin02"), 2u);
    ClickAt(900.0f, 50.0f);  // no area: no sound
    // The sound from the last counted click may still be playing at the first miss. Moving the
    // clock on leaves the missing area as the one reason for silence at the second.
    m_device.Advance(1.0);
    ClickAt(900.0f, 50.0f);
    EXPECT_EQ(Plays("coin02"), 2u);
}

TEST_F(ChestInjectorTest, NamesInsideOthersReadBackAsTheyWereSaved)
{
    ASSERT_NE(Open(), nullptr);
    struct cRow {
        const char* state;
        const char* on;
    };
    // The order of names in the state does not matter: "coin10coin1" switches on the same two
    // toggles as "coin1coin10". Text around a name is ignored, and a part of a name such as "coin"
    // matches nothing.
    const cRow rows[] = {
        {"coin10", "coin10 "},           {"coin1coin10", "coin1 coin10 "}, {"coin10coin1", "coin1 coin10 "},
        {"coin1coin2coin10", "coin1 coin2 coin10 "}, {"coin2", "coin2 "}, {"-", ""}, {"", ""},
        {"coin", ""},                    {"xcoin1x", "coin1 "},
    };
    // All rows load into the same chest, so each load has to replace the toggles of the row
    // before: "coin2" follows a row with all three on and must leave only itself.
    for (const cRow& row : rows) {
        m_chest->LoadState(row.state);
        EXPECT_EQ(On(), row.on) << row.state;
    }
    // These states are in list order. "coin10coin1" loads the same toggles as "coin1coin10", so it
    // could not come back unchanged too.
    for (const char* state : {"coin1coin10", "coin2coin10", "coin10", "-"}) {
        m_chest->LoadState(state);
        EXPECT_EQ(Saved(), state);
    }
}

TEST_F(ChestInjectorTest, OverlappingAreasSwitchOnlyTheFirst)
{
    // "mg_lid" shares the rect of "coin2" but comes later in the list. If both switched, On()
    // would give "coin2 mg_lid ".
    ASSERT_NE(Open(std::string(kCoins) + "<object name=\"mg_lid\" collision=\"hits.coin2\"/>"), nullptr);
    ASSERT_EQ(m_chest->GetToggles().size(), 4u);
    EXPECT_EQ(m_chest->GetToggles()[3].m_name, "mg_lid");  // no picture: the area's name
    Click("coin2");
    EXPECT_EQ(On(), "coin2 ");
}

// A model that lost its goals would open by the first click that leaves every toggle off.
TEST_F(ChestInjectorTest, WithoutAGoalTheModelIsLoggedAndNoClickOpensIt)
{
    ASSERT_NE(Open("<object name=\"mg_lid\" collision=\"hits.coin1\"/><object name=\"lid\"/>"), nullptr);
    EXPECT_EQ(LogCount("Check the model! No area with \"goal\" \"true\": the chest never opens."), 1u);
    // The toggle goes on, off, on, off, so the second and fourth clicks leave everything off, the
    // case that must not count as solved.
    for (int click = 0; click < 4; ++click) {
        Click("coin1");
        EXPECT_FALSE(m_chest->IsUnlocked()) << click;
    }
    EXPECT_EQ(On(), "");
    EXPECT_EQ(Variable("l8.l8_2_chest_unlocked"), "");
}

TEST_F(ChestInjectorTest, HintPointsMarkTheWrongTogglesSevenTenthsApart)
{
    ASSERT_NE(Open(), nullptr);
    // A reference, so it shows the points that the HasHintTarget() call below adds.
    const std::vector<cHintPoint>& points = Panel().m_hint.m_points;
    // Now all three toggles are wrong: "coin2" is on without being a goal, and the two goals are
    // off.
    Click("coin2");
    EXPECT_TRUE(m_location->GetLogic()->HasHintTarget());
    ASSERT_EQ(points.size(), 3u);
    const char* const areas[] = {"mg_coin1", "mg_coin2", "mg_coin10"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(points[i].position, GetWorldPosition(m_location->FindDescendant(areas[i])));
        // The delays follow list order: 0, 0.7 and 1.4 seconds.
        EXPECT_NEAR(points[i].delay, 0.7f * static_cast<float>(i), 1e-5f);
    }
}

}  // namespace
