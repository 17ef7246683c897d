// The stone rings: the scramble on every start after a close (no stone home, no turn shown),
// selection and neighbour swaps by angle across the ring's wrap, the hover light of the first
// stone hit, a turning ring ignoring input beside the others, and the win once all are home.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "game/minigames/minigame_l8_stones.h"
#include "tests/game/minigames/minigame_test_support.h"

namespace {

// StoneRects and PointAtStone both put a stone at this distance from its ring's centre, which is
// why a pointer aimed by angle lands in the middle of the stone's rectangle.
constexpr float kRadius = 100.0f;
constexpr float kTurn = 6.2831855f;
constexpr float kDt = 0.05f;

struct cRingLayout {
    float x;
    float y;
    int stones;
};
// Rings 0, 1 and 2 of three, four and one stones.
constexpr cRingLayout kRings[] = {{250.0f, 400.0f, 3}, {650.0f, 400.0f, 4}, {450.0f, 150.0f, 1}};

// Homes run backwards against the letters: of four stones, k = 3 belongs at angle 0 and k = 0 at
// three quarters of a turn, about 4.712.
float HomeAngle(int stones, int k) { return static_cast<float>(stones - 1 - k) * kTurn / static_cast<float>(stones); }

// Each stone's rectangle lies at its home place about the pivot (the ring's centre); "wide"
// covers ring 0's place at angle 0 from ring 2's pivot.
std::vector<cHitRect> StoneRects()
{
    std::vector<cHitRect> rects;
    for (const cRingLayout& ring : kRings)
        for (int k = 0; k < ring.stones; ++k) {
            const float x = kRadius * std::cos(HomeAngle(ring.stones, k));
            const float y = kRadius * std::sin(HomeAngle(ring.stones, k));
            // The name carries the ring's stone count and not its index, so the names stay
            // distinct as long as no two rings in kRings have the same count. Stones() builds the
            // same names for the collision attribute.
            rects.push_back({"n" + std::to_string(ring.stones) + "k" + std::to_string(k), x - 20, y - 20, x + 20, y + 20});
        }
    // The centre of "wide" as seen from ring 2's pivot: 250 + 100 - 450 = -100 and 400 - 150 =
    // 250. Placed at that pivot it covers 320 to 380 by 370 to 430, around the point (350, 400) of
    // ring 0.
    const float dx = kRings[0].x + kRadius - kRings[2].x, dy = kRings[0].y - kRings[2].y;
    rects.push_back({"wide", dx - 30, dy - 30, dx + 30, dy + 30});
    return rects;
}

// With `allLights` false, "c1fc" has no light.
std::string Stones(bool allLights = true, const char* lastShape = nullptr)
{
    std::string xml;
    for (int r = 0; r < 3; ++r) {
        const cRingLayout& ring = kRings[r];
        for (int k = 0; k < ring.stones; ++k) {
            // A given `lastShape` replaces the rectangle of ring 2's single stone; rings 0 and 1
            // keep theirs.
            const std::string shape = r == 2 && lastShape != nullptr
                                          ? std::string(lastShape)
                                          : "n" + std::to_string(ring.stones) + "k" + std::to_string(k);
            // Objects are named by ring and letter, "c0fa" to "c2fa", and stand at the ring's
            // centre. The rectangle alone carries the offset to the rim, so turning the object
            // about its own origin moves the stone round the ring.
            xml += "<object name=\"c" + std::to_string(r) + "f" + static_cast<char>('a' + k) + "\" collision=\"hits." +
                   shape + "\"" + At(ring.x, ring.y, -5.0f) + ">" +
                   (allLights || !(r == 1 && k == 2) ? "<object name=\"light\"/>" : "") + "</object>";
        }
    }
    return xml;
}

float Alpha(cGameObject* object) { return object->GetTransform().m_color[3]; }

class StonesTest : public cMinigameStageTest {
protected:
    void SetUp() override
    {
        cMinigameStageTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // lines below would still run on a stage that was not set up.
        if (IsSkipped())
            return;
        UseHits(StoneRects());
        UseSounds({"metal_put", "stone_take", "l8_1_minigame_finish"});
    }
    // Returns the form, or null when it did not open, for the test to check: gtest's ASSERT macros
    // need a void function and cannot be used here. The frames run until the form is working.
    MinigameL8Stones* OpenStones(const std::string& model = Stones())
    {
        WriteModel("l8_1_minigame", model);
        m_stones = Open<MinigameL8Stones>("l8_1_minigame");
        if (m_stones != nullptr)
            FramesUntil([this] { return m_stones->GetState() == cGameForm::kWorking; });
        return m_stones;
    }
    const StoneRing& Ring(int r) const { return m_stones->GetRings().at(static_cast<size_t>(r)); }
    const RingStone& Stone(int r, int k) const { return Ring(r).m_stones.at(static_cast<size_t>(k)); }
    // The place (0..n-1, by angle) where the stone stands.
    int PlaceOf(int r, int k) const
    {
        const int n = kRings[r].stones;
        // The angle is rounded to the nearest step, so small float errors do not shift the place.
        const long place = std::lround(Stone(r, k).GetAngle() / (kTurn / static_cast<float>(n)));
        // The remainder of a negative number is negative in C++, hence the second step. With n =
        // 4, a stone at minus a quarter turn gives -1, then 3; one at a full turn gives 4, then 0.
        return static_cast<int>(((place % n) + n) % n);
    }
    // Turns a place into the index of the stone now standing there, which changes with the
    // scramble and with swaps. The -1 for an empty place becomes a huge index in Stone(), where
    // at() throws.
    int StoneAt(int r, int place) const
    {
        for (int k = 0; k < kRings[r].stones; ++k)
            if (PlaceOf(r, k) == place)
                return k;
        return -1;
    }
    // The home angle counted in steps, on the same scale as PlaceOf, so a stone is at home when
    // the two agree.
    int HomePlace(int r, int k) const { return kRings[r].stones - 1 - k; }
    void PointAtStone(int r, int k)
    {
        const float a = Stone(r, k).GetAngle();
        Point(kRings[r].x + kRadius * std::cos(a), kRings[r].y + kRadius * std::sin(a));
    }
    // One frame with the button down and one with it up make a full click. The pointer stays where
    // the stone stood, so the stone remains hovered afterwards unless the click made it turn away.
    void ClickStone(int r, int k)
    {
        PointAtStone(r, k);
        Button(true);
        Frame(kDt);
        Button(false);
        Frame(kDt);
        ReleaseButtons();
    }
    // Stone k of ring r, then the stone at the place beside it; frames until the turn ends.
    void SwapPlaces(int r, int from, int to)
    {
        // This click must merely select. If a stone beside `from` were already selected, it would
        // start a turn by itself; SolveRings can chain swaps because a finished turn leaves no
        // selection.
        ClickStone(r, StoneAt(r, from));
        ClickStone(r, StoneAt(r, to));
        // Waiting for "not turning" covers both ends of a swap: kIdle after an ordinary one and
        // kFinished after the one that completes the game.
        EXPECT_TRUE(FramesUntil([this, r] { return Ring(r).m_state != StoneRing::kTurning; }, kDt));
    }
    // Rings 0 and 1 sorted home by neighbour swaps, `afterSwap` after each.
    void SolveRings(const std::function<void()>& afterSwap = {})
    {
        for (int r = 0; r < 2; ++r) {
            const int n = kRings[r].stones;
            for (int pass = 0; pass < n; ++pass)
                for (int p = 0; p + 1 < n; ++p)
                    if (HomePlace(r, StoneAt(r, p)) > HomePlace(r, StoneAt(r, p + 1))) {
                        SwapPlaces(r, p, p + 1);
                        if (afterSwap)
                            afterSwap();
                    }
        }
    }
    // No stone of rings 0 and 1 at home; every stone shows its turn without a rotation running.
    void ExpectScrambled() const
    {
        EXPECT_TRUE(m_stones->GetRotations().empty());
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(Ring(r).m_state, StoneRing::kIdle);
            for (const RingStone& stone : Ring(r).m_stones) {
                // A ring of one stone has a single place, so its stone cannot be away from home.
                if (r < 2) {
                    EXPECT_FALSE(stone.IsHome()) << stone.m_object->GetName();
                }
                // Elements 0 and 1 hold the cosine and sine of the turn, 12 and 13 the position.
                // The turn must match the stone's offset from home while the position stays at the
                // ring's centre, or the picture and the logic would disagree.
                const cMatrix& m = stone.m_object->GetTransform().m_localMatrix;
                EXPECT_NEAR(m.m[0], std::cos(stone.m_offset), 1e-4f);
                EXPECT_NEAR(m.m[1], std::sin(stone.m_offset), 1e-4f);
                EXPECT_FLOAT_EQ(m.m[12], kRings[r].x);
                EXPECT_FLOAT_EQ(m.m[13], kRings[r].y);
            }
        }
    }

