/*
 * Checks how the cursor set picks what the pointer looks like: a window cursor, an object in the
 * scene, a model drawn through the set's own camera, or the system arrow. SetCursor only records a
 * name, and the next Update applies it, so the tests pair the two calls before looking at a
 * result. What the window shows is read back from a headless window, where a null handle means a
 * hidden pointer. Other tests cover cursors made from model pictures, failed loads, the two mode
 * settings, and the config target that passes cursor entries to the set and the rest to the target
 * before it.
 */
#include "engine/objects/cursor_set.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/core/win32_application.h"
#include "engine/framework/framework_utils.h"
#include "engine/objects/cursor_config_target.h"
#include "engine/objects/game_camera.h"
#include "engine/render/directx_texture.h"
#include "engine/render/graphics.h"
#include "engine/render/model_render_object.h"
#include "engine/render/render_globals.h"
#include "platform/window/headless_window.h"
#include "platform/gpu/gpu_device.h"
#include "tests/engine/objects/control_test_support.h"
#include "tests/engine/render/model_test_support.h"
#include "tests/support/log_capture.h"

namespace {

// A 2 x 2 texture: red, clear, blue and half-covering white, row by row from the top.
class cPointerTexture : public cFakeTextureResource {
public:
    using cFakeTextureResource::cFakeTextureResource;
    bool Load() override
    {
        m_texture = cDirectXTexture::Create(2, 2, 2, GPUPOOL_MANAGED, false);
        cLockedTexture locked = m_texture->Lock(true);
        if (locked.bits != nullptr) {
            const uint32_t texels[2][2] = {{0xFFFF0000u, 0x00000000u}, {0xFF0000FFu, 0x80FFFFFFu}};
            for (int y = 0; y < 2; ++y) {
                // Each row is found through the pitch, since a locked row may take more bytes than
                // its two texels.
                uint8_t* row = locked.bits + y * locked.pitch;
                // Nothing here advances `row`; WriteTexel moves it on to the next texel.
                for (int x = 0; x < 2; ++x)
                    WriteTexel(2, texels[y][x], row);
            }
        }
        m_texture->Unlock();
        return true;
    }
};

// Scene "pointer": an 8 x 8 square over the texture "pointer_picture", its pivot 2 from its left
// and 3 from its top.
std::string PointerScene()
{
    cGSceneBytes g;
    g.Add(2, {g.AddString("pointer_picture")});
    g.AddPart(0, 2, 0, 0, 0, 1);
    // Each row is x, y, z, u, v. With x from -2 to 6 and y from -5 to 3 the square is 8 x 8 around
    // a pivot at the origin, and v is 0 at the top edge, which keeps the picture upright.
    const float v[4][5] = {{-2, -5, 0, 0, 1}, {-2, 3, 0, 0, 0}, {6, 3, 0, 1, 0}, {6, -5, 0, 1, 1}};
    std::vector<cWord> words;
    for (const auto& vertex : v)
        for (float f : vertex)
            words.push_back(cWord(f));
    g.AddVertexBuffer(GPUFVF_XYZ | GPUFVF_TEX1, 0, 0, 4, words);
    // Two triangles share the diagonal from vertex 0 to vertex 2.
    g.AddIndexBuffer({0, 1, 2, 0, 2, 3});
    // The last two triples are the corners of the vertices' box and have to change together with
    // them.
    g.AddMeshNode("dummy", 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 6, {-2, -5, 0}, {6, 3, 0});
    return g.Build();
}

// Lines "switches", "font <id> <name>", "model ...", "hot ..." for what reaches it.
class cRecordingConfigTarget : public cGameConfigTarget {
public:
    void SetTextSwitches(bool, bool) override { lines.push_back("switches"); }
    void AddFont(int id, const std::string& name, bool) override
    {
        lines.push_back("font " + std::to_string(id) + " " + name);
    }
    void AddCursorModel(const std::string& cursor, const std::string&) override { lines.push_back("model " + cursor); }
    void SetCursorHotSpot(const std::string& cursor, float, float, float) override { lines.push_back("hot " + cursor); }
    std::vector<std::string> lines;
};

// The fixture adds an application with a headless window to the control tests, so the cursor given
// to the window can be read back.
class CursorSetTest : public cControlTest {
protected:
    void SetUp() override
    {
        cControlTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be tested here
        // before going on.
        if (IsSkipped())
            return;
        m_app = GetApplication();
        // The window is made by the first test that needs it and reused by later ones in the same
        // process, as TearDown leaves it alone. The "headless" setting has to come before its
        // creation, or the cast below would not find a headless window.
        if (m_app->GetPlatformWindow() == nullptr) {
            GetSettings()->SetValue("headless", "true");
            cAppStartParams params;
            params.m_singleInstance = 0;
            ASSERT_TRUE(m_app->CreateAppWindow(params, "curio-cursor-test", "cursors"));
        }
        m_window = dynamic_cast<cHeadlessWindow*>(m_app->GetPlatformWindow());
        ASSERT_NE(m_window, nullptr);
    }
    void TearDown() override
    {
        // Some tests destroy the set themselves, hence the check. Its cursors must be freed here
        // because the window outlives the test and the live cursor counts would otherwise start
        // too high.
        if (cCursorSet::IsCreated())
            SingletoneBase::Destroy(GetCursorSet());
        cControlTest::TearDown();
    }

