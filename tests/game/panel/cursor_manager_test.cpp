// The game's cursor: the cursor asked for each frame, timed cursors, the item on the pointer and
// what is dragged along, the mouse switched off, and the click penalty, the last on a real
// location whose logic counts the wild clicks of a search.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/input_manager.h"
#include "engine/core/win32_application.h"
#include "engine/objects/cursor_set.h"
#include "engine/objects/game_camera.h"
#include "engine/render/graphics.h"
#include "game/core/game_main_form.h"
#include "game/core/location_form.h"
#include "game/core/object_animation.h"
#include "game/panel/game_panel.h"
#include "tests/game/core/location_test_support.h"
#include "tests/game/panel/panel_test_support.h"
#include "tests/support/log_capture.h"

namespace {

// Puts an open panel and a shown engine cursor on top of cPanelTest. The tests ask the panel's
// cursor manager for something and then read the result back from GetCursorSet().
class CursorManagerTest : public cPanelTest {
protected:
    void SetUp() override
    {
        cPanelTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to stop by
        // itself before it touches the panel.
        if (IsSkipped())
            return;
        OpenPanel();
        GetCursorSet()->Show(true);
    }
    cCursorManager& Cursor() { return m_panel->GetCursorManager(); }
};

}  // namespace

TEST_F(CursorManagerTest, EachFrameShowsTheCursorAskedForOrThePlainOne)
{
    Cursor().RequestCursor("finger");
    // The empty request does not wipe out "finger" asked for just before. A request lasts for one
    // frame, so the second Step, with nothing asked for, falls back to "cursor".
    Cursor().RequestCursor("");
    Step();
    EXPECT_EQ(GetCursorSet()->GetRequestedName(), "finger");
    Step();
    EXPECT_EQ(GetCursorSet()->GetRequestedName(), "cursor");

    // A timed cursor keeps the one shown before and comes back to the last one asked for.
    GetCursorSet()->SetCursor("hand");
    // A zero-length update makes "hand" the cursor being shown, which is what lets the timed
    // request for the same name below count as already shown.
    GetCursorSet()->Update(0.0f);
    Cursor().SetCursorTimed("hand", 2.0f);
    EXPECT_FLOAT_EQ(Cursor().GetRemainingTime(), 0.0f) << "already shown: nothing";
    EXPECT_EQ(Cursor().GetKeptName(), "");
    Cursor().SetCursorTimed("take", 0.5f);
    EXPECT_EQ(GetCursorSet()->GetRequestedName(), "take");
    EXPECT_EQ(Cursor().GetKeptName(), "hand");
    // While a timed cursor runs, a request replaces the kept name and not the picture: "take"
    // stays up with 0.2 s of its 0.5 s left, and "lens" waits in place of "hand".
    Cursor().RequestCursor("lens");
    Step(0.3f);
    EXPECT_EQ(GetCursorSet()->GetRequestedName(), "take");
    EXPECT_EQ(Cursor().GetKeptName(), "lens");
    EXPECT_TRUE(HasPendingTime(Cursor().GetRemainingTime()));
    // Asked for again because the earlier request was used up by its frame. The two steps add up
    // to 0.6 s, past the 0.5 s, so "lens" is shown and the kept name is emptied.
    Cursor().RequestCursor("lens");
    Step(0.3f);
    EXPECT_EQ(GetCursorSet()->GetRequestedName(), "lens");
    EXPECT_EQ(Cursor().GetKeptName(), "");
    EXPECT_FALSE(HasPendingTime(Cursor().GetRemainingTime()));
}