    MinigameL8Stones* m_stones = nullptr;
};

}  // namespace

TEST_F(StonesTest, NeighbourSwapsBringEveryStoneHomeAndWin)
{
    ASSERT_NE(OpenStones(), nullptr);
    // The counts are asserted, not merely expected, because the indexed reads below would throw on
    // a shorter ring.
    ASSERT_EQ(Ring(0).m_stones.size(), 3u);
    ASSERT_EQ(Ring(1).m_stones.size(), 4u);
    ASSERT_EQ(Ring(2).m_stones.size(), 1u);
    EXPECT_FLOAT_EQ(Stone(1, 3).m_homeAngle, 0.0f);
    // Stone 0 of four lives three quarter turns from angle 0, the far end of the backwards order.
    EXPECT_FLOAT_EQ(Stone(1, 0).m_homeAngle, 1.5707964f + 1.5707964f + 1.5707964f);
    ExpectScrambled();
    // The one-stone ring is solved from the start.
    EXPECT_TRUE(Ring(2).IsSolved());
    EXPECT_FALSE(Ring(0).IsSolved());

    // Checked after each swap, so a finish sound that plays before the win, fails to play with it
    // or plays twice is caught at the swap where it happens.
    SolveRings([this] { EXPECT_EQ(Plays("l8_1_minigame_finish"), m_stones->IsWon() ? 1u : 0u); });
    EXPECT_TRUE(m_stones->IsWon());
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(Ring(r).m_state, StoneRing::kFinished);
        EXPECT_EQ(Ring(r).m_selected, -1);
        for (const RingStone& stone : Ring(r).m_stones)
            EXPECT_TRUE(stone.IsHome());
    }
    EXPECT_GT(Plays("stone_take"), 0u);
    EXPECT_EQ(Plays("l8_1_minigame_finish"), 1u);
    // Finished rings take no clicks.
    ClickStone(0, 0);
    EXPECT_EQ(Ring(0).m_selected, -1);
    // The result in the variable is awaited over further frames, since it need not be there as
    // soon as the board is won.
    ASSERT_TRUE(FramesUntil([this] { return Variable("hall.won") == "win"; }));
}

