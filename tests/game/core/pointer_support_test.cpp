// The pointer and clip idioms of the puzzles and minigames: frozen, jumped and reversed clips with
// their progress, hits of the shape against hits of the bounds, places, names and numbers, and
// the companion calls with and without a game form.

#include <gtest/gtest.h>

#include <string>

#include "engine/core/input_manager.h"
#include "engine/core/property_set.h"
#include "engine/objects/cursor_set.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/object_manager.h"
#include "game/core/pointer_support.h"
#include "tests/game/core/object_probes.h"
#include "tests/game/core/screen_test_support.h"

namespace {

// Builds a "door" that has a motion and a model animation under one name, so the helpers can be
// checked on both at once. The clip object exposes the animation's time in m_clip.
class PointerSupportTest : public cScreenStageTest {
protected:
    void SetUp() override
    {
        cScreenStageTest::SetUp();
        if (IsSkipped())
            return;
        // Registered before any scene is built, because the loader picks the class by the
        // element's name. Without it Door() could not return a clip object.
        GetObjectManager()->RegisterType("clip", &CreateObjectOfType<cClipObject>);
        // "open": a 2 s motion clip, and a 2 s model animation of the same name on the clip object.
        WriteScene("door", "<m><clip name=\"door\" motion=\"anim.move\">"
                           "<add_motion name=\"open\" first=\"0\" last=\"3\" length=\"2\"/>"
                           "<add_motion name=\"quick\" first=\"0\" last=\"3\" length=\"1\"/></clip></m>");
    }
    void TearDown() override
    {
        // The door belongs to the fixture and has to go while the object manager is still there,
        // hence before the base TearDown.
        if (m_door != nullptr)
            delete m_door;
        cScreenStageTest::TearDown();
    }
    cClipObject* Door()
    {
        // Gives null when the scene did not yield a clip object, so tests assert the result before
        // using it.
        m_door = dynamic_cast<cClipObject*>(Build("door"));
        return m_door;
    }
    // The ray runs straight along z from -10000 to 10000, so it meets everything at exactly the
    // given x and y, whatever the depth.
    static void Point(float x, float y) { GetObjectManager()->SetPointerRay({{x, y, -10000.0f}, {0.0f, 0.0f, 20000.0f}}); }