    // Hardware cursors for "hand" and "cursor", models for both and "lens" (none for "bare").
    cCursorSet* FilledSet()
    {
        cCursorSet* cursors = GetCursorSet();
        cursors->AddHardwareCursor("hand", 104);
        cursors->AddHardwareCursor("cursor", 102);
        // The object name is the part after "cursors.g_", so "cursors.g_hand" matches the object
        // "hand" in the "cursors" scene.
        for (const char* name : {"hand", "cursor", "lens"})
            cursors->AddCursorModel(name, std::string("cursors.g_") + name);
        // Only "hand" gets a hot spot, which lets tests see what a name without one does.
        cursors->SetHotSpot("hand", {4, 2, 0});
        return cursors;
    }
    // The "cursors" scene: one object per cursor.
    void AddCursorScene()
    {
        AddXmlScene("cursors", "<m><object name=\"hand\"/><object name=\"cursor\"/><object name=\"lens\"/></m>");
    }
    tCursorHandle Shown() const { return m_window->GetCursor(); }
    tCursorHandle Arrow() const { return m_app->GetArrowCursor(); }

    // Both pointers are borrowed from the application and are not deleted here.
    cWin32Application* m_app = nullptr;
    cHeadlessWindow* m_window = nullptr;
};

} // namespace

TEST_F(CursorSetTest, HardwareModeShowsTheNamesCursor)
{
    cCursorSet* cursors = FilledSet();
    // Two hardware cursors were added; the three models add none to the window.
    EXPECT_EQ(m_window->GetLiveCursorCount(), 2);
    const tCursorHandle hand = cursors->GetHardwareCursor("hand");
    const tCursorHandle cursor = cursors->GetHardwareCursor("cursor");
    ASSERT_NE(hand, nullptr);
    ASSERT_NE(cursor, nullptr);
    cursors->AddHardwareCursor("hand", 105);
    EXPECT_EQ(cursors->GetHardwareCursor("hand"), hand) << "a name keeps its first cursor";
    EXPECT_EQ(m_window->GetLiveCursorCount(), 2);

    cursors->SetHardwareCursor(true);
    cursors->Show(true);
    cursors->SetCursor("hand");
    cursors->SetCursor("cursor");
    // The name is still empty because SetCursor has only stored the request.
    EXPECT_EQ(cursors->GetCurrentName(), "");
    cursors->Update(0.0f);
    EXPECT_EQ(cursors->GetCurrentName(), "cursor") << "only the frame's last request is applied";
    EXPECT_EQ(Shown(), cursor);

    // "lens" has a model but no hardware cursor.
    cursors->SetCursor("lens");
    cursors->Update(0.0f);
    EXPECT_EQ(Shown(), Arrow()) << "a name without a cursor of its own shows the arrow";
    cursors->Show(false);
    EXPECT_EQ(Shown(), nullptr);
    cursors->SetCursor("hand");
    cursors->Update(0.0f);
    EXPECT_EQ(Shown(), hand) << "a change shows the pointer again, hidden or not";

    // Switching the mode drops the frame's request.
    cursors->SetCursor("cursor");
    // The pending "cursor" request is lost here, so the Update below has nothing to apply and
    // "hand" remains the current name.
    cursors->SetHardwareCursor(false);
    cursors->Update(0.0f);
    EXPECT_EQ(cursors->GetCurrentName(), "hand");

    // Destroyed, the set frees each cursor once and stops listening.
    const size_t listeners = m_app->GetActivationListenerCount();
    SingletoneBase::Destroy(cursors);
    EXPECT_EQ(m_window->GetLiveCursorCount(), 0);
    EXPECT_EQ(m_app->GetActivationListenerCount(), listeners - 1);
}

