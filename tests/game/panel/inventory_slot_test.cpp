// One place of the strip: its count label, the item's flights into it (from the scene, from the
// item window, through the screen centre, towards the frame's centre), its drop at 0, its input
// and its drawing.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/render/graphics.h"
#include "game/panel/inventory_slot.h"
#include "tests/game/panel/panel_test_support.h"

namespace {

// Drives single slots of a ten-slot strip and checks their labels, flight keys, events and
// drawing. SetUp opens the panel, and each test then either fills a slot directly or sends an item
// in through the strip with Fly. Flight tests read the animator keys straight after the start,
// before a step can end the flight, and some then step frames to watch it run out. The panel, the
// event log and the graphics state are shared within a test, so the order of steps and of reading
// events matters.
class InventorySlotTest : public cPanelTest {
protected:
    void SetUp() override
    {
        cPanelTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked about
        // here before the panel is built on a stage that was not set up.
        if (IsSkipped())
            return;
        OpenPanel();
    }
    // The item added with a flight from (500, 600) of that source; its slot.
    cInventorySlot* Fly(const std::string& name, const std::string& source = "", bool noFadeIn = false)
    {
        cInventoryItemDesc desc;
        desc.m_name = name;
        desc.m_count = 1;
        desc.m_sourceName = source;
        desc.m_noFadeIn = noFadeIn;
        desc.m_fly = true;
        // The keys are not expected to keep this depth of 7: they are compared with the item
        // visual's own depth.
        desc.m_start.MakeTranslation({500.0f, 600.0f, 7.0f});
        Strip().AddItem(desc);
        return Strip().FindSlot(name);
    }
    // The reference points into the running flight, so it must not be used once the flight has
    // been removed. With no flight, at(0) throws.
    static const std::vector<cTransformKey>& Keys(cInventorySlot* slot)
    {
        return slot->GetItemVisual()->GetFlights().at(0).m_animator.keys;
    }
    static float Distance(const cMatrix& a, const cMatrix& b)
    {
        return (a.GetTranslation() - b.GetTranslation()).Length();
    }
};

}  // namespace

// The cases share one slot, so SetItem must also hide the label the case before left showing. A
// mark without a number gives target -1 and a label that stays blank at 1 and reads "2" at 2;
// "gem!5" gives 5 and "1/5".
TEST_F(InventorySlotTest, TheLabelShowsTheCountAgainstTheTargetAfterTheExclamationMark)
{
    cInventorySlot* slot = Strip().GetAllSlots().at(0);
    struct cCase {
        const char* name;
        int32_t target;
        std::vector<std::pair<bool, std::wstring>> labels;  // after 1, 2 of it: shown, text
    };
    for (const cCase& c : {cCase{"key", 0, {{false, L""}, {false, L""}}},
                           cCase{"coin!", -1, {{true, L""}, {true, L"2"}}},
                           cCase{"!coin", -1, {{true, L""}, {true, L"2"}}},
                           cCase{"gem!5", 5, {{true, L"1/5"}, {true, L"2/5"}}}}) {
        slot->SetItem(c.name);
        EXPECT_EQ(slot->GetTargetCount(), c.target) << c.name;
        EXPECT_FALSE(slot->GetCountLabel()->IsVisible()) << c.name;
        for (size_t i = 0; i < c.labels.size(); ++i) {
            slot->ChangeCount(kIdentityMatrix, false, 1);
            EXPECT_EQ(slot->GetCountLabel()->IsVisible(), c.labels[i].first) << c.name << " " << i;
            // The text is compared only while the label shows, so the texts listed for "key" are
            // placeholders.
            if (c.labels[i].first) {
                EXPECT_EQ(LabelText(slot), c.labels[i].second) << c.name << " " << i;
            }
        }
    }
}

