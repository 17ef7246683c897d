// The ticket kiosk in a working location: the carousel steps one station per strip clip, the goal
// station sells the ticket, the red button and the map make the heroine comment, the hint points
// at the next control, and the state string keeps the station and the ticket.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/property_set.h"
#include "game/core/game_profile.h"
#include "game/core/pointer_support.h"
#include "game/puzzles/hc_l2_kiosk.h"
#include "tests/game/puzzles/puzzle_test_support.h"

namespace {

// Where the kiosk's clickable parts take the pointer.
const std::vector<cHitRect> kRects = {{"left", 0, 0, 50, 50},     {"right", 100, 0, 150, 50}, {"red", 200, 0, 250, 50},
                                      {"green", 300, 0, 350, 50}, {"map", 400, 0, 450, 50}};

// Click takes the short names of the rectangles, such as "red", while Part takes the object names,
// such as "red_button". The strip clips last 0.5 s, which Settle must outlast.
std::string KioskScene(const std::string& stations)
{
    return "<hc_l2_kiosk name=\"kiosk\" click_enable=\"true\" tooltip=\"true\">" + stations +
           "<button name=\"left\" collision=\"hits.left\"/><button name=\"right\" collision=\"hits.right\"/>"
           "<button name=\"red_button\" collision=\"hits.red\"/><button name=\"green_button\" collision=\"hits.green\"/>"
           "<object name=\"map_area\" collision=\"hits.map\"/><object name=\"text_up\"/>"
           "<object name=\"rect\" motion=\"clips.still\">" + Clip("left", 0.5f) + Clip("right", 0.5f) +
           "<object name=\"name_current\"/><object name=\"name_left\"/><object name=\"name_right\"/></object>"
           "</hc_l2_kiosk>";
}

// The goal is one step to the right of station2, where a new kiosk starts.
const char* const kThreeStations =
    "<object name=\"station1\"/><object name=\"station2\"/><object name=\"station3\" goal=\"true\"/>";

class KioskTest : public cPuzzleTest {
protected:
    void SetUp() override
    {
        cPuzzleTest::SetUp();
        if (IsSkipped())
            return;
        UseHits(kRects);
        GetObjectManager()->RegisterType("hc_l2_kiosk", &CreateObjectOfType<HcL2Kiosk>);
    }
    HcL2Kiosk* Open(const std::string& stations = kThreeStations)
    {
        m_location = OpenLocation("l2", KioskScene(stations));
        m_kiosk = FindPuzzle<HcL2Kiosk>(m_location, "kiosk");
        return m_kiosk;
    }
    cGameObject* Part(const std::string& name) const { return m_kiosk->FindDescendant(name); }
    std::string Prop(const std::string& part, const std::string& property) const
    {
        return GetPropertyValue(Part(part)->GetProperties(), property);
    }
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> shown;
        // The list has a fixed order, and a part missing from the scene is passed over, so scenes
        // with one station or none can use it too.
        for (const char* name : {"station1", "station2", "station3", "red_button", "green_button"})
            if (cGameObject* part = Part(name); part != nullptr && part->IsVisible())
                shown.push_back(name);
        return shown;
    }
    void Click(const std::string& rect, float dt = 0.1f)
    {
        // Clicks the centre, so "right" gives (125, 25). An unknown name clicks nothing. A small
        // dt lets a test look while the strip is still moving.
        for (const cHitRect& r : kRects)
            if (r.name == rect)
                ClickAt((r.left + r.right) / 2, (r.bottom + r.top) / 2, dt);
    }
    // The strip's clip runs out.
    void Settle() { Run(0.8f); }
    size_t StationLines() const
    {
        size_t count = 0;
        // Counts exact matches since the fixture was set up, so the tests compare running totals.
        for (const std::string& line : m_puzzleCompanions.m_puzzleDialog->m_lines)
            count += line == "start l2 station" ? 1 : 0;
        return count;
    }

    cLocationForm* m_location = nullptr;
    HcL2Kiosk* m_kiosk = nullptr;
};

