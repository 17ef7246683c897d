// The pieces every puzzle type shares: state-string readers that stay inside the string, the code
// read from a script variable and compared against presses, the turning wheel of N positions,
// the piece carried on the pointer, and the parts, sounds, hints and fades of the owning location.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "game/core/delay_manager.h"
#include "game/core/game_main_form.h"
#include "game/core/pointer_support.h"
#include "game/puzzles/carried_piece.h"
#include "game/puzzles/position_wheel.h"
#include "game/puzzles/puzzle_code.h"
#include "game/puzzles/puzzle_state.h"
#include "game/puzzles/puzzle_support.h"
#include "tests/game/puzzles/puzzle_test_support.h"

namespace {

// A text with n separators splits into n + 1 fields, so field numbers stay tied to positions: "||"
// gives three empty fields, and the empty text gives one empty field rather than none.
TEST(PuzzleState, FieldsKeepEmptyOnesAndTheUnterminatedLast)
{
    struct cRow {
        const char* text;
        char separator;
        std::vector<std::string> fields;
    };
    const cRow rows[] = {
        {"", '|', {""}},
        {"a|b", '|', {"a", "b"}},
        {"a||c", '|', {"a", "", "c"}},
        {"||", '|', {"", "", ""}},
        {"1.000000:2.000000:", ':', {"1.000000", "2.000000", ""}},
        {"rain|", '|', {"rain", ""}},
    };
    for (const cRow& row : rows)
        EXPECT_EQ(SplitStateFields(row.text, row.separator), row.fields) << row.text;
}

TEST(PuzzleState, ReadersStayInsideTheString)
{
    // The hex escape stands last in the literal because a hex digit written after it would be read
    // as part of the escape. The string is two bytes long, so index 2 below is the first one
    // outside it and yields the fallback passed as the third argument.
    const std::string dials = "1\x94";
    EXPECT_EQ(StateByteAt(dials, 0, '0'), '1');
    EXPECT_EQ(StateByteAt(dials, 1, '0'), 148);  // unsigned: 148 - 48 is the dial showing nothing
    EXPECT_EQ(StateByteAt(dials, 2, '0'), '0');
    EXPECT_TRUE(IsStateFlagAt("Up-p", 1, 'p'));
    EXPECT_FALSE(IsStateFlagAt("Up-p", 2, 'p'));
    EXPECT_FALSE(IsStateFlagAt("Up-p", 9, 'p'));
    EXPECT_EQ(StateLetter("V"), 'V');
    EXPECT_EQ(StateLetter(""), '\0');
    EXPECT_TRUE(StateStartsWith("ticket:1", "ticket:"));
    EXPECT_TRUE(StateStartsWith("ticket:", "ticket:"));
    EXPECT_FALSE(StateStartsWith("ticke", "ticket:"));
    // The letter wanted is the one right behind the name: "2b" is found at index 3 of "1ad2be3ch",
    // so index 5, 'e', is returned. A name that is absent and a name with nothing after it both
    // give '\0'.
    EXPECT_EQ(StateLetterAfter("1ad2be3ch", "2b"), 'e');
    EXPECT_EQ(StateLetterAfter("1ad2be3ch", "3c"), 'h');
    EXPECT_EQ(StateLetterAfter("1ad2be3c", "3c"), '\0');  // the name ends the text
    EXPECT_EQ(StateLetterAfter("1ad2be3ch", "4d"), '\0');
    EXPECT_EQ(StateFloat(1.0f), "1.000000");
    EXPECT_EQ(StateFloat(2.5f), "2.500000");
    // Parsing takes the leading number and ignores what follows it. Text without a leading number
    // reads as 0, so a caller cannot tell a malformed field from a stored zero.
    EXPECT_FLOAT_EQ(ParseStateFloat("2.5x"), 2.5f);
    EXPECT_FLOAT_EQ(ParseStateFloat(""), 0.0f);
    EXPECT_FLOAT_EQ(ParseStateFloat("x2"), 0.0f);
}

TEST(PuzzleCode, DigitsPressesTailsAndOverlaps)
{
    // A character that is no digit and an index past the end both give -1, which keeps 0 free as a
    // real digit.
    EXPECT_EQ(CodeDigitAt("1a3", 0), 1);
    EXPECT_EQ(CodeDigitAt("1a3", 1), -1);
    EXPECT_EQ(CodeDigitAt("1a3", 2), 3);
    EXPECT_EQ(CodeDigitAt("1a3", 3), -1);

    // The bells' code 1121: the presses 2 1 1 2 1 match at the fifth, wherever the code starts.
    const std::string code = "1121";
    // The entry starts as spaces at the code's full length. Each press then drops the oldest
    // character, and a space cannot match a digit of the code.
    std::string entered(code.size(), ' ');
    const std::string presses = "21121";
    // The entry runs through "   2", "  21", " 211", "2112" and "1121", so only the last pass may
    // match. A wrong first press costs nothing, because the window slides past it.
    for (size_t i = 0; i < presses.size(); ++i) {
        PushCodePress(entered, presses[i], code.size());
        EXPECT_EQ(entered.size(), code.size());
        EXPECT_EQ(CodeTailMatches(entered, code), i == presses.size() - 1) << i;
    }
    // An empty code counts as no match even for an empty entry; otherwise a code that has not been
    // set would be solved at once.
    EXPECT_FALSE(CodeTailMatches("", ""));
    EXPECT_FALSE(CodeTailMatches("12", "123"));

    struct cRow {
        const char* entered;
        size_t overlap;
    };
    // The overlap is the longest beginning of the code that the entry ends with, short of the
    // whole code. "2112" ends with "112", hence 3. "1121" is the complete code, which is not
    // counted; "121" and "21" do not begin it, so the final "1" gives 1.
    for (const cRow& row : {cRow{"  11", 2}, cRow{"   1", 1}, cRow{"    ", 0}, cRow{"1121", 1}, cRow{"2112", 3},
                            cRow{"", 0}})
        EXPECT_EQ(CodeOverlap(row.entered, code), row.overlap) << row.entered;
    EXPECT_EQ(CodeOverlap("1", ""), 0u);
    EXPECT_EQ(CodeOverlap("1", "1"), 0u);  // below the code's length only
}

// A puzzle that only exists.
class cPlainPuzzle : public HcBase {
public:
    using HcBase::HcBase;
    // This string has to equal the type name registered in SetUp and the tag used in the scene
    // text of Open.
    const char* GetType() const override { return "plain_puzzle"; }
};

class SharedPiecesTest : public cPuzzleTest {
protected:
    void SetUp() override
    {
        cPuzzleTest::SetUp();
        // A skip raised in the base SetUp returns from that function only, so the derived one has
        // to check for it before it goes on.
        if (IsSkipped())
            return;
        GetObjectManager()->RegisterType("plain_puzzle", &CreateObjectOfType<cPlainPuzzle>);
        UseSounds({"click"});
        // The inventory scene holds a "plate" and no "feather"; the carried piece test needs both
        // cases.
        WriteScene("inventory", "<m><object name=\"plate\"/></m>");
    }
    // The wheel lies inside the puzzle and the lamp beside it in the location, which is what
    // separates FindPart from FindLocationPart in the tests. Both of the wheel's clips last 0.5
    // seconds.
    cPlainPuzzle* Open()
    {
        m_location = OpenLocation(
            "hall", "<plain_puzzle name=\"puzzle\" click_enable=\"true\" tooltip=\"true\">"
                    "<object name=\"wheel\" motion=\"clips.still\">" + Clip("go_1", 0.5f) + Clip("go_2", 0.5f) +
                    "</object></plain_puzzle><object name=\"lamp\" tooltip=\"true\"" + At(10, 20, 30) + "/>");
        return FindPuzzle<cPlainPuzzle>(m_location, "puzzle");
    }

