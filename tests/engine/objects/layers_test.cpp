// Objects that change how their neighbours draw: the clip rectangle, the depth clear and the
// target object.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/property_set.h"
#include "engine/objects/game_clear_z.h"
#include "engine/objects/game_clip_rect.h"
#include "engine/objects/game_target_object.h"
#include "tests/engine/objects/object_picture_test_support.h"
#include "tests/support/hang_guard.h"

namespace {

constexpr uint32_t kRed = 0xFF0000u, kGreen = 0x00FF00u, kBlue = 0x0000FFu, kBlack = 0x000000u;

class LayersTest : public cObjectPictureTest {};

// ---- clip rectangle ---------------------------------------------------------------------------

TEST_F(LayersTest, AClipRectangleClipsItsSubtreeToItsBoundsAndNothingAfterIt)
{
    auto* clip = new cGameClipRect("clip", Stage());
    EXPECT_STREQ(clip->GetType(), "clip_rect");
    EXPECT_EQ(clip->GetRenderObject(), &clip->GetModelRenderObject());
    ASSERT_NE(clip->GetClipCamera(), nullptr);
    EXPECT_EQ(clip->GetClipCamera()->GetParent(), clip);
    EXPECT_EQ(clip->GetClipCamera()->GetName(), "clip");
    SetPropertyValue(clip->GetProperties(), "model", "quad");
    Place(clip, Box(100.0f, 100.0f, 0.0f, 200.0f, 100.0f));
    Quad("inside", clip, 0.0f, 0.0f, 0.5f, 1024.0f, 768.0f, kRed);  // in the clip's units: all of its box
    // (100, 0)-(150, 300) in pixels, nearer than "inside".
    Quad("under", clip->GetClipCamera(), 0.0f, -1.0f, 0.25f, 0.25f, 3.0f, kBlue);
    Quad("after", Stage(), 600.0f, 500.0f, 10.0f, 100.0f, 100.0f, kGreen);
    Frame();
    // The box (100, 100)-(300, 200) in pixels, drawn with the camera current before the clip.
    EXPECT_TRUE(PixelNear(200, 150, kRed));
    EXPECT_TRUE(PixelNear(151, 101, kRed));
    EXPECT_TRUE(PixelNear(298, 198, kRed));
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{99, 150}, {301, 150}, {150, 98}, {150, 202}, {20, 20}})
        EXPECT_TRUE(PixelNear(x, y, kBlack)) << x << ", " << y;
    // Under its own camera child the clip holds too; the sibling after it is not clipped.
    EXPECT_TRUE(PixelNear(120, 150, kBlue));
    EXPECT_TRUE(PixelNear(120, 90, kBlack));
    EXPECT_TRUE(PixelNear(650, 550, kGreen));
    EXPECT_TRUE(PixelNear(601, 501, kGreen));
    EXPECT_TRUE(PixelNear(698, 598, kGreen));
}

TEST_F(LayersTest, AboveEveryCameraTheClipKeepsTheDefaultCamerasRecord)
{
    cCamera& reference = GetObjectManager()->GetDefaultCamera()->GetCamera();
    // Detached, then collected with no camera at all.
    cGameClipRect clip("clip", nullptr);
    SetPropertyValue(clip.GetProperties(), "model", "quad");
    Place(&clip, Box(10.0f, 20.0f, 0.0f, 30.0f, 40.0f));
    Quad("inside", &clip, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, kRed);
    GetObjectManager()->RefreshFlags(&clip);
    std::vector<cRenderItem> items;
    cCamera* camera = nullptr;
    clip.CollectDrawItems(items, camera);
    EXPECT_EQ(camera, nullptr);  // given back to what follows
    ASSERT_EQ(items.size(), 2u);
    cCamera* clipCamera = &clip.GetClipCamera()->GetCamera();
    EXPECT_EQ(items[1].camera, clipCamera);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(clipCamera->GetProjection().m[i], reference.GetProjection().m[i]);
        EXPECT_EQ(clipCamera->GetView().m[i], reference.GetView().m[i]);
    }
    EXPECT_TRUE(clipCamera->IsScissorOn());
    EXPECT_TRUE(clipCamera->IsScissorFromBox());
    const cBoundingBox& box = clipCamera->GetScissorBox();
    EXPECT_FLOAT_EQ(box.m_min.x, 10.0f);
    EXPECT_FLOAT_EQ(box.m_min.y, 20.0f);
    EXPECT_FLOAT_EQ(box.m_min.z, 0.0f);
    EXPECT_FLOAT_EQ(box.m_max.x, 40.0f);
    EXPECT_FLOAT_EQ(box.m_max.y, 60.0f);
    EXPECT_FLOAT_EQ(box.m_max.z, 1.0f);
}

// Scenes are built on loader threads while the main thread draws, which rewrites the default
// camera's frustum cache: a clip rectangle takes its copy of that record on the main thread, at
// its first input pass or collection, never in its constructor.
TEST_F(LayersTest, ClipRectanglesBuiltOnALoaderCopyTheDefaultCameraOnTheMainThread)
{
    cCamera& reference = GetObjectManager()->GetDefaultCamera()->GetCamera();
    std::vector<std::unique_ptr<cGameClipRect>> built;
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int i = 0; i < 50; ++i)
            built.push_back(std::make_unique<cGameClipRect>("clip", nullptr));
        done.store(true);
    });
    WaitUntil([&done] { return done.load(); }, "the clip rects built on the loader",
              [&reference] { reference.UpdateViewProjection(true); });
    loader.join();

    // Each copies the record at its first use; an input pass comes before any collection.
    std::vector<cRenderItem> items;
    cCamera* camera = nullptr;
    built[0]->CollectDrawItems(items, camera);
    built[1]->OnInputBegin();
    for (int clip : {0, 1}) {
        const cCamera& copy = built[clip]->GetClipCamera()->GetCamera();
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(copy.GetProjection().m[i], reference.GetProjection().m[i]) << clip;
            EXPECT_EQ(copy.GetView().m[i], reference.GetView().m[i]) << clip;
        }
    }
}