// Three names cover the cases: "pointer" has a usable model, "missing" refers to a scene that does
// not exist, and "cursor" already has a hardware cursor when the pictures are made.
TEST_F(CursorSetTest, HardwareCursorsAreTheModelsPicturesAsTheSoftwareCursorDrawsThem)
{
    AddScene("pointer", PointerScene());
    auto* texture = new cPointerTexture("pointer_picture", cResourceLocation());
    texture->Register();
    m_resources.emplace_back(texture);
    cCursorSet* cursors = GetCursorSet();
    cursors->AddCursorModel("pointer", "pointer");
    cursors->AddCursorModel("missing", "nothing.here");
    cursors->AddHardwareCursor("cursor", 102);
    cursors->AddCursorModel("cursor", "pointer");
    // The model goes 1 right of and 1 above the pointer.
    cursors->SetHotSpot("pointer", {1.0f, 1.0f, 0.0f});
    cLogCapture log;
    // The second call must neither make "pointer" again nor log "missing" again; the two counts
    // below depend on it.
    cursors->AddPictureCursors();
    cursors->AddPictureCursors();

    const tCursorHandle handle = cursors->GetHardwareCursor("pointer");
    const cHeadlessWindow::cCursorPicture* picture = cHeadlessWindow::GetCursorPicture(handle);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(m_window->GetLiveCursorCount(), 2) << "one for the picture, one drawn; none made twice";
    // The picture made from the model would be 8 wide, so a width of 32 shows that the first
    // cursor is still there.
    EXPECT_EQ(cHeadlessWindow::GetCursorPicture(cursors->GetHardwareCursor("cursor"))->width, 32)
        << "a name with a cursor keeps it";
    EXPECT_EQ(cursors->GetHardwareCursor("missing"), nullptr);
    EXPECT_EQ(log.Count("cursor \"missing\": no hardware cursor could be made from its picture"), 1u);
    EXPECT_EQ(picture->width, 8);
    EXPECT_EQ(picture->height, 8);
    // The hot spot is the pointer's pixel inside the picture. The pivot is 2 from the left and the
    // model sits 1 to the right of the pointer, giving 2 - 1 = 1; it is 3 from the top and the
    // model sits 1 above, giving 3 + 1 = 4.
    EXPECT_EQ(picture->hotX, 1);
    EXPECT_EQ(picture->hotY, 4);
    // An assertion that stops the test, because the indices below run up to 63.
    ASSERT_EQ(picture->argb.size(), 64u);

    // Pixel for pixel what the software cursor draws over black at the pointer.
    cGraphics* graphics = GetGraphics();
    cursors->SetupCamera();
    cursors->Show(true);
    cursors->SetCursor("pointer");
    cursors->Update(0.0f);
    const int pointerX = 100, pointerY = 50;
    // Draw takes the pointer from the input manager's mouse position, not from the pointer ray
    // that the scene cursors follow.
    GetInputManager()->m_positions[cInputManager::SLOT_MOUSE][0] = static_cast<float>(pointerX);
    GetInputManager()->m_positions[cInputManager::SLOT_MOUSE][1] = static_cast<float>(pointerY);
    graphics->BeginFrame();
    // Opaque black leaves only the cursor's own share of colour in each pixel, which makes the
    // comparison below possible.
    graphics->Clear(GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    cursors->Draw();
    graphics->EndFrame(nullptr);
    std::vector<uint32_t> screen;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(Device()->ReadPixels(nullptr, &screen, &width, &height));
    for (int y = 0; y < picture->height; ++y) {
        for (int x = 0; x < picture->width; ++x) {
            const uint32_t p = picture->argb[static_cast<size_t>(y * picture->width + x)];
            const uint32_t alpha = p >> 24;
            // Picture pixel (0, 0) lies on screen at (100 - 1, 50 - 4) = (99, 46), so that the hot
            // spot falls on the pointer.
            const uint32_t s = screen.at(static_cast<size_t>(pointerY - picture->hotY + y) * width +
                                         static_cast<size_t>(pointerX - picture->hotX + x));
            for (int shift : {0, 8, 16}) {
                // Blending over black leaves channel * alpha / 255: the half-covering white gives
                // 255 * 128 / 255 = 128. The tolerance of 2 takes up rounding in the drawing.
                const int over = static_cast<int>(((p >> shift) & 0xFF) * alpha / 255);
                EXPECT_NEAR(over, static_cast<int>((s >> shift) & 0xFF), 2) << "pixel " << x << ", " << y;
            }
        }
    }
    // The texture's texels, upright, the clear one clear and the half-covering one as it was.
    EXPECT_EQ(picture->argb[0], 0xFFFF0000u);
    // Indices 0, 7, 56 and 63 are the corners, as the index is y * 8 + x. The last keeps its
    // channels at 0xFF beside an alpha of 0x80, so the picture's colours are not multiplied by
    // alpha.
    EXPECT_EQ(picture->argb[7], 0x00000000u);
    EXPECT_EQ(picture->argb[56], 0xFF0000FFu);
    EXPECT_EQ(picture->argb[63], 0x80FFFFFFu);

    // Switched by name as the software cursor is.
    cursors->SetHardwareCursor(true);
    // Drawing above left "pointer" as the current name, so going through "cursor" first makes the
    // last request a real change.
    cursors->SetCursor("cursor");
    cursors->Update(0.0f);
    cursors->SetCursor("pointer");
    cursors->Update(0.0f);
    EXPECT_EQ(Shown(), handle);
}

TEST_F(CursorSetTest, AFailedLoadStoresNoCursorAndIsLoggedOnce)
{
    cLogCapture log;
    cCursorSet* cursors = GetCursorSet();
    // This failure is used up by the next cursor, 107, while 999 fails by itself. The message is
    // logged once per resource id, so "again" adds no second line for 999.
    m_window->FailNextCursor();
    cursors->AddHardwareCursor("up", 107);
    cursors->AddHardwareCursor("none", 999);
    cursors->AddHardwareCursor("again", 999);
    EXPECT_EQ(cursors->GetHardwareCursor("up"), nullptr);
    EXPECT_EQ(log.Count("cursor resource 999 could not be loaded"), 1u);
    EXPECT_EQ(log.Count("cursor resource 107 could not be loaded"), 1u);
    cursors->SetHardwareCursor(true);
    cursors->Show(true);
    cursors->SetCursor("up");
    cursors->Update(0.0f);
    EXPECT_EQ(Shown(), Arrow());
    // Loaded later, the name gets its cursor.
    cursors->AddHardwareCursor("up", 107);
    // A failure stores nothing under the name, so adding it again tries the load afresh; a stored
    // cursor would have been kept instead.
    EXPECT_NE(cursors->GetHardwareCursor("up"), nullptr);
}

TEST_F(CursorSetTest, SceneModelCursorsFollowThePointer)
{
    // The scene has to be registered before LoadCursorModels looks it up by name.
    AddCursorScene();
    cCursorSet* cursors = FilledSet();
    cursors->LoadCursorModels(true);
    cGameObject* root = cursors->GetSceneRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetParent(), GetObjectManager()->GetDefaultCamera());
    // The objects start hidden, and Update shows just the one that is current.
    for (const auto& child : root->GetChildren())
        EXPECT_FALSE(child->IsVisible()) << child->GetName();

    cursors->Show(true);
    EXPECT_EQ(Shown(), nullptr) << "software mode hides the system pointer";
    // The set's colour reaches the object in Update, which the colour check below relies on.
    cursors->m_color[1] = 0.5f;
    Point(120.0f, 80.0f);
    cursors->SetCursor("hand");
    cursors->Update(0.0f);
    cGameObject* hand = cursors->GetCurrentObject();
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->GetName(), "hand");
    EXPECT_TRUE(hand->IsVisible());
    const cVector3 pointer = GetObjectManager()->GetDefaultCamera()->GetPointerRay().m_origin;
    // Update has placed the object; the hierarchy is refreshed from the root before the world
    // matrix is read.
    GetObjectManager()->RefreshFlags(root);
    const cMatrix& world = hand->GetTransform().m_worldMatrix;
    EXPECT_FLOAT_EQ(world.m[12], pointer.x + 4.0f);
    EXPECT_FLOAT_EQ(world.m[13], pointer.y + 2.0f);
    // The depth is the hot spot's z, here 0, plus a fixed -1750. Together with the sort value of
    // 100000 it does not depend on where the pointer is.
    EXPECT_FLOAT_EQ(world.m[14], 0.0f - 1750.0f);
    EXPECT_FLOAT_EQ(hand->GetTransform().m_color[1], 0.5f);
    EXPECT_EQ(root->GetSort(), 100000);
    EXPECT_EQ(hand->GetSort(), 100000);

    // The hot spot stays with a name that has none; the old object goes away.
    cursors->SetCursor("lens");
    cursors->Update(0.0f);
    EXPECT_FALSE(hand->IsVisible());
    EXPECT_EQ(cursors->GetCurrentObject()->GetName(), "lens");
    EXPECT_FLOAT_EQ(cursors->GetHotSpot().x, 4.0f);

    // System mode: the arrow instead of the object, and back.
    cursors->SetSystemCursor(true);
    // The mode change takes effect at once, with no Update in between, unlike a change of name.
    EXPECT_FALSE(cursors->GetCurrentObject()->IsVisible());
    EXPECT_EQ(Shown(), Arrow());
    cursors->SetSystemCursor(false);
    EXPECT_TRUE(cursors->GetCurrentObject()->IsVisible());
    EXPECT_EQ(Shown(), nullptr);

    // The scene may delete the objects: the set lets them go.
    SingletoneBase::Destroy(GetObjectManager());
    // The set outlives the object manager and must not keep pointers to the deleted root or
    // object. A later request then leaves it with no current object instead of reaching for the
    // old one.
    EXPECT_EQ(cursors->GetSceneRoot(), nullptr);
    cursors->SetCursor("hand");
    cursors->Update(0.0f);
    EXPECT_EQ(cursors->GetCurrentObject(), nullptr);
}