TEST_F(CursorManagerTest, WithoutTheCursorsModelThePenaltyStillEndsAndRestoresTheMouse)
{
    // The fixture has no "cursors" model: no hot cursor.
    EXPECT_EQ(Cursor().GetHotCursor(), nullptr);
    // The capture must be in place before the second manager is built, since the line it counts is
    // logged while that manager is constructed.
    cLogCapture log;
    auto* other = new cCursorManager(m_panel);
    EXPECT_EQ(log.Count("CursorManager: cursors model not found!"), 1u);
    delete other;

    Cursor().ApplyClickPenalty();
    EXPECT_FLOAT_EQ(GetMouseSmoothing(), 0.1f);
    EXPECT_FLOAT_EQ(Cursor().GetRemainingTime(), cCursorManager::kPenaltyTime);
    // A second call while the penalty runs changes nothing: the sound is still counted once.
    Cursor().ApplyClickPenalty();
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "click_penalty"), 1u);
    // 34 steps of 0.1 s make 3.4 s, just past the 3.3 s the penalty lasts.
    for (int i = 0; i < 34; ++i)
        Step(0.1f);
    EXPECT_FLOAT_EQ(GetMouseSmoothing(), 1.0f);
    EXPECT_GE(m_sounds.Count(cSoundCall::kStopSound, "click_penalty"), 1u);
    EXPECT_TRUE(GetCursorSet()->IsShown());
    // The next wild clicks may start it again.
    Cursor().ApplyClickPenalty();
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "click_penalty"), 2u);
    // Ending it by hand gives the normal smoothing back after one short step, without the 3.3 s
    // having to pass.
    Cursor().EndClickPenalty();
    Step(0.1f);
    EXPECT_FLOAT_EQ(GetMouseSmoothing(), 1.0f);
}

TEST_F(CursorManagerTest, AttachedObjectsFollowThePointerClampedToTheScreen)
{
    auto* carried = new cGameObject("carried", Root());
    // The x and y given here are overwritten by the pointer's, while the depth of -7 must survive
    // every move.
    carried->GetTransform().m_worldMatrix.MakeTranslation({1.0f, 2.0f, -7.0f});
    Cursor().AttachObject(carried, kIdentityMatrix);
    // Attaching the same object twice leaves one entry, so a single removal is enough.
    Cursor().AttachObject(carried, kIdentityMatrix);
    EXPECT_EQ(Cursor().GetAttached().size(), 1u);
    // Pointer position first, then the place expected on a 1024 by 768 screen: (-50, 900) is held
    // at (0, 768) and (2000, -5) at (1024, 0).
    for (const auto& [x, y, ex, ey] : std::vector<std::tuple<float, float, float, float>>{
             {300, 200, 300, 200}, {-50, 900, 0, 768}, {2000, -5, 1024, 0}}) {
        PointAt(x, y);
        Step();
        carried->UpdateEffectiveFlags(false, false);
        EXPECT_FLOAT_EQ(carried->GetTransform().m_worldMatrix.m[12], ex) << x;
        EXPECT_FLOAT_EQ(carried->GetTransform().m_worldMatrix.m[13], ey) << y;
        EXPECT_FLOAT_EQ(carried->GetTransform().m_worldMatrix.m[14], -7.0f);
    }
    // Removes what hangs below the given object; "carried" is a child of the root, so the list
    // ends up empty.
    Cursor().RemoveAttachedBelow(Root());
    EXPECT_TRUE(Cursor().GetAttached().empty());
    Cursor().AttachObject(carried, kIdentityMatrix);
    // Deleting an attached object must take its entry out too, or the manager would go on moving
    // freed memory.
    delete carried;
    EXPECT_TRUE(Cursor().GetAttached().empty());
}

TEST_F(CursorManagerTest, TheItemRidesBesideThePointerAndNothingDrawsWithTheMouseOff)
{
    AddScene("cursor_items", SquareModelBytes({{"box", 20, 20}}));
    Resize(64, 64);
    auto draw = [this] {
        GetGraphics()->BeginFrame();
        m_camera.Apply();
        Cursor().Draw();
        GetGraphics()->EndFrame(nullptr);
        return Picture();
    };
    PointAt(10.0f, 50.0f);
    // The matrix is read below without a Step in between, so the new pointer position is passed on
    // by hand before the item is attached.
    Cursor().OnInput();
    Cursor().AttachItem(std::make_unique<cModelInstanceHolder>("cursor_items.box"), true);
    // Centred 30 right and 40 below the pointer at 0.8 size: 8 units either side of (40, 10).
    const cMatrix world = Cursor().GetItemWorldMatrix();
    // The translation is the square's corner: the 20 unit box at 0.8 is 16 wide, so half of it, 8,
    // comes off the centre. That gives x 32 and y 2.
    EXPECT_FLOAT_EQ(world.m[12], 10.0f + 30.0f - 8.0f);
    EXPECT_FLOAT_EQ(world.m[13], 50.0f - 40.0f - 8.0f);
    EXPECT_FLOAT_EQ(world.m[0], 0.8f);
    const std::vector<std::string> shown = draw();
    // Rows of the picture count from the top while y counts upwards, so y 10 is found in row 53.
    // The pixel is the middle of the item.
    EXPECT_EQ(shown[64 - 11][40], 'W');

    Cursor().EnableMouse(false);
    EXPECT_FALSE(GetCursorSet()->IsShown());
    EXPECT_TRUE(Cursor().IsCursorOff());
    // The item is still attached here; it is the disabled mouse that keeps it from being drawn. It
    // goes away with the RemoveAttached call at the end.
    const std::vector<std::string> hidden = draw();
    EXPECT_EQ(hidden[64 - 11][40], '.');
    Cursor().EnableMouse(true);
    EXPECT_TRUE(GetCursorSet()->IsShown());
    Cursor().RemoveAttached(nullptr);
    EXPECT_EQ(Cursor().GetCursorItem(), nullptr);
}

