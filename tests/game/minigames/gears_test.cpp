// The gear dials: a click turns every dial (6, 4 and 2 places from the clicked one on), the
// pointers stop at their places and run round across place 0, the hover preview's lamps, the win
// once all stand at place 4, and forms with fewer dials or lamps.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "game/core/object_animation.h"
#include "game/minigames/minigame_l6_gears.h"
#include "tests/game/minigames/minigame_test_support.h"

namespace {

const std::vector<cHitRect> kRects = {{"disk", -80, -80, 80, 80}};
// The clip covers all eight places in one turn, so a place is 0.125 of its progress and 0.1 s of
// its length; the progress checks below rest on that.
constexpr float kTurnTime = 0.8f;

// Dials count from 1 here, which puts them at x 200, 500 and 800. The disks' hit rectangles reach
// 80 to each side, so a click at one centre cannot touch a neighbour.
float DialX(int k) { return 300.0f * static_cast<float>(k) - 100.0f; }

// Dial k: its pointer with the one-turn clip and its disk with the eight lamps (`lamps` of them).
std::string DialModel(int k, bool sword = true, bool disk = true, int lamps = 8)
{
    std::string xml;
    if (sword)
        xml += "<object name=\"sword" + std::to_string(k) + "\" motion=\"clips.still\"" + At(DialX(k), 300.0f, -5.0f) + ">" +
               Clip("sword_rotate", kTurnTime) + "</object>";
    if (disk) {
        xml += "<object name=\"disk" + std::to_string(k) + "\" collision=\"hits.disk\"" + At(DialX(k), 300.0f) + ">";
        for (int lamp = 0; lamp < lamps; ++lamp)
            xml += "<object name=\"light0" + std::to_string(lamp) + "\" motion=\"clips.still\">" + Clip("light_on", 0.2f) +
                   Clip("light_off", 0.2f) + "</object>";
        xml += "</object>";
    }
    return xml;
}

// The form's closing clip "end" sits on a separate part, so it is present whichever dials a test
// passes in.
std::string Gears(const std::string& dials = DialModel(1) + DialModel(2) + DialModel(3))
{
    return dials + "<object name=\"fx\" motion=\"clips.still\">" + Clip("end", 0.5f) + "</object>";
}

class GearsTest : public cMinigameStageTest {
protected:
    void SetUp() override
    {
        cMinigameStageTest::SetUp();
        // A skip raised in the base SetUp returns from that function alone, so it has to be
        // checked here before the stage is used.
        if (IsSkipped())
            return;
        UseHits(kRects);
        UseSounds({"click", "old_gear_work"});
    }
    // Writes the model before opening the form of the same name, then runs frames until the form
    // is working, so that a test's first click does not fall into the opening. The result may be
    // null, which is why the tests assert on it first.
    MinigameL6Gears* OpenGears(const std::string& model = Gears())
    {
        WriteModel("l6_1_minigame", model);
        m_gears = Open<MinigameL6Gears>("l6_1_minigame");
        if (m_gears != nullptr)
            FramesUntil([this] { return m_gears->GetState() == cGameForm::kWorking; });
        return m_gears;
    }
    const GearDial& Dial(size_t index) const { return m_gears->GetDials().at(index); }
    std::vector<int32_t> Places() const
    {
        std::vector<int32_t> places;
        for (const GearDial& dial : m_gears->GetDials())
            places.push_back(dial.m_place);
        return places;
    }
    std::vector<int> LitCounts() const
    {
        std::vector<int> counts;
        for (const GearDial& dial : m_gears->GetDials()) {
            int lit = 0;
            for (const GearDial::cLamp& lamp : dial.m_lamps)
                lit += lamp.lit ? 1 : 0;
            counts.push_back(lit);
        }
        return counts;
    }
    // A click on dial k's disk, then frames until the pointers stand.
    void Turn(int k)
    {
        ClickAt(DialX(k), 300.0f);
        // Waits for the turning to end and not for kPlaying, because the last click of a solution
        // goes on to the win. The small step keeps the wait from running far past the stop.
        EXPECT_TRUE(FramesUntil([this] { return m_gears->GetGameState() != MinigameL6Gears::kTurning; }, 0.05f));
    }