// ---- depth clear ------------------------------------------------------------------------------

TEST_F(LayersTest, ADepthClearBetweenTwoQuadsLetsTheFarOneShow)
{
    struct cCase {
        const char* name;
        bool clear;
        float clearAlpha;
        uint32_t shows;
    };
    const cCase cases[] = {
        {"without a clear the near quad hides the far one", false, 1.0f, kRed},
        {"a clear at sort 10 lets the far one show", true, 1.0f, kGreen},
        {"a clear at world alpha 0 clears nothing", true, 0.0f, kRed},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* layer = new cGameObject("layer", Stage());
        Quad("near", layer, 100.0f, 100.0f, 10.0f, 200.0f, 200.0f, kRed)->SetSort(5);
        Quad("far", layer, 200.0f, 200.0f, 50.0f, 200.0f, 200.0f, kGreen)->SetSort(20);
        if (c.clear) {
            auto* clear = new cGameClearZ("clear", layer);
            EXPECT_STREQ(clear->GetType(), "clear_z");
            clear->SetSort(10);
            clear->GetTransform().m_color[3] = c.clearAlpha;
            clear->GetTransform().m_colorDirty = true;
        }
        Frame();
        EXPECT_TRUE(PixelNear(250, 250, c.shows));
        EXPECT_TRUE(PixelNear(200, 150, kRed));
        EXPECT_TRUE(PixelNear(350, 350, kGreen));
        delete layer;
    }
}

// ---- target object ----------------------------------------------------------------------------

TEST_F(LayersTest, ATargetObjectDrawsItsChildrenAsOneBatchInTheirPlace)
{
    auto* target = new cGameTargetObject("target", Stage());
    EXPECT_STREQ(target->GetType(), "target_object");
    SetPropertyValue(target->GetProperties(), "texture", "white");
    target->OnLoaded();
    EXPECT_TRUE(target->GetGeometry().IsSingleTexture());
    EXPECT_TRUE(target->GetGeometry().GetMaterial());
    Place(target, Box(100.0f, 100.0f, 10.0f, 1.0f, 1.0f));
    const uint32_t colours[3] = {kRed, kGreen, kBlue};
    for (int i = 0; i < 3; ++i) {
        cGameGeometry* child = Quad("child" + std::to_string(i), target, 100.0f * i, 0.0f, 0.0f, 50.0f, 50.0f, colours[i]);
        EXPECT_EQ(child->GetDrawFlags() & cRenderOwner::kDrawUnmerged, 0u);
    }
    Frame();
    m_calls.Clear();
    Frame();
    EXPECT_EQ(CountCalls("DrawIndexedPrimitive"), 1);
    EXPECT_EQ(target->GetGeometry().GetIndexCount(), 18u);
    EXPECT_TRUE(PixelNear(125, 125, kRed));
    EXPECT_TRUE(PixelNear(225, 125, kGreen));
    EXPECT_TRUE(PixelNear(325, 125, kBlue));
    EXPECT_TRUE(PixelNear(175, 125, kBlack));

    // The outer list holds the target alone; its own list holds the children in draw order.
    std::vector<cRenderItem> items;
    cCamera* camera = nullptr;
    target->CollectDrawItems(items, camera);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].object, target);
    ASSERT_EQ(target->GetItems().size(), 3u);
    for (const cRenderItem& item : target->GetItems())
        EXPECT_NE(item.object, target);

    // "texture_update" is write-only.
    SetPropertyValue(target->GetProperties(), "texture_update", "true");
    EXPECT_EQ(GetPropertyValue(target->GetProperties(), "texture_update"), "");

    // Hidden, it adds nothing.
    target->SetDrawFlag(cRenderOwner::kDrawHidden, true);
    items.clear();
    target->CollectDrawItems(items, camera);
    EXPECT_TRUE(items.empty());
}

TEST_F(LayersTest, ATargetObjectWithoutATextureMakesNoSharedMaterial)
{
    auto* target = new cGameTargetObject("target", Stage());
    target->OnLoaded();
    EXPECT_FALSE(target->GetGeometry().IsSingleTexture());
    EXPECT_FALSE(target->GetGeometry().GetMaterial());
    // Loaded again with a texture, then without: the shared material goes again.
    SetPropertyValue(target->GetProperties(), "texture", "white");
    target->OnLoaded();
    EXPECT_TRUE(target->GetGeometry().GetMaterial());
    SetPropertyValue(target->GetProperties(), "texture", "");
    target->OnLoaded();
    EXPECT_FALSE(target->GetGeometry().IsSingleTexture());
    EXPECT_FALSE(target->GetGeometry().GetMaterial());
    Quad("child", target, 0.0f, 0.0f, 0.0f, 10.0f, 10.0f, kRed);
    Frame();
    EXPECT_TRUE(PixelNear(5, 5, kRed));
}

// A target holds 30000 indices: the 5001st square would write past them, and ends the process
// with the geometry's message instead.
TEST_F(LayersTest, ATargetObjectOverItsCapacityEndsBeforeWritingPastIt)
{
    const auto build = [this]() {
        GetLog()->SetStderr(true);
        auto* target = new cGameTargetObject("target", Stage());
        target->OnLoaded();
        for (int i = 0; i < 5001; ++i)
            Quad("child", target, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, kRed);
        Frame();
    };
    EXPECT_EXIT(build(), ::testing::ExitedWithCode(3), "targetgeometry ib overflow 30006/30000");
}

}  // namespace