namespace {

// The search is open: every press on nothing counts as a wild click.
class cOpenSearch : public cInGameIspy {
public:
    bool HasSearchControls() const override { return true; }
};

// The real panel with its search replaced. While the base constructor runs, this override is not
// in effect yet and m_search does not exist, so the open search counts from the end of
// construction on.
class cSearchPanel : public cGamePanel {
public:
    using cGamePanel::cGamePanel;
    cInGameIspy& GetIspyManager() override { return m_search; }
    cOpenSearch m_search;
};

class cSearchCompanions : public cInGameCompanions {
public:
    // Remembers the latest panel made, which is how the fixture's Cursor() reaches the manager
    // under test.
    cInGamePanel* MakeGamePanel(cGameObject* parent) override { return panel = new cSearchPanel(parent); }
    cSearchPanel* panel = nullptr;
};

class ClickPenaltyTest : public cLocationTest {
protected:
    void SetUp() override
    {
        cLocationTest::SetUp();
        if (IsSkipped())
            return;
        // Must come before OpenGame, because the game gets its panel from these companions.
        SetInGameCompanions(&m_search);
        m_soundResources.push_back(
            RegisterSoundBytes("click_penalty", sound_builder::Wav(sound_builder::cFmt(), std::string(4000, '\0'))));
        // The hot cursor plays "interrupt" itself; its flame plays "cursor_animation", 1 s a turn.
        WriteScene("cursors", "<m><object name=\"hot_animation\" motion=\"anim.move\">"
                              "<add_motion name=\"interrupt\" first=\"0\" last=\"1\" length=\"0.2\"/>"
                              "<object name=\"flame\" motion=\"anim.move\">"
                              "<add_motion name=\"cursor_animation\" first=\"0\" last=\"3\" length=\"1\" loop=\"true\"/>"
                              "</object></object></m>");
        WriteScene("hall", LocationScene("hall", "<object name=\"door\"/>"));
        AddScript("hall", "<r><s name=\"startup\"/></r>");
        WriteScene("slowdown_effect", "<m><object name=\"snail\" motion=\"anim.move\">"
                                      "<add_motion name=\"play_effect\" first=\"0\" last=\"3\" length=\"2\"/></object></m>");
        // The camera would otherwise set the ray itself. With this off the pointer stays at (500,
        // 500), on a ray that runs along z from -2000 to 2000.
        GetObjectManager()->GetDefaultCamera()->SetSetsPointerRay(false);
        GetObjectManager()->SetPointerRay({{500.0f, 500.0f, -2000.0f}, {0.0f, 0.0f, 4000.0f}});
        GetCursorSet()->SetCursor("cursor");
        GetCursorSet()->Update(0.0f);
        GetCursorSet()->Show(true);
        SetMouseSmoothing(1.0f);
        GameMainForm* game = OpenGame("hall");
        // Clicks are sent only once the game is idle and the location has reached state 2.
        ASSERT_TRUE(FramesUntil([game] {
            return !game->IsBusy() && game->GetLocation() != nullptr && game->GetLocation()->GetState() == 2;
        }));
    }
    void TearDown() override
    {
        // The smoothing is a global value; a test that ends in the middle of a penalty would
        // otherwise leave 0.1 behind for the next one.
        SetMouseSmoothing(1.0f);
        cLocationTest::TearDown();
    }
    // A frame with the primary button as given (the tables moved on as the input manager does).
    void Press(bool down, float dt = 0.05f)
    {
        // After the exchange the last state is copied forward, so byte 0 is all that can differ
        // between the two tables and a press shows as a change from up to down.
        cInputDeviceTable& mouse = GetInputManager()->m_tables[cInputManager::SLOT_MOUSE];
        mouse.Exchange();
        std::memcpy(mouse.m_current, mouse.m_previous, 256);
        mouse.m_current[0] = down ? 0x80 : 0;
        Frame(dt);
        GetCursorSet()->Update(dt);
    }
    void Click()
    {
        // The release matters: without it the next press would be a button still held, not a new
        // click. One click takes two frames, 0.1 s in all.
        Press(true);
        Press(false);
    }
    cCursorManager& Cursor() { return m_search.panel->GetCursorManager(); }