TEST_F(StonesTest, EveryStartAfterACloseScramblesAnew)
{
    ASSERT_NE(OpenStones(), nullptr);
    // Leaves a selection behind, so that the checks after the loop can show that a restart clears
    // it.
    ClickStone(0, 0);
    ASSERT_TRUE(Stone(0, 0).m_selected);
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        m_stones->Skip();
        m_stones->Hide();
        // Seeding comes after the close and before Show, so the seed decides the scramble. No
        // frame is run before the check: the scramble has to be complete when Show returns.
        SeedRandom(seed);
        m_stones->Show();
        ExpectScrambled();
        // The expectations in ExpectScrambled do not stop the test or name the seed. This ends the
        // loop at the first bad seed and reports which one to replay.
        if (HasFailure())
            FAIL() << "seed " << seed;
    }
    // The selection made before the skip is gone.
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(Ring(r).m_selected, -1);
        for (const RingStone& stone : Ring(r).m_stones)
            EXPECT_FALSE(stone.m_selected);
    }
}

TEST_F(StonesTest, AWonBoardOpenedAgainCanBeWonAgain)
{
    ASSERT_NE(OpenStones(), nullptr);
    SolveRings();
    ASSERT_TRUE(m_stones->IsWon());
    // The won form closes by itself some frames after the win. Show is called once that is over,
    // so this is a fresh start and not a call on an open board.
    ASSERT_TRUE(FramesUntil([this] { return m_stones->IsClosed(); }, kDt));
    m_stones->Show();
    ASSERT_TRUE(FramesUntil([this] { return m_stones->GetState() == cGameForm::kWorking; }, kDt));
    // Every ring plays again, the one-stone ring too: a finished ring would never count as solved.
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(Ring(r).m_state, StoneRing::kIdle) << r;
    EXPECT_FALSE(m_stones->IsWon());
    SolveRings();
    EXPECT_TRUE(m_stones->IsWon());
}

