// The inventory strip on a fixture panel: the profile first, the slots in arrival order, the
// arrows and scrolling, the hinted item, hover and selection, combining, the faults mended around
// counts, and panels that lack parts.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/objects/cheat_manager.h"
#include "game/core/inventory_query.h"
#include "game/core/scene_helpers.h"
#include "game/panel/inventory_panel.h"
#include "tests/game/panel/panel_test_support.h"
#include "tests/support/log_capture.h"

namespace {

class InventoryPanelTest : public cPanelTest {
protected:
    void SetUp() override
    {
        cPanelTest::SetUp();
        if (IsSkipped())
            return;
        OpenPanel();
    }
    void AddAll(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            Add(name);
    }
    // Frames until the scroll motion has ended.
    void FinishScroll() { ASSERT_TRUE(StepUntil([this] { return !m_panel->IsMotionPlaying(Strip().GetScrollMotion()); })); }
    // The pointer over the slot's middle.
    void PointAtSlot(cInventorySlot* slot)
    {
        GetObjectManager()->RefreshFlags(m_panel);
        const cMatrix& world = slot->GetTransform().m_worldMatrix;
        PointAt(world.m[12] + 40.0f, world.m[13] + 40.0f);
    }
    // A press of the primary button over the slot, then its release.
    void ClickSlot(cInventorySlot* slot)
    {
        PointAtSlot(slot);
        Step(0.0f, false);
        Step(0.0f, true);
        Step(0.0f, false);
    }
    void PressRight()
    {
        NextInput();
        GetInputManager()->m_tables[cInputManager::SLOT_MOUSE].m_current[1] = 0x80;
        Pass();
        NextInput();
        GetInputManager()->m_tables[cInputManager::SLOT_MOUSE].m_current[1] = 0;
        Pass();
    }
    bool Enabled(const char* arrow) { return m_panel->FindDescendant(arrow)->IsEnabled(); }