    cSearchCompanions m_search;
};

}  // namespace

TEST_F(ClickPenaltyTest, FiveWildClicksHeatTheCursorForAWhileThenItPlaysItsWayOut)
{
    for (int i = 0; i < 4; ++i)
        Click();
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "click_penalty"), 0u);
    // The fifth press alone starts the penalty; it does not wait for the release.
    Press(true);
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "click_penalty"), 1u);
    EXPECT_EQ(m_search.panel->GetOneShotEffects().size(), 1u) << "the slowdown effect";
    EXPECT_FLOAT_EQ(GetMouseSmoothing(), 0.1f);
    cGameObject* hot = Cursor().GetHotCursor();
    ASSERT_NE(hot, nullptr);
    EXPECT_TRUE(hot->IsVisible());
    EXPECT_TRUE(IsObjectAnimationPlaying(hot, "cursor_animation"));
    EXPECT_FALSE(GetCursorSet()->IsShown());
    EXPECT_TRUE(m_game->IsInputBlocked());
    Press(false);
    // The hot cursor sits on the pointer ray, 300 units from its start: -2000 + 300 = -1700.
    EXPECT_FLOAT_EQ(hot->GetTransform().m_worldMatrix.m[14], -1700.0f);
    EXPECT_FLOAT_EQ(hot->GetTransform().m_worldMatrix.m[12], 500.0f);

    // No second start within the 3.3 s, whatever is clicked or asked for meanwhile.
    float elapsed = 0.1f;
    // The count starts at 0.1 for the press and release already made, and the loop ends close to
    // 3.2 s, still inside the penalty.
    while (elapsed < 3.2f) {
        Cursor().ApplyClickPenalty();
        Cursor().RequestCursor("finger");
        Press(false, 0.1f);
        elapsed += 0.1f;
    }
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "click_penalty"), 1u);
    EXPECT_TRUE(hot->IsVisible());
    EXPECT_FLOAT_EQ(GetMouseSmoothing(), 0.1f);

    // Then it plays "interrupt", the mouse is quick again, and the flame finishes its turn.
    Cursor().RequestCursor("finger");
    // This 0.2 s frame carries the time past 3.3 s.
    Press(false, 0.2f);
    EXPECT_FLOAT_EQ(GetMouseSmoothing(), 1.0f);
    EXPECT_TRUE(hot->HasMotionClip("interrupt"));
    EXPECT_TRUE(hot->IsVisible());
    EXPECT_FALSE(m_game->IsInputBlocked());
    EXPECT_GE(m_sounds.Count(cSoundCall::kStopSound, "click_penalty"), 1u);
    // The engine cursor comes back with the last frame's request once the flame has stopped.
    for (int i = 0; i < 30 && hot->IsVisible(); ++i) {
        Cursor().RequestCursor("finger");
        Press(false, 0.1f);
    }
    EXPECT_FALSE(hot->IsVisible());
    EXPECT_TRUE(GetCursorSet()->IsShown());
    EXPECT_EQ(GetCursorSet()->GetCurrentName(), "finger");
    Press(false, 0.1f);
    EXPECT_EQ(GetCursorSet()->GetCurrentName(), "cursor") << "nothing asked for";
}
