// The octopus door in a working location: the sliders are dragged along their 300-high rails
// (positions 0 to 3), a release over the door with both within 0.3 of the script's digits opens
// it, the rope only clicks, and the state string keeps the sliders' values.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/pointer_support.h"
#include "game/puzzles/hc_l11_octopus_door.h"
#include "tests/game/puzzles/puzzle_test_support.h"

namespace {

// The door spans x 0..600, y -50..400; the rope lies where slider 2 stands at 2; each slider is
// 60 x 40 about its origin; the rails run 300 up from theirs (the flat one not at all).
const std::vector<cHitRect> kRects = {{"background", 0, -50, 600, 400},
                                      {"rope", 280, 180, 320, 220},
                                      {"slider", -30, -20, 30, 20},
                                      {"rail", -5, 0, 5, 300},
                                      {"flat", -5, 0, 5, 0}};

// Sliders at x 100 and 300, each beside its rail; `slider2Rail` names slider 2's rail shape
// ("" leaves the rail out).
std::string DoorScene(const std::string& slider2Rail = "rail")
{
    auto slider = [](int n, float x, const std::string& rail) {
        const std::string name = "slider" + std::to_string(n);
        std::string text = "<object name=\"" + name + "\" collision=\"hits.slider\" motion=\"clips.rise\"" + At(x, 0.0f) +
                           ">" + Clip("slider_up", 3.0f) + "</object>";
        if (!rail.empty())
            text += "<object name=\"" + name + "_rail\" collision=\"hits." + rail + "\"" + At(x, 0.0f) + "/>";
        return text;
    };
    return "<hc_l11_octopus_door name=\"door\" click_enable=\"true\" tooltip=\"true\">"
           "<object name=\"background\" collision=\"hits.background\"/><object name=\"c_rope\" collision=\"hits.rope\"/>" +
           slider(1, 100.0f, "rail") + slider(2, 300.0f, slider2Rail) + "</hc_l11_octopus_door>";
}

const char* const kCode = "l11.l11_octopus_code";
const char* const kUnlocked = "l11.l11_octopus_unlocked";

class OctopusDoorTest : public cPuzzleTest {
protected:
    void SetUp() override
    {
        cPuzzleTest::SetUp();
        if (IsSkipped())
            return;
        StagePuzzle<HcL11OctopusDoor>("hc_l11_octopus_door", kRects, {"connect", "click"});
    }
    HcL11OctopusDoor* Open(const std::string& slider2Rail = "rail", const char* code = "12")
    {
        m_location = OpenLocation("l11", DoorScene(slider2Rail));
        m_door = FindPuzzle<HcL11OctopusDoor>(m_location, "door");
        if (m_door != nullptr && code != nullptr) {
            Variable(kCode) = code;
            Frame();
        }
        return m_door;
    }
    // Down on the point, moved in four frames to the other, up there.
    void Drag(float x, float y, float toX, float toY)
    {
        Point(x, y);
        Button(true);
        Frame();
        for (int i = 1; i <= 4; ++i) {
            Point(x + (toX - x) * i / 4, y + (toY - y) * i / 4);
            Button(true);
            Frame();
        }
        Button(false);
        Frame();
    }
    float Value(size_t slider) const { return m_door->GetSliders()[slider].m_value; }

