// The scales: weights taken by a press and release, put on a pan when they fit, sent home; the
// beam's target for the pans' sums, its run at frame rate and the stop sound; the win once all
// weights lie on the pans and the beam rests level, and what must not win.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "game/core/game_main_form.h"
#include "game/core/object_animation.h"
#include "game/minigames/minigame_l5_scales.h"
#include "tests/game/minigames/minigame_test_support.h"

namespace {

// Builds a scales scene in code, opens it through the hall and plays it with pointer and buttons,
// checking the weights' pans, the beam's clip time, the form's state and the sound counts. The
// small builders feed Scales, whose text OpenScales writes and opens before a test may act. Take
// then clicks a weight at its home, and PutAt clicks over a pan and waits out the beam's run. The
// beam's place is read as a time in its 2 s clip: 1.0 is level, 0.0 the end for the left pan
// alone, 2.0 for the right. The sums' table needs no stage and calls the static functions
// directly.
const std::vector<cHitRect> kRects = {
    {"weight", -25, -20, 25, 20}, {"wide", -30, -20, 30, 20}, {"placement", -50, -10, 50, 10}};
constexpr float kBeamLength = 2.0f;
constexpr float kLeftX = 300.0f;
constexpr float kRightX = 700.0f;
constexpr float kPanY = 400.0f;
// Above both pans' placements.
constexpr float kAbovePan = 450.0f;

// Homes stand 100 apart and the widest rectangle is 60, so a click on one home never touches its
// neighbour.
float HomeX(int n) { return 100.0f * static_cast<float>(n); }

// `shape` picks the collision rectangle from kRects, so weights of equal mass can differ in width.
std::string Weight(int n, int weight, const char* shape = "weight")
{
    return "<object name=\"weight_" + std::to_string(n) + "\" collision=\"hits." + shape + "\" weight=\"" +
           std::to_string(weight) + "\"" + At(HomeX(n), 100.0f, -5.0f) + "/>";
}

// The placement has no offset of its own, so it sits at the pan's point and spans x - 50 to x +
// 50.
std::string Pan(const char* name, float x)
{
    return std::string("<object name=\"") + name + "\"" + At(x, kPanY) + "><object name=\"placement\" collision=\"hits.placement\"/></object>";
}

// The weights are siblings of the beam, not its children, until one is put on a pan. With `pans`
// false the beam keeps its clip but has no placements; `endLength` sets how long the "end" clip
// runs after a win.
std::string Scales(const std::string& weights = Weight(1, 2) + Weight(2, 2), bool pans = true, float endLength = 0.5f)
{
    std::string beam = "<object name=\"beam\" motion=\"clips.still\">";
    char clip[96];
    std::snprintf(clip, sizeof clip, "%g", static_cast<double>(kBeamLength));
    beam += "<add_motion name=\"move\" first=\"0\" last=\"3\" length=\"" + std::string(clip) + "\"/>";
    if (pans)
        beam += Pan("scales_l", kLeftX) + Pan("scales_r", kRightX);
    beam += "</object>";
    return weights + beam + "<object name=\"fx\" motion=\"clips.still\">" + Clip("end", endLength) + "</object>";
}

class ScalesTest : public cMinigameStageTest {
protected:
    void SetUp() override
    {
        cMinigameStageTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it is checked again before
        // the stage is used.
        if (IsSkipped())
            return;
        UseHits(kRects);
        UseSounds({"insert_metal", "metal_put", "scales_move", "scales_stop", "scales_win"});
    }
    MinigameL5Scales* OpenScales(const std::string& model = Scales())
    {
        WriteModel("l5_2_minigame", model);
        m_scales = Open<MinigameL5Scales>("l5_2_minigame");
        // Waits until the form is working, so that a test's first click does not fall in its
        // opening. A failed open leaves null, which each test asserts on before going further.
        if (m_scales != nullptr)
            FramesUntil([this] { return m_scales->GetState() == cGameForm::kWorking; });
        return m_scales;
    }
    // The index counts from 0 while names count from 1: weight_1 is WeightAt(0), and GetHeld and
    // GetPressed use the same index.
    const ScaleWeight& WeightAt(size_t index) const { return m_scales->GetWeights().at(index); }
    // A press and a release at the point, then both buttons left up: no edge in later frames.
    void Click(float x, float y)
    {
        ClickAt(x, y);
        ReleaseButtons();
    }
    // A click on weight n at home takes it.
    void Take(int n) { Click(HomeX(n), 100.0f); }
    // A click above a pan, then frames until the beam stands.
    void PutAt(float x)
    {
        Click(x, kAbovePan);
        // Returns at once when the beam has nowhere to go, as when a weightless weight is added to
        // level pans.
        EXPECT_TRUE(FramesUntil([this] { return m_scales->GetGameState() != MinigameL5Scales::kMoving; }));
    }