TEST_F(KioskTest, TheSecondStationShowsFirstAndAStepClearsTheDisplayUntilTheStripStops)
{
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(m_kiosk->GetIndex(), 1);
    EXPECT_EQ(Prop("name_current", "text_id"), "station2");
    EXPECT_EQ(Prop("text_up", "text_id"), "info2");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"station2", "red_button"}));

    Click("right", 0.01f);
    // The clip is named after the way the strip moves, opposite to the arrow: the right arrow
    // brings the next station in from the right.
    EXPECT_EQ(m_kiosk->GetStripClip(), "left");
    EXPECT_EQ(m_kiosk->GetIndex(), 2);
    // The index has already changed, but the station picture is gone and the light is still that
    // of station2. Picture, text and light for station3 come when the strip stops.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"red_button"}));
    EXPECT_EQ(Prop("text_up", "text"), "");
    // During the clip the middle name stays on the old station and the side name carries the
    // coming one.
    EXPECT_EQ(Prop("name_current", "text_id"), "station2");
    EXPECT_EQ(Prop("name_right", "text_id"), "station3");
    EXPECT_TRUE(IsObjectAnimationPlaying(Part("rect"), "left"));

    Settle();
    EXPECT_EQ(m_kiosk->GetStripClip(), "");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"station3", "green_button"}));
    EXPECT_EQ(Prop("name_current", "text_id"), "station3");
    EXPECT_EQ(Prop("text_up", "text_id"), "info3");
    EXPECT_FALSE(IsObjectAnimationPlaying(Part("rect"), "left"));
}

TEST_F(KioskTest, LeftFromTheFirstStationShowsTheLastThroughTheRightClip)
{
    ASSERT_NE(Open(), nullptr);
    m_kiosk->LoadState("0");
    // From index 0 the left arrow wraps to index 2, so the left name must already read station3
    // while the strip moves.
    Click("left", 0.01f);
    EXPECT_EQ(m_kiosk->GetStripClip(), "right");
    EXPECT_EQ(Prop("name_left", "text_id"), "station3");
    Settle();
    EXPECT_EQ(m_kiosk->GetIndex(), 2);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"station3", "green_button"}));
}

TEST_F(KioskTest, StepsQueueUpToEighteenAndOppositeClicksCancel)
{
    ASSERT_NE(Open(), nullptr);
    Click("right", 0.001f);  // starts a clip
    ASSERT_EQ(m_kiosk->GetStripClip(), "left");
    // One step back and one forward while the first clip runs: the queue holds a net count, not a
    // list of clicks.
    Click("left", 0.001f);
    Click("right", 0.001f);
    EXPECT_EQ(m_kiosk->GetPendingSteps(), 0);
    // The frames are short enough that these clicks stay within the first 0.5 s clip. Two of the
    // twenty go beyond the limit and are dropped.
    for (int i = 0; i < 20; ++i)
        Click("right", 0.001f);
    EXPECT_EQ(m_kiosk->GetPendingSteps(), 18);
    EXPECT_EQ(m_kiosk->GetIndex(), 2);  // the first step alone was taken
    // 0.8 s ends the running clip but not the next one, which needs another 0.5 s. So exactly one
    // step leaves the queue, and the index wraps from 2 to 0.
    Settle();
    EXPECT_EQ(m_kiosk->GetPendingSteps(), 17);  // one step per finished clip
    EXPECT_EQ(m_kiosk->GetIndex(), 0);
}

TEST_F(KioskTest, TheGreenButtonSellsTheTicketOnceAndTheRestSpeakOnlyWhileRed)
{
    ASSERT_NE(Open(), nullptr);
    Click("map");
    EXPECT_EQ(StationLines(), 1u);  // red is lit
    Click("red");
    EXPECT_EQ(StationLines(), 2u);

    Click("right");
    Settle();
    Click("map");
    EXPECT_EQ(StationLines(), 2u);  // green: the map says nothing
    Click("green");
    EXPECT_EQ(LogCount("Ticket!"), 1u);
    EXPECT_TRUE(m_kiosk->IsBought());
    EXPECT_EQ(Variable("global.ticket_kiosk_done"), "true");

    // Bought is final for the buttons and the map; the arrows still turn the carousel.
    Click("green");
    EXPECT_EQ(LogCount("Ticket!"), 1u);
    // Steps back to a station that is not the goal, where map and red button spoke before. Their
    // silence below therefore comes from the ticket and not from the station.
    Click("left");
    Settle();
    EXPECT_EQ(m_kiosk->GetIndex(), 1);
    Click("map");
    Click("red");
    EXPECT_EQ(StationLines(), 2u);
}