TEST_F(StonesTest, TheScrambleEndsWhateverTheDrawsAndLeavesNoStoneAtHome)
{
    ASSERT_NE(OpenStones(), nullptr);
    struct cDraws {
        const char* what;
        // Stands in for the random source, so the scramble can be fed sequences that a seeded
        // generator would hardly ever give.
        std::function<int()> random;
    };
    // Captured by reference and not reset between rings, so ring 1 continues with the numbers
    // after those that ring 0 drew.
    int next = 0;
    // Constant draws would keep a scramble that redraws until it succeeds in its loop for ever,
    // and the test would hang. The negative draw guards the index: -7 % 4 is -3 in C++, which is
    // no valid stone.
    const cDraws cases[] = {
        {"always 0", [] { return 0; }},
        {"always 3", [] { return 3; }},
        {"0, 1, 2, ... in turn", [&next] { return next++; }},
        {"negative", [] { return -7; }},
    };
    for (const cDraws& c : cases) {
        SCOPED_TRACE(c.what);
        // Ring 2 is left out, as its one stone has no place away from home.
        for (int r = 0; r < 2; ++r) {
            StoneRing& ring = m_stones->GetRings()[static_cast<size_t>(r)];
            ring.Shuffle(c.random);
            EXPECT_EQ(ring.m_state, StoneRing::kIdle);
            for (const RingStone& stone : ring.m_stones)
                EXPECT_FALSE(stone.IsHome()) << stone.m_object->GetName();
        }
        EXPECT_TRUE(m_stones->GetRotations().empty());
    }
}

namespace {

struct cNeighbourCase {
    int ring;
    int from;
    int to;
    bool neighbours;
};

// gtest finds this by the argument's type and uses it to name the case in a failure, in place of a
// dump of the struct's bytes.
void PrintTo(const cNeighbourCase& c, std::ostream* out) { *out << "ring " << c.ring << " places " << c.from << "-" << c.to; }

class StonesNeighbourTest : public StonesTest, public ::testing::WithParamInterface<cNeighbourCase> {};

const cNeighbourCase kNeighbourCases[] = {
    {1, 0, 1, true}, {1, 2, 3, true}, {1, 3, 0, true},  // the first and last by angle, across the wrap
    {1, 0, 2, false}, {1, 1, 3, false}, {1, 0, 0, false}, {0, 0, 2, true}, {0, 1, 2, true},
};

}  // namespace

TEST_P(StonesNeighbourTest, StonesBesideEachOtherByAngleAreNeighbours)
{
    ASSERT_NE(OpenStones(), nullptr);
    const cNeighbourCase& c = GetParam();
    // The cases are given in places while IsNeighbour takes stone indices, so StoneAt translates
    // them after the scramble has settled who stands where.
    EXPECT_EQ(Ring(c.ring).IsNeighbour(StoneAt(c.ring, c.from), StoneAt(c.ring, c.to)), c.neighbours);
}

INSTANTIATE_TEST_SUITE_P(Places, StonesNeighbourTest, ::testing::ValuesIn(kNeighbourCases));

TEST_F(StonesTest, TheFirstAndLastStonesByAngleSwapAndAStoneTwoPlacesAwayTakesTheSelection)
{
    ASSERT_NE(OpenStones(), nullptr);
    // The indices are taken before any swap, so the same stones can be followed to their new
    // places at the end.
    const int first = StoneAt(1, 0), last = StoneAt(1, 3), across = StoneAt(1, 2);
    ClickStone(1, first);
    EXPECT_EQ(Ring(1).m_state, StoneRing::kSelecting);
    EXPECT_EQ(Ring(1).m_selected, first);
    ClickStone(1, across);
    EXPECT_EQ(Ring(1).m_selected, across);
    EXPECT_FALSE(Stone(1, first).m_selected);
    EXPECT_TRUE(Stone(1, across).m_selected);
    // Moving the selection to another stone turns nothing, so the sound of a swap has not played
    // yet.
    EXPECT_EQ(Plays("stone_take"), 0u);

    ClickStone(1, first);
    PointAtStone(1, last);
    Button(true);
    // A single short frame with the button down starts the turn and catches it near its beginning.
    // ClickStone would run two longer frames first.
    Frame(0.01f);
    ReleaseButtons();
    ASSERT_EQ(Ring(1).m_state, StoneRing::kTurning);
    EXPECT_EQ(Plays("stone_take"), 1u);
    // The selected stone stays lit while it turns.
    EXPECT_TRUE(Stone(1, first).m_selected);
    ASSERT_TRUE(FramesUntil([this] { return Ring(1).m_state == StoneRing::kIdle; }, kDt));
    // The stone from place 0 ends at place 3 and the other the opposite way, so both have crossed
    // the wrap and PlaceOf has to fold their angles back into 0 to 3.
    EXPECT_EQ(PlaceOf(1, first), 3);
    EXPECT_EQ(PlaceOf(1, last), 0);
    EXPECT_EQ(Ring(1).m_selected, -1);
    EXPECT_FALSE(Stone(1, first).m_selected);
    EXPECT_TRUE(m_stones->GetRotations().empty());
}

