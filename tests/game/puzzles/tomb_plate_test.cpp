// The tomb plate injector in a working location: pieces from the inventory go into the slots,
// placed pieces are carried on the pointer (their home slot keeping them) and dropped, swapped or
// sent home, every slot showing its own piece plays "open" and then unlocks, and the state string
// keeps the slots' pieces.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/pointer_support.h"
#include "game/core/scene_helpers.h"
#include "game/puzzles/hc_l6_tomb_plate_injector.h"
#include "tests/game/puzzles/puzzle_test_support.h"

namespace {

// The front spans x 0..700, y 0..300; each slot area 180 x 200 about its place, slot n's at
// x 200 (n - 1) + 90, y 100.
const std::vector<cHitRect> kRects = {{"front", 0, 0, 700, 300}, {"slot", -90, -100, 90, 100}};

struct cPlateModel {
    bool slot2 = true;         // false: the area is missing
    bool slot2TakesC = true;   // false: slot 2 has no entry for "c"
};

// Slot n takes a, b and c, its own starred (a, b, c for slots 1..3), each shown by plate<n>_<piece>.
std::string PlateScene(const cPlateModel& model = {})
{
    std::string parts = "<object name=\"c_front\" collision=\"hits.front\"/>";
    for (int n = 1; n <= 3; ++n) {
        const std::string slot = std::to_string(n);
        std::string accepts;
        std::string items;
        // Entries are numbered apart from the pieces so that leaving out "c" makes no gap: slot 2
        // then has accept0 and accept1 only.
        int entry = 0;
        for (const char piece : {'a', 'b', 'c'}) {
            const std::string shown = "plate" + slot + "_" + piece;
            parts += "<object name=\"" + shown + "\"/>";
            items += (items.empty() ? "" : ",") + shown;
            // Only the accept entry is left out. The picture of "c" stays in the scene and in the
            // slot's items.
            if (n == 2 && piece == 'c' && !model.slot2TakesC)
                continue;
            // 'a' + n - 1 is the slot's own piece. For slot 2 that is 'b', so its second entry
            // reads accept1="*b,plate2_b".
            accepts += " accept" + std::to_string(entry++) + "=\"" + (piece == 'a' + n - 1 ? "*" : "") + piece + "," + shown +
                       "\"";
        }
        // The three pictures of slot 2 are already in the scene at this point, so the model lacks
        // the area alone.
        if (n == 2 && !model.slot2)
            continue;
        parts += "<object name=\"mg_slot" + slot + "\" collision=\"hits.slot\" items=\"" + items + "\"" + accepts +
                 At(200.0f * (n - 1) + 90.0f, 100.0f) + "/>";
    }
    return "<l6_4_plate_injector name=\"plate\" click_enable=\"true\" tooltip=\"true\" motion=\"clips.still\">" +
           Clip("open", 1.0f) + parts + "</l6_4_plate_injector>";
}

const char* const kUnlocked = "l6_4.l6_4_plate_unlocked";
const char* const kReady = "l6_4.l6_4_plate_ready";

class TombPlateTest : public cPuzzleTest {
protected:
    void SetUp() override
    {
        cPuzzleTest::SetUp();
        if (IsSkipped())
            return;
        StagePuzzle<HcL6TombPlateInjector>("l6_4_plate_injector", kRects, {"glass_put", "show_score"});
        // A carried piece is built from the inventory scene, so each of the three pieces needs a
        // node there.
        WriteScene("inventory", "<m><object name=\"a\"/><object name=\"b\"/><object name=\"c\"/></m>");
    }
    HcL6TombPlateInjector* Open(const cPlateModel& model = {})
    {
        m_location = OpenLocation("l6_4", PlateScene(model));
        m_plate = FindPuzzle<HcL6TombPlateInjector>(m_location, "plate");
        return m_plate;
    }
    // A press on slot n (1..3) holding `item` ("" for empty hands), then the release.
    void PressSlot(int n, const std::string& item = "", int button = 0)
    {
        // The item stays in hand through both the press and the release and is then cleared, so a
        // later press starts with empty hands unless it names an item.
        Panel().m_inventory.m_held = item;
        Point(200.0f * (n - 1) + 90.0f, 100.0f);
        Button(true, button);
        Frame();
        Button(false, button);
        Frame();
        Panel().m_inventory.m_held.clear();
    }
    std::string Saved() const
    {
        std::string state;
        m_plate->SaveState(state);
        return state;
    }
    bool Shown(int slot, char piece) const
    {
        return m_plate->FindDescendant("plate" + std::to_string(slot) + "_" + piece)->IsVisible();
    }
    // Gives the last cursor requested during one frame over the slot. "(none)" keeps a frame
    // without any request apart from one that asked for the empty name.
    std::string CursorAt(int slot, const std::string& item = "")
    {
        Panel().m_inventory.m_held = item;
        Point(200.0f * (slot - 1) + 90.0f, 100.0f);
        Cursors().clear();
        Frame();
        Panel().m_inventory.m_held.clear();
        return Cursors().empty() ? "(none)" : Cursors().back();
    }