    const std::vector<std::string> kTen{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
};

}  // namespace

TEST_F(InventoryPanelTest, ItemsGoToTheProfileFirstAndToOneSlotEachInArrivalOrder)
{
    GetCurrentGameProfile()->ChangeInventoryCount("old", 1);
    AddAll({"key", "gem", "key"});
    EXPECT_EQ(Profile(), (std::vector<std::string>{"old=1", "key=2", "gem=1"}));
    EXPECT_EQ(Items(), (std::vector<std::string>{"key", "gem"}));
    EXPECT_EQ(Strip().FindSlot("key")->GetCount(), 2);
    // The pool gives its last-numbered slot first, at layout position 0.
    EXPECT_EQ(Strip().FindSlot("key")->GetName(), "inventory_9");
    EXPECT_FLOAT_EQ(Strip().FindSlot("key")->GetTransform().m_localMatrix.m[12], 100.0f);
    EXPECT_EQ(Strip().FindSlot(""), nullptr);

    // Ten slots: the eleventh item lives in the profile alone.
    AddAll({"c", "d", "e", "f", "g", "h", "i", "j", "k"});
    EXPECT_EQ(Items().size(), 10u);
    EXPECT_EQ(Profile().back(), "k=1");
    EXPECT_EQ(Strip().FindSlot("k"), nullptr);
}

TEST_F(InventoryPanelTest, TheEighthItemEnablesLeftAndScrollingPlaysItsMotionOncePerStep)
{
    AddAll({"a", "b", "c", "d", "e", "f", "g"});
    EXPECT_FALSE(Enabled("left"));
    EXPECT_FALSE(Enabled("right"));
    Add("h");
    EXPECT_TRUE(Enabled("left"));

    Strip().ScrollLeft();
    EXPECT_EQ(Strip().GetScrollPosition(), 1);
    EXPECT_EQ(Strip().GetScrollMotion(), "left1");
    EXPECT_TRUE(m_panel->IsMotionPlaying("left1"));
    EXPECT_TRUE(Enabled("right"));
    EXPECT_TRUE(Strip().IsBusy());
    // Ignored while the motion plays.
    Strip().ScrollLeft();
    Strip().ScrollRight();
    EXPECT_EQ(Strip().GetScrollPosition(), 1);
    FinishScroll();
    Step();
    EXPECT_FALSE(Strip().IsBusy());
    EXPECT_FALSE(Enabled("left")) << "8 - 1 left: no further";
    // The first slot has left the frame, the eighth has come in.
    EXPECT_FALSE(Strip().FindSlot("a")->IsVisibleInFrame());
    EXPECT_TRUE(Strip().FindSlot("h")->IsVisibleInFrame());

    // Ignored while the hint locks the strip.
    Strip().SetScrollLocked(true);
    Strip().ScrollRight();
    EXPECT_EQ(Strip().GetScrollPosition(), 1);
    Strip().SetScrollLocked(false);

    // Six or fewer left from position 1: the strip scrolls back by itself with "right1".
    Strip().RemoveItem("c", 1);
    EXPECT_EQ(Strip().GetScrollPosition(), 0);
    EXPECT_EQ(Strip().GetScrollMotion(), "right1");
    EXPECT_TRUE(m_panel->IsMotionPlaying("right1"));
}

TEST_F(InventoryPanelTest, AnArrowUnderTheRestingPointerScrollsOneStepPerMotionUnlessLocked)
{
    AddAll(kTen);
    Step();
    PointAt(25.0f, 25.0f);  // on "left"
    Strip().SetScrollLocked(true);
    for (int i = 0; i < 12; ++i)
        Step(0.1f);
    EXPECT_EQ(Strip().GetScrollPosition(), 0);
    Strip().SetScrollLocked(false);
    std::vector<int32_t> positions;
    for (int i = 0; i < 20; ++i) {
        Step(0.1f);
        positions.push_back(Strip().GetScrollPosition());
    }
    // One step at once, then one per finished 0.5 s motion, until 7 are left to show.
    EXPECT_EQ(positions.front(), 1);
    EXPECT_EQ(positions[3], 1);
    EXPECT_EQ(positions.back(), 3);
    EXPECT_FALSE(Enabled("left"));
}

TEST_F(InventoryPanelTest, AHintedItemScrollsIntoViewOneStepPerMotionAndNamesNoSlotHoldsClear)
{
    AddAll(kTen);
    Add("k");  // profile only
    Step();
    Strip().SetHintedItem("i");  // slot 8, two places past the frame
    EXPECT_EQ(Strip().GetScrollPosition(), 1);
    EXPECT_TRUE(Strip().IsBusy());
    Step(0.1f);
    EXPECT_EQ(Strip().GetScrollPosition(), 1) << "the first motion still plays";
    ASSERT_TRUE(StepUntil([this] { return !Strip().IsBusy(); }, 0.1f));
    EXPECT_EQ(Strip().GetScrollPosition(), 2);
    EXPECT_TRUE(Strip().FindSlot("i")->IsVisibleInFrame());
    EXPECT_EQ(Strip().GetHintedItem(), "");

    // No slot shows the eleventh item: forgotten at the next update, nothing waits for it.
    Strip().SetHintedItem("k");
    Step();
    EXPECT_EQ(Strip().GetHintedItem(), "");
    EXPECT_FALSE(Strip().IsBusy());

    // Nor one dropped while it was hinted (the hint kept the strip still meanwhile).
    Strip().SetScrollLocked(true);
    Strip().SetHintedItem("j");
    Step();
    EXPECT_EQ(Strip().GetHintedItem(), "j");
    Strip().RemoveItem("j", 1);
    Step();
    Step();
    EXPECT_EQ(Strip().GetHintedItem(), "");
    EXPECT_FALSE(Strip().IsBusy());
}

TEST_F(InventoryPanelTest, HoveringShowsTheItemsNameAndSelectingPutsItOnTheCursor)
{
    LoadItemPhrase("key", "Old key");
    AddAll({"key", "gem"});
    cCursorManager& cursor = m_panel->GetCursorManager();
    cInventorySlot* key = Strip().FindSlot("key");
    PointAtSlot(key);
    Step();
    EXPECT_EQ(cursor.GetTooltipText(), L"Old key");
    EXPECT_TRUE(Strip().HandledClick());
    PointAt(500.0f, 500.0f);
    Step();
    EXPECT_EQ(cursor.GetTooltipText(), L"");
    EXPECT_FALSE(Strip().HandledClick());

    ClickSlot(key);
    EXPECT_EQ(Strip().GetSelectedItemName(), "key");
    EXPECT_TRUE(key->IsSelected());
    ASSERT_NE(cursor.GetCursorItem(), nullptr);
    const cGSceneMeshNode* picture = cursor.GetCursorItem()->GetMeshNode();
    ASSERT_NE(picture, nullptr);
    EXPECT_FLOAT_EQ(picture->boundsMax.x, 40.0f) << "the picture of inventory.key";
    EXPECT_FLOAT_EQ(cursor.GetItemOffset().x, 30.0f);
    EXPECT_FLOAT_EQ(cursor.GetItemOffset().y, -40.0f);
    EXPECT_FLOAT_EQ(cursor.GetItemScale().z, 0.8f);

    // Another slot takes the selection; the right button lets go.
    ClickSlot(Strip().FindSlot("gem"));
    EXPECT_EQ(Strip().GetSelectedItemName(), "gem");
    EXPECT_FALSE(key->IsSelected());
    PressRight();
    EXPECT_EQ(Strip().GetSelectedItemName(), "");
    EXPECT_EQ(cursor.GetCursorItem(), nullptr);

    // Not while a click on a slot holds it in the same pass.
    PointAtSlot(key);
    Step();
    NextInput();
    SetButton(true);
    GetInputManager()->m_tables[cInputManager::SLOT_MOUSE].m_current[1] = 0x80;
    Pass();
    EXPECT_EQ(Strip().GetSelectedItemName(), "key");
}

TEST_F(InventoryPanelTest, DialoguesHoldSlotClicksAndTheCheatClickTakesOneAway)
{
    AddAll({"key", "gem"});
    Add("gem");
    cPanelDialog& dialog = *m_companions.dialog;
    dialog.active = true;
    ClickSlot(Strip().FindSlot("key"));
    EXPECT_EQ(Strip().GetSelectedItemName(), "") << "several lines";
    dialog.singleLine = true;
    ClickSlot(Strip().FindSlot("key"));
    EXPECT_EQ(Strip().GetSelectedItemName(), "key") << "a one-line remark";
    dialog.active = false;
    PressRight();

    GetCheatManager()->SetEnabled(true, false, false);
    uint8_t* modifiers = GetInputManager()->m_tables[cInputManager::SLOT_MODIFIERS].m_current;
    cInventorySlot* gem = Strip().FindSlot("gem");
    PointAtSlot(gem);
    Step();
    NextInput();
    modifiers[1] = modifiers[2] = 0x80;  // Alt and Ctrl
    SetButton(true);
    Pass();
    EXPECT_EQ(gem->GetCount(), 1);
    EXPECT_EQ(Profile(), (std::vector<std::string>{"key=1", "gem=1"}));
    EXPECT_EQ(Strip().GetSelectedItemName(), "");
    modifiers[1] = modifiers[2] = 0;
}

TEST_F(InventoryPanelTest, CombiningThreeFliesTwoOntoTheLeftmostWhichThenShowsTheResult)
{
    AddAll({"x", "a", "b", "c"});
    Step();
    cInventorySlot* a = Strip().FindSlot("a");
    cInventorySlot* b = Strip().FindSlot("b");
    Strip().Combine({{"item", "gem#3"}, {"item", "c"}, {"item", "b"}, {"item", "a"}});
    // The profile has the result at once; the strip once the slots have arrived.
    EXPECT_EQ(Profile(), (std::vector<std::string>{"x=1", "gem=3"}));
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "combine"), 1u);
    EXPECT_TRUE(Strip().GetCombineEffect()->IsVisible());
    EXPECT_EQ(Strip().GetCombineEffect()->GetParent(), a);
    EXPECT_EQ(a->GetItemName(), "a");
    ASSERT_TRUE(StepUntil([this] { return Items().size() == 2; }));
    Step();
    EXPECT_EQ(Items(), (std::vector<std::string>{"x", "gem"}));
    EXPECT_EQ(a->GetItemName(), "gem");
    EXPECT_EQ(a->GetCount(), 3);
    EXPECT_FALSE(b->IsVisible());
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "combine"), 1u);

    // One ingredient on the strip turns at once; none changes nothing, in the profile either.
    Strip().Combine({{"item", "key"}, {"item", "x"}});
    EXPECT_EQ(Items(), (std::vector<std::string>{"key", "gem"}));
    EXPECT_EQ(Profile(), (std::vector<std::string>{"gem=3", "key=1"}));
    Strip().Combine({{"item", "map"}, {"item", "y"}});
    EXPECT_EQ(Items(), (std::vector<std::string>{"key", "gem"}));
    EXPECT_EQ(Profile(), (std::vector<std::string>{"gem=3", "key=1"}));
}