    MinigameL5Scales* m_scales = nullptr;
};

}  // namespace

TEST_F(ScalesTest, BothWeightsOnThePansBringTheBeamBackLevelAndWin)
{
    ASSERT_NE(OpenScales(), nullptr);
    ASSERT_EQ(m_scales->GetWeights().size(), 2u);
    EXPECT_FLOAT_EQ(m_scales->GetBeamLength(), kBeamLength);
    EXPECT_NEAR(m_scales->GetBeamTime(), 1.0f, 1e-4f);
    Take(1);
    EXPECT_EQ(m_scales->GetHeld(), 0);
    EXPECT_EQ(Plays("insert_metal"), 1u);
    // The held weight rides the pointer, its bottom at the pointer, in front.
    Point(150.0f, 250.0f);
    Frame();
    const cMatrix& carried = WeightAt(0).object.Get()->GetTransform().m_worldMatrix;
    EXPECT_FLOAT_EQ(carried.m[12], 150.0f);
    // The weight's origin lies 20 under the pointer, half its height of 40: 250 - 20 = 230.
    EXPECT_FLOAT_EQ(carried.m[13], 230.0f);
    EXPECT_FLOAT_EQ(carried.m[14], -1600.0f);

    // A plain Click instead of PutAt, because the checks below need the beam still moving.
    Click(kLeftX, kAbovePan);
    EXPECT_EQ(m_scales->GetHeld(), -1);
    // A weight's pan is 1 for the left, 2 for the right and 0 while it lies on neither.
    EXPECT_EQ(WeightAt(0).pan, 1);
    EXPECT_EQ(Plays("metal_put"), 1u);
    EXPECT_EQ(m_scales->GetGameState(), MinigameL5Scales::kMoving);
    EXPECT_FLOAT_EQ(m_scales->GetTarget(), 0.0f);
    // At frame rate: one frame of 0.1 s moves the beam 0.1 s of its clip.
    EXPECT_NEAR(m_scales->GetBeamTime(), 0.9f, 1e-3f);
    EXPECT_EQ(Plays("scales_stop"), 0u);
    ASSERT_TRUE(FramesUntil([this] { return m_scales->GetGameState() == MinigameL5Scales::kIdle; }));
    EXPECT_NEAR(m_scales->GetBeamTime(), 0.0f, 1e-4f);
    EXPECT_EQ(Plays("scales_stop"), 1u);
    EXPECT_GE(Plays("scales_move"), 1u);
    Frame();
    EXPECT_EQ(WeightAt(0).object.Get()->GetParent()->GetName(), "placement");
    const cVector3 onPan = GetWorldPosition(WeightAt(0).object.Get());
    EXPECT_NEAR(onPan.x, kLeftX, 1e-3f);
    EXPECT_NEAR(onPan.y, kPanY, 1e-3f);
    EXPECT_FALSE(m_scales->IsWon());

    Take(2);
    PutAt(kRightX);
    EXPECT_EQ(WeightAt(1).pan, 2);
    // Sums of 2 and 2 are equal again, so the beam runs from 0.0 back to the middle of its clip.
    EXPECT_NEAR(m_scales->GetBeamTime(), 1.0f, 1e-4f);
    ASSERT_TRUE(FramesUntil([this] { return m_scales->IsWon(); }));
    EXPECT_EQ(Plays("scales_win"), 1u);
    ASSERT_TRUE(FramesUntil([this] { return m_scales->GetGameState() == MinigameL5Scales::kEnded; }));
    ASSERT_TRUE(FramesUntil([this] { return Variable("hall.won") == "win"; }));
}

