/*
 * Checks three kinds of scene object by their results: geometry by the draw items it adds and by
 * its hit test, water by the matrix it steps from cell to cell and hands to a shader, cameras by
 * their projections, views, draw order and pointer rays. Collect runs the flag refresh and the
 * draw item walk without drawing a frame, and ItemNames turns its result into names that compare
 * in order. The geometry and camera tests work through the shared object manager and leave their
 * objects to the scene, while the water tests keep parentless objects on the stack. Camera scenes
 * are written as XML, built into objects and then updated, because projections are worked out in
 * the update and not on load.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/input_manager.h"
#include "engine/core/property_set.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/game_geometry.h"
#include "engine/objects/game_water2d.h"
#include "engine/render/graphics.h"
#include "tests/engine/objects/object_test_support.h"
#include "tests/engine/render/render_owner_test_support.h"

namespace {

// Keeps the order of the items, so a comparison checks the draw order as well as the set. The cast
// is unchecked and holds because the items come from a walk over game objects.
std::vector<std::string> ItemNames(const std::vector<cRenderItem>& items)
{
    std::vector<std::string> names;
    for (const cRenderItem& item : items)
        names.push_back(static_cast<cGameObject*>(item.object)->GetName());
    return names;
}

std::vector<cRenderItem> Collect(cGameObject* root)
{
    // Tests change draw flags and models and then collect without an Update between, so the flags
    // have to be brought up to date here first.
    GetObjectManager()->RefreshFlags(root);
    std::vector<cRenderItem> items;
    // The walk starts with no camera and fills this in as it meets one, which is how an item comes
    // to carry the camera it is drawn with.
    cCamera* camera = nullptr;
    root->CollectDrawItems(items, camera);
    return items;
}

// ---- geometry ---------------------------------------------------------------------------------

class GeometryTest : public cRenderObjectTest {
protected:
    // The scene goes before the fixture's models and textures do.
    void TearDown() override
    {
        // A test that was skipped or never asked for the scene has no manager to destroy.
        if (cObjectManager::IsCreated())
            SingletoneBase::Destroy(GetObjectManager());
        cRenderObjectTest::TearDown();
    }
};

// Follows one tree through the states of a geometry's model: none, unknown, still to be prepared,
// prepared, and replaced by another render object. Each step collects again and compares the whole
// list, so an object that wrongly appears or drops out shows up at once.
TEST_F(GeometryTest, AnEmptyPreparedModelAddsNothingButItsChildrenDo)
{
    cGameObject* root = GetObjectManager()->GetRoot();
    auto* empty = new cGameGeometry("empty", root);
    EXPECT_STREQ(empty->GetType(), "geometry");
    EXPECT_EQ(empty->GetRenderObject(), &empty->GetModelRenderObject());
    EXPECT_EQ(empty->GetDrawFlags() & cRenderOwner::kDrawUnmerged, 0u);
    auto* child = new cGameObject("child", empty);
    // A plain object without a render object is listed once it is forced, which shows that the
    // walk goes on below a geometry that adds nothing itself.
    child->SetDrawFlag(cRenderOwner::kDrawForce, true);
    auto* quad = new cGameGeometry("quad", root);
    SetPropertyValue(quad->GetProperties(), "model", "quad");
    auto* forced = new cGameGeometry("forced", root);
    // This one has no model either, but the force flag outweighs the empty model, so "forced" is
    // expected where "empty" is not.
    forced->SetDrawFlag(cRenderOwner::kDrawForce, true);
    EXPECT_EQ(ItemNames(Collect(root)), (std::vector<std::string>{"child", "quad", "forced"}));

    // An unknown model leaves nothing to draw; a model still to be prepared counts as drawable.
    SetPropertyValue(empty->GetProperties(), "model", "no_such_scene.node");
    auto* lazy = new cGameGeometry("lazy", root);
    {
        // With immediate binding off for this block, setting the model only notes it, and the
        // preparation waits for Preload.
        cImmediateBindingScope lazily(false);
        SetPropertyValue(lazy->GetProperties(), "model", "quad");
    }
    EXPECT_TRUE(lazy->GetModelRenderObject().IsPreloadPending());
    EXPECT_EQ(ItemNames(Collect(root)), (std::vector<std::string>{"child", "quad", "forced", "lazy"}));
    lazy->Preload();
    EXPECT_FALSE(lazy->GetModelRenderObject().IsPreloadPending());
    EXPECT_EQ(ItemNames(Collect(root)), (std::vector<std::string>{"child", "quad", "forced", "lazy"}));

    // With another render object the base's rule holds.
    cEmptyRenderObject other;
    // The rule about empty models covers the geometry's own model render object. With another one
    // in place "empty" is listed, and ahead of "child", since a parent comes before its children.
    empty->SetRenderObject(&other);
    EXPECT_EQ(ItemNames(Collect(root)), (std::vector<std::string>{"empty", "child", "quad", "forced", "lazy"}));
    // The scene outlives this function and is destroyed in TearDown, so the pointer to the local
    // object has to be taken out before that object goes.
    empty->SetRenderObject(nullptr);
}

TEST_F(GeometryTest, OnDeleteHandlersHitTestWithoutReachingTheGoneModel)
{
    auto* geometry = new cGameGeometry("quad", GetObjectManager()->GetRoot());
    SetPropertyValue(geometry->GetProperties(), "model", "quad");
    // The update tests the shapes against this ray, so it has to be set first. The hit is asserted
    // because without it the later "not over" would prove nothing.
    GetObjectManager()->SetPointerRay({{0.5f, 0.5f, -1}, {0, 0, 2}});
    GetObjectManager()->Update(0.0f);
    ASSERT_TRUE(geometry->IsPointerOver());
    struct cWatcher {
        // Starts as true, so the test also fails if the handler is never called.
        bool over = true;
        void OnDelete(cGameObject* sender) { over = sender->IsPointerOver(); }
    } watcher;
    geometry->SetEventHandler("on_delete", MakeCallback(&watcher, &cWatcher::OnDelete));
    delete geometry;  // AddressSanitizer objects if the shape still points into the model
    EXPECT_FALSE(watcher.over);
}

// ---- water ------------------------------------------------------------------------------------

// An effect that notes its lookups and keeps the last matrix set.
class cEffectDouble : public cShader {
public:
    explicit cEffectDouble(bool hasBump)
        : m_hasBump(hasBump)
    {
    }
    tParameter GetParameter(const char* name) override
    {
        // Noted before the answer is chosen, so failed lookups count too.
        lookups.push_back(name);
        // The double's own address serves as the parameter handle, which lets SetMatrix check that
        // the water passes back the handle it got from this same effect. Without the bump
        // parameter the answer is null for every name.
        return m_hasBump && std::string(name) == "g_BumpMatrix" ? this : nullptr;
    }
    void SetMatrix(tParameter parameter, const cMatrix& value) override
    {
        EXPECT_EQ(parameter, this);
        ++sets;
        last = value;
    }

    std::vector<std::string> lookups;
    int sets = 0;
    cMatrix last;

private:
    bool m_hasBump;
};

// Needs no device: the water's matrix is plain arithmetic, and the effects are doubles.
class WaterTest : public cObjectTest {};

// With the defaults a pass over 60 cells takes 2 seconds, and a sheet row holds 8 cells of size
// 1/8 = 0.125. The matrix has that size in m[0] and m[5] and the cell's corner in m[8] and m[9].
TEST_F(WaterTest, TheCellAdvancesOverTheSheetAndWrapsAfterAPass)
{
    cGameWater2d water("water", nullptr);
    EXPECT_STREQ(water.GetType(), "water2d");
    EXPECT_EQ(GetPropertyValue(water.GetProperties(), "frames"), "60");
    EXPECT_EQ(GetPropertyValue(water.GetProperties(), "frames_per_line"), "8");
    EXPECT_EQ(GetPropertyValue(water.GetProperties(), "speed"), "2.000000");

    // The time is 9.5 cells' worth, in the middle of cell 9, so rounding cannot tip it into a
    // neighbour. 9 / 8 gives row 1, with column 1 left over.
    water.Update(9.5f * 2.0f / 60.0f);  // cell 9: row 1, column 1
    const cMatrix& m = water.GetBumpMatrix();
    for (int i : {0, 5, 8, 9})
        EXPECT_FLOAT_EQ(m.m[i], 0.125f) << i;
    EXPECT_EQ(m.m[10], 1.0f);
    EXPECT_EQ(m.m[15], 1.0f);
    EXPECT_EQ(m.m[12], 0.0f);
    // The time is now about 2.32 seconds. Carrying the excess of 0.32 over would give cell 9
    // again, with 0.125 in both places, so the zeros show that it is dropped.
    water.Update(2.0f);  // past the pass: back to cell 0 at once, the excess dropped
    EXPECT_EQ(water.GetBumpMatrix().m[8], 0.0f);
    EXPECT_EQ(water.GetBumpMatrix().m[9], 0.0f);
    water.Update(1.0f);
    // One second from a clean start is half a pass: 0.5 x 60 = 30, and 30 = 3 x 8 + 6.
    EXPECT_FLOAT_EQ(water.GetBumpMatrix().m[8], 6.0f * 0.125f);  // cell 30: row 3, column 6
    EXPECT_FLOAT_EQ(water.GetBumpMatrix().m[9], 3.0f * 0.125f);
}

// A "frames_per_line" below 1 counts as 1, and a "speed" that is zero, negative or not a number
// falls back to 2 seconds. In the first two cases 1 second is cell 30, and with one cell a row
// that is row 30, column 0. In the last two 0.5 seconds is cell 0.25 x 60 = 15, so row 1, column
// 7, which puts 0.875 in m[8] and 0.125 in m[9].
TEST_F(WaterTest, DivisorsThatCannotDivideTakeSafeValues)
{
    struct cCase {
        const char* perLine;
        const char* speed;
        float dt;
        float size, column, row;
    };
    const cCase cases[] = {
        {"0", "2", 1.0f, 1.0f, 0.0f, 30.0f},  // one cell a row
        {"-3", "0", 1.0f, 1.0f, 0.0f, 30.0f},  // and the default speed
        {"8", "-1", 0.5f, 0.125f, 7.0f, 1.0f},  // cell 15
        {"8", "nan", 0.5f, 0.125f, 7.0f, 1.0f},  // not a number: the default speed too
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(std::string(c.perLine) + " " + c.speed);
        cGameWater2d water("water", nullptr);
        SetPropertyValue(water.GetProperties(), "frames_per_line", c.perLine);
        SetPropertyValue(water.GetProperties(), "speed", c.speed);
        water.Update(c.dt);
        EXPECT_FLOAT_EQ(water.GetBumpMatrix().m[0], c.size);
        EXPECT_FLOAT_EQ(water.GetBumpMatrix().m[8], c.size * c.column);
        EXPECT_FLOAT_EQ(water.GetBumpMatrix().m[9], c.size * c.row);
    }
    cGameWater2d huge("water", nullptr);
    SetPropertyValue(huge.GetProperties(), "frames", "2147483647");
    // Just short of the 2 second pass, so the cell number comes to about 2147376000, close to the
    // top of a 32-bit int.
    huge.Update(1.9999f);
    EXPECT_TRUE(std::isfinite(huge.GetBumpMatrix().m[9]));
}

// The water remembers the last shader and the handle found in it, so a lookup by name is paid once
// per change of shader while the matrix is set on every call.
TEST_F(WaterTest, TheParameterIsLookedUpOnlyWhenTheShaderChanges)
{
    cGameWater2d water("water", nullptr);
    // Moves to cell 9, so that the matrix handed over is told apart from the one for cell 0.
    water.Update(9.5f * 2.0f / 60.0f);
    cEffectDouble bump(true), plain(false);
    water.UpdateShaderParameter(&bump);
    water.UpdateShaderParameter(&bump);
    EXPECT_EQ(bump.lookups, std::vector<std::string>{"g_BumpMatrix"});
    EXPECT_EQ(bump.sets, 2);
    EXPECT_FLOAT_EQ(bump.last.m[8], 0.125f);
    water.UpdateShaderParameter(&plain);
    water.UpdateShaderParameter(&plain);
    // A failed lookup is remembered as well: the second call neither asks again nor sets anything
    // through the null handle.
    EXPECT_EQ(plain.lookups.size(), 1u);
    EXPECT_EQ(plain.sets, 0);
    water.UpdateShaderParameter(nullptr);
    water.UpdateShaderParameter(&bump);
    // Only one shader is remembered, so coming back to the first after others costs a second
    // lookup.
    EXPECT_EQ(bump.lookups.size(), 2u);
    // No resource type supplies effects: the model's shader is none and nothing is set.
    water.Update(0.1f);
    EXPECT_EQ(bump.sets, 3);
}

// ---- cameras ----------------------------------------------------------------------------------

class CameraTest : public cSceneTest {
protected:
    void SetUp() override
    {
        cSceneTest::SetUp();
        // A skip in the base's SetUp ends only that function, so the device must not be opened
        // after it.
        if (IsSkipped())
            return;
        Open();
    }
    // The expected matrix comes from cCamera itself, so these tests check which field of view,
    // aspect and planes a game camera passes on, not the projection formula.
    static cMatrix Perspective(float fov, float aspect, float zNear, float zFar)
    {
        cCamera reference;
        reference.SetPerspective(fov, aspect, zNear, zFar);
        return reference.GetProjection();
    }
    static void ExpectMatrix(const cMatrix& actual, const cMatrix& expected)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(actual.m[i], expected.m[i]) << i;
    }
};

// Naming any one projection property is enough to get a perspective, with defaults for the rest: a
// field of view of 1.5707964 (a right angle), planes at 1 and 1000, and the screen's aspect. A
// camera that names none keeps the identity.
TEST_F(CameraTest, AProjectionPropertyBuildsAPerspectiveAtTheNextUpdate)
{
    // Build makes the first top element and no more, so the cameras sit together in one holder.
    WriteScene("cams",
               "<m><object name=\"holder\"><camera name=\"plain\" znear=\"2\"/>"
               "<camera name=\"squeezed\" aspect=\"3\"/><camera_ex name=\"ex\" aspect=\"2\" zfar=\"50\"/>"
               "<camera name=\"untouched\"/></object></m>");
    cGameObject* holder = Build("cams");
    ASSERT_NE(holder, nullptr);
    auto* plain = static_cast<cGameCamera*>(holder->FindChild("plain"));
    auto* squeezed = static_cast<cGameCamera*>(holder->FindChild("squeezed"));
    auto* ex = static_cast<cGameCameraEx*>(holder->FindChild("ex"));
    auto* untouched = static_cast<cGameCamera*>(holder->FindChild("untouched"));
    ExpectMatrix(plain->GetCamera().GetProjection(), kIdentityMatrix);  // not before the update
    EXPECT_TRUE(plain->IsProjectionDirty());
    // These properties can be written but read back as empty text.
    for (const char* name : {"fov", "znear", "zfar", "aspect", "ortho", "zenable"})
        EXPECT_EQ(GetPropertyValue(plain->GetProperties(), name), "") << name;

    GetObjectManager()->Update(0.0f);
    const float screen = 1024.0f / 768.0f;
    ExpectMatrix(plain->GetCamera().GetProjection(), Perspective(1.5707964f, screen, 2.0f, 1000.0f));
    // A plain camera projects over the screen whatever its "aspect"; "camera_ex" over its own.
    ExpectMatrix(squeezed->GetCamera().GetProjection(), Perspective(1.5707964f, screen, 1.0f, 1000.0f));
    ExpectMatrix(ex->GetCamera().GetProjection(), Perspective(1.5707964f, 2.0f, 1.0f, 50.0f));
    ExpectMatrix(untouched->GetCamera().GetProjection(), kIdentityMatrix);

    SetPropertyValue(ex->GetProperties(), "aspect", "0.5");
    cMatrix squeeze;
    squeeze.MakeScaleTranslation({0, 0, 0}, {0.5f, 1, 1});
    ex->GetAdjustment() = squeeze;
    // Neither the new aspect nor the adjustment shows before the next update, which then
    // multiplies the adjustment in after the projection.
    ExpectMatrix(ex->GetCamera().GetProjection(), Perspective(1.5707964f, 2.0f, 1.0f, 50.0f));
    GetObjectManager()->Update(0.0f);
    ExpectMatrix(ex->GetCamera().GetProjection(), Perspective(1.5707964f, 0.5f, 1.0f, 50.0f) * squeeze);
}

TEST_F(CameraTest, OrthoCopiesTheDefaultCamerasRecordAndZenableDecidesDepth)
{
    cObjectManager* manager = GetObjectManager();
    manager->GetDefaultCamera()->GetCamera().SetOrtho(0, 0, 1024, 768, 0, 100);
    WriteScene("flat",
               "<m><camera name=\"flat\" ortho=\"true\"/><camera name=\"deep\" zenable=\"false\"/>"
               "<camera name=\"any\"/></m>");
    // The test needs all three top elements, so it builds them from the root node one by one.
    const cSceneNode* root = Root("flat");
    ASSERT_NE(root, nullptr);
    cGameObject* holder = manager->GetRoot();
    auto* flat = static_cast<cGameCamera*>(CreateObjectFromNode(&root->GetChild(0), holder));
    auto* deep = static_cast<cGameCamera*>(CreateObjectFromNode(&root->GetChild(1), holder));
    auto* any = static_cast<cGameCamera*>(CreateObjectFromNode(&root->GetChild(2), holder));
    manager->Update(0.0f);
    ExpectMatrix(flat->GetCamera().GetProjection(), manager->GetDefaultCamera()->GetCamera().GetProjection());

    cGraphics* graphics = GetGraphics();
    // Depth starts on, so that the off asked for by "deep" can be seen. "any" names no "zenable"
    // and is applied after it, so it must leave depth off.
    graphics->EnableDepth(true);
    deep->GetCamera().Apply();
    EXPECT_FALSE(graphics->IsDepthOn());
    any->GetCamera().Apply();
    EXPECT_FALSE(graphics->IsDepthOn());  // left as it was
    // Unlike the projection, this takes effect without an update.
    SetPropertyValue(deep->GetProperties(), "zenable", "true");
    deep->GetCamera().Apply();
    EXPECT_TRUE(graphics->IsDepthOn());
}

// Cameras move to the front of their parent's children, the newest first, giving b, a, before,
// after. The walk meets b and its child, then a, which takes over for all the siblings that
// follow, even "after", which the file puts behind b.
TEST_F(CameraTest, TheCameraLoadedLastComesFirstAndTheOtherReachesEverythingAfterIt)
{
    WriteScene("pair",
               "<m><object name=\"holder\"><object name=\"before\"/><camera name=\"a\"/>"
               "<camera name=\"b\"><object name=\"inside_b\"/></camera><object name=\"after\"/></object></m>");
    cGameObject* holder = Build("pair");
    ASSERT_NE(holder, nullptr);
    std::vector<std::string> order;
    for (const auto& child : holder->GetChildren()) {
        order.push_back(child->GetName());
        // The cameras themselves are not forced, so they add no items of their own and the list
        // holds just the objects they draw.
        child->SetDrawFlag(cRenderOwner::kDrawForce, child->GetName() != "a" && child->GetName() != "b");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a", "before", "after"}));
    holder->FindByPath("b/inside_b")->SetDrawFlag(cRenderOwner::kDrawForce, true);
    const std::vector<cRenderItem> items = Collect(holder);
    ASSERT_EQ(ItemNames(items), (std::vector<std::string>{"inside_b", "before", "after"}));
    EXPECT_EQ(items[0].camera, &static_cast<cGameCamera*>(holder->FindChild("b"))->GetCamera());
    EXPECT_EQ(items[1].camera, &static_cast<cGameCamera*>(holder->FindChild("a"))->GetCamera());
    EXPECT_EQ(items[2].camera, items[1].camera);
}

TEST_F(CameraTest, TheInputPassGivesTheObjectsAfterACameraItsPointerRay)
{
    cObjectManager* manager = GetObjectManager();
    auto* camera = new cGameCamera("screen", manager->GetRoot());
    camera->GetCamera().SetOrtho(0, 0, 1024, 768, 0, 100);
    cCollisionPart square;
    square.kind = cCollisionPart::kPolygon;
    // The square is as tall as the screen, so just the cursor's x decides a hit.
    square.points = {{0, 0, 0}, {100, 0, 0}, {100, 768, 0}, {0, 768, 0}};
    square.bounds = cBoundingBox({0, 0, 0}, {100, 768, 0});
    auto quad = [&](const char* name, float x) {
        auto* o = new cGameObject(name, camera);
        o->GetTransform().m_localMatrix.MakeTranslation({x, 0, 10});
        // The matrix is written directly, so the object has to be told that its world matrix is
        // out of date; the update below then works it out before the input pass.
        o->GetTransform().m_worldDirty = true;
        o->GetTransform().m_collisionShape.SetPartData(square);
        return o;
    };
    cGameObject* under = quad("under", 0.0f);
    cGameObject* beside = quad("beside", 200.0f);
    manager->Update(0.0f);
    // Points into the input manager's own positions, so writing through it moves the mouse with no
    // event.
    float* cursor = GetInputManager()->m_positions[cInputManager::SLOT_MOUSE];
    // "under" covers x 0 to 100 and "beside" 200 to 300, so 50 hits the first alone and 250,
    // further down, the second alone.
    cursor[0] = 50.0f;
    cursor[1] = 300.0f;
    manager->DispatchInput();
    EXPECT_TRUE(under->IsPointerOver());
    EXPECT_FALSE(beside->IsPointerOver());
    cursor[0] = 250.0f;
    camera->SetSetsPointerRay(false);
    manager->DispatchInput();  // only the default camera sets it now: it looks elsewhere
    EXPECT_FALSE(beside->IsPointerOver());
    camera->SetSetsPointerRay(true);
    manager->DispatchInput();
    EXPECT_TRUE(beside->IsPointerOver());
    EXPECT_FALSE(under->IsPointerOver());
}

// The text holds four rows of three numbers. The fourth column is not part of it and is set to 0,
// 0, 0, 1 on each write, so the fourth number lands in m[4] and the last three, the translation,
// in m[12] to m[14].
TEST_F(CameraTest, TheOffsetIsTwelveNumbersInFrontOfTheObjectsMatrix)
{
    cMatrix matrix;
    matrix.m[3] = matrix.m[7] = 5.0f;  // set back by every write
    cPropertySet set(nullptr);
    set.BindMatrix("m", &matrix);
    SetPropertyValue(set, "m", "1 2 3 4 5 6 7 8 9 10 11 12");
    const float expected[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(matrix.m[i], expected[i]) << i;
    const std::string text = GetPropertyValue(set, "m");
    EXPECT_EQ(text,
              "1.000000 2.000000 3.000000 4.000000 5.000000 6.000000 7.000000 8.000000 9.000000 10.000000 "
              "11.000000 12.000000");
    SetPropertyValue(set, "m", text);
    EXPECT_EQ(GetPropertyValue(set, "m"), text);
    SetPropertyValue(set, "m", "0.5 0.25");  // numbers the text lacks keep their values
    EXPECT_EQ(matrix.m[0], 0.5f);
    EXPECT_EQ(matrix.m[1], 0.25f);
    EXPECT_EQ(matrix.m[2], 3.0f);
    EXPECT_EQ(matrix.m[14], 12.0f);

    // Twelve numbers near the float's top: their text is far longer than a small buffer would
    // hold, and it reads back whole.
    std::string huge;
    for (int i = 0; i < 12; ++i)
        huge += "1e38 ";
    SetPropertyValue(set, "m", huge);
    const std::string hugeText = GetPropertyValue(set, "m");
    // Each number prints 38 digits, a point and six decimals, 45 characters; twelve of them with
    // 11 spaces make 551.
    EXPECT_GT(hugeText.size(), 500u);
    cMatrix back;
    cPropertySet reread(nullptr);
    reread.BindMatrix("m", &back);
    SetPropertyValue(reread, "m", hugeText);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(back.m[row * 4 + column], 1e38f) << row << ", " << column;

    WriteScene("offset",
               "<m><camera name=\"c\" offset=\"1 0 0 0 1 0 0 0 1 1 2 3\" local=\"1 0 0 0 1 0 0 0 1 10 0 0\"/></m>");
    // The offset moves by (1, 2, 3) and the local matrix by (10, 0, 0), together (11, 2, 3), and
    // the view is the inverse of that. No update runs in between.
    auto* camera = static_cast<cGameCamera*>(Build("offset"));
    ASSERT_NE(camera, nullptr);
    const cMatrix& view = camera->GetCamera().GetView();  // placed on load: the inverse of offset x local
    EXPECT_FLOAT_EQ(view.m[12], -11.0f);
    EXPECT_FLOAT_EQ(view.m[13], -2.0f);
    EXPECT_FLOAT_EQ(view.m[14], -3.0f);
}

}  // namespace