TEST_F(InventoryPanelTest, ACombineTargetThatGoesAwayMidFlightIsSkippedWhenTheStripSettles)
{
    AddAll({"a", "b"});
    Step();
    cInventorySlot* a = Strip().FindSlot("a");
    Strip().Combine({{"item", "gem"}, {"item", "a"}, {"item", "b"}});
    Step(0.1f);
    delete a;
    ASSERT_TRUE(StepUntil([this] { return Items().empty(); }));
    Step();
    EXPECT_FALSE(Strip().IsBusy());
    EXPECT_EQ(Profile(), std::vector<std::string>{"gem=1"});
}

TEST_F(InventoryPanelTest, CountsNeverGoBelowWhatIsHeldNorShowAnItemTheProfileLacks)
{
    cLogCapture log;
    AddAll({"key", "gem"});
    Add("key");
    // Removing more than is held takes what there is: the entry goes, nothing calls it held.
    Strip().RemoveItem("key", 5);
    EXPECT_EQ(Profile(), std::vector<std::string>{"gem=1"});
    EXPECT_FALSE(HasInventoryItem("key", 0));
    EXPECT_EQ(Strip().FindSlot("key"), nullptr);

    // A count of 0 ("#" without digits) or a negative one for an item not held adds nothing.
    Add("coin", 0);
    Add("map", -1);
    Add("", 2);
    EXPECT_EQ(Profile(), std::vector<std::string>{"gem=1"});
    EXPECT_EQ(Items(), std::vector<std::string>{"gem"});
    EXPECT_EQ(log.Count("item \"coin\" with the count 0 is not added"), 1u);
    EXPECT_EQ(log.Count("item \"map\" with the count -1 is not added"), 1u);
    EXPECT_EQ(log.Count("item \"\" with the count 2 is not added"), 1u);

    // A negative one lowers a held item, by at most what is held.
    Add("gem", 3);
    Add("gem", -1);
    EXPECT_EQ(Profile(), std::vector<std::string>{"gem=3"});
    EXPECT_EQ(Strip().FindSlot("gem")->GetCount(), 3);
    Add("gem", -9);
    EXPECT_TRUE(Profile().empty());
    EXPECT_EQ(Strip().FindSlot("gem"), nullptr);
    Strip().RemoveItem("gem", 1);
    EXPECT_TRUE(Profile().empty());
}