    cClipObject* m_door = nullptr;
};

TEST_F(PointerSupportTest, FrozenJumpedAndReversedClipsStandStill)
{
    cClipObject* door = Door();
    ASSERT_NE(door, nullptr);

    // A quarter of the 2 s clip is 0.5 s, and both the motion and the model animation have to
    // stand there.
    FreezeObjectAnimation(door, "open", 0.25f);
    EXPECT_FLOAT_EQ(door->GetMotionTime("open"), 0.5f);
    EXPECT_FLOAT_EQ(door->m_clip.m_time, 0.5f);
    EXPECT_FALSE(IsObjectAnimationPlaying(door, "open"));
    // Time passes, but a frozen clip must not use it.
    door->Update(0.5f);
    EXPECT_FLOAT_EQ(door->GetMotionTime("open"), 0.5f);  // no movement

    JumpObjectAnimationToEnd(door, "open");
    EXPECT_FLOAT_EQ(door->GetMotionTime("open"), 2.0f);
    EXPECT_FLOAT_EQ(door->m_clip.m_time, 2.0f);
    EXPECT_FALSE(IsObjectAnimationPlaying(door, "open"));

    PlayObjectAnimation(door, "open");
    door->Update(1.5f);
    // Reversed at 1.5 s, the motion runs back 1 s to 0.5 s and is still playing. Another 0.5 s
    // brings it to zero, where it stops by itself instead of going negative.
    SetObjectAnimationDirection(door, "open", false);
    door->Update(1.0f);
    EXPECT_TRUE(door->IsMotionPlaying("open"));
    EXPECT_FLOAT_EQ(door->GetMotionTime("open"), 0.5f);
    door->Update(0.5f);
    EXPECT_FALSE(door->IsMotionPlaying("open"));
    EXPECT_FLOAT_EQ(door->GetMotionTime("open"), 0.0f);
    // The direction outlives the stop, so it is set forward again before resuming; the motion then
    // moves up from zero.
    SetObjectAnimationDirection(door, "open", true);
    door->ResumeMotion("open");
    door->Update(0.5f);
    EXPECT_FLOAT_EQ(door->GetMotionTime("open"), 0.5f);
}

TEST_F(PointerSupportTest, TheProgressIsTheLargerOfMotionAndAnimation)
{
    cClipObject* door = Door();
    ASSERT_NE(door, nullptr);
    PlayObjectAnimation(door, "open");
    // The motion stands at 0.4 s of 2 s, which is 0.2, so the animation's larger share wins. Both
    // times are set by hand to pull the two apart, as playing would move them together.
    door->SetMotionTime("open", 0.4f);
    door->m_clip.m_time = 1.0f;
    EXPECT_FLOAT_EQ(GetObjectAnimationProgress(door, "open"), 0.5f);  // the animation's half
    door->SetMotionTime("open", 1.6f);
    EXPECT_FLOAT_EQ(GetObjectAnimationProgress(door, "open"), 0.8f);  // the motion's 0.8
}

TEST_F(PointerSupportTest, APointerInTheBoxButOutsideTheShapeHitsOnlyTheBounds)
{
    // A local object under the root: it is destroyed at the end of the test body, before TearDown
    // takes the manager away.
    cGameObject corner("corner", GetObjectManager()->GetRoot());
    cCollisionPart triangle;
    triangle.kind = cCollisionPart::kPolygon;
    // A right triangle filling the lower half of its box: a point is inside while x + y is at most
    // 100. So 80, 80 with its sum of 160 lies in the box only, and 20, 20 lies in both.
    triangle.points = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}};
    triangle.bounds = cBoundingBox({0, 0, 0}, {100, 100, 0});
    corner.GetTransform().m_collisionShape.SetPartData(triangle);
    corner.GetTransform().m_localBounds = triangle.bounds;
    // The transform was filled in by hand, so its world data has to be refreshed before the
    // pointer is tested against it.
    GetObjectManager()->RefreshFlags(&corner);

    Point(80.0f, 80.0f);
    EXPECT_TRUE(IsCursorOverBounds(&corner));
    EXPECT_FALSE(IsObjectHit(&corner));
    Point(20.0f, 20.0f);
    EXPECT_TRUE(IsCursorOverBounds(&corner));
    EXPECT_TRUE(IsObjectHit(&corner));
    // Beyond the box on x, so the shape cannot be hit either.
    Point(120.0f, 20.0f);
    EXPECT_FALSE(IsCursorOverBounds(&corner));
    EXPECT_FALSE(IsObjectHit(&corner));
}

TEST_F(PointerSupportTest, PlacesNamesAndNumbers)
{
    cGameObject holder("holder", GetObjectManager()->GetRoot());
    holder.GetTransform().m_localMatrix.MakeTranslation({10.0f, 20.0f, 30.0f});
    holder.GetTransform().m_worldDirty = true;
    auto* piece = new cGameObject("piece", &holder);
    GetObjectManager()->RefreshFlags(&holder);
    // The piece has no offset of its own, so its world position is that of the holder.
    EXPECT_EQ(GetWorldPosition(piece), (cVector3{10.0f, 20.0f, 30.0f}));

    Point(300.0f, 200.0f);
    // The pointer's position is the start of its ray, which is why z is -10000 here.
    EXPECT_EQ(GetPointerPosition(), (cVector3{300.0f, 200.0f, -10000.0f}));
    // The given depth is a world z. The piece's local place has to make up for its parent: 300 -
    // 10, 200 - 20 and -1750 - 30 give 290, 180 and -1780.
    PlaceAtPointer(piece, -1750.0f);
    GetObjectManager()->RefreshFlags(&holder);
    EXPECT_EQ(GetWorldPosition(piece), (cVector3{300.0f, 200.0f, -1750.0f}));
    EXPECT_EQ(piece->GetTransform().m_localMatrix.GetTranslation(), (cVector3{290.0f, 180.0f, -1780.0f}));

    // The number replaces the star wherever it stands in the name; a name without a star gets it
    // appended.
    EXPECT_EQ(PatternName("hole*", 3), "hole3");
    EXPECT_EQ(PatternName("slot*", "12"), "slot12");
    EXPECT_EQ(PatternName("*change_r", "7"), "7change_r");
    EXPECT_EQ(PatternName("station", 2), "station2");

    struct cNumberRow {
        const char* text;
        float number;
        int32_t integer;
    };
    // Numbers are read from the start of the text as far as they go, so "12abc" is 12 and a text
    // without a number is 0. The integer drops the fraction towards zero: -3.5 becomes -3.
    for (const cNumberRow& row : {cNumberRow{"0.15", 0.15f, 0}, cNumberRow{"12abc", 12.0f, 12}, cNumberRow{" -3.5", -3.5f, -3},
                                  cNumberRow{"none", 0.0f, 0}, cNumberRow{"", 0.0f, 0}}) {
        SetPropertyValue(piece->GetProperties(), "val", row.text);
        EXPECT_FLOAT_EQ(GetPropertyFloat(piece, "val"), row.number) << row.text;
        EXPECT_EQ(GetPropertyInt(piece, "val"), row.integer) << row.text;
    }
    // A property that was never set reads as 0, like one without a number.
    EXPECT_EQ(GetPropertyFloat(piece, "unset"), 0.0f);
}