TEST_F(InventorySlotTest, AFlightFromTheSceneFadesInTravelsAt800AndLandsWhereTheSlotIs)
{
    cInventorySlot* slot = Fly("key");
    ASSERT_NE(slot, nullptr);
    GetObjectManager()->RefreshFlags(m_panel);
    const cMatrix own = slot->GetItemVisual()->GetTransform().m_worldMatrix;
    const std::vector<cTransformKey>& keys = Keys(slot);
    ASSERT_EQ(keys.size(), 4u);
    const float d = Distance(keys[1].matrix, keys[2].matrix);
    EXPECT_NEAR(d, std::sqrt(400.0f * 400.0f + (600.0f - 37.7247f) * (600.0f - 37.7247f)), 1e-3f);
    // Fade in for 0.2 s on the spot, travel at 800 a second, then vanish within 0.001 s at the
    // slot. Here d is about 690, so the item arrives at about 1.063 s.
    const float times[] = {0.0f, 0.2f, 0.2f + d / 800.0f, 0.2f + d / 800.0f + 0.001f};
    const float alphas[] = {0.0f, 1.0f, 1.0f, 0.0f};
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_NEAR(keys[i].time, times[i], 1e-5f) << i;
        EXPECT_FLOAT_EQ(keys[i].colour.a, alphas[i]) << i;
        // One depth, the item visual's own, from start to end.
        EXPECT_FLOAT_EQ(keys[i].matrix.m[14], own.m[14]) << i;
    }
    EXPECT_FLOAT_EQ(keys[0].matrix.m[12], 500.0f);
    EXPECT_FLOAT_EQ(keys[0].matrix.m[13], 600.0f);
    EXPECT_FLOAT_EQ(keys[3].matrix.m[12], own.m[12]);
    EXPECT_FLOAT_EQ(keys[3].matrix.m[13], 37.7247f);
    EXPECT_TRUE(Strip().IsItemFlying());

    // The trail plays while it flies; the slot draws the item only once it has landed.
    const cGameObject* trail = slot->GetItemVisual()->GetFlights().at(0).m_trail.get();
    ASSERT_NE(trail, nullptr);
    EXPECT_TRUE(trail->IsAnimationPlaying("i_spy_trail"));
    float flown = 0.0f;
    // The 5 s limit turns a flight that never ends into a failure instead of a hang.
    while (!slot->GetItemVisual()->GetFlights().empty() && flown < 5.0f) {
        EXPECT_FALSE(slot->IsItemShown()) << flown;
        Step(0.05f);
        flown += 0.05f;
    }
    EXPECT_TRUE(slot->IsItemShown());
    // Whole steps of 0.05 s overshoot the end, about 1.10 against 1.064, hence the tolerance of
    // just over two steps. It reads times, not keys, because the flight that held the keys is
    // gone.
    EXPECT_NEAR(flown, times[3], 0.11f);
    EXPECT_FALSE(Strip().IsItemFlying());
    EXPECT_FALSE(slot->GetItemVisual()->IsVisible());
}

// Without the fade there is no transparent first key, so three keys remain and the arrival comes
// 0.2 s earlier.
TEST_F(InventorySlotTest, AFlightFromTheItemWindowStartsFullyVisible)
{
    cInventorySlot* slot = Fly("key", "", true);
    const std::vector<cTransformKey>& keys = Keys(slot);
    ASSERT_EQ(keys.size(), 3u);
    const float d = Distance(keys[0].matrix, keys[1].matrix);
    EXPECT_FLOAT_EQ(keys[0].time, 0.0f);
    EXPECT_FLOAT_EQ(keys[0].colour.a, 1.0f);
    EXPECT_NEAR(keys[1].time, d / 800.0f, 1e-5f);
    EXPECT_NEAR(keys[2].time, d / 800.0f + 0.001f, 1e-5f);
}

TEST_F(InventorySlotTest, APresentationFlightGrowsAtTheScreenCentrePulsesTwiceAndFliesOn)
{
    cInventorySlot* slot = Fly("key", "center");
    const std::vector<cTransformKey>& keys = Keys(slot);
    ASSERT_EQ(keys.size(), 9u);
    const float d = Distance(keys[1].matrix, keys[7].matrix);
    // The leg to the centre takes half the time of the direct way from start to slot, whatever its
    // own length. For d = 690 the centre is reached at about 0.63 s, the pulses end at 1.43 s and
    // the item lands at 2.36 s.
    const float centre = 0.2f + d / 1600.0f;
    const float times[] = {0.0f, 0.2f, centre, centre + 0.2f, centre + 0.4f, centre + 0.6f, centre + 0.8f,
                           1.5f + d / 800.0f, 1.5f + d / 800.0f + 0.001f};
    const float scales[] = {1, 1, 4, 3.6f, 4, 3.6f, 4, 1, 1};
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_NEAR(keys[i].time, times[i], 1e-4f) << i;
        EXPECT_NEAR(keys[i].matrix.m[0], scales[i], 1e-5f) << i;
        EXPECT_NEAR(keys[i].matrix.m[5], scales[i], 1e-5f) << i;
    }
    // The growth is flat: x and y reach 4 while z keeps its scale of 1.
    for (size_t i = 2; i <= 6; ++i)
        EXPECT_FLOAT_EQ(keys[i].matrix.m[10], 1.0f) << i;
    EXPECT_FLOAT_EQ(keys[2].matrix.m[12], 512.0f);
    EXPECT_FLOAT_EQ(keys[2].matrix.m[13], 384.0f);
    EXPECT_FLOAT_EQ(keys[2].matrix.m[14], keys[7].matrix.m[14]);

    // Flying until it reaches the centre, though the flight goes on.
    float flown = 0.0f;
    while (Strip().IsItemFlying() && flown < 5.0f) {
        Step(0.05f);
        flown += 0.05f;
    }
    EXPECT_NEAR(flown, centre, 0.11f);
    EXPECT_FALSE(slot->GetItemVisual()->GetFlights().empty());
    // The source name the flight was started with has been cleared by the time the centre is
    // reached.
    EXPECT_TRUE(slot->GetItemVisual()->GetFlights().at(0).m_sourceName.empty());
}

