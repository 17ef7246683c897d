// The close-up frame: closing a close-up by its button or a click outside its background, what
// keeps it open, and its close button while a deeper close-up is open.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/cheat_manager.h"
#include "engine/objects/object_manager.h"
#include "game/core/closeup_frame.h"
#include "game/core/game_logic.h"
#include "game/core/location_form.h"
#include "game/core/sub_location_list.h"
#include "platform/window/key_codes.h"
#include "tests/game/core/location_extras_test_support.h"

namespace {

// Steps a close-up's frame by hand and judges from its return value and the owning form's state
// whether the close-up goes away. The fixture builds a room with a child close-up, gives its
// picture and close button known squares, and then feeds pointer, mouse button and logic click
// into HandleInput and Update, in that order. The frame carries what it saw into the next call, so
// tests first run a frame with the button up before the click that should count. A shared object
// manager, cheat manager and set of companions decide the remaining cases.
class CloseUpFrameTest : public cLocationExtrasTest {
protected:
    void SetUp() override
    {
        // A skip raised in the base SetUp only returns from that function, so it has to be asked
        // for again before the scene is built.
        cLocationExtrasTest::SetUp();
        if (IsSkipped())
            return;
        m_room = MakeLocation("room", "");
        AddXmlScene("closeup", "<m><object name=\"closeup\"><object name=\"frame\"><object name=\"close\"/></object>"
                               "<object name=\"picture\"><object name=\"image\" background=\"true\"/></object>"
                               "</object></m>");
        // The room as parent is what makes this location a close-up. The same outside click leaves
        // the parentless room open in a later test.
        m_closeup = new cLocationForm(m_room, "closeup");
        m_frame = m_closeup->GetCloseUpFrame();
        ASSERT_NE(m_frame, nullptr);
        ASSERT_NE(m_frame->GetCloseButton(), nullptr);
        ASSERT_NE(m_frame->GetBackground(), nullptr);
        EXPECT_EQ(m_frame->GetBackground()->GetName(), "image");
        // The picture covers 100 .. 700; the close button 600 .. 650 on it.
        SetSquareShape(m_frame->GetBackground(), 100.0f, 100.0f, 600.0f);
        SetSquareShape(m_frame->GetCloseButton(), 600.0f, 600.0f, 50.0f);
        m_closeup->SelectState(cGameForm::kWorking);
        ASSERT_EQ(m_closeup->GetState(), cGameForm::kWorking);
    }

    // One frame of the close-up as the location runs it: the input hook, then (after the input
    // pass, where the button fires on a release over it) the update. `click` is the location
    // logic's click of this frame with nothing scriptable under the pointer.
    bool Frame(cCloseUpFrame* frame, cLocationForm* location, float x, float y, bool down, bool click,
               bool closeFires = false)
    {
        NextInput();
        SetButton(down);
        Root()->UpdateEffectiveFlags(false, false);
        Point(x, y);
        location->GetLogic()->SetClickedThisFrame(click);
        location->GetLogic()->SetClickedPath("");
        frame->HandleInput();
        if (closeFires)
            m_frame->GetCloseButton()->FireEvent("on_click");
        return frame->Update(0.016f);
    }
    // The long form fires the click of m_frame's button whichever frame it is given, so closeFires
    // belongs with this overload.
    bool Frame(float x, float y, bool down, bool click, bool closeFires = false)
    {
        return Frame(m_frame, m_closeup, x, y, down, click, closeFires);
    }
    // A press and a release at (x, y).
    bool Click(float x, float y)
    {
        // The release frame is called first in the return expression, so a true result from the
        // press cannot short-circuit it away. The logic's click is given with the press; the
        // release frame has none.
        const bool pressed = Frame(x, y, true, true);
        return Frame(x, y, false, false) || pressed;
    }
    // Frame runs the frame's two hooks and not the form's own update, so a form that was hidden
    // can be found still in kDisappear.
    bool Hidden() const { return m_closeup->GetState() == cGameForm::kDisappear; }