TEST_F(InventoryPanelTest, RestoringRebuildsTheStripInTheStoredOrderAndDropsEmptyEntries)
{
    cGameProfile* profile = GetCurrentGameProfile();
    profile->m_inventory = {{"gem!5", 2}, {"key", 1}, {"broken", -2}, {"coin!", 3}};
    m_panel->RestoreFromProfile();
    EXPECT_EQ(Items(), (std::vector<std::string>{"gem!5", "key", "coin!"}));
    EXPECT_EQ(Profile(), (std::vector<std::string>{"gem!5=2", "key=1", "coin!=3"}));
    EXPECT_EQ(LabelText(Strip().FindSlot("gem!5")), L"2/5");
    EXPECT_FALSE(m_panel->IsItemFlying());
}

TEST_F(InventoryPanelTest, ThePanelTreeUnderThePointerSkipsClearTransparentHiddenAndDisabledParts)
{
    cGameObject* frame = m_panel->FindDescendant("cut_frame");
    PointAt(400.0f, 400.0f);
    EXPECT_TRUE(m_panel->IsMouseOverPanel());
    PointAt(400.0f, 900.0f);
    EXPECT_FALSE(m_panel->IsMouseOverPanel());
    PointAt(400.0f, 400.0f);
    struct cCase {
        const char* what;
        std::function<void(bool)> set;
    };
    cGameObject* strip = m_panel->FindDescendant("inv_panel");
    for (const cCase& c : {cCase{"clear", [strip](bool on) { strip->GetTransform().m_color[3] = on ? 0.0f : 1.0f; }},
                           cCase{"transparent", [strip](bool on) { SetPropertyValue(strip->GetProperties(), "transparent", on ? "true" : "false"); }},
                           cCase{"hidden", [strip](bool on) { strip->SetVisible(!on); }},
                           cCase{"disabled", [strip](bool on) { strip->SetEnabled(!on); }}}) {
        c.set(true);
        EXPECT_FALSE(m_panel->IsMouseOverPanel()) << c.what;
        c.set(false);
        EXPECT_TRUE(m_panel->IsMouseOverPanel()) << c.what;
    }
    (void)frame;
}