TEST_F(StonesTest, TheSelectedStoneClickedAgainClearsItsSelectionButKeepsItsLightUnderThePointer)
{
    ASSERT_NE(OpenStones(), nullptr);
    cGameObject* light = Stone(0, 1).m_light;
    ClickStone(0, 1);
    EXPECT_TRUE(Stone(0, 1).m_selected);
    EXPECT_TRUE(Stone(0, 1).m_hovered);
    EXPECT_EQ(m_stage.m_cursor.m_cursors.back(), "finger");
    ClickStone(0, 1);
    EXPECT_FALSE(Stone(0, 1).m_selected);
    EXPECT_EQ(Ring(0).m_selected, -1);
    // Not kIdle: the ring stays in this state although nothing is selected, while the pointer is
    // still on the stone.
    EXPECT_EQ(Ring(0).m_state, StoneRing::kSelecting);
    // Both clicks play it, the one that selects and the one that clears.
    EXPECT_EQ(Plays("metal_put"), 2u);
    // Eight frames of 0.05 s give the light time to finish its fade, so an exact alpha can be
    // expected.
    Run(0.4f, kDt);
    EXPECT_FLOAT_EQ(Alpha(light), 1.0f);
    // Off the stone the light goes out and stays visible at alpha 0.
    Point(-5000.0f, -5000.0f);
    Run(0.4f, kDt);
    EXPECT_FALSE(Stone(0, 1).m_hovered);
    EXPECT_FLOAT_EQ(Alpha(light), 0.0f);
    EXPECT_TRUE(light->IsVisible());
}

TEST_F(StonesTest, OnlyTheFirstStoneHitInRingOrderLights)
{
    // Ring 2's stone covers ring 0's place at angle 0 too.
    ASSERT_NE(OpenStones(Stones(true, "wide")), nullptr);
    const int under = StoneAt(0, 0);
    // The pointer goes to (350, 400), which lies in the rectangles of both stones. Ring 0 comes
    // first and takes the hover.
    PointAtStone(0, under);
    Run(0.3f, kDt);
    EXPECT_TRUE(Stone(0, under).m_hovered);
    EXPECT_FLOAT_EQ(Alpha(Stone(0, under).m_light), 1.0f);
    EXPECT_FALSE(Stone(2, 0).m_hovered);
    EXPECT_FLOAT_EQ(Alpha(Stone(2, 0).m_light), 0.0f);
}

TEST_F(StonesTest, ATurningRingIgnoresInputWhileTheOthersTakeIt)
{
    ASSERT_NE(OpenStones(), nullptr);
    const int first = StoneAt(1, 0), second = StoneAt(1, 1);
    ClickStone(1, first);
    PointAtStone(1, second);
    Button(true);
    Frame(0.01f);
    ReleaseButtons();
    ASSERT_EQ(Ring(1).m_state, StoneRing::kTurning);
    // Ring 1 no longer hovers nor clicks; ring 0 selects.
    PointAtStone(1, StoneAt(1, 2));
    Button(true);
    Frame(0.01f);
    ReleaseButtons();
    EXPECT_FALSE(Stone(1, StoneAt(1, 2)).m_hovered);
    EXPECT_FALSE(Stone(1, StoneAt(1, 2)).m_selected);
    PointAtStone(0, 0);
    Button(true);
    Frame(0.01f);
    ReleaseButtons();
    // Shows that the turn really was still running while ring 0 took its click; otherwise the test
    // would prove nothing about a turning ring.
    EXPECT_EQ(Ring(1).m_state, StoneRing::kTurning);
    EXPECT_EQ(Ring(0).m_selected, 0);
    // Its click cleared ring 1's selection while that ring turns.
    EXPECT_FALSE(Stone(1, first).m_selected);
    ASSERT_TRUE(FramesUntil([this] { return Ring(1).m_state == StoneRing::kIdle; }, kDt));
    // The end of ring 1's turn must not wipe the selection made in ring 0 meanwhile.
    EXPECT_EQ(Ring(0).m_selected, 0);
}

TEST_F(StonesTest, AStoneWithoutALightIsLoggedOnceAndPlays)
{
    ASSERT_NE(OpenStones(Stones(false)), nullptr);
    EXPECT_EQ(LogCount("stone \"c1fc\" has no \"light\""), 1u);
    EXPECT_EQ(Stone(1, 2).m_light, nullptr);
    ClickStone(1, 2);
    EXPECT_TRUE(Stone(1, 2).m_selected);
    // Hovering and selecting the stone would normally fade its light, so this makes sure no fade
    // was started on the null pointer.
    EXPECT_FALSE(m_stones->GetFades().IsFading(nullptr));
}