// No cursor scene is loaded here, so the set draws the model itself when Draw is called.
TEST_F(CursorSetTest, SoftwareCursorsAreDrawnThroughTheCursorCamera)
{
    cCursorSet* cursors = FilledSet();
    cursors->SetupCamera();
    cursors->Show(true);
    cursors->SetCursor("hand");
    cursors->Update(0.1f);
    GetInputManager()->m_positions[cInputManager::SLOT_MOUSE][0] = 100.0f;
    GetInputManager()->m_positions[cInputManager::SLOT_MOUSE][1] = 50.0f;
    cGraphics* graphics = GetGraphics();
    // Both states are turned on first so that the checks after Draw can show it puts them back.
    graphics->EnableDepth(true);
    graphics->SetLighting(true);
    cursors->Draw();
    // The mouse pixel is turned into a world position by the cursor camera; the hot spot (4, 2) is
    // then added to it, as for the scene objects.
    const cVector3 at = cursors->GetCamera().ScreenToWorld(100.0f, 50.0f, cMatrix()).m_origin;
    // Draw leaves the model's matrix in the render globals, where the test can read it.
    const cMatrix& world = GetRenderGlobals().world;
    EXPECT_FLOAT_EQ(world.m[12], at.x + 4.0f);
    EXPECT_FLOAT_EQ(world.m[13], at.y + 2.0f);
    EXPECT_FLOAT_EQ(world.m[14], -5.0f);
    EXPECT_TRUE(graphics->IsDepthOn());
    EXPECT_TRUE(graphics->GetLighting());

    // Inactive, the window shows the arrow; active again, nothing.
    m_app->NotifyActivation(false);
    EXPECT_EQ(Shown(), Arrow());
    m_app->NotifyActivation(true);
    EXPECT_EQ(Shown(), nullptr);
    // Losing and regaining activation hid the pointer in software mode; in hardware mode the same
    // two calls must not.
    cursors->SetHardwareCursor(true);
    m_app->NotifyActivation(false);
    m_app->NotifyActivation(true);
    EXPECT_NE(Shown(), nullptr) << "the listener leaves the other modes alone";
}