// Seven items fill x 100 to 700, so the eighth slot lies at 800, past the frame's right edge at
// 785. The flight ends at the x of the frame's "center", 440, but keeps the slots' row: y is
// 37.7247, not the centre's 60.
TEST_F(InventorySlotTest, ASlotOutsideTheCutFrameReceivesItsFlightAtTheFramesCentre)
{
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g"})
        Add(name);
    cInventorySlot* eighth = Fly("key");
    ASSERT_NE(eighth, nullptr);
    EXPECT_FALSE(eighth->IsVisibleInFrame());
    const cTransformKey& last = Keys(eighth).back();
    EXPECT_FLOAT_EQ(last.matrix.m[12], 440.0f);
    EXPECT_FLOAT_EQ(last.matrix.m[13], 37.7247f);
}

TEST_F(InventorySlotTest, ACountThroughZeroDropsOnceAndAnEmptySlotIgnoresThePointer)
{
    cInventorySlot* slot = Strip().GetAllSlots().at(0);
    m_events.Watch(slot, {"drop", "select", "click"});
    slot->SetItem("key");
    // The item was set on the slot directly, not through the strip, so the test shows the slot and
    // refreshes the flags itself before pointing at it.
    slot->SetVisible(true);
    GetObjectManager()->RefreshFlags(m_panel);
    const float x = slot->GetTransform().m_worldMatrix.m[12] + 10.0f;
    const float y = slot->GetTransform().m_worldMatrix.m[13] + 10.0f;
    PointAt(x, y);
    Step(0.0f, true);
    EXPECT_TRUE(m_events.Take().empty()) << "count 0";
    EXPECT_FALSE(slot->IsHovered());

    slot->ChangeCount(kIdentityMatrix, false, 2);
    // The button is still down from the press at count 0. It must be released for one pass so that
    // the next press counts as a new click; each of the two passes gives a "select".
    NextInput();
    SetButton(false);
    Pass();
    NextInput();
    SetButton(true);
    Pass(0.5f);
    EXPECT_EQ(m_events.Take(), (std::vector<std::string>{"select inventory_0", "select inventory_0",
                                                          "click inventory_0"}));
    EXPECT_TRUE(slot->IsHovered());
    EXPECT_FLOAT_EQ(slot->GetHoverScale(), 1.12f);

    // 2 - 5 would be -3; the count stops at 0, and the item's model goes with it.
    slot->ChangeCount(kIdentityMatrix, false, -5);
    EXPECT_EQ(slot->GetCount(), 0);
    EXPECT_EQ(slot->GetItemModel(), nullptr);
    // From 0 it falls no further and drops no second time.
    slot->ChangeCount(kIdentityMatrix, false, -1);
    // The events of both calls are read together, so a second drop from the -1 would show up here.
    EXPECT_EQ(m_events.Take(), std::vector<std::string>{"drop inventory_0"});
}

TEST_F(InventorySlotTest, DrawingTheItemAndItsFlightsKeepsTheScissorState)
{
    cInventorySlot* landed = Strip().GetAllSlots().at(0);
    Add("gem");
    landed = Strip().FindSlot("gem");
    cInventorySlot* flying = Fly("key");
    ASSERT_TRUE(landed->IsItemShown());
    GetObjectManager()->RefreshFlags(m_panel);
    // The item is centred on its bounds at the slot's place and grown by the hover scale.
    const cMatrix world = landed->GetItemWorldMatrix();
    // The shift of 10 is half the gem's 20. Nothing points at the slot, so the scale is still 1.
    EXPECT_FLOAT_EQ(world.m[12], landed->GetTransform().m_worldMatrix.m[12] - 10.0f);
    EXPECT_FLOAT_EQ(world.m[0], 1.0f);
    cGraphics* graphics = GetGraphics();
    // Both states are tried, since drawing that simply left the test off would pass with false
    // alone.
    for (bool scissor : {true, false}) {
        graphics->SetScissorTest(scissor);
        landed->Draw();
        EXPECT_EQ(graphics->IsScissorTestOn(), scissor);
        flying->GetItemVisual()->Draw();
        EXPECT_EQ(graphics->IsScissorTestOn(), scissor);
    }
    graphics->SetScissorTest(false);
}