TEST_F(KioskTest, TheHintPointsAtTheRightArrowOrAtTheGreenButton)
{
    ASSERT_NE(Open(), nullptr);
    cPuzzleHint& hint = Panel().m_hint;
    EXPECT_TRUE(m_kiosk->IsHintAvailable());
    ASSERT_EQ(hint.m_arrows.size(), 1u);
    // The query above has placed this arrow. Each successful query adds one, which is why the
    // green button's arrow is looked up at index 1 later.
    EXPECT_EQ(hint.m_arrows[0], GetWorldPosition(Part("right")));
    EXPECT_EQ(Journal().Take(), (std::vector<std::string>{"point 2 "}));

    Click("right");
    Settle();
    EXPECT_TRUE(m_location->GetLogic()->HasHintTarget());
    ASSERT_EQ(hint.m_arrows.size(), 2u);
    EXPECT_EQ(hint.m_arrows[1], GetWorldPosition(Part("green_button")));

    // With clicks disabled the kiosk has no hint, even though the ticket is still for sale. They
    // are enabled again so that the green button can be clicked.
    SetClickEnabled(m_kiosk, false);
    EXPECT_FALSE(m_kiosk->IsHintAvailable());
    SetClickEnabled(m_kiosk, true);
    Click("green");
    EXPECT_FALSE(m_kiosk->IsHintAvailable());
    // Still two: a query that finds no hint adds no arrow.
    EXPECT_EQ(hint.m_arrows.size(), 2u);
}

TEST_F(KioskTest, TheStateStringKeepsTheStationAndTheTicket)
{
    ASSERT_NE(Open(), nullptr);
    struct cRow {
        const char* state;
        int32_t index;
        bool bought;
    };
    const cRow rows[] = {
        {"", 1, false},          {"0", 0, false},  {"2", 2, false},
        {"ticket:1", 1, true},   {"ticket:0", 0, true},
        {"ticket:", 1, true},    // nothing after the prefix: the default station
        {"ticket:9", 1, true},   // no such station
        {"x", 1, false},         {"/", 1, false},  {"ticke", 1, false},
    };
    // The same kiosk loads each row in turn, so every string must set both values anew: "x" after
    // "ticket:9" has to clear the ticket. An unusable station gives index 1, and '/' is the
    // character just before '0'.
    for (const cRow& row : rows) {
        m_kiosk->LoadState(row.state);
        EXPECT_EQ(m_kiosk->GetIndex(), row.index) << row.state;
        EXPECT_EQ(m_kiosk->IsBought(), row.bought) << row.state;
    }
    for (const cRow& row : {cRow{"0", 0, false}, cRow{"ticket:2", 2, true}}) {
        m_kiosk->LoadState(row.state);
        std::string saved;
        // Both strings come back unchanged, with the prefix present just for a bought ticket.
        m_kiosk->SaveState(saved);
        EXPECT_EQ(saved, row.state);
    }
}

TEST_F(KioskTest, ASingleStationTakesIndexZero)
{
    ASSERT_NE(Open("<object name=\"station1\" goal=\"true\"/>"), nullptr);
    // The usual start index 1 does not exist here, so the kiosk falls back to 0. The stored "5"
    // below ends there as well.
    EXPECT_EQ(m_kiosk->GetIndex(), 0);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"station1", "green_button"}));
    m_kiosk->LoadState("5");
    EXPECT_EQ(m_kiosk->GetIndex(), 0);
    Click("right");
    Settle();
    EXPECT_EQ(m_kiosk->GetIndex(), 0);  // the step wraps onto the one station
}

TEST_F(KioskTest, WithoutStationsNothingStepsOrShowsOrSells)
{
    ASSERT_NE(Open(""), nullptr);
    EXPECT_EQ(LogCount("Check the model! No \"station1\": no ticket can be bought."), 1u);
    // The model shows the green button: a click on it sells nothing.
    Click("green");
    EXPECT_FALSE(m_kiosk->IsBought());
    EXPECT_EQ(LogCount("Ticket!"), 0u);
    EXPECT_EQ(Variable("global.ticket_kiosk_done"), "");
    // What the scene shows by itself. The kiosk must leave this as it is, so it is compared again
    // after the clicks.
    const std::vector<std::string> shown = Shown();
    for (int i = 0; i < 3; ++i)
        Click("right");
    Settle();
    // The clicks are not even queued; with no station to step to, a waiting step could never be
    // taken.
    EXPECT_EQ(m_kiosk->GetPendingSteps(), 0);
    EXPECT_EQ(m_kiosk->GetStripClip(), "");
    EXPECT_EQ(Shown(), shown);
    EXPECT_EQ(Prop("text_up", "text_id"), "");
    std::string saved;
    m_kiosk->SaveState(saved);
    // The default index is written although no station has it.
    EXPECT_EQ(saved, "1");
}

}  // namespace