    cLocationForm* m_location = nullptr;
    HcL11OctopusDoor* m_door = nullptr;
};

TEST_F(OctopusDoorTest, BothSlidersReleasedOnTheirDigitsOpenTheDoor)
{
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(m_door->GetSliders().size(), 2u);
    EXPECT_FLOAT_EQ(m_door->GetSliders()[0].m_railLength, 300.0f);
    EXPECT_FLOAT_EQ(m_door->GetSliders()[1].m_target, 2.0f);

    Drag(100.0f, 0.0f, 100.0f, 100.0f);
    EXPECT_FLOAT_EQ(Value(0), 1.0f);
    EXPECT_FALSE(m_door->GetSliders()[0].m_dragging);
    EXPECT_GE(Plays("connect"), 1u);
    EXPECT_EQ(Variable(kUnlocked), "");
    // The slider shows its value: it now stands 100 up.
    EXPECT_FLOAT_EQ(GetWorldPosition(m_door->FindDescendant("slider1")).y, 100.0f);

    Drag(300.0f, 0.0f, 300.0f, 200.0f);
    EXPECT_FLOAT_EQ(Value(1), 2.0f);
    EXPECT_TRUE(m_door->IsSolved());
    EXPECT_EQ(Variable(kUnlocked), "true");

    // Solved is final.
    Drag(100.0f, 100.0f, 100.0f, 300.0f);
    EXPECT_FLOAT_EQ(Value(0), 1.0f);
    EXPECT_FALSE(m_door->IsHintAvailable());
}

TEST_F(OctopusDoorTest, TheStateStringKeepsTheValuesAndReadsAsFarAsItGoes)
{
    ASSERT_NE(Open(), nullptr);
    Drag(100.0f, 0.0f, 100.0f, 100.0f);
    std::string saved;
    m_door->SaveState(saved);
    EXPECT_EQ(saved, "1.000000:0.000000:");
    m_location->Hide();
    EXPECT_EQ(Variable("l11.__hc_l11_octopus_door_state"), "1.000000:0.000000:");

    struct cRow {
        const char* state;
        float slider1;
        float slider2;
    };
    const cRow rows[] = {
        {"2.000000:3.000000:", 2.0f, 3.0f},
        {"", 0.0f, 3.0f},       // slider 1 alone
        {"2.5", 2.5f, 3.0f},    // a last piece without its colon
        {"1:", 1.0f, 0.0f},     // the empty piece after it goes to slider 2
        {"7:-2:", 3.0f, 0.0f},  // clamped to the rail
        {"nan:inf:", 0.0f, 0.0f},
        {"1.5:x:9:9:", 1.5f, 0.0f},
    };
    for (const cRow& row : rows) {
        m_door->LoadState(row.state);
        EXPECT_FLOAT_EQ(Value(0), row.slider1) << row.state;
        EXPECT_FLOAT_EQ(Value(1), row.slider2) << row.state;
    }
    m_door->LoadState("1.000000:0.000000:");
    saved.clear();
    m_door->SaveState(saved);
    EXPECT_EQ(saved, "1.000000:0.000000:");
}

TEST_F(OctopusDoorTest, ADoorBuiltAgainKeepsItsSlidersAndItsCode)
{
    ASSERT_NE(Open(), nullptr);
    Drag(100.0f, 0.0f, 100.0f, 100.0f);
    ASSERT_FLOAT_EQ(Value(0), 1.0f);
    m_door = Rebuild<HcL11OctopusDoor>("door");
    ASSERT_NE(m_door, nullptr);
    EXPECT_FLOAT_EQ(Value(0), 1.0f);
    EXPECT_FLOAT_EQ(GetWorldPosition(m_door->FindDescendant("slider1")).y, 100.0f);
    EXPECT_FLOAT_EQ(m_door->GetSliders()[1].m_target, 2.0f);
    Drag(300.0f, 0.0f, 300.0f, 200.0f);
    EXPECT_TRUE(m_door->IsSolved());
}

TEST_F(OctopusDoorTest, ASliderWithinThreeTenthsOfItsDigitIsRight)
{
    ASSERT_NE(Open(), nullptr);
    OctopusSlider& slider = m_door->GetSliders()[1];
    for (const float value : {1.7f, 2.0f, 2.3f}) {
        m_door->SetValue(slider, value);
        EXPECT_TRUE(HcL11OctopusDoor::IsRight(slider)) << value;
    }
    for (const float value : {1.69f, 2.31f, 0.0f}) {
        m_door->SetValue(slider, value);
        EXPECT_FALSE(HcL11OctopusDoor::IsRight(slider)) << value;
    }
    m_door->SetValue(slider, 2.0f);
    slider.m_dragging = true;
    EXPECT_FALSE(HcL11OctopusDoor::IsRight(slider));
    slider.m_dragging = false;
}

TEST_F(OctopusDoorTest, AReleaseAwayFromTheDoorIsNotSeenTheRopeOnlyClicksAndDragsClamp)
{
    ASSERT_NE(Open(), nullptr);
    Drag(100.0f, 0.0f, 800.0f, 150.0f);  // let go beside the door
    EXPECT_TRUE(m_door->GetSliders()[0].m_dragging);
    Point(100.0f, 250.0f);  // back over the door, the button up: it follows
    Button(false);
    Frame();
    EXPECT_FLOAT_EQ(Value(0), 2.5f);
    EXPECT_TRUE(m_door->GetSliders()[0].m_dragging);
    Button(true);
    Frame();
    Button(false);
    Frame();
    EXPECT_FALSE(m_door->GetSliders()[0].m_dragging);

    // Beyond the rail's ends.
    Drag(100.0f, 250.0f, 100.0f, 390.0f);
    EXPECT_FLOAT_EQ(Value(0), 3.0f);
    Drag(100.0f, 300.0f, 100.0f, -40.0f);
    EXPECT_FLOAT_EQ(Value(0), 0.0f);

    // A press on the rope over slider 2 plays "click" and grabs nothing.
    m_door->SetValue(m_door->GetSliders()[1], 2.0f);
    Frame();
    ClickAt(300.0f, 200.0f);
    EXPECT_EQ(Plays("click"), 1u);
    EXPECT_FALSE(m_door->GetSliders()[1].m_dragging);
    Drag(300.0f, 205.0f, 300.0f, 250.0f);  // the rope still over it: no drag
    EXPECT_FLOAT_EQ(Value(1), 2.0f);
}

TEST_F(OctopusDoorTest, ACodeShorterThanTheSlidersIsReadAgainEveryFrame)
{
    ASSERT_NE(Open("rail", "1"), nullptr);
    EXPECT_FALSE(m_door->GetCode().IsKnown());
    Drag(100.0f, 0.0f, 100.0f, 100.0f);
    EXPECT_FLOAT_EQ(Value(0), 0.0f);
    Variable(kCode) = "12";
    Frame();
    EXPECT_TRUE(m_door->GetCode().IsKnown());
    Drag(100.0f, 0.0f, 100.0f, 100.0f);
    EXPECT_FLOAT_EQ(Value(0), 1.0f);
    EXPECT_FLOAT_EQ(m_door->GetSliders()[0].m_tolerance, 0.3f);
}

TEST_F(OctopusDoorTest, TheHintPointsAtTheFirstSliderThatIsHeldOrWrong)
{
    ASSERT_NE(Open(), nullptr);
    m_door->SetValue(m_door->GetSliders()[0], 1.0f);
    EXPECT_TRUE(m_location->GetLogic()->HasHintTarget());
    ASSERT_EQ(Panel().m_hint.m_points.size(), 1u);
    EXPECT_EQ(Panel().m_hint.m_points[0].position, GetWorldPosition(m_door->FindDescendant("slider2")));
    EXPECT_FLOAT_EQ(Panel().m_hint.m_points[0].delay, 0.0f);

    m_door->GetSliders()[0].m_dragging = true;
    EXPECT_TRUE(m_door->IsHintAvailable());
    EXPECT_EQ(Panel().m_hint.m_points.back().position, GetWorldPosition(m_door->FindDescendant("slider1")));
    m_door->GetSliders()[0].m_dragging = false;

    m_door->SetValue(m_door->GetSliders()[1], 2.2f);
    EXPECT_FALSE(m_door->IsHintAvailable());
    EXPECT_EQ(Panel().m_hint.m_points.size(), 2u);
}

TEST_F(OctopusDoorTest, ASliderWithoutItsRailIsNotBuilt)
{
    ASSERT_NE(Open(""), nullptr);
    ASSERT_EQ(m_door->GetSliders().size(), 1u);
    EXPECT_EQ(m_door->GetSliders()[0].m_slider.Get(), m_door->FindDescendant("slider1"));
    // One slider takes the code's first digit.
    Drag(100.0f, 0.0f, 100.0f, 100.0f);
    EXPECT_TRUE(m_door->IsSolved());
}

// A model that lost its sliders: every slider would be right, so the first release over the
// door would open it.
TEST_F(OctopusDoorTest, WithoutSlidersTheModelIsLoggedAndNoReleaseOpensTheDoor)
{
    m_location = OpenLocation("l11", "<hc_l11_octopus_door name=\"door\" click_enable=\"true\" tooltip=\"true\">"
                                     "<object name=\"background\" collision=\"hits.background\"/></hc_l11_octopus_door>");
    m_door = FindPuzzle<HcL11OctopusDoor>(m_location, "door");
    ASSERT_NE(m_door, nullptr);
    Variable(kCode) = "12";
    Frame();
    EXPECT_TRUE(m_door->GetSliders().empty());
    EXPECT_EQ(LogCount("Check the model! No \"slider1\" with its \"slider1_rail\": the door never opens."), 1u);
    for (int click = 0; click < 3; ++click)
        ClickAt(300.0f, 100.0f);
    EXPECT_FALSE(m_door->IsSolved());
    EXPECT_EQ(Variable(kUnlocked), "");
}

TEST_F(OctopusDoorTest, AFlatRailNeverMovesItsSlider)
{
    ASSERT_NE(Open("flat"), nullptr);
    ASSERT_EQ(m_door->GetSliders().size(), 2u);
    EXPECT_FLOAT_EQ(m_door->GetSliders()[1].m_railLength, 0.0f);
    Drag(300.0f, 0.0f, 300.0f, 200.0f);
    EXPECT_FLOAT_EQ(Value(1), 0.0f);
}

}  // namespace