TEST_F(PointerSupportTest, EveryHelperIsHarmlessWithoutObjectsOrAGame)
{
    // Puzzles may pass objects that a scene lacks, so each of these helpers has to accept null and
    // answer with false, zero or nothing done.
    PlayObjectAnimation(nullptr, "open");
    FreezeObjectAnimation(nullptr, "open", 0.5f);
    JumpObjectAnimationToEnd(nullptr, "open");
    SetObjectAnimationDirection(nullptr, "open", false);
    PlaceAtPointer(nullptr, -1750.0f);
    EXPECT_FALSE(IsObjectHit(nullptr));
    EXPECT_FALSE(IsCursorOverBounds(nullptr));
    EXPECT_FALSE(IsObjectAnimationPlaying(nullptr, "open"));
    EXPECT_EQ(GetObjectAnimationProgress(nullptr, "open"), 0.0f);
    EXPECT_EQ(GetWorldPosition(nullptr), cVector3{});
    EXPECT_EQ(GetPropertyInt(nullptr, "val"), 0);
    StartLocationFade(nullptr, nullptr, true, 0.5f);
    EXPECT_FALSE(IsLocationFading(nullptr, nullptr));

    // Without the game form the companions are not there.
    EXPECT_EQ(GetHeldItemName(), "");
    // With no game form open there is no inventory, hint or dialogue to reach, and these calls
    // have to do nothing.
    RemoveInventoryItem("bird", 1);
    AddHintPoint({1.0f, 2.0f, 3.0f}, 0.5f);
    PointHintAt({1.0f, 2.0f, 3.0f});
    StopDialogue();
    // ... but a minigame opened alone still asks the engine's cursor set.
    RequestGameCursor("finger");
    EXPECT_EQ(GetCursorSet()->GetRequestedName(), "finger");
    RequestGameCursor("");
    EXPECT_EQ(GetCursorSet()->GetRequestedName(), "finger");
}

TEST_F(PointerSupportTest, TheSecondaryButtonsPressIsItsOwnEdge)
{
    cInputDeviceTable& mouse = GetInputManager()->m_tables[cInputManager::SLOT_MOUSE];
    // The second button goes from up to down between the two tables, while the first is down in
    // both and therefore only held. An edge belongs to its own button.
    mouse.m_previous[1] = 0;
    mouse.m_current[1] = 0x80;
    mouse.m_current[0] = 0x80;
    mouse.m_previous[0] = 0x80;
    EXPECT_TRUE(IsSecondaryButtonPressed());
    EXPECT_FALSE(IsPrimaryButtonPressed());
    // Down in both tables now, so the press is no longer new.
    mouse.m_previous[1] = 0x80;
    EXPECT_FALSE(IsSecondaryButtonPressed());
    // The input manager's tables are cleared so that no button stays down after this test.
    mouse.m_current[0] = 0;
    mouse.m_current[1] = 0;
    mouse.m_previous[0] = 0;
    mouse.m_previous[1] = 0;
}

}  // namespace