TEST_F(CursorSetTest, TheModesAreSettings)
{
    GetSettings()->SetValue("hardware_cursor", "true");
    // The first call creates the set, which takes over the value already stored under
    // "hardware_cursor".
    cCursorSet* cursors = GetCursorSet();
    EXPECT_TRUE(cursors->IsHardwareCursor()) << "a value loaded before the set existed";
    std::string text;
    // Creating the set also gives the setting it did not find a value, "false".
    GetSettings()->GetValue("system_cursor", text);
    EXPECT_EQ(text, "false");
    GetSettings()->SetValue("hardware_cursor", "false");
    EXPECT_FALSE(cursors->IsHardwareCursor());
    GetSettings()->SetValue("system_cursor", "true");
    EXPECT_TRUE(cursors->IsSystemCursor());
    // The two modes are separate settings, so turning one on leaves the other as it was.
    GetSettings()->GetValue("hardware_cursor", text);
    EXPECT_EQ(text, "false");

    SingletoneBase::Destroy(cursors);
    // With the set gone the change must stay within the settings: it may neither reach the
    // destroyed object nor create a new one, as the last check confirms.
    GetSettings()->SetValue("hardware_cursor", "true");
    GetSettings()->GetValue("system_cursor", text);
    EXPECT_EQ(text, "true") << "the settings keep the values as text";
    EXPECT_FALSE(cCursorSet::IsCreated());
}

