// The griffin's ring: the seeded shuffle, pairs lit in ring order and put out when swapped away,
// the swap's path round the ring and its timing, the selected segment not taken twice, and the
// win once every segment is lit.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/property_set.h"
#include "game/core/object_animation.h"
#include "game/minigames/minigame_kit.h"
#include "game/minigames/minigame_l4_griffin.h"
#include "tests/game/minigames/minigame_test_support.h"

namespace {

const std::vector<cHitRect> kRects = {{"segment", -40, -40, 40, 40}};
constexpr uint32_t kSeed = 11;

// Ring place i of `count`, 200 from the centre, anticlockwise from the top.
cVector3 Place(int i, int count)
{
    const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(count);
    return {400.0f - 200.0f * std::sin(angle), 300.0f + 200.0f * std::cos(angle), -10.0f};
}

// Segments on their places; the clips on a part of their own, so that no motion moves them.
std::string Ring(int count)
{
    std::string xml;
    for (int i = 0; i < count; ++i) {
        const cVector3 at = Place(i, count);
        xml += "<object name=\"segment" + std::to_string(i + 1) + "\" collision=\"hits.segment\"" + At(at.x, at.y, at.z) +
               "><object name=\"face\" motion=\"clips.still\">" + Clip("select", 0.5f) + Clip("deselect", 0.1f) +
               Clip("show_glow", 0.3f) + Clip("hide_glow", 0.3f) + "</object></object>";
    }
    return xml + "<object name=\"fx\" motion=\"clips.still\">" + Clip("end", 0.3f) + "</object>";
}

class GriffinTest : public cMinigameStageTest {
protected:
    void SetUp() override
    {
        cMinigameStageTest::SetUp();
        if (IsSkipped())
            return;
        UseHits(kRects);
        UseSounds({"click", "l4_1_minigame_masks_finish"});
    }
    MinigameL4Griffin* OpenRing(int count, uint32_t seed = kSeed)
    {
        WriteModel("l4_1_mg_griffin", Ring(count));
        // Seeded straight before the form is built, so the shuffle's draws start from a known
        // point and a test can repeat them.
        SeedRandom(seed);
        m_griffin = Open<MinigameL4Griffin>("l4_1_mg_griffin");
        if (m_griffin != nullptr)
            FramesUntil([this] { return m_griffin->GetState() == cGameForm::kWorking; });
        return m_griffin;
    }
    // The segment numbers place by place.
    std::vector<int> Order() const
    {
        std::vector<int> order;
        // Skips the seven letters of "segment" and reads the number behind them.
        for (const cObjectRef<cGameObject>& slot : m_griffin->GetSlots())
            order.push_back(std::stoi(slot.Get()->GetName().substr(7)));
        return order;
    }
    // Inside the fixture this name hides the position helper of the same name that Ring uses. The
    // result follows the slots, so after a swap the same place gives another segment.
    cGameObject* At(int place) const { return m_griffin->GetSlots()[static_cast<size_t>(place)].Get(); }
    std::string Solved(int place) const { return GetPropertyValue(At(place)->GetProperties(), "solved"); }
    // The two places must differ: a second click on the selected segment is not taken, so no swap
    // would start and the segment would stay selected.
    bool SwapPlaces(int first, int second)
    {
        Click(At(first));
        Click(At(second));
        return FramesUntil([this] { return !m_griffin->IsBusy(); });
    }
    // Swaps until the places hold the segments given, by number.
    bool Arrange(const std::vector<int>& order)
    {
        for (int place = 0; place < static_cast<int>(order.size()); ++place) {
            const std::vector<int> now = Order();
            for (int other = place + 1; other < static_cast<int>(now.size()); ++other) {
                if (now[static_cast<size_t>(other)] != order[static_cast<size_t>(place)])
                    continue;
                if (!SwapPlaces(other, place))
                    return false;
                break;
            }
        }
        return Order() == order;
    }

    MinigameL4Griffin* m_griffin = nullptr;
};

}  // namespace