    cLocationForm* m_room = nullptr;
    cLocationForm* m_closeup = nullptr;
    cCloseUpFrame* m_frame = nullptr;
};

TEST_F(CloseUpFrameTest, TheOpeningClickNeverClosesButALaterClickOutsideDoes)
{
    m_frame->Reset();
    // The first frame after Reset carries a click at (50, 50), outside the 100 .. 700 picture, and
    // is still ignored. The next frame finds the pointer outside but has no click to close on.
    EXPECT_FALSE(Frame(50.0f, 50.0f, true, true));
    EXPECT_TRUE(m_frame->IsPointerInside()) << "disarmed: nothing looked at";
    EXPECT_FALSE(Frame(50.0f, 50.0f, false, false));
    EXPECT_FALSE(m_frame->IsPointerInside());
    EXPECT_FALSE(Hidden());

    // 300 lies within 100 .. 700 on both axes, so this click marks the pointer as inside and keeps
    // the close-up open.
    EXPECT_FALSE(Click(300.0f, 300.0f));
    EXPECT_TRUE(m_frame->IsPointerInside());
    EXPECT_FALSE(Hidden());
    EXPECT_TRUE(Click(50.0f, 50.0f));
    EXPECT_TRUE(Hidden());
}

TEST_F(CloseUpFrameTest, AClickEnabledBackgroundIsLeftWhenTheLogicHoversNothing)
{
    // A click-enabled background is judged by the path the logic hovers, not by its shape. Nothing
    // is hovered here, so even (300, 300) counts as outside.
    SetClickEnabled(m_frame->GetBackground(), true);
    Frame(300.0f, 300.0f, false, false);
    Frame(300.0f, 300.0f, false, false);
    EXPECT_FALSE(m_frame->IsPointerInside()) << "no hovered path, even over its shape";
    EXPECT_TRUE(Click(300.0f, 300.0f));
    EXPECT_TRUE(Hidden());
}

TEST_F(CloseUpFrameTest, SpeechPanelAndHelpDecideWhetherAnOutsideClickCloses)
{
    // `acted` is what Update returns and `hidden` is the form's state. They differ over the panel:
    // the click is reported as handled, yet the close-up stays.
    struct cCase {
        const char* name;
        bool active, singleLine, modal, overPanel, busy;
        bool acted, hidden;
    };
    const cCase cases[] = {
        {"one line of speech", true, true, false, false, false, true, true},
        {"a dialogue of several lines", true, false, false, false, false, false, false},
        {"a modal panel window", false, false, true, false, false, false, false},
        {"over the panel", false, false, false, true, false, true, false},
        {"a tutorial message", false, false, false, false, true, false, false},
    };
    Frame(300.0f, 300.0f, false, false);
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_companions.dialog->active = c.active;
        m_companions.dialog->singleLine = c.singleLine;
        m_companions.panel->modalOpen = c.modal;
        m_companions.panel->mouseOver = c.overPanel;
        m_companions.help->busy = c.busy;
        // A row that closed the close-up leaves it in kDisappear, which would make the next row
        // look hidden too.
        m_closeup->SelectState(cGameForm::kWorking);
        EXPECT_EQ(Click(50.0f, 50.0f), c.acted);
        EXPECT_EQ(Hidden(), c.hidden);
    }
}

TEST_F(CloseUpFrameTest, TheCloseButtonClosesOnlyWhenPressedAndReleasedOnIt)
{
    Frame(300.0f, 300.0f, false, false);
    // Pressed on it, moved off, released elsewhere: the button does not fire.
    EXPECT_FALSE(Frame(620.0f, 620.0f, true, true));
    EXPECT_FALSE(Frame(300.0f, 300.0f, true, false));
    EXPECT_FALSE(Frame(300.0f, 300.0f, false, false));
    // Released over it later without a press there: its "on_click" alone does nothing.
    Frame(620.0f, 620.0f, true, false);
    // The mouse button went down at (620, 620), on the 600 .. 650 square, but without the logic's
    // click, so no press is on record for the "on_click" to complete.
    EXPECT_FALSE(Frame(620.0f, 620.0f, false, false, true));
    EXPECT_FALSE(Hidden());

    EXPECT_FALSE(Frame(620.0f, 620.0f, true, true));
    EXPECT_TRUE(Frame(620.0f, 620.0f, false, false, true));
    EXPECT_TRUE(Hidden());
}