    MinigameL6Gears* m_gears = nullptr;
};

}  // namespace

TEST_F(GearsTest, OneClickOnEachDiskBringsEveryPointerToPlaceFourAndWins)
{
    ASSERT_NE(OpenGears(), nullptr);
    ASSERT_EQ(m_gears->GetDials().size(), 3u);
    EXPECT_EQ(m_gears->GetGameState(), MinigameL6Gears::kPlaying);
    Turn(1);
    // Places count modulo 8. The second click makes these 6 + 2 = 0, 4 + 6 = 2 and 2 + 4 = 6; the
    // third adds 4, 2 and 6, which brings all three to 4.
    EXPECT_EQ(Places(), (std::vector<int32_t>{6, 4, 2}));
    EXPECT_EQ(Plays("click"), 1u);
    EXPECT_FALSE(m_gears->IsWon());
    Turn(2);
    EXPECT_FALSE(m_gears->IsWon());
    Turn(3);
    EXPECT_EQ(Places(), (std::vector<int32_t>{4, 4, 4}));
    EXPECT_TRUE(m_gears->IsWon());
    EXPECT_EQ(m_gears->GetGameState(), MinigameL6Gears::kWon);
    EXPECT_EQ(Plays("old_gear_work"), 1u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(GetObjectAnimationProgress(Dial(i).m_sword.Get(), "sword_rotate"), 0.5f, 1e-4f);
    // kDone comes after kWon, and by then the "end" clip has to be over.
    ASSERT_TRUE(FramesUntil([this] { return m_gears->GetGameState() == MinigameL6Gears::kDone; }));
    EXPECT_FALSE(IsObjectAnimationPlaying(m_gears, "end"));
    // The "game" command's child on "win".
    ASSERT_TRUE(FramesUntil([this] { return Variable("hall.won") == "win"; }));
}

namespace {

struct cClickCase {
    const char* what;
    int disk;
    std::vector<int32_t> places;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is reported by its name
// and not as raw bytes.
void PrintTo(const cClickCase& c, std::ostream* out) { *out << c.what; }

// GearsTest is a plain fixture, so the parameter interface is added beside it to reuse its
// helpers.
class GearsClickTest : public GearsTest, public ::testing::WithParamInterface<cClickCase> {};

// The same 6, 4, 2 starts at the clicked dial and goes round the ring: from the third dial the
// next is the first, which gives {4, 2, 6}.
const cClickCase kClickCases[] = {
    {"TheFirst", 1, {6, 4, 2}},
    {"TheSecond", 2, {2, 6, 4}},
    {"TheThird", 3, {4, 2, 6}},
};

}  // namespace

TEST_P(GearsClickTest, TurnsItsDialBySixTheNextByFourTheOneAfterByTwo)
{
    ASSERT_NE(OpenGears(), nullptr);
    Turn(GetParam().disk);
    EXPECT_EQ(Places(), GetParam().places);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(Dial(i).IsTurning());
        EXPECT_NEAR(GetObjectAnimationProgress(Dial(i).m_sword.Get(), "sword_rotate"),
                    static_cast<float>(GetParam().places[i]) * 0.125f, 1e-4f);
    }
    EXPECT_EQ(m_gears->GetGameState(), MinigameL6Gears::kPlaying);
}

// The generator uses the case name as the test's suffix, so each name must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Disks, GearsClickTest, ::testing::ValuesIn(kClickCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(GearsTest, APointerTurnedAcrossPlaceZeroRunsItsClipToTheEndAndRestarts)
{
    ASSERT_NE(OpenGears(), nullptr);
    Turn(1);
    ASSERT_EQ(Dial(0).m_place, 6);
    // Dial 1 is two on from dial 3: 6 + 4 is place 2, past 7.
    ClickAt(DialX(3), 300.0f, 0.05f);
    EXPECT_TRUE(Dial(0).m_wrapping);
    float highest = 0.0f;
    bool restarted = false;
    // The frame limit ends the loop even if the dial never stops; the checks after it then fail
    // instead of the test hanging.
    for (int i = 0; i < 60 && m_gears->GetGameState() == MinigameL6Gears::kTurning; ++i) {
        const float progress = GetObjectAnimationProgress(Dial(0).m_sword.Get(), "sword_rotate");
        // Compared before the maximum is updated: a restart shows as low progress after a high one
        // has been seen. Progress alone would not do, since the pointer starts at 0.75 and ends at
        // 0.25.
        restarted = restarted || (highest > 0.9f && progress < 0.2f);
        highest = std::max(highest, progress);
        Frame(0.05f);
    }
    EXPECT_GT(highest, 0.95f);
    EXPECT_TRUE(restarted);
    EXPECT_FALSE(Dial(0).m_wrapping);
    // Dial 2 goes 4 + 2 = 6, and dial 3 goes 2 + 6 = 8, which is place 0.
    EXPECT_EQ(Places(), (std::vector<int32_t>{2, 6, 0}));
    EXPECT_NEAR(GetObjectAnimationProgress(Dial(0).m_sword.Get(), "sword_rotate"), 0.25f, 1e-4f);
}

TEST_F(GearsTest, HoveringADiskLightsTheSweptPlacesAndLeavingDarkensThem)
{
    ASSERT_NE(OpenGears(), nullptr);
    Point(DialX(1), 300.0f);
    Frame();
    EXPECT_EQ(m_gears->GetHovered(), 0);
    // The starting place is lit too, so a turn by 6 from place 0 lights lamps 0 to 6, seven in
    // all; turns by 4 and 2 light five and three.
    EXPECT_EQ(LitCounts(), (std::vector<int>{7, 5, 3}));
    EXPECT_TRUE(IsObjectAnimationPlaying(Dial(0).m_lamps[6].object.Get(), "light_on"));
    EXPECT_FALSE(IsObjectAnimationPlaying(Dial(0).m_lamps[7].object.Get(), "light_on"));
    ASSERT_FALSE(m_stage.m_cursor.m_cursors.empty());
    EXPECT_EQ(m_stage.m_cursor.m_cursors.back(), "finger");
    // Over another disk: the preview from there.
    Point(DialX(3), 300.0f);
    Frame();
    EXPECT_EQ(LitCounts(), (std::vector<int>{5, 3, 7}));
    Point(-2000.0f, 300.0f);
    Frame();
    EXPECT_EQ(m_gears->GetHovered(), -1);
    EXPECT_EQ(LitCounts(), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(IsObjectAnimationPlaying(Dial(0).m_lamps[0].object.Get(), "light_off"));
}

TEST_F(GearsTest, TwoPairsMakeTwoDialsTurnedBySixAndFourAndMissingPartsAreLoggedOnce)
{
    // Dial 3 has its pointer but no disk; dial 2 lacks its last lamp.
    ASSERT_NE(OpenGears(Gears(DialModel(1) + DialModel(2, true, true, 7) + DialModel(3, true, false))), nullptr);
    ASSERT_EQ(m_gears->GetDials().size(), 2u);
    EXPECT_EQ(LogCount("dial 3 has no \"disk3\""), 1u);
    EXPECT_EQ(LogCount("disk2 has no lamp \"light07\""), 1u);
    // The missing lamp keeps its slot with a null object, so a lamp's index still equals its
    // place.
    EXPECT_EQ(Dial(1).m_lamps[7].object.Get(), nullptr);
    Point(DialX(2), 300.0f);
    Frame();
    // The step after dial 2 wraps to dial 1, as the incomplete third dial is not in the ring:
    // seven lamps here, five there.
    EXPECT_EQ(LitCounts(), (std::vector<int>{5, 7}));
    Turn(2);
    EXPECT_EQ(Places(), (std::vector<int32_t>{4, 6}));
    // More frames must not repeat the message, so it is not logged per update.
    Run(1.0f);
    EXPECT_EQ(LogCount("dial 3 has no \"disk3\""), 1u);
}
