// Objects that draw their subtree into a texture or a screen rectangle: "render_target" and
// "camera_screen".

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/input_manager.h"
#include "engine/core/property_set.h"
#include "engine/objects/game_render_target.h"
#include "engine/objects/game_screen_camera.h"
#include "engine/render/directx_texture.h"
#include "tests/engine/objects/object_picture_test_support.h"

namespace {

constexpr uint32_t kRed = 0xFF0000u, kGreen = 0x00FF00u, kBlue = 0x0000FFu, kBlack = 0x000000u;

// Pushes a render target in its update and pops it in its draw, as nested capturing objects do.
class cTargetProbe : public cGameObject {
public:
    cTargetProbe(const std::string& name, cGameObject* parent)
        : cGameObject(name, parent)
    {
        SetDrawFlag(kDrawForce, true);
    }
    void Update(float dt) override
    {
        GetGraphics()->PushRenderTarget(nullptr);
        ++pushes;
        cGameObject::Update(dt);
    }
    void Draw() override
    {
        if (GetGraphics()->GetRenderTargetDepth() > 0) {
            GetGraphics()->PopRenderTarget();
            ++pops;
        }
    }
    int pushes = 0;
    int pops = 0;
};

class CaptureTest : public cObjectPictureTest {
protected:
    // A child that records its draws (the recorder outlives the scene).
    cGameObject* Recorder(const std::string& name, cGameObject* parent)
    {
        auto* object = new cGameObject(name, parent);
        m_recorders.emplace_back(name, m_sights);
        object->SetRenderObject(&m_recorders.back());
        return object;
    }
    int Draws(const std::string& name) const
    {
        int n = 0;
        for (const cDrawSight& sight : m_sights)
            n += sight.name == name ? 1 : 0;
        return n;
    }
    // Red and green opaque squares, overlapping, and a blue strip over both, in the parent's units
    // of a 1024 x 768 screen.
    static void Content(cGameObject* parent, float z = 0.0f)
    {
        Quad("red", parent, 100.0f / 1024, 100.0f / 768, z + 0.03f, 300.0f / 1024, 200.0f / 768, kRed);
        Quad("green", parent, 250.0f / 1024, 200.0f / 768, z + 0.02f, 300.0f / 1024, 300.0f / 768, kGreen);
        Quad("blue", parent, 0.0f, 250.0f / 768, z + 0.01f, 1.0f, 20.0f / 768, kBlue);
    }
    // Every pixel of the last frame within 1 of `reference` in each channel; the count that are not.
    int Differing(const std::vector<uint32_t>& reference) const
    {
        int count = 0;
        for (size_t i = 0; i < reference.size(); ++i)
            for (int shift : {0, 8, 16}) {
                const int a = static_cast<int>((m_pixels[i] >> shift) & 0xFF);
                const int b = static_cast<int>((reference[i] >> shift) & 0xFF);
                if (std::abs(a - b) > 1) {
                    ++count;
                    break;
                }
            }
        return count;
    }
    // The content drawn straight under a plain object over the whole screen.
    std::vector<uint32_t> DirectPicture()
    {
        auto* plain = new cGameObject("plain", Stage());
        Place(plain, Box(0.0f, 0.0f, 10.0f, 1024.0f, 768.0f));
        Content(plain);
        Frame();
        delete plain;
        return m_pixels;
    }
    cGameRenderTarget* Target(bool force)
    {
        auto* target = new cGameRenderTarget("target", Stage());
        Place(target, Box(0.0f, 0.0f, 10.0f, 1024.0f, 768.0f));
        SetPropertyValue(target->GetProperties(), "fill_color", "ff000000");
        if (force)
            SetPropertyValue(target->GetProperties(), "force", "true");
        return target;
    }