    cLocationForm* m_location = nullptr;
    HcL6TombPlateInjector* m_plate = nullptr;
};

TEST_F(TombPlateTest, PiecesArePlacedSwappedOntoThePointerAndDropped)
{
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(m_plate->GetSlots().size(), 3u);
    EXPECT_EQ(m_plate->GetSlots()[0].m_correct, "a");
    EXPECT_FALSE(Shown(1, 'a'));
    // Three slots are joined by two separators, so an empty plate is saved as "||".
    EXPECT_EQ(Saved(), "||");

    PressSlot(1, "b");
    EXPECT_TRUE(Shown(1, 'b'));
    EXPECT_EQ(Saved(), "b||");
    EXPECT_EQ(Journal().Take(), (std::vector<std::string>{"remove b 1"}));
    EXPECT_EQ(Plays("glass_put"), 1u);
    EXPECT_EQ(Plays("show_score"), 0u);

    // A second piece on a wrong one: the wrong one goes onto the pointer, home the first free slot.
    Run(0.5f);
    // The press is written out here instead of using PressSlot because the carried object has to
    // be looked at in the middle of the frame.
    Panel().m_inventory.m_held = "a";
    Point(90.0f, 100.0f);
    Button(true);
    cVector3 pickedAt;
    // The callback catches the piece at its pick-up depth of -1700. Once it follows the pointer
    // its depth is -1750, so looking only after a later frame would miss the first value.
    Frame(0.1f, [&] {
        if (cGameObject* carried = m_plate->GetCarriedObject())
            pickedAt = CurrentWorldMatrix(carried).GetTranslation();
    });
    Button(false);
    Frame();
    Panel().m_inventory.m_held.clear();
    EXPECT_EQ(m_plate->GetCarriedName(), "b");
    // Home slots count from 0, so 1 is slot 2, the first free one when "b" had to leave slot 1.
    EXPECT_EQ(m_plate->GetHomeSlot(), 1);
    EXPECT_EQ(pickedAt, (cVector3{90.0f, 100.0f, -1700.0f}));
    ASSERT_NE(m_plate->GetCarriedObject(), nullptr);
    EXPECT_EQ(m_plate->GetCarriedObject()->GetParent(), m_location);
    EXPECT_TRUE(Shown(1, 'a'));
    EXPECT_FALSE(Shown(1, 'b'));
    EXPECT_FALSE(Shown(2, 'b'));  // its home keeps it hidden
    // The carried "b" is saved under its home slot although it is not shown there. A save in the
    // middle of a carry therefore loses no piece.
    EXPECT_EQ(Saved(), "a|b|");
    EXPECT_EQ(Journal().Take(), (std::vector<std::string>{"remove a 1"}));
    EXPECT_EQ(Plays("glass_put"), 2u);  // the pick-up's; the place does not start it twice
    EXPECT_EQ(Plays("show_score"), 1u);
    Point(333.0f, 222.0f);
    Frame();
    EXPECT_EQ(GetWorldPosition(m_plate->GetCarriedObject()), (cVector3{333.0f, 222.0f, -1750.0f}));

    // Empty hands on its home drop it there.
    PressSlot(2);
    EXPECT_EQ(m_plate->GetCarriedName(), "");
    EXPECT_EQ(m_plate->GetCarriedObject(), nullptr);
    EXPECT_TRUE(Shown(2, 'b'));
    EXPECT_TRUE(m_plate->GetSlots()[1].IsCorrect());
    EXPECT_EQ(Saved(), "a|b|");
    // Slots 1 and 2 hold their own pieces now, but slot 3 is empty, so the plate is not ready.
    EXPECT_EQ(Variable(kReady), "");
}

TEST_F(TombPlateTest, APlateBuiltAgainWithAPieceOnThePointerHasItAtHome)
{
    ASSERT_NE(Open(), nullptr);
    PressSlot(1, "c");
    PressSlot(2, "b");
    // Empty hands on a wrong piece lift it, and the slot it came from becomes its home.
    PressSlot(1);
    ASSERT_EQ(m_plate->GetCarriedName(), "c");
    m_plate = Rebuild<HcL6TombPlateInjector>("plate");
    ASSERT_NE(m_plate, nullptr);
    // The new plate reads "c" back into slot 1 and has nothing on the pointer. Lifting it again
    // below shows that it is really in the slot.
    EXPECT_EQ(Saved(), "c|b|");
    EXPECT_EQ(m_plate->GetCarriedName(), "");
    EXPECT_TRUE(Shown(1, 'c'));
    EXPECT_TRUE(Shown(2, 'b'));
    PressSlot(1);
    EXPECT_EQ(m_plate->GetCarriedName(), "c");
}

TEST_F(TombPlateTest, TheLastPieceFromTheInventoryReadiesThePlateWhichOpensAfterItsClip)
{
    ASSERT_NE(Open(), nullptr);
    m_plate->LoadState("a|b|");
    PressSlot(3, "c");
    // The ready variable is set by the placing press, while the unlocked one waits until the
    // "open" clip of 1 second has ended. In between the plate gives no hint and no active cursor.
    EXPECT_EQ(Variable(kReady), "true");
    Frame();
    EXPECT_TRUE(m_plate->IsOpening());
    EXPECT_TRUE(IsObjectAnimationPlaying(m_plate, "open"));
    EXPECT_EQ(Variable(kUnlocked), "");
    EXPECT_FALSE(m_plate->IsHintAvailable());
    EXPECT_EQ(CursorAt(3), "");
    Run(1.1f);
    EXPECT_TRUE(m_plate->IsUnlocked());
    EXPECT_EQ(Variable(kUnlocked), "true");
    PressSlot(1);
    EXPECT_EQ(m_plate->GetCarriedName(), "");
}

TEST_F(TombPlateTest, LeavingDuringOpenUnlocksAtOnceAndAnUnlockedPlateStaysInert)
{
    ASSERT_NE(Open(), nullptr);
    m_plate->LoadState("a|b|c");
    // A loaded state with all three pieces right also starts the opening, on the next frame and
    // without a press.
    Frame();
    ASSERT_TRUE(m_plate->IsOpening());
    // The location is left before the clip has finished. Unlocking has to happen here, since the
    // clip's end will not be seen.
    m_location->Hide();
    EXPECT_EQ(Variable(kUnlocked), "true");
    EXPECT_EQ(Variable("l6_4.__l6_4_plate_injector_state"), "a|b|c");
    m_plate->OnEnter();
    EXPECT_TRUE(m_plate->IsUnlocked());
    EXPECT_FALSE(m_plate->IsOpening());
}

TEST_F(TombPlateTest, TheStateStringKeepsThePiecesBySlot)
{
    ASSERT_NE(Open(), nullptr);
    m_plate->LoadState("a||c");
    EXPECT_TRUE(Shown(1, 'a'));
    EXPECT_TRUE(Shown(3, 'c'));
    EXPECT_EQ(Saved(), "a||c");
    // Loading only fills free slots and clears nothing, so the pieces placed by the earlier load
    // stay where they are.
    m_plate->LoadState("");
    EXPECT_EQ(Saved(), "a||c");  // nothing to place
    m_plate->LoadState("b|x|c|a|a");  // slot 1 holds another, "x" is taken by none, extra fields
    EXPECT_EQ(Saved(), "a||c");
    m_location->Hide();
    EXPECT_EQ(Variable("l6_4.__l6_4_plate_injector_state"), "a||c");
}

TEST_F(TombPlateTest, TheRightButtonSendsTheCarriedPieceHomeAndCorrectSlotsTakeNothing)
{
    ASSERT_NE(Open(), nullptr);
    m_plate->LoadState("c|b|");
    PressSlot(1);
    ASSERT_EQ(m_plate->GetCarriedName(), "c");
    EXPECT_EQ(m_plate->GetHomeSlot(), 0);
    // The press is over slot 3, which is free and takes "c", yet the piece returns to slot 1: the
    // secondary button goes by the home slot and not by the pointer.
    PressSlot(3, "", 1);  // the secondary button
    EXPECT_EQ(m_plate->GetCarriedName(), "");
    EXPECT_TRUE(Shown(1, 'c'));
    PressSlot(3, "", 1);  // nothing carried: nothing happens
    EXPECT_TRUE(Shown(1, 'c'));

    // Slot 2 is correct: neither an item nor a carried piece goes in, and empty hands are told.
    PressSlot(2, "a");
    EXPECT_TRUE(Journal().lines.empty());
    PressSlot(1);
    PressSlot(2);
    EXPECT_EQ(m_plate->GetCarriedName(), "c");
    EXPECT_TRUE(Shown(2, 'b'));
    // This puts "c" back into slot 1, so the two presses after it are made with empty hands.
    PressSlot(1);
    DialogLines().clear();
    // A correct slot and a free one give the same answer to empty hands, two dialogue lines for
    // each press.
    PressSlot(2);
    PressSlot(3);
    EXPECT_EQ(DialogLines(), (std::vector<std::string>{"ask l6_4 heroine crystals", "start l6_4 crystals",
                                                       "ask l6_4 heroine crystals", "start l6_4 crystals"}));
}

TEST_F(TombPlateTest, ACarriedPieceGoesHomeBeforeAnItemTakesASlotWithAPiece)
{
    ASSERT_NE(Open(), nullptr);
    m_plate->LoadState("b|a|");
    PressSlot(1);
    ASSERT_EQ(m_plate->GetCarriedName(), "b");
    // The order matters: "b" goes home to slot 1 first, then "c" takes slot 2, and "a" is lifted
    // off it. Slot 3 is then the first free slot and becomes the home of "a". Only one piece can
    // be on the pointer, so "b" has to be put down before "a" comes up.
    PressSlot(2, "c");
    EXPECT_TRUE(Shown(1, 'b'));  // home again, not lost
    EXPECT_EQ(m_plate->GetCarriedName(), "a");
    EXPECT_EQ(m_plate->GetHomeSlot(), 2);
    EXPECT_TRUE(Shown(2, 'c'));
    EXPECT_EQ(Saved(), "b|c|a");
    EXPECT_EQ(Journal().Take(), (std::vector<std::string>{"remove c 1"}));
    // The first secondary press sends "a" home to slot 3; the second finds nothing carried and
    // changes nothing.
    PressSlot(1, "", 1);
    PressSlot(3, "", 1);
    EXPECT_TRUE(Shown(3, 'a'));
}

TEST_F(TombPlateTest, APieceTakenOffGoesToTheFirstFreeSlotThatCanKeepIt)
{
    ASSERT_NE(Open({true, false}), nullptr);  // slot 2 takes no "c"
    m_plate->LoadState("c||");
    // "c" has to make room for "a". Slot 2 is free but has no entry for "c", so the search moves
    // on to slot 3, home index 2.
    PressSlot(1, "a");
    EXPECT_EQ(m_plate->GetCarriedName(), "c");
    EXPECT_EQ(m_plate->GetHomeSlot(), 2);
    EXPECT_EQ(Saved(), "a||c");
    PressSlot(2, "", 1);
    EXPECT_TRUE(Shown(3, 'c'));
}

TEST_F(TombPlateTest, ASwapWaitsForAHomeThatCanKeepTheSlotsPiece)
{
    ASSERT_NE(Open({true, false}), nullptr);  // slot 2 takes no "c"
    m_plate->LoadState("c|a|");
    PressSlot(2);
    ASSERT_EQ(m_plate->GetCarriedName(), "a");
    ASSERT_EQ(m_plate->GetHomeSlot(), 1);
    // In a swap the displaced piece would take over the home of the carried one. Slot 2 cannot
    // keep "c", so the whole swap is refused and "a" stays on the pointer, although slot 3 is free
    // and would take "c".
    PressSlot(1);  // its "c" would go to slot 2
    EXPECT_EQ(m_plate->GetCarriedName(), "a");
    EXPECT_TRUE(Shown(1, 'c'));
    PressSlot(1, "", 1);
    EXPECT_EQ(Saved(), "c|a|");
    EXPECT_TRUE(Shown(2, 'a'));
}

TEST_F(TombPlateTest, WithNoFreeSlotToKeepItsPieceASlotTakesNoItem)
{
    ASSERT_NE(Open(), nullptr);
    m_plate->LoadState("b|c|a");
    // All three slots are full, so the "b" in slot 1 would have no home. The item is refused
    // before anything changes: no piece moves, nothing leaves the inventory and no sound plays.
    PressSlot(1, "a");
    EXPECT_EQ(Saved(), "b|c|a");
    EXPECT_EQ(m_plate->GetCarriedName(), "");
    EXPECT_TRUE(Journal().lines.empty());
    EXPECT_EQ(Plays("glass_put"), 0u);
}

TEST_F(TombPlateTest, CursorsFollowWhatIsInHandAndWhatTheSlotHolds)
{
    ASSERT_NE(Open(), nullptr);
    // The same piece is loaded into two slots on purpose: "b" is wrong in slot 1 and right in slot
    // 2, so the cursors differ by slot alone.
    m_plate->LoadState("b|b|");
    EXPECT_EQ(CursorAt(1), "hand");    // a wrong piece
    EXPECT_EQ(CursorAt(2), "");        // its own
    EXPECT_EQ(CursorAt(3), "finger");  // free
    EXPECT_EQ(CursorAt(1, "c"), "finger");
    EXPECT_EQ(CursorAt(2, "c"), "");
    PressSlot(1);
    EXPECT_EQ(CursorAt(3), "finger");
    EXPECT_EQ(CursorAt(2), "");
    // This point is inside the front, 700 by 300, but outside slot 3, which ends at x 580 and y
    // 200.
    Point(650.0f, 250.0f);  // the front, no slot
    Cursors().clear();
    Frame();
    EXPECT_EQ(Cursors().back(), "");
}

TEST_F(TombPlateTest, TheHintPairsAWrongPieceWithItsSlotOrPointsTheCarriedOneHome)
{
    ASSERT_NE(Open(), nullptr);
    const std::vector<cHintPoint>& points = Panel().m_hint.m_points;
    EXPECT_FALSE(m_plate->IsHintAvailable());
    // "c" sits in slot 2 and belongs in slot 3. The hint marks the slot holding the piece first
    // and the slot that wants it half a second later.
    m_plate->LoadState("a|c|");
    EXPECT_TRUE(m_location->GetLogic()->HasHintTarget());
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].position, GetWorldPosition(m_plate->FindDescendant("mg_slot2")));
    EXPECT_FLOAT_EQ(points[0].delay, 0.0f);
    EXPECT_EQ(points[1].position, GetWorldPosition(m_plate->FindDescendant("mg_slot3")));
    EXPECT_FLOAT_EQ(points[1].delay, 0.5f);
    PressSlot(2);
    EXPECT_TRUE(m_plate->IsHintAvailable());
    // The reference follows the live list, so the new point is added to the two from the first
    // hint.
    ASSERT_EQ(points.size(), 3u);
    // The point is on slot 3, where "c" is the right piece, and not on slot 2, the home slot it
    // was just lifted from.
    EXPECT_EQ(points[2].position, GetWorldPosition(m_plate->FindDescendant("mg_slot3")));
}

TEST_F(TombPlateTest, AMissingAreaIsLoggedAndLeftOut)
{
    ASSERT_NE(Open({false, true}), nullptr);
    EXPECT_EQ(LogCount("Check the model! Area \"mg_slot2\" is missing."), 1u);
    // The remaining slots close up, so the second entry is now slot 3. State strings follow this
    // list, which is why "a|c" has two fields and fills slots 1 and 3.
    ASSERT_EQ(m_plate->GetSlots().size(), 2u);
    m_location->Hide();
    // Entering again must not build the slots a second time; the log count, still 1, shows that it
    // does not.
    m_plate->OnEnter();  // built once
    EXPECT_EQ(LogCount("Check the model! Area \"mg_slot2\" is missing."), 1u);
    m_plate->LoadState("a|c");
    EXPECT_EQ(Saved(), "a|c");
}

}  // namespace
