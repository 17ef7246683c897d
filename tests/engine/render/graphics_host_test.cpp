// The application's graphics host over the headless window: the window's focus arrives only
// through its messages, as the platform's does, so a fullscreen device meets the same states.

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/settings.h"
#include "engine/core/win32_application.h"
#include "platform/window/headless_window.h"
#include "render_test_support.h"

namespace {

class GraphicsHostTest : public cGraphicsTest {
protected:
    void SetUp() override
    {
        cGraphicsTest::SetUp();
        SetGraphicsHost(nullptr);
        GetSettings()->SetValue("headless", "true");
        cAppStartParams params;
        params.m_singleInstance = 0;
        ASSERT_TRUE(GetApplication()->CreateAppWindow(params, "curio-test", "Loading..."));
        m_window = dynamic_cast<cHeadlessWindow*>(GetApplication()->GetPlatformWindow());
        ASSERT_NE(m_window, nullptr);
    }

    // The window takes what was injected, as the main loop would.
    void TakeMessages()
    {
        cWindowMessage message;
        while (m_window->PeekMessage(message)) {
        }
    }

    // The middle of a frame cleared to `color`, read back from the device.
    uint32_t DrawFrame(cGraphics* graphics, uint32_t color)
    {
        graphics->BeginFrame();
        graphics->Clear(GPUCLEAR_TARGET, color, 1.0f, 0);
        graphics->EndFrame(nullptr);
        std::vector<uint32_t> pixels;
        uint32_t width = 0, height = 0;
        if (!Device()->ReadPixels(nullptr, &pixels, &width, &height) || pixels.empty())
            return 0;
        return pixels[(height / 2) * width + width / 2];
    }

    cHeadlessWindow* m_window = nullptr;
};

TEST_F(GraphicsHostTest, AFullscreenStartBeforeTheWindowHasItsFocusShowsThePicture)
{
    cGraphics* graphics = GetGraphics();
    ASSERT_TRUE(graphics->CreateDevice(Mode(1024, 768, false)));
    EXPECT_TRUE(m_window->IsFullscreen());
    EXPECT_FALSE(m_window->IsFocused());
    EXPECT_FALSE(Logged("Reset error"));
    EXPECT_TRUE(graphics->IsDeviceReady());
    EXPECT_EQ(DrawFrame(graphics, 0xFF336699u), 0xFF336699u);

    m_window->InjectActivate(true);
    TakeMessages();
    EXPECT_TRUE(graphics->IsDeviceReady());
    EXPECT_EQ(DrawFrame(graphics, 0xFF996633u), 0xFF996633u);
}

TEST_F(GraphicsHostTest, AFullscreenWindowLosingItsFocusOrMinimisedLosesTheDeviceUntilReactivated)
{
    cGraphics* graphics = GetGraphics();
    ASSERT_TRUE(graphics->CreateDevice(Mode(1024, 768, false)));
    m_window->InjectActivate(true);
    TakeMessages();

    for (const bool minimized : {false, true}) {
        SCOPED_TRACE(minimized ? "minimised" : "focus lost");
        m_window->InjectActivate(false, minimized);
        TakeMessages();
        EXPECT_EQ(Device()->TestCooperativeLevel(), GPUERR_DEVICELOST);
        EXPECT_FALSE(graphics->ApplyVideoMode(graphics->GetCurrentMode()));
        // Back before the activation reaches the renderer, which resets then.
        m_window->InjectActivate(true);
        TakeMessages();
        EXPECT_EQ(Device()->TestCooperativeLevel(), GPUERR_DEVICENOTRESET);
        graphics->OnActivate(true);
        EXPECT_TRUE(graphics->IsDeviceReady());
        EXPECT_EQ(DrawFrame(graphics, 0xFF336699u), 0xFF336699u);
    }

    // A window keeps its device without the focus.
    ASSERT_TRUE(graphics->ApplyVideoMode(Mode(1024, 768, true)));
    m_window->InjectActivate(false);
    TakeMessages();
    EXPECT_TRUE(graphics->IsDeviceReady());
}

} // namespace