namespace {

// The sums on the two pans and the beam time expected for them in a clip of 2 s.
struct cTargetCase {
    int32_t left;
    int32_t right;
    float time;
};

// GoogleTest finds this by the argument's type, so it must stay in the struct's namespace; {1, 2}
// prints as "L1R2".
void PrintTo(const cTargetCase& c, std::ostream* out) { *out << "L" << c.left << "R" << c.right; }

class ScalesTargetTest : public ::testing::TestWithParam<cTargetCase> {};

// Swapped sums mirror about the level time: 1.473 and 0.527 are both 0.473 away from 1.0. A lone
// loaded pan reaches the clip's end, and two empty pans count as level.
const cTargetCase kTargetCases[] = {
    {0, 0, 1.0f}, {2, 0, 0.0f}, {0, 2, 2.0f}, {1, 2, 1.473f}, {2, 1, 0.527f},
};

}  // namespace

TEST_P(ScalesTargetTest, TheSumsTiltTheBeamToItsTime)
{
    const cTargetCase& c = GetParam();
    EXPECT_NEAR(MinigameL5Scales::BeamTime(MinigameL5Scales::BeamAngle(c.left, c.right), 2.0f), c.time, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Sums, ScalesTargetTest, ::testing::ValuesIn(kTargetCases));

// The pan is 100 wide: with a weight of 50 on it, one of 60 makes 110 and is refused, while two of
// 50 just fit.
TEST_F(ScalesTest, AWeightTooWideForThePanStaysHeld)
{
    ASSERT_NE(OpenScales(Scales(Weight(1, 2) + Weight(2, 1, "wide"))), nullptr);
    Take(1);
    PutAt(kLeftX);
    Take(2);
    Click(kLeftX, kAbovePan);
    EXPECT_EQ(m_scales->GetHeld(), 1);
    EXPECT_EQ(WeightAt(1).pan, 0);
    // Still the one sound of weight 1: a refused put makes none.
    EXPECT_EQ(Plays("metal_put"), 1u);
    // It fits on the other pan.
    PutAt(kRightX);
    EXPECT_EQ(WeightAt(1).pan, 2);
}

TEST_F(ScalesTest, APressReleasedElsewhereOnlyResetsTheWeightsScale)
{
    ASSERT_NE(OpenScales(), nullptr);
    Point(HomeX(1), 100.0f);
    Button(true);
    Frame();
    EXPECT_EQ(m_scales->GetPressed(), 0);
    // A pressed weight is drawn at 1.1 times its size; m[0] is the matrix's x scale.
    EXPECT_FLOAT_EQ(WeightAt(0).object.Get()->GetTransform().m_localMatrix.m[0], 1.1f);
    Point(500.0f, 700.0f);
    Button(false);
    Frame();
    ReleaseButtons();
    EXPECT_EQ(m_scales->GetPressed(), -1);
    EXPECT_EQ(m_scales->GetHeld(), -1);
    EXPECT_FLOAT_EQ(WeightAt(0).object.Get()->GetTransform().m_localMatrix.m[0], 1.0f);
    EXPECT_EQ(m_scales->GetGameState(), MinigameL5Scales::kIdle);
}

TEST_F(ScalesTest, AHeldWeightGoesHomeOnARightPressOrAClickAwayFromThePans)
{
    ASSERT_NE(OpenScales(), nullptr);
    // The second pass takes the same weight again by its home point, so it also relies on the
    // first having brought it back.
    for (bool right : {true, false}) {
        SCOPED_TRACE(right ? "right press" : "click away");
        Take(1);
        ASSERT_EQ(m_scales->GetHeld(), 0);
        if (right) {
            Point(500.0f, 300.0f);
            Button(true, 1);
            Frame();
            Button(false, 1);
            Frame();
            ReleaseButtons();
        } else {
            // x 500 lies between the placements, which span 250 to 350 and 650 to 750.
            Click(500.0f, 300.0f);
        }
        EXPECT_EQ(m_scales->GetHeld(), -1);
        EXPECT_EQ(WeightAt(0).pan, 0);
        Frame();
        const cVector3 home = GetWorldPosition(WeightAt(0).object.Get());
        EXPECT_NEAR(home.x, HomeX(1), 1e-3f);
        EXPECT_NEAR(home.y, 100.0f, 1e-3f);
    }
    // Going home plays the same sound as landing on a pan, once for each pass.
    EXPECT_EQ(Plays("metal_put"), 2u);
}

TEST_F(ScalesTest, EqualSumsWithAWeightOffThePansDoNotWin)
{
    // A negative weight reads as 0: the beam's target stays a number.
    ASSERT_NE(OpenScales(Scales(Weight(1, 2) + Weight(2, 2) + Weight(3, -3))), nullptr);
    EXPECT_EQ(WeightAt(2).weight, 0);
    EXPECT_EQ(LogCount("weight_3 has the weight -3"), 1u);
    Take(1);
    PutAt(kLeftX);
    Take(2);
    PutAt(kRightX);
    // The beam is level and the sums are 2 and 2; only weight_3, still at home, holds the win
    // back.
    Run(1.0f);
    EXPECT_NEAR(m_scales->GetBeamTime(), 1.0f, 1e-4f);
    EXPECT_FALSE(m_scales->IsWon());
    // The weightless one on a pan leaves the beam level: an arrival at once, without the stop sound.
    const size_t stops = Plays("scales_stop");
    Take(3);
    PutAt(kLeftX);
    EXPECT_EQ(Plays("scales_stop"), stops);
    ASSERT_TRUE(FramesUntil([this] { return m_scales->IsWon(); }));
}

TEST_F(ScalesTest, NothingWinsBeforeTheFirstWeightMovesNorWithoutPans)
{
    // No weights: the sums are equal and none is off, but the target is still 0.
    ASSERT_NE(OpenScales(Scales(std::string())), nullptr);
    Run(1.0f);
    EXPECT_FALSE(m_scales->IsWon());
    EXPECT_FLOAT_EQ(m_scales->GetTarget(), 0.0f);
}

TEST_F(ScalesTest, WithoutPlacementsAPutDownSendsTheWeightHome)
{
    ASSERT_NE(OpenScales(Scales(Weight(1, 2), false)), nullptr);
    Take(1);
    Click(kLeftX, kAbovePan);
    EXPECT_EQ(m_scales->GetHeld(), -1);
    EXPECT_EQ(WeightAt(0).pan, 0);
    EXPECT_FALSE(m_scales->IsWon());
}

TEST_F(ScalesTest, WithTheJournalOpenTheHeldWeightGoesHomeAndPressesTakeNothing)
{
    ASSERT_NE(OpenScales(), nullptr);
    Take(1);
    ASSERT_EQ(m_scales->GetHeld(), 0);
    m_game->GetDiary()->GetForm()->Show();
    // Called directly, so a single input pass must send the weight home, with no frame run in
    // between.
    m_scales->OnInput();
    EXPECT_EQ(m_scales->GetHeld(), -1);
    EXPECT_EQ(Plays("metal_put"), 1u);
    Take(2);
    EXPECT_EQ(m_scales->GetHeld(), -1);
    EXPECT_EQ(m_scales->GetPressed(), -1);
    EXPECT_EQ(Plays("insert_metal"), 1u);
}

// The clip lasts 10 s, so only the limit can stop it: at 3.5 s after the win it still plays, at
// 4.5 s it is halted and the game has ended.
TEST_F(ScalesTest, ALongEndClipIsHaltedAfterFourSeconds)
{
    ASSERT_NE(OpenScales(Scales(Weight(1, 2) + Weight(2, 2), true, 10.0f)), nullptr);
    Take(1);
    PutAt(kLeftX);
    Take(2);
    PutAt(kRightX);
    ASSERT_TRUE(FramesUntil([this] { return m_scales->IsWon(); }));
    Run(3.5f);
    EXPECT_EQ(m_scales->GetGameState(), MinigameL5Scales::kEnding);
    EXPECT_TRUE(IsObjectAnimationPlaying(m_scales, "end"));
    Run(1.0f);
    EXPECT_EQ(m_scales->GetGameState(), MinigameL5Scales::kEnded);
    EXPECT_FALSE(IsObjectAnimationPlaying(m_scales, "end"));
}