    cLocationForm* m_location = nullptr;
};

TEST_F(SharedPiecesTest, TheCodeIsReadUntilTheScriptHasSetIt)
{
    cPlainPuzzle* puzzle = Open();
    ASSERT_NE(puzzle, nullptr);
    cPuzzleCode code("l4_2_lock_code");
    EXPECT_FALSE(code.Poll(*puzzle));
    EXPECT_FALSE(code.IsKnown());
    // The code object was given the bare name, while the variable carries the location's name in
    // front. Poll needs the puzzle to get from one to the other.
    Variable("hall.l4_2_lock_code") = "4071";
    EXPECT_TRUE(code.Poll(*puzzle));
    EXPECT_EQ(code.Get(), "4071");
    EXPECT_EQ(code.DigitAt(1), 0);
    Variable("hall.l4_2_lock_code") = "9999";  // read once it is known
    EXPECT_TRUE(code.Poll(*puzzle));
    EXPECT_EQ(code.Get(), "4071");
}

TEST_F(SharedPiecesTest, AWheelWrapsIsBusyWhileItsClipPlaysAndShowsAStoredPosition)
{
    cPlainPuzzle* puzzle = Open();
    ASSERT_NE(puzzle, nullptr);
    cGameObject* object = puzzle->FindDescendant("wheel");
    cPositionWheel wheel(3);
    EXPECT_EQ(wheel.NextPosition(), 1);
    wheel.SetPosition(2);
    EXPECT_EQ(wheel.Step(), 0);
    // Position 100 is outside 0..2, and the next one must be 0. Plain wrapping of 101 by 3 would
    // give 2 instead.
    wheel.SetPosition(100);  // nothing shown: the next is the first
    EXPECT_EQ(wheel.NextPosition(), 0);

    wheel.SetPosition(0);
    wheel.Step();
    wheel.Play(object, "go_1");
    EXPECT_TRUE(wheel.UpdateBusy());
    // Two runs of 0.3 seconds straddle the clip's 0.5: the wheel is still busy after the first and
    // free after the second, when the clip name is empty as well.
    Run(0.3f);
    EXPECT_TRUE(wheel.UpdateBusy());
    EXPECT_EQ(wheel.GetRunningClip(), "go_1");
    Run(0.3f);
    EXPECT_FALSE(wheel.UpdateBusy());
    EXPECT_EQ(wheel.GetRunningClip(), "");

    // Show puts the clip at its end time of 0.5 without playing it, so a restored wheel looks as
    // if it had finished turning and accepts input at once.
    wheel.Show(object, 2, "go_2");
    EXPECT_EQ(wheel.GetPosition(), 2);
    EXPECT_FALSE(wheel.IsBusy());
    EXPECT_FALSE(object->IsMotionPlaying("go_2"));
    EXPECT_FLOAT_EQ(object->GetMotionTime("go_2"), 0.5f);

    // A wheel whose clip object is gone is not busy.
    wheel.Play(object, "go_1");
    // The deletion takes effect during the next frame, with the wheel's clip still running. After
    // that frame the local pointer must not be used any more.
    object->ScheduleDelete();
    Frame();
    EXPECT_FALSE(wheel.UpdateBusy());
}

TEST_F(SharedPiecesTest, ACarriedPieceFollowsThePointerAndIsDeletedWhenDropped)
{
    ASSERT_NE(Open(), nullptr);
    cGameObject* parent = GetGameMainForm();
    cCarriedPiece piece;
    Point(120.0f, 80.0f);
    piece.PickUp("plate", parent, -1700.0f);
    EXPECT_TRUE(piece.IsCarrying());
    cGameObject* object = piece.GetObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetName(), "plate");
    EXPECT_EQ(object->GetParent(), parent);
    Frame();
    // The x and y come from the pointer, and the depth is whatever the last PickUp or Follow was
    // given: first -1700, then -1750.
    EXPECT_EQ(GetWorldPosition(object), (cVector3{120.0f, 80.0f, -1700.0f}));
    Point(50.0f, 60.0f);
    piece.Follow(-1750.0f);
    Frame();
    EXPECT_EQ(GetWorldPosition(object), (cVector3{50.0f, 60.0f, -1750.0f}));

