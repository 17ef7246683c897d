// The death door in a working location: figures from the inventory fill the first free position
// of their kind in the clicked slot and leave the inventory in the next update, figures outside
// the solution are carried to other slots, the exact solution opens the door, and the state
// string keeps the nine positions.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/core/game_main_form.h"
#include "game/core/pointer_support.h"
#include "game/puzzles/hc_ce_l3_death_door.h"
#include "tests/game/puzzles/puzzle_test_support.h"

namespace {

// Slot s spans x 200 s .. 200 s + 180; its position p spans y 60 p .. 60 p + 50.
std::vector<cHitRect> SlotRects()
{
    std::vector<cHitRect> rects;
    // Neighbouring rectangles do not touch: position 2 of slot 1 spans x 200 to 380 and y 120 to
    // 170, with 20 units free between slots and 10 between positions.
    for (int s = 0; s < 3; ++s)
        for (int p = 0; p < 3; ++p)
            rects.push_back({"slot" + std::to_string(s) + std::to_string(p), 200.0f * s, 60.0f * p, 200.0f * s + 180.0f,
                             60.0f * p + 50.0f});
    return rects;
}

// Positions 0, 1, 2 take the skull, the bird and the moon; the solution is slot00, slot11, slot22.
std::string DoorScene()
{
    std::string slots;
    for (int s = 0; s < 3; ++s)
        for (int p = 0; p < 3; ++p) {
            // The slot comes first, then the position: "slot12" is position 2 of slot 1. The same
            // name links the object to its rectangle from SlotRects.
            const std::string name = "slot" + std::to_string(s) + std::to_string(p);
            // Each position has a figure, but only those with equal slot and position number get a
            // "hilight". The highlight checks in the tests therefore stay with slot00, slot11 and
            // slot22.
            slots += "<object name=\"" + name + "\" collision=\"hits." + name + "\" motion=\"clips.still\">" +
                     Clip("lite_on", 0.3f) + "<object name=\"figure\"/>" +
                     (s == p ? "<object name=\"hilight\"/>" : "") + "</object>";
        }
    // slot_0 to slot_2 name the item for a position number, the same in each slot. A bird fits
    // position 1 of any slot, though it belongs to the solution in slot 1 alone.
    return "<hc_ce_l3_death_door name=\"door\" click_enable=\"true\" tooltip=\"true\" slot_0=\"skull\" slot_1=\"bird\" "
           "slot_2=\"moon\" motion=\"clips.still\">" + Clip("open_door", 1.0f) + slots + "</hc_ce_l3_death_door>";
}

class DeathDoorTest : public cPuzzleTest {
protected:
    void SetUp() override
    {
        cPuzzleTest::SetUp();
        // Returns here too when the base class has skipped the test, since a skip ends just the
        // function it is called in.
        if (IsSkipped())
            return;
        UseHits(SlotRects());
        UseSounds({"glass_put", "stone-stroke"});
        GetObjectManager()->RegisterType("hc_ce_l3_death_door", &CreateObjectOfType<HcCeL3DeathDoor>);
        // The skull has no picture: it is carried by name alone.
        WriteScene("inventory", "<m><object name=\"bird\"/><object name=\"moon\"/></m>");
    }
    HcCeL3DeathDoor* Open()
    {
        m_location = OpenLocation("ce_l3", DoorScene());
        m_door = FindPuzzle<HcCeL3DeathDoor>(m_location, "door");
        return m_door;
    }
    // A press (and release) on a position of slot s.
    void ClickSlot(int slot, int position = 0, const std::function<void()>& afterInput = {})
    {
        // The centre of a 180 by 50 rectangle: slot 2, position 1 gives x 490, y 85.
        Point(200.0f * slot + 90.0f, 60.0f * position + 25.0f);
        Button(true);
        Frame(0.1f, afterInput);
        Button(false);
        // The frame after the press matters beyond the release: a placed figure leaves the
        // inventory, and a dropped one loses its picture, in an update after the click.
        Frame();
    }
    void Place(const std::string& item, int slot)
    {
        // The held item is set by hand and cleared by hand afterwards, whether the slot took it or
        // not. Left in place, it would make the next click another attempt to place it.
        Panel().m_inventory.m_held = item;
        ClickSlot(slot);
        Panel().m_inventory.m_held.clear();
    }
    const DeathDoorPosition& At(int slot, int position) const { return m_door->GetSlots()[slot][position]; }
    // Nine characters from the live slots, slot by slot, so slot s and position p sit at index 3 s
    // + p: "----*----" is slot11. Unlike Saved, it still shows the figures when the door is open.
    std::string Occupancy() const
    {
        std::string text;
        for (const auto& slot : m_door->GetSlots())
            for (const DeathDoorPosition& position : slot)
                text += position.m_occupied ? '*' : '-';
        return text;
    }
    std::string Saved() const
    {
        std::string state;
        m_door->SaveState(state);
        return state;
    }