    std::vector<cDrawSight> m_sights;
    std::deque<cRecordingRenderObject> m_recorders;
};

// ---- render target ----------------------------------------------------------------------------

TEST_F(CaptureTest, AForcedCaptureShowsWhatItsChildrenDrawDirectly)
{
    const std::vector<uint32_t> direct = DirectPicture();
    EXPECT_TRUE(PixelNear(150, 150, kRed));
    cGameRenderTarget* target = Target(true);
    EXPECT_STREQ(target->GetType(), "render_target");
    EXPECT_EQ(target->GetRenderObject(), &target->GetTargetRenderObject());
    Content(target);
    Frame();
    EXPECT_EQ(Differing(direct), 0);
    EXPECT_EQ(GetGraphics()->GetRenderTargetDepth(), 0u);

    // Not forced, and no quad animation: it draws as a plain parent, without a capture.
    SetPropertyValue(target->GetProperties(), "force", "false");
    m_calls.Clear();
    Frame();
    EXPECT_EQ(Differing(direct), 0);
    EXPECT_EQ(CountCalls("SetRenderTarget"), 0);
    std::vector<cRenderItem> items;
    cCamera* camera = nullptr;
    target->CollectDrawItems(items, camera);
    EXPECT_EQ(items.size(), 4u);  // the target (which draws nothing) and its children
}

TEST_F(CaptureTest, AnOwnAlphaTintsTheQuadNotTheCapturedChildren)
{
    cGameRenderTarget* target = Target(true);
    Quad("red", target, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f, kRed);
    // As a colour motion sets it, before the frame.
    target->GetTransform().m_color[3] = 0.5f;
    target->GetTransform().m_colorDirty = true;
    Frame();
    EXPECT_TRUE(PixelNear(100, 100, 0x800000u));  // opaque red captured, shown at half
    EXPECT_TRUE(PixelNear(900, 100, kBlack));
    EXPECT_FLOAT_EQ(target->GetTargetRenderObject().GetColor()[3], 0.5f);
    // The own colour is the parent's world colour now.
    const float* own = target->GetTransform().m_color;
    const float* parent = Stage()->GetTransform().m_worldColor;
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(own[i], parent[i]);
}

TEST_F(CaptureTest, ACapturedChildIsDrawnOnceAFrameAndNeverFromTheMainList)
{
    cGameRenderTarget* target = Target(true);
    Recorder("child", target);
    Frame();
    Frame();
    EXPECT_EQ(Draws("child"), 2);
    std::vector<cRenderItem> items;
    cCamera* camera = nullptr;
    target->CollectDrawItems(items, camera);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].object, target);
}

TEST_F(CaptureTest, AnAttachedTextureIsRenderedOnceUntilAttachedAgain)
{
    cGameRenderTarget* target = Target(true);
    Content(target);
    Recorder("child", target);
    target->AttachTexture(cSharedRef<cDirectXTexture>());
    ASSERT_TRUE(target->GetTexture());
    cDirectXTexture* texture = target->GetTexture().Get();
    const std::vector<uint32_t> first = (Frame(), m_pixels);
    EXPECT_TRUE(target->IsRenderedOnce());
    EXPECT_TRUE(PixelNear(150, 150, kRed));
    Frame();
    target->SetVisible(false);
    Frame();
    target->SetVisible(true);
    Frame();
    EXPECT_EQ(Draws("child"), 1);
    EXPECT_EQ(Differing(first), 0);  // the kept picture is shown

    // Attached again, the held texture is kept and captured into once more.
    std::unique_ptr<cDirectXTexture> other = NewRenderTexture();
    target->AttachTexture(cSharedRef<cDirectXTexture>(other.release()));
    EXPECT_EQ(target->GetTexture().Get(), texture);
    Frame();
    Frame();
    EXPECT_EQ(Draws("child"), 2);
}

TEST_F(CaptureTest, FillColourIsHexadecimalAndTextThatDoesNotScanLeavesIt)
{
    cGameRenderTarget* target = Target(false);
    EXPECT_EQ(GetPropertyValue(target->GetProperties(), "fill_color"), "ff000000");
    SetPropertyValue(target->GetProperties(), "fill_color", "zz");
    EXPECT_EQ(GetPropertyValue(target->GetProperties(), "fill_color"), "ff000000");
    SetPropertyValue(target->GetProperties(), "fill_color", "FF00FF00");
    EXPECT_EQ(GetPropertyValue(target->GetProperties(), "fill_color"), "ff00ff00");
    for (const char* name : {"force", "clear_z", "auto_size"}) {
        SetPropertyValue(target->GetProperties(), name, "true");
        EXPECT_EQ(GetPropertyValue(target->GetProperties(), name), "true") << name;
    }
    // Captured with the fill colour, then shown: green where nothing was drawn.
    Frame();
    EXPECT_TRUE(PixelNear(500, 500, kGreen));
}

TEST_F(CaptureTest, TheTargetStackIsAsDeepAfterEachFrameAsBefore)
{
    for (bool force : {true, false}) {
        SCOPED_TRACE(force ? "capturing" : "not capturing");
        cGameRenderTarget* target = Target(force);
        auto* probe = new cTargetProbe("probe", target);
        Quad("red", target, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f, kRed);
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_EQ(GetGraphics()->GetRenderTargetDepth(), 0u);
            Frame();
            EXPECT_EQ(GetGraphics()->GetRenderTargetDepth(), 0u);
        }
        EXPECT_EQ(probe->pushes, 3);
        EXPECT_EQ(probe->pops, 3);
        EXPECT_EQ(target->GetPushedCount(), force ? 1 : 0);
        EXPECT_TRUE(PixelNear(100, 100, kRed));
        delete target;
    }
}