    // Picking another up drops the first.
    piece.PickUp("plate", parent, -1700.0f);
    // The dropped object leaves its parent in the course of a frame, so the children are counted
    // only after one has passed.
    Frame();
    EXPECT_EQ(parent->FindChild("plate"), piece.GetObject());
    EXPECT_EQ(std::count_if(parent->GetChildren().begin(), parent->GetChildren().end(),
                            [](const auto& child) { return child->GetName() == "plate"; }),
              1);
    piece.Drop();
    EXPECT_FALSE(piece.IsCarrying());
    Frame();
    EXPECT_EQ(parent->FindChild("plate"), nullptr);

    // No node, or no parent: the name alone.
    piece.PickUp("feather", parent, -1700.0f);
    EXPECT_EQ(piece.GetName(), "feather");
    EXPECT_EQ(piece.GetObject(), nullptr);
    piece.PickUp("plate", nullptr, -1700.0f);
    EXPECT_EQ(piece.GetName(), "plate");
    EXPECT_EQ(piece.GetObject(), nullptr);
    // With no object to move, Follow has to return without doing anything.
    piece.Follow(-1750.0f);
}

TEST_F(SharedPiecesTest, PartsSoundsHintsAndFadesOfTheOwningLocation)
{
    cPlainPuzzle* puzzle = Open();
    ASSERT_NE(puzzle, nullptr);
    cGameObject* lamp = FindLocationPart(*puzzle, "lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(FindPart(puzzle, "lamp"), nullptr);  // not below the puzzle itself
    EXPECT_EQ(FindPart(nullptr, "lamp"), nullptr);

    PlayPuzzleSound("click");
    PlayPuzzleSound("no_such_sound");
    EXPECT_EQ(Plays("click"), 1u);

    // The null object must add no point, which is why exactly one is expected below.
    AddHintPointAt(lamp, 0.5f);
    AddHintPointAt(nullptr, 0.5f);
    ASSERT_EQ(Panel().m_hint.m_points.size(), 1u);
    EXPECT_EQ(Panel().m_hint.m_points[0].position, GetWorldPosition(lamp));
    EXPECT_FLOAT_EQ(Panel().m_hint.m_points[0].delay, 0.5f);
    PointHintAtObject(lamp);
    ASSERT_EQ(Panel().m_hint.m_arrows.size(), 1u);
    EXPECT_EQ(Panel().m_hint.m_arrows[0], GetWorldPosition(lamp));
    EXPECT_EQ(Journal().Take(), (std::vector<std::string>{"point 2 "}));

    StartPuzzleFade(*puzzle, lamp, false, 0.2f);
    EXPECT_TRUE(IsPuzzleFading(*puzzle, lamp));
    EXPECT_TRUE(m_location->GetDelayManager()->IsFadingOut(lamp));
    // A second fade on an object that is already fading reverses the running one, so the list
    // still holds a single entry.
    StartPuzzleFade(*puzzle, lamp, true, 0.2f);  // turned round, not a second fade
    EXPECT_EQ(m_location->GetDelayManager()->GetFades().size(), 1u);
    Run(0.3f);
    EXPECT_FALSE(IsPuzzleFading(*puzzle, lamp));

    // Hidden at once in the middle of a fade-in: the fade is dropped, not left to show it again.
    StartPuzzleFade(*puzzle, lamp, true, 0.4f);
    Frame();
    ShowPartAtOnce(*puzzle, lamp, false);
    EXPECT_FALSE(IsPuzzleFading(*puzzle, lamp));
    // The run of 0.5 seconds outlasts the 0.4 second fade-in, so a fade left behind would have
    // made the lamp visible by now.
    Run(0.5f);
    EXPECT_FALSE(lamp->IsVisible());
    // The lamp gets a partial alpha while hidden, to prove that showing it at once also sets the
    // alpha back to 1.
    SetPartAlpha(lamp, 0.25f);
    ShowPartAtOnce(*puzzle, lamp, true);  // shown whole
    EXPECT_TRUE(lamp->IsVisible());
    EXPECT_FLOAT_EQ(lamp->GetTransform().m_color[3], 1.0f);
    SetPartAlpha(nullptr, 0.5f);
    ShowPartAtOnce(*puzzle, nullptr, true);

    // The companions through the game form.
    Panel().m_inventory.m_held = "key";
    EXPECT_EQ(GetHeldItemName(), "key");
    RemoveInventoryItem("key", 1);
    StopDialogue();
    RequestGameCursor("hand");
    EXPECT_EQ(Journal().Take(), (std::vector<std::string>{"remove key 1", "stop"}));
    EXPECT_EQ(Cursors().back(), "hand");

    // A puzzle outside any location finds and fades nothing.
    cPlainPuzzle outside("outside", nullptr);
    // The puzzle has no parent and so no location to search or to hold a fade. Both calls must
    // cope with that, even though the lamp itself is a live object of the hall.
    EXPECT_EQ(FindLocationPart(outside, "lamp"), nullptr);
    StartPuzzleFade(outside, lamp, false, 0.2f);
    EXPECT_FALSE(IsPuzzleFading(outside, lamp));
}

}  // namespace