    cLocationForm* m_location = nullptr;
    HcCeL3DeathDoor* m_door = nullptr;
};

TEST_F(DeathDoorTest, AFigureFromTheInventoryFillsTheFirstFreePositionOfItsKindAndLeavesTheInventoryNextUpdate)
{
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(m_door->GetSlots().size(), 3u);
    EXPECT_EQ(Occupancy(), "---------");
    EXPECT_FALSE(At(0, 0).m_figure->IsVisible());
    EXPECT_FALSE(At(0, 0).m_highlight->IsVisible());

    Panel().m_inventory.m_held = "bird";
    Point(90.0f, 25.0f);  // on slot00: the slot counts, not the position
    Button(true);
    std::vector<std::string> atInput;
    // The journal is copied between input and update. It is empty there, which shows that the
    // click itself does not yet touch the inventory.
    Frame(0.1f, [&] { atInput = Journal().lines; });
    EXPECT_TRUE(atInput.empty());
    EXPECT_EQ(Journal().Take(), (std::vector<std::string>{"stop", "remove bird 1"}));
    // The click was on position 0, but a bird goes to position 1, so slot01 is filled.
    EXPECT_EQ(Occupancy(), "-*-------");
    EXPECT_TRUE(At(0, 1).m_figure->IsVisible());
    EXPECT_EQ(Plays("glass_put"), 1u);
    EXPECT_EQ(Variable("ce_l3.l3_2_door_start"), "true");
    Button(false);
    Frame();

    // Overwrites the flag with a marker: a second write of "true" by the moon would show.
    Variable("ce_l3.l3_2_door_start") = "seen";
    Place("moon", 2);
    EXPECT_EQ(Variable("ce_l3.l3_2_door_start"), "seen");  // set once
    EXPECT_EQ(Plays("stone-stroke"), 1u);                    // slot22 is highlighted
    EXPECT_TRUE(At(2, 2).m_highlight->IsVisible());

    // An item no free position of the slot takes stays in the inventory.
    Place("bird", 0);
    EXPECT_EQ(Occupancy(), "-*------*");
    // Take has emptied the journal before, so these are the lines since the first bird. The
    // refused second bird adds none.
    EXPECT_EQ(Journal().Take(), (std::vector<std::string>{"stop", "remove moon 1"}));
}

TEST_F(DeathDoorTest, AFigureOutsideTheSolutionIsCarriedToAnotherSlot)
{
    ASSERT_NE(Open(), nullptr);
    Place("bird", 0);
    Journal().Take();

    // The bird lies in slot01 and its solution is slot11, so it may be picked up.
    ClickSlot(0, 1);
    EXPECT_EQ(m_door->GetCarriedName(), "bird");
    EXPECT_EQ(m_door->GetSourceSlot(), 0);
    EXPECT_TRUE(At(0, 1).m_occupied);  // still counted where it came from
    EXPECT_FALSE(At(0, 1).m_figure->IsVisible());
    // The saved string agrees: a figure on the pointer is stored at the place it came from.
    EXPECT_EQ(Saved(), "-*-------");
    cGameObject* carried = m_door->GetCarriedObject();
    ASSERT_NE(carried, nullptr);
    // The picture hangs on the game's main form rather than on the door, which is why the test for
    // a missing game form exists.
    EXPECT_EQ(carried->GetParent(), GetGameMainForm());
    Point(333.0f, 444.0f);
    Frame();
    EXPECT_EQ(GetWorldPosition(carried), (cVector3{333.0f, 444.0f, -1750.0f}));

    // Aimed at position 0 of slot 1, yet the bird lands in slot11, index 4. That is its solution
    // position, hence the sound of the highlight.
    ClickSlot(1);
    EXPECT_EQ(Occupancy(), "----*----");
    EXPECT_EQ(Plays("stone-stroke"), 1u);
    EXPECT_EQ(m_door->GetCarriedName(), "");
    EXPECT_EQ(m_door->GetCarriedObject(), nullptr);  // deleted by the game form's update
    EXPECT_TRUE(Journal().lines.empty());             // nothing more from the inventory

    // A figure in a solution position stays.
    ClickSlot(1, 1);
    EXPECT_EQ(m_door->GetCarriedName(), "");
    // So does nothing at an empty position.
    ClickSlot(2, 0);
    EXPECT_EQ(m_door->GetCarriedName(), "");
}

TEST_F(DeathDoorTest, ACarriedFigureGoesBackOutsideTheSlotsOnItsSourceOrWhenTheTargetIsTaken)
{
    ASSERT_NE(Open(), nullptr);
    Place("bird", 0);
    Place("bird", 2);
    // Two birds at once, at index 1 and 7. Neither is in slot 1, so both can be moved, and slot 2
    // can refuse the other one.
    ASSERT_EQ(Occupancy(), "-*-----*-");

    struct cRow {
        const char* what;
        float x;
        float y;
    };
    // The slots end at x 580 and y 170, so (900, 900) misses them. (110, 140) lies on slot02,
    // which is free, but it belongs to the source slot, and that alone sends the figure home.
    for (const cRow& row : {cRow{"outside every slot", 900.0f, 900.0f}, cRow{"on its source slot", 110.0f, 140.0f}}) {
        SCOPED_TRACE(row.what);
        ClickSlot(0, 1);
        ASSERT_EQ(m_door->GetCarriedName(), "bird");
        Point(row.x, row.y);
        Button(true);
        Frame();
        Button(false);
        Frame();
        EXPECT_EQ(m_door->GetCarriedName(), "");
        EXPECT_EQ(Occupancy(), "-*-----*-");
        EXPECT_TRUE(At(0, 1).m_figure->IsVisible());
    }

    // Slot 2's bird position is taken: the figure stays on the pointer.
    ClickSlot(0, 1);
    ClickSlot(2);
    EXPECT_EQ(m_door->GetCarriedName(), "bird");
    EXPECT_NE(m_door->GetCarriedObject(), nullptr);
    EXPECT_EQ(Occupancy(), "-*-----*-");
}

TEST_F(DeathDoorTest, OneFigureBeyondTheSolutionKeepsTheDoorShut)
{
    ASSERT_NE(Open(), nullptr);
    Place("skull", 0);
    Place("bird", 1);
    Place("bird", 0);
    // With the moon all three solution positions are filled, but the bird in slot01 is one too
    // many. The match has to be exact in both directions.
    Place("moon", 2);
    EXPECT_EQ(Occupancy(), "**--*---*");
    EXPECT_EQ(m_door->GetState(), HcCeL3DeathDoor::kPlaying);
    EXPECT_FALSE(IsObjectAnimationPlaying(m_door, "open_door"));
}

TEST_F(DeathDoorTest, TheDoorOpensAfterItsClipOrAtOnceWhenLeft)
{
    ASSERT_NE(Open(), nullptr);
    Place("skull", 0);
    Place("bird", 1);
    Place("moon", 2);
    EXPECT_EQ(m_door->GetState(), HcCeL3DeathDoor::kOpening);
    EXPECT_TRUE(IsObjectAnimationPlaying(m_door, "open_door"));
    // Half of the 1.0 s clip: the flag must wait for its end. The next 0.7 s bring the total to
    // 1.2 s.
    Run(0.5f);
    EXPECT_EQ(Variable("ce_l3.l3_2_door_unlocked"), "");
    Run(0.7f);
    EXPECT_EQ(m_door->GetState(), HcCeL3DeathDoor::kOpen);
    EXPECT_EQ(Variable("ce_l3.l3_2_door_unlocked"), "true");
    // The open door hides its figures and highlights, including those of the solution.
    EXPECT_FALSE(At(1, 1).m_figure->IsVisible());
    EXPECT_FALSE(At(1, 1).m_highlight->IsVisible());
    EXPECT_EQ(Saved(), "");  // an open door writes nothing
    ClickSlot(1, 1);
    EXPECT_EQ(m_door->GetCarriedName(), "");
    EXPECT_FALSE(m_door->IsHintAvailable());
}

TEST_F(DeathDoorTest, LeavingDuringTheOpeningOpensAtOnce)
{
    ASSERT_NE(Open(), nullptr);
    Place("skull", 0);
    Place("bird", 1);
    Place("moon", 2);
    ASSERT_EQ(m_door->GetState(), HcCeL3DeathDoor::kOpening);
    // Leaving does not wait for the clip. The door is finished and the flag set right away, since
    // no later update is sure to come.
    m_location->Hide();
    EXPECT_EQ(m_door->GetState(), HcCeL3DeathDoor::kOpen);
    EXPECT_EQ(Variable("ce_l3.l3_2_door_unlocked"), "true");
}

TEST_F(DeathDoorTest, LeavingStoresTheOccupancyWithACarriedFigureAtHome)
{
    ASSERT_NE(Open(), nullptr);
    Place("skull", 0);
    Place("bird", 1);
    m_location->GetLogic()->OnLocationLeave(m_location);
    EXPECT_EQ(Variable("ce_l3.__hc_ce_l3_death_door_state"), "*---*----");
    Place("moon", 0);
    // The moon belongs to slot 2, so from slot02 it can be lifted. Leaving puts it back at index 2
    // of the stored string.
    ClickSlot(0, 2);  // the moon goes onto the pointer
    ASSERT_EQ(m_door->GetCarriedName(), "moon");
    m_location->Hide();
    EXPECT_EQ(m_door->GetCarriedName(), "");
    EXPECT_EQ(Variable("ce_l3.__hc_ce_l3_death_door_state"), "*-*-*----");
}

TEST_F(DeathDoorTest, ALocationBuiltAgainWithAFigureOnThePointerHasItAtHome)
{
    ASSERT_NE(Open(), nullptr);
    Place("skull", 0);
    Place("moon", 0);
    ClickSlot(0, 2);
    ASSERT_EQ(m_door->GetCarriedName(), "moon");
    // The location is built anew while the moon is on the pointer. m_door must be taken from the
    // new one, and nothing may still be carried there.
    m_door = Rebuild<HcCeL3DeathDoor>("door");
    ASSERT_NE(m_door, nullptr);
    EXPECT_EQ(Occupancy(), "*-*------");
    EXPECT_EQ(m_door->GetCarriedName(), "");
    EXPECT_TRUE(At(0, 2).m_figure->IsVisible());
    // Playing on: the moon is carried again.
    ClickSlot(0, 2);
    EXPECT_EQ(m_door->GetCarriedName(), "moon");
}

TEST_F(DeathDoorTest, TheStateStringIsReadAsFarAsItGoes)
{
    ASSERT_NE(Open(), nullptr);
    m_door->LoadState("*---*----");
    EXPECT_EQ(Occupancy(), "*---*----");
    EXPECT_TRUE(At(0, 0).m_figure->IsVisible());
    EXPECT_TRUE(At(0, 0).m_highlight->IsVisible());
    // Loaded figures count as a start already made, so the next one placed will not set the start
    // variable again.
    EXPECT_FALSE(m_door->IsStartPending());

    // The first two positions are rewritten, while index 4 keeps the star it got from the string
    // before.
    m_door->LoadState("-*");  // two positions, the rest keep their state
    EXPECT_EQ(Occupancy(), "-*--*----");
    EXPECT_FALSE(At(0, 0).m_figure->IsVisible());
    m_door->LoadState("");
    EXPECT_EQ(Occupancy(), "-*--*----");
    m_door->LoadState("**");
    EXPECT_EQ(Occupancy(), "**--*----");
    // x, y and z free the first three positions, the dashes the next six, and the tenth character
    // is past the end and ignored.
    m_door->LoadState("xyz-------!");  // any other character frees
    EXPECT_EQ(Occupancy(), "---------");
    EXPECT_TRUE(m_door->IsStartPending());  // the next figure from the inventory arms it again
    EXPECT_EQ(m_door->GetState(), HcCeL3DeathDoor::kPlaying);
    // -1 means that no slot is the source of a carried figure.
    EXPECT_EQ(m_door->GetSourceSlot(), -1);
}

TEST_F(DeathDoorTest, TheHintPairsAFigureWithItsSolutionPosition)
{
    ASSERT_NE(Open(), nullptr);
    EXPECT_FALSE(m_door->IsHintAvailable());  // nothing on the door to move
    m_door->LoadState("---*-----");           // the skull in slot10
    // The query fills the hint as well as answering, so the points are read after it.
    EXPECT_TRUE(m_location->GetLogic()->HasHintTarget());
    const std::vector<cHintPoint>& points = Panel().m_hint.m_points;
    ASSERT_EQ(points.size(), 2u);
    // First where the skull is now, then, 0.8 later, where it belongs: kind 0, so slot00.
    EXPECT_EQ(points[0].position, GetWorldPosition(At(1, 0).m_position));
    EXPECT_FLOAT_EQ(points[0].delay, 0.0f);
    EXPECT_EQ(points[1].position, GetWorldPosition(At(0, 0).m_position));
    EXPECT_FLOAT_EQ(points[1].delay, 0.8f);
}

TEST_F(DeathDoorTest, ALeaveBeforeTheNextUpdateStillTakesThePlacedFigureFromTheInventory)
{
    ASSERT_NE(Open(), nullptr);
    Panel().m_inventory.m_held = "bird";
    // Hides the location between input and update, before the step that would normally remove the
    // bird. The leave has to do that itself, or the bird would be on the door and in the inventory
    // at once.
    ClickSlot(0, 0, [this] { m_location->Hide(); });
    EXPECT_EQ(Journal().Take(), (std::vector<std::string>{"stop", "remove bird 1"}));
    EXPECT_EQ(Variable("ce_l3.__hc_ce_l3_death_door_state"), "-*-------");
}

TEST_F(DeathDoorTest, AFigureWithoutAPictureIsCarriedByNameAlone)
{
    ASSERT_NE(Open(), nullptr);
    m_door->LoadState("---*-----");  // the skull in slot10
    ClickSlot(1, 0);
    EXPECT_EQ(m_door->GetCarriedName(), "skull");
    // The inventory scene from SetUp has no skull, so there is no object to show. The name alone
    // has to bring the figure through the updates and into its slot.
    EXPECT_EQ(m_door->GetCarriedObject(), nullptr);
    Run(0.3f);
    ClickSlot(0);
    EXPECT_EQ(Occupancy(), "*--------");
    EXPECT_EQ(m_door->GetCarriedName(), "");
}

TEST_F(DeathDoorTest, WithoutTheGameFormTheFigureIsCarriedWithoutAnObject)
{
    WriteScene("door_model", "<m>" + DoorScene() + "</m>");
    const cSceneNode* root = Root("door_model");
    ASSERT_NE(root, nullptr);
    // This door hangs on the root object and belongs to no location, so the test calls each step
    // of a frame itself and deletes the door at the end.
    auto* door = new HcCeL3DeathDoor("door", GetObjectManager()->GetRoot());
    door->LoadFromNode(root->GetChild(0));
    door->LoadState("-*");
    GetObjectManager()->RefreshFlags(door);
    Point(90.0f, 85.0f);  // slot01
    Button(true);
    door->OnInput();
    EXPECT_EQ(door->GetCarriedName(), "bird");
    EXPECT_EQ(door->GetCarriedObject(), nullptr);
    // An update with a figure carried but no object to move. The door is then deleted while still
    // carrying.
    door->Update(0.1f);
    delete door;
}

}  // namespace