// ---- screen camera ----------------------------------------------------------------------------

class ScreenCameraTest : public CaptureTest {
protected:
    // A screen camera over the pixel box (100, 100)-(300, 200), with a child "camera_ex" named
    // "camera" looking along +z with a 90 degree view, and content under it.
    cGameScreenCamera* ScreenCamera(bool useTarget, bool withChild = true)
    {
        auto* screen = new cGameScreenCamera("screen", Stage());
        screen->SetModel("quad");
        SetPropertyValue(screen->GetProperties(), "use_rt", useTarget ? "true" : "false");
        Place(screen, Box(100.0f, 100.0f, 10.0f, 200.0f, 100.0f));
        cGameObject* holder = screen;
        if (withChild) {
            m_child = new cGameCameraEx("camera", screen);
            SetPropertyValue(m_child->GetProperties(), "fov", "90");
            holder = m_child;
        }
        screen->OnLoaded();
        // Far bigger than any view of it, in front of the child camera.
        Quad("content", holder, -1000.0f, -1000.0f, 5.0f, 2000.0f, 2000.0f, kRed);
        return screen;
    }

    cGameCameraEx* m_child = nullptr;
};

TEST_F(ScreenCameraTest, DirectlyTheSubtreeLandsOnlyInsideTheRectangleOfTheBounds)
{
    cGameScreenCamera* screen = ScreenCamera(false);
    EXPECT_STREQ(screen->GetType(), "camera_screen");
    EXPECT_EQ(screen->GetChildCamera(), m_child);
    Frame();
    EXPECT_TRUE(PixelNear(200, 150, kRed));
    EXPECT_TRUE(PixelNear(101, 101, kRed));
    EXPECT_TRUE(PixelNear(298, 198, kRed));
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{98, 150}, {302, 150}, {200, 98}, {200, 202}})
        EXPECT_TRUE(PixelNear(x, y, kBlack)) << x << ", " << y;
    // The child camera's record and adjustment are put back.
    EXPECT_FALSE(m_child->GetCamera().IsScissorOn());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m_child->GetAdjustment().m[i], cMatrix().m[i]);

    // A full-screen quad drawn after it draws whole: viewport and scissor are restored.
    Quad("after", Stage(), 0.0f, 0.0f, 50.0f, 1024.0f, 768.0f, kGreen)->SetSort(1);
    Frame();
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {1023, 767}, {200, 150}, {1023, 0}, {0, 767}})
        EXPECT_TRUE(PixelNear(x, y, kGreen)) << x << ", " << y;
}

TEST_F(ScreenCameraTest, ThroughATargetTheCaptureIsSizedToTheBoundsOnScreen)
{
    // Under the game's screen camera (the fixture's).
    auto* screen = new cGameScreenCamera("screen", Stage());
    new cGameCameraEx("camera", screen);
    screen->OnLoaded();
    // Sizes chosen so that truncation cannot lose a pixel.
    screen->GetTransform().m_localBounds = cBoundingBox({0.0f, 0.0f, 0.0f}, {200.25f, 100.125f, 0.0f});
    screen->GetTransform().m_boundsDirty = true;
    Frame();
    const cGpuViewport& size = screen->GetTargetRenderObject().GetViewport();
    EXPECT_EQ(size.X, 0u);
    EXPECT_EQ(size.Y, 0u);
    EXPECT_EQ(size.Width, 200u);
    EXPECT_EQ(size.Height, 100u);
    EXPECT_EQ(GetGraphics()->GetRenderTargetDepth(), 0u);

    // Wider than the screen: the capture asks for 3000 x 300 and draws into the screen-sized
    // target's 1024 x 300.
    screen->GetTransform().m_localBounds = cBoundingBox({0.0f, 0.0f, 0.0f}, {3000.0f, 300.0f, 0.0f});
    screen->GetTransform().m_boundsDirty = true;
    m_calls.Clear();
    Frame();
    EXPECT_EQ(screen->GetTargetRenderObject().GetViewport().Width, 3000u);
    EXPECT_EQ(screen->GetTargetRenderObject().GetViewport().Height, 300u);
    EXPECT_TRUE(HasCall("SetViewport(0, 0, 1024, 300, 0, 1)"));
}