// Panels without some of the strip's parts.
class InventoryPartsTest : public cPanelTest {};

TEST_F(InventoryPartsTest, WithoutSlotsOrCutFrameItemsLiveInTheProfileAndWithoutTheStripNoArrows)
{
    OpenPanel("<m><object name=\"inv_panel\"><object name=\"left\"/><object name=\"right\"/></object></m>");
    Add("key");
    EXPECT_EQ(Profile(), std::vector<std::string>{"key=1"});
    EXPECT_TRUE(Items().empty());
    EXPECT_TRUE(Strip().GetAllSlots().empty());
}

TEST_F(InventoryPartsTest, WithoutTheStripThereAreNoArrowsAndWithoutTheCentreFlightsEndAtTheSlot)
{
    OpenPanel(StripPanel(10, false, false));
    EXPECT_EQ(Strip().GetLeftArrow(), nullptr);
    EXPECT_EQ(Strip().GetRightArrow(), nullptr);
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"})
        Add(name);
    EXPECT_TRUE(m_panel->FindDescendant("left")->IsEnabled()) << "left alone";
    Strip().ScrollLeft();
    EXPECT_EQ(Strip().GetScrollPosition(), 1);
    Strip().RemoveItem("a", 1);
    EXPECT_EQ(Strip().GetScrollPosition(), 1) << "no arrow update scrolls back";

    cInventoryItemDesc desc;
    desc.m_name = "key";
    desc.m_count = 1;
    desc.m_fly = true;
    Strip().AddItem(desc);
    cInventorySlot* slot = Strip().FindSlot("key");
    ASSERT_NE(slot, nullptr);
    EXPECT_FALSE(slot->IsVisibleInFrame());
    const cTransformKey& last = slot->GetItemVisual()->GetFlights().at(0).m_animator.keys.back();
    EXPECT_FLOAT_EQ(last.matrix.m[12], CurrentWorldMatrix(slot->GetItemVisual()).m[12]);
}