TEST_F(CloseUpFrameTest, ADeeperCloseUpDisablesTheCloseButtonUntilItCloses)
{
    AddXmlScene("deeper", "<m><object name=\"deeper\"/></m>");
    cLocationForm* deeper = m_closeup->GetSubLocations()->GetOrCreate("deeper");
    ASSERT_NE(deeper, nullptr);
    Frame(300.0f, 300.0f, false, false);
    EXPECT_TRUE(m_frame->GetCloseButton()->IsEnabled());
    // Creating the deeper close-up left the button enabled; only its being open counts. A frame is
    // run after each change to the list before the flag is read.
    m_closeup->GetSubLocations()->SetOpen(deeper);
    Frame(300.0f, 300.0f, false, false);
    EXPECT_FALSE(m_frame->GetCloseButton()->IsEnabled());
    m_closeup->GetSubLocations()->Close(false);
    Frame(300.0f, 300.0f, false, false);
    EXPECT_TRUE(m_frame->GetCloseButton()->IsEnabled());
}

TEST_F(CloseUpFrameTest, F5ClosesInCheatMode)
{
    Frame(300.0f, 300.0f, false, false);
    NextInput();
    SetKey(KEY_F5, true);
    EXPECT_FALSE(m_frame->Update(0.0f));
    GetCheatManager()->SetEnabled(true, false, false);
    // F5 is let go and pressed again so that Update gets a fresh press with cheats on. The frame
    // with the key up closes nothing.
    NextInput();
    SetKey(KEY_F5, false);
    EXPECT_FALSE(m_frame->Update(0.0f));
    NextInput();
    SetKey(KEY_F5, true);
    EXPECT_TRUE(m_frame->Update(0.0f));
    EXPECT_TRUE(Hidden());
}

TEST_F(CloseUpFrameTest, ATopLevelLocationNeverClosesAndThePointerRayIsKept)
{
    m_room->LoadScenario();
    cCloseUpFrame* frame = m_room->GetCloseUpFrame();
    ASSERT_NE(frame, nullptr);
    m_room->SelectState(cGameForm::kWorking);
    Frame(frame, m_room, 50.0f, 50.0f, false, false);
    EXPECT_FALSE(Frame(frame, m_room, 50.0f, 50.0f, true, true));
    EXPECT_EQ(m_room->GetState(), cGameForm::kWorking);

    // Far outside the screen: the outside test clamps a copy of the ray.
    const cRay far{{-500.0f, 5000.0f, -1.0f}, {0.0f, 0.0f, 2.0f}};
    GetObjectManager()->SetPointerRay(far);
    m_frame->Update(0.0f);
    // The ray is shared through the object manager, so Update has to leave it as it was. The
    // direction's length of 2 would also give away a ray that had been normalised.
    const cRay after = GetObjectManager()->GetPointerRay();
    EXPECT_EQ(after.m_origin.x, far.m_origin.x);
    EXPECT_EQ(after.m_origin.y, far.m_origin.y);
    EXPECT_EQ(after.m_direction.z, far.m_direction.z);
}

TEST_F(CloseUpFrameTest, ACloseUpWithoutFrameOrBackgroundClosesOnlyByF5)
{
    AddXmlScene("bare", "<m><object name=\"bare\"><object name=\"picture\"/></object></m>");
    auto* bare = new cLocationForm(m_room, "bare");
    cCloseUpFrame* frame = bare->GetCloseUpFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetCloseButton(), nullptr);
    EXPECT_EQ(frame->GetBackground(), nullptr);
    bare->SelectState(cGameForm::kWorking);
    Frame(frame, bare, 50.0f, 50.0f, false, false);
    EXPECT_FALSE(Frame(frame, bare, 50.0f, 50.0f, true, true));
    // With no background to be outside of, the pointer counts as inside, so the click at (50, 50)
    // has nothing to close.
    EXPECT_TRUE(frame->IsPointerInside());
    GetCheatManager()->SetEnabled(true, false, false);
    NextInput();
    SetKey(KEY_F5, true);
    EXPECT_TRUE(frame->Update(0.0f));
    EXPECT_EQ(bare->GetState(), cGameForm::kDisappear);
}

} // namespace