TEST_F(CursorSetTest, GameConfigCursorsReachTheSetAndFontsTheEarlierTarget)
{
    cRecordingConfigTarget fonts;
    cFrameworkUtils::SetGameConfigTarget(&fonts);
    {
        // The target installs itself when constructed and brings the earlier one back when
        // destroyed, so the block's end is part of the test.
        cCursorConfigTarget target;
        cGameConfigTarget& installed = cFrameworkUtils::GetGameConfigTarget();
        EXPECT_EQ(&installed, &target);
        installed.AddFont(3, "big", false);
        installed.SetTextSwitches(false, true);
        installed.AddCursorModel("hand", "cursors.g_hand");
        installed.SetCursorHotSpot("hand", 4, 2, 0);
        installed.AddCursorModel("lens", "cursors.g_lens");
        // "g_dot" has 5 characters against the 10 of "cursors.g_", so there is no prefix to cut
        // off.
        installed.AddCursorModel("dot", "g_dot");
    }
    EXPECT_EQ(&cFrameworkUtils::GetGameConfigTarget(), &fonts) << "the earlier target is back";
    // `fonts` is a local object, so it is uninstalled before it goes out of scope.
    cFrameworkUtils::SetGameConfigTarget(nullptr);
    // Only the font and the switches were passed on; a forwarded cursor entry would have added a
    // "model" or "hot" line.
    EXPECT_EQ(fonts.lines, (std::vector<std::string>{"font 3 big", "switches"}));
    cCursorSet* cursors = GetCursorSet();
    ASSERT_NE(cursors->GetObjectName("hand"), nullptr);
    EXPECT_EQ(*cursors->GetObjectName("hand"), "hand");
    EXPECT_EQ(*cursors->GetObjectName("lens"), "lens");
    EXPECT_EQ(*cursors->GetObjectName("dot"), "g_dot") << "a name shorter than the prefix is kept whole";
    cursors->SetCursor("hand");
    cursors->Update(0.0f);
    EXPECT_FLOAT_EQ(cursors->GetHotSpot().x, 4.0f);
    cursors->SetCursor("lens");
    cursors->Update(0.0f);
    EXPECT_FLOAT_EQ(cursors->GetHotSpot().x, 4.0f) << "lens has no hot spot of its own";
}