TEST(RingPath, TakesThePlainWayUnlessMoreThanHalfTheRingLiesThatWay)
{
    const struct {
        // From 0 to 3 of 4 the plain way is 3 steps, more than half the ring, so it becomes -1.
        // Exactly half keeps the plain way, as in 0 to 2 (2) and 2 to 0 (-2). The last case shows
        // that an empty ring gives 0 and no division by it.
        int from, to, count, steps;
    } cases[] = {{0, 3, 4, -1}, {3, 0, 4, 1}, {0, 2, 4, 2}, {2, 0, 4, -2}, {1, 4, 6, 3}, {5, 1, 6, 2}, {0, 0, 5, 0}, {1, 2, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(RingPathSteps(c.from, c.to, c.count), c.steps) << c.from << " to " << c.to << " of " << c.count;
}

TEST(RingPath, KeysPassEachPlaceLiftedThenLandUnliftedWithStepsThatShrinkToAFloor)
{
    std::vector<cMatrix> places(12);
    for (size_t i = 0; i < places.size(); ++i)
        places[i].MakeTranslation({10.0f * static_cast<float>(i), 0.0f, -10.0f});
    cKeyAnimator animator;
    // From 10 to 1 the plain way is -9, over half of 12, so the path takes 3 steps forward through
    // 11 and 0. That makes four lifted keys and a fifth that repeats place 1 at its own depth.
    SetRingPathKeys(animator, places, 10, 1, 100.0f);
    ASSERT_EQ(animator.keys.size(), 5u);
    const float xs[] = {100, 110, 0, 10, 10};
    for (size_t k = 0; k < animator.keys.size(); ++k) {
        // Three steps take 0.09 s each. With 0.11 s for one step and 0.06 s for six, each further
        // step makes every step 0.01 s shorter.
        EXPECT_NEAR(animator.keys[k].time, 0.09f * static_cast<float>(k), 1e-5f) << k;
        EXPECT_FLOAT_EQ(animator.keys[k].matrix.m[12], xs[k]) << k;
        EXPECT_FLOAT_EQ(animator.keys[k].matrix.m[14], k + 1 < animator.keys.size() ? -110.0f : -10.0f) << k;
        EXPECT_FLOAT_EQ(animator.keys[k].colour.a, 1.0f);
    }
    // Setting the keys does not start the animator.
    EXPECT_FALSE(animator.playing);
    // Six steps: 0.06 s; nine or more: the floor of 0.03 s.
    SetRingPathKeys(animator, places, 0, 6, 0.0f);
    EXPECT_NEAR(animator.keys[1].time, 0.06f, 1e-5f);
    // Twelve places never need more than six steps, so a longer ring is used to reach the floor.
    std::vector<cMatrix> ring(24);
    SetRingPathKeys(animator, ring, 0, 10, 0.0f);
    EXPECT_NEAR(animator.keys[1].time, 0.03f, 1e-5f);
    // Place 24 is one past the last. An index out of range clears the keys left by the call
    // before.
    SetRingPathKeys(animator, ring, 0, 24, 0.0f);
    EXPECT_TRUE(animator.keys.empty());
}

TEST_F(GriffinTest, TheSeededShuffleRepeatsIdsGoPairByPairAndOrderingWins)
{
    ASSERT_NE(OpenRing(4), nullptr);
    // The shuffle: for each place i, j = Rand mod n, the two exchanged.
    std::vector<int> expected = {1, 2, 3, 4};
    // Seeds again with the value OpenRing used and repeats the draws in the same order. This
    // models one plain pass, so the seed must be one whose pass does not come out solved, as the
    // form never keeps such a ring.
    SeedRandom(kSeed);
    for (size_t i = 0; i < expected.size(); ++i)
        std::swap(expected[i], expected[static_cast<size_t>(Rand()) % expected.size()]);
    ASSERT_EQ(Order(), expected);
    for (int place = 0; place < 4; ++place) {
        const cVector3 at = GetWorldPosition(At(place));
        EXPECT_NEAR(at.x, Place(place, 4).x, 0.01f) << place;
        EXPECT_NEAR(at.y, Place(place, 4).y, 0.01f) << place;
    }
    // The ids within a pair differ by one, while segments 2 and 3 have 1 and 3, so neighbours from
    // different pairs are not consecutive.
    const char* ids[] = {"0", "1", "3", "4"};
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(GetPropertyValue(m_griffin->FindDescendant("segment" + std::to_string(n))->GetProperties(), "id"), ids[n - 1]);

    ASSERT_TRUE(Arrange({1, 2, 3, 4}));
    ASSERT_TRUE(FramesUntil([this] { return m_griffin->IsWon(); }));
    for (int place = 0; place < 4; ++place)
        EXPECT_EQ(Solved(place), "true") << place;
    EXPECT_EQ(Plays("l4_1_minigame_masks_finish"), 1u);
    ASSERT_TRUE(FramesUntil([this] { return Variable("hall.won") == "win"; }));
}

TEST_F(GriffinTest, PairsLightOnlyInRingOrderAcrossTheJoinAndGoOutWhenSwappedAway)
{
    // A shuffle from which the swaps below never pass through the solved ring.
    ASSERT_NE(OpenRing(4, 3), nullptr);
    // 2 before 1 does not light; 3 at the last place before 4 at the first does.
    ASSERT_TRUE(Arrange({4, 2, 1, 3}));
    Frame();
    EXPECT_EQ(Solved(0), "true");
    EXPECT_EQ(Solved(3), "true");
    EXPECT_NE(Solved(1), "true");
    EXPECT_NE(Solved(2), "true");

    // Segment 4 swapped away: both halves go out before it moves.
    Click(At(0));
    Click(At(1));
    ASSERT_TRUE(m_griffin->IsBusy());
    // Looked up by name and not by place, because the swap changes which segment a place holds.
    EXPECT_EQ(GetPropertyValue(m_griffin->FindDescendant("segment4")->GetProperties(), "solved"), "false");
    EXPECT_EQ(GetPropertyValue(m_griffin->FindDescendant("segment3")->GetProperties(), "solved"), "false");
    EXPECT_TRUE(IsObjectAnimationPlaying(m_griffin->FindDescendant("segment4"), "hide_glow"));
    EXPECT_TRUE(IsObjectAnimationPlaying(m_griffin->FindDescendant("segment3"), "hide_glow"));
    ASSERT_TRUE(FramesUntil([this] { return !m_griffin->IsBusy(); }));
    EXPECT_EQ(Order(), (std::vector<int>{2, 4, 1, 3}));
    // Place 0 now holds segment 2, the one clicked second.
    EXPECT_TRUE(IsObjectAnimationPlaying(At(0), "deselect"));
    EXPECT_FALSE(m_griffin->IsWon());
}

TEST_F(GriffinTest, AFirstHalfSwappedAwayPutsOutItsPairToo)
{
    ASSERT_NE(OpenRing(4, 3), nullptr);
    ASSERT_TRUE(Arrange({4, 2, 1, 3}));
    Frame();
    ASSERT_EQ(Solved(3), "true");
    // Segment 3 at the last place, its partner 4 after it across the join: 3 leaves.
    Click(At(3));
    // The other case moved the pair's second half. Here the first half leaves, so the partner has
    // to be looked for at the place after it, from 3 round to 0.
    Click(At(2));
    ASSERT_TRUE(m_griffin->IsBusy());
    for (const char* segment : {"segment3", "segment4"}) {
        EXPECT_EQ(GetPropertyValue(m_griffin->FindDescendant(segment)->GetProperties(), "solved"), "false") << segment;
        EXPECT_TRUE(IsObjectAnimationPlaying(m_griffin->FindDescendant(segment), "hide_glow")) << segment;
    }
}

TEST_F(GriffinTest, NoShuffleLeavesTheWholeRingInOrder)
{
    WriteModel("l4_1_mg_griffin", Ring(4));
    for (uint32_t seed = 1; seed <= 600; ++seed) {
        SeedRandom(seed);
        // Built directly and not opened on the stage: the shuffle is done once the constructor
        // returns, so no frames are needed and hundreds of seeds stay cheap.
        auto griffin = std::make_unique<MinigameL4Griffin>("l4_1_mg_griffin", nullptr);
        // The place of each segment, by number: in order when 2 follows 1 and 4 follows 3.
        int place[5] = {};
        const auto& slots = griffin->GetSlots();
        ASSERT_EQ(slots.size(), 4u);
        for (size_t i = 0; i < slots.size(); ++i)
            place[std::stoi(slots[i].Get()->GetName().substr(7))] = static_cast<int>(i);
        // The modulo accepts pairs across the join, so the four rotations of 1, 2, 3, 4 count as
        // solved, {2, 3, 4, 1} among them. That is 4 of 24 orders, which a plain shuffle would be
        // expected to hit within this many seeds.
        const bool inOrder = place[2] == (place[1] + 1) % 4 && place[4] == (place[3] + 1) % 4;
        ASSERT_FALSE(inOrder) << "seed " << seed;
    }
}

TEST_F(GriffinTest, TheFirstAndLastPlacesSwapInOneStepAcrossTheJoin)
{
    ASSERT_NE(OpenRing(4), nullptr);
    cGameObject* first = At(0);
    cGameObject* last = At(3);
    // Copied before the clicks, since the swap moves both objects and the keys are compared with
    // where they started.
    const cMatrix firstAt = first->GetTransform().m_localMatrix;
    const cMatrix lastAt = last->GetTransform().m_localMatrix;
    Click(first);
    EXPECT_EQ(m_griffin->GetSelected(), 0);
    EXPECT_TRUE(IsObjectAnimationPlaying(first, "select"));
    // The selected segment is not taken again.
    Click(first);
    EXPECT_EQ(m_griffin->GetSelected(), 0);
    EXPECT_FALSE(m_griffin->IsBusy());
    EXPECT_EQ(Plays("click"), 1u);
    // A zero time step starts the swap without advancing it, so the movers can be read at their
    // beginning.
    Click(last, 0.0f);
    ASSERT_TRUE(m_griffin->IsBusy());
    EXPECT_EQ(Plays("click"), 2u);
    // The last place's segment goes to place 0 lifted 100, the first's to place 3 lifted 200.
    const cKeyAnimator& toFirst = m_griffin->GetFirstMover();
    const cKeyAnimator& toLast = m_griffin->GetSecondMover();
    EXPECT_EQ(toFirst.target, last);
    EXPECT_EQ(toLast.target, first);
    // One step gives three keys: the start lifted, the goal lifted and the goal at its own depth.
    // Both movers share the times, and their different lifts keep the two segments 100 apart in
    // depth while they pass.
    ASSERT_EQ(toFirst.keys.size(), 3u);
    ASSERT_EQ(toLast.keys.size(), 3u);
    const float times[] = {0.0f, 0.11f, 0.22f};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(toFirst.keys[k].time, times[k], 1e-5f);
        EXPECT_NEAR(toLast.keys[k].time, times[k], 1e-5f);
    }
    EXPECT_FLOAT_EQ(toFirst.keys[0].matrix.m[12], lastAt.m[12]);
    EXPECT_FLOAT_EQ(toFirst.keys[0].matrix.m[14], lastAt.m[14] - 100.0f);
    EXPECT_FLOAT_EQ(toFirst.keys[1].matrix.m[12], firstAt.m[12]);
    EXPECT_FLOAT_EQ(toFirst.keys[1].matrix.m[14], firstAt.m[14] - 100.0f);
    EXPECT_FLOAT_EQ(toFirst.keys[2].matrix.m[14], firstAt.m[14]);
    EXPECT_FLOAT_EQ(toLast.keys[0].matrix.m[14], firstAt.m[14] - 200.0f);
    EXPECT_FLOAT_EQ(toLast.keys[2].matrix.m[12], lastAt.m[12]);
    // No click while the swap runs.
    Click(At(1), 0.05f);
    EXPECT_EQ(Plays("click"), 2u);
    ASSERT_TRUE(FramesUntil([this] { return !m_griffin->IsBusy(); }));
    // The slots have to be exchanged as well as the positions, or later clicks and pair checks
    // would go by the old order.
    EXPECT_EQ(At(0), last);
    EXPECT_EQ(At(3), first);
    EXPECT_NEAR(GetWorldPosition(last).x, Place(0, 4).x, 0.01f);
    EXPECT_EQ(m_griffin->GetSelected(), -1);
}
