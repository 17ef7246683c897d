/*
 * Checks the stack of render targets and the pool of screen-sized textures behind it. Pushing null
 * takes a texture from the pool or makes one, while pushing a caller's texture binds that one;
 * popping returns the unbound target and sets the viewport for whatever lies beneath. SetUp opens
 * the device and begins a frame, so a test that ends the frame must begin another before TearDown
 * ends it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/render/directx_texture.h"
#include "render_test_support.h"

namespace {

// Fullscreen 1024 x 768 on a 1280 x 720 desktop: game viewport 960 x 720, letterbox x 160.
class RenderTargetTest : public cGraphicsTest {
protected:
    // The viewport follows from the 4:3 mode at the desktop's height: 720 * 4 / 3 = 960, and (1280
    // - 960) / 2 = 160 on either side. The log is cleared last, so a test sees just its own calls.
    void SetUp() override
    {
        cGraphicsTest::SetUp();
        m_graphics = Open(Desktop(1280, 720), Mode(1024, 768, false, true));
        m_graphics->BeginFrame();
        m_calls.Clear();
    }
    // The frame has to end before the base class destroys the singletons.
    void TearDown() override
    {
        m_graphics->EndFrame(nullptr);
        cGraphicsTest::TearDown();
    }
    cGraphics* m_graphics = nullptr;
};

TEST_F(RenderTargetTest, PushNonePopPushNoneReusesThePooledTexture)
{
    m_graphics->PushRenderTarget(nullptr);
    cDirectXTexture* first = m_graphics->GetCurrentRenderTarget();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->m_screenSized);
    EXPECT_TRUE(first->m_renderTarget);
    EXPECT_EQ(first->m_rect.right, 960);
    EXPECT_EQ(first->m_rect.bottom, 720);
    EXPECT_TRUE(HasCall("SetViewport(0, 0, 960, 720, 0, 1)"));  // the texture's size, no letterbox

    EXPECT_EQ(m_graphics->PopRenderTarget(), first);
    EXPECT_EQ(m_graphics->GetCurrentRenderTarget(), nullptr);
    EXPECT_EQ(m_graphics->GetRenderTexturePoolSize(), 1u);
    // A pop ends with a transform, so the viewport below was set before it.
    EXPECT_EQ(m_calls.Calls().back().rfind("SetTransform(3,", 0), 0u);
    EXPECT_TRUE(HasCall("SetViewport(160, 0, 960, 720, 0, 1)"));

    m_graphics->PushRenderTarget(nullptr);
    EXPECT_EQ(m_graphics->GetCurrentRenderTarget(), first);
    // The pool counts idle textures: it goes from 1 to 0 as the push takes the texture out again.
    EXPECT_EQ(m_graphics->GetRenderTexturePoolSize(), 0u);
    EXPECT_EQ(m_graphics->PopRenderTarget(), first);
}

TEST_F(RenderTargetTest, PopOnAnEmptyStackReturnsNoneAndChangesNothing)
{
    EXPECT_EQ(m_graphics->PopRenderTarget(), nullptr);
    // SetUp left the log empty, so this shows that the pop made no device call at all.
    EXPECT_TRUE(m_calls.Calls().empty());
}

TEST_F(RenderTargetTest, PoppingOntoAStackedTargetSetsTheGameViewport)
{
    // The caller keeps ownership, so the texture must outlive its time on the stack; it is popped
    // before this pointer goes out of scope.
    std::unique_ptr<cDirectXTexture> own = cDirectXTexture::Create(1024, 1024, 2, GPUPOOL_DEFAULT, true);
    ASSERT_FALSE(own->IsEmpty());
    m_graphics->PushRenderTarget(own.get());
    EXPECT_EQ(m_graphics->GetAppliedViewport().Width, 1024u);
    m_graphics->PushRenderTarget(nullptr);
    m_calls.Clear();
    m_graphics->PopRenderTarget();
    EXPECT_EQ(m_graphics->GetCurrentRenderTarget(), own.get());
    // The viewport is the game's 960, not the 1024 that pushing this same texture had set. It
    // starts at x 0, since the letterbox offset of 160 belongs to the back buffer.
    EXPECT_EQ(m_graphics->GetAppliedViewport().Width, 960u);
    EXPECT_EQ(m_graphics->GetAppliedViewport().Height, 720u);
    EXPECT_TRUE(HasCall("SetViewport(0, 0, 960, 720, 0, 1)"));
    EXPECT_EQ(CountCalls("SetRenderTarget(0, surf#"), 1);
    EXPECT_EQ(m_graphics->PopRenderTarget(), own.get());
    EXPECT_EQ(m_graphics->GetRenderTexturePoolSize(), 1u);  // its own texture is not pooled
}

TEST_F(RenderTargetTest, ScissorsClampToTheBoundTarget)
{
    std::unique_ptr<cDirectXTexture> own = cDirectXTexture::Create(64, 32, 2, GPUPOOL_DEFAULT, true);
    m_graphics->PushRenderTarget(own.get());
    m_graphics->SetScissorTest(true);
    m_calls.Clear();
    m_graphics->SetScissorRect({-5, 4, 100, 100});
    // Against a 64 x 32 target, left -5 becomes 0, top 4 stays, and right and bottom 100 become 64
    // and 32.
    EXPECT_TRUE(HasCall("SetScissorRect(0, 4, 64, 32)"));
    m_graphics->PopRenderTarget();
}

TEST_F(RenderTargetTest, AModeChangeWithTargetsPushedUnbindsThemAndRenewsThePool)
{
    std::unique_ptr<cDirectXTexture> own = cDirectXTexture::Create(16, 16, 2, GPUPOOL_DEFAULT, true);
    m_graphics->PushRenderTarget(nullptr);
    m_graphics->PushRenderTarget(own.get());
    m_graphics->PushRenderTarget(nullptr);
    EXPECT_EQ(m_graphics->GetRenderTargetDepth(), 3u);
    // The mode is changed between frames, with the three targets still on the stack.
    m_graphics->EndFrame(nullptr);
    ASSERT_TRUE(m_graphics->ApplyVideoMode(Mode(1280, 720, false, true)));
    EXPECT_EQ(m_graphics->GetRenderTargetDepth(), 0u);
    EXPECT_EQ(m_graphics->GetCurrentRenderTarget(), nullptr);
    // Of the three targets unbound, the two pooled ones return to the pool, and the caller's own
    // does not.
    ASSERT_EQ(m_graphics->GetRenderTexturePoolSize(), 2u);
    m_graphics->BeginFrame();
    m_graphics->PushRenderTarget(nullptr);
    cDirectXTexture* renewed = m_graphics->GetCurrentRenderTarget();
    EXPECT_FALSE(renewed->IsEmpty());
    // The pooled textures take the new mode's size, 1280 x 720, instead of the former 960 x 720.
    EXPECT_EQ(renewed->m_rect.right, 1280);
    EXPECT_EQ(renewed->m_rect.bottom, 720);
    m_graphics->PopRenderTarget();
}

} // namespace