TEST_F(ScreenCameraTest, ThePointerRayStaysTheOuterCamerasAfterTheInputPass)
{
    cGameScreenCamera* screen = ScreenCamera(true);
    ASSERT_EQ(screen->GetChildCamera(), m_child);
    Frame();
    GetInputManager()->m_positions[cInputManager::SLOT_MOUSE][0] = 300.0f;
    GetInputManager()->m_positions[cInputManager::SLOT_MOUSE][1] = 200.0f;
    cObjectManager* manager = GetObjectManager();
    manager->DispatchInput();
    const cRay outer = manager->GetDefaultCamera()->GetCamera().ScreenToWorld(300.0f, 200.0f, cMatrix());
    const cRay inner = m_child->GetCamera().ScreenToWorld(300.0f, 200.0f, cMatrix());
    EXPECT_NE(inner.m_direction.z, outer.m_direction.z);  // the child's own ray would differ
    EXPECT_FLOAT_EQ(manager->m_pointerOrigin.x, outer.m_origin.x);
    EXPECT_FLOAT_EQ(manager->m_pointerOrigin.y, outer.m_origin.y);
    EXPECT_FLOAT_EQ(manager->m_pointerOrigin.z, outer.m_origin.z);
    EXPECT_FLOAT_EQ(manager->m_pointerDirection.z, outer.m_direction.z);
}

TEST_F(ScreenCameraTest, WithoutAChildCameraItDrawsWithTheCurrentCamera)
{
    for (bool useTarget : {false, true}) {
        SCOPED_TRACE(useTarget ? "through a target" : "directly");
        cGameScreenCamera* screen = ScreenCamera(useTarget, false);
        EXPECT_EQ(screen->GetChildCamera(), nullptr);
        Frame();
        // Directly the content is a child under the outer camera, over the whole screen. Through
        // a target the whole screen is captured and shown on the quad, the box (100, 100)-(300, 200).
        EXPECT_TRUE(PixelNear(200, 150, kRed));
        EXPECT_TRUE(PixelNear(50, 50, useTarget ? kBlack : kRed));
        EXPECT_EQ(GetGraphics()->GetRenderTargetDepth(), 0u);
        delete screen;
    }
}

TEST_F(ScreenCameraTest, TheTargetStackIsAsDeepAfterEachFrameAsBefore)
{
    for (bool useTarget : {true, false}) {
        SCOPED_TRACE(useTarget ? "through a target" : "directly");
        cGameScreenCamera* screen = ScreenCamera(useTarget);
        auto* probe = new cTargetProbe("probe", m_child);
        for (int frame = 0; frame < 3; ++frame) {
            Frame();
            EXPECT_EQ(GetGraphics()->GetRenderTargetDepth(), 0u);
        }
        EXPECT_EQ(probe->pushes, 3);
        EXPECT_EQ(probe->pops, 3);
        delete screen;
    }
}

// Bounds that give no rectangle skip the frame's draw and leave the child camera as it was.
TEST_F(ScreenCameraTest, DegenerateBoundsSkipTheDrawAndConvertNothingNonFinite)
{
    struct cCase {
        const char* name;
        bool useTarget;
        cBoundingBox bounds;  // local; none: the empty box of an object without a model
        bool perspective;     // the outer camera looks from the origin along +z
    };
    const cBoundingBox none;
    const cCase cases[] = {
        {"zero height, directly", false, cBoundingBox({0, 0, 0}, {1, 0, 1}), false},
        {"zero height, through a target", true, cBoundingBox({0, 0, 0}, {1, 0, 1}), false},
        {"empty, directly", false, none, false},
        {"empty, through a target", true, none, false},
        {"a corner behind the camera, directly", false, cBoundingBox({0, 0, -100}, {1, 1, -50}), true},
        {"a corner behind the camera, through a target", true, cBoundingBox({0, 0, -100}, {1, 1, -50}), true},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.perspective) {
            cCamera& outer = GetObjectManager()->GetDefaultCamera()->GetCamera();
            outer = cCamera();
            outer.SetPerspective(90.0f, 1.0f, 1.0f, 1000.0f);
        }
        auto* screen = new cGameScreenCamera("screen", Stage());
        SetPropertyValue(screen->GetProperties(), "use_rt", c.useTarget ? "true" : "false");
        auto* child = new cGameCameraEx("camera", screen);
        screen->OnLoaded();
        m_sights.clear();
        Recorder("content", child);
        if (c.perspective)
            Place(screen, cMatrix());
        screen->GetTransform().m_localBounds = c.bounds;
        screen->GetTransform().m_boundsDirty = true;
        GetObjectManager()->Update(0.0f);
        const cMatrix projection = child->GetCamera().GetProjection();
        Frame();
        EXPECT_EQ(Draws("content"), 0);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(child->GetCamera().GetProjection().m[i], projection.m[i]);
        EXPECT_FALSE(child->GetCamera().IsScissorOn());
        EXPECT_EQ(screen->GetTargetRenderObject().GetViewport().Width, 0u);
        EXPECT_EQ(GetGraphics()->GetRenderTargetDepth(), 0u);
        delete screen;
    }
}

}  // namespace
