/*
 * Checks how a requested video mode becomes a back buffer, a viewport, letterbox offsets and a
 * window position. The first tests call the free functions and the mode selector with desktops and
 * mode lists made up here, so the results do not depend on the machine. The GraphicsModeTest cases
 * run the same rules through cGraphics: a test puts desktop metrics into m_host, gets or opens the
 * graphics object, then reads back the mode, the present parameters and the recorded window
 * placements. The singletons are shared state, so loops that need a new graphics object destroy
 * them between rounds.
 */
#include <gtest/gtest.h>

#include "engine/core/settings.h"
#include "engine/render/graphics_video_mode.h"
#include "render_test_support.h"

namespace {

TEST(CalcAspectClassTest, PicksTheNearestClassAndKeepsTheRatio)
{
    // The rows cover exact classes, values between two classes and values beyond both ends. 1.5
    // lies 0.1 from 8:5 and 0.167 from 4:3, so 8:5 wins; 2.4 and 0.5 fall outside the range and
    // land on the outermost classes, 16:9 and 5:4.
    struct cCase {
        float ratio;
        int numerator, denominator;
    } cases[] = {
        {1.25f, 5, 4}, {1.3f, 4, 3}, {1.3333334f, 4, 3}, {1.5f, 8, 5}, {1.6f, 8, 5},
        {1.65f, 5, 3}, {1.78f, 16, 9}, {2.4f, 16, 9}, {0.5f, 5, 4},
    };
    for (const cCase& c : cases) {
        const cAspectClass a = CalcAspectClass(c.ratio);
        EXPECT_EQ(a.numerator, c.numerator) << c.ratio;
        EXPECT_EQ(a.denominator, c.denominator) << c.ratio;
        // The input ratio is passed through unrounded, so an exact float comparison is right: 1.5
        // comes back as 1.5 beside 8 and 5, not as 1.6.
        EXPECT_EQ(a.ratio, c.ratio);
    }
}

// Back buffer, viewport and letterbox for injected desktops and work areas, design 1024 x 768.
TEST(ComputeModeGeometryTest, Table)
{
    // Fullscreen rows keep the desktop size as back buffer and fit the proportions of the
    // requested mode into it. 4:3 on 1920 x 1080 gives 1080 * 4 / 3 = 1440 and a border of (1920 -
    // 1440) / 2 = 240; 16:9 on 1680 x 1050 gives a height of 945 and a border of 52.5, cut to 52.
    struct cCase {
        const char* name;
        cDisplayMetrics display;
        cVideoMode mode;
        bool stretch;
        int x, y, backWidth, backHeight;
        uint32_t viewWidth, viewHeight;
        int letterboxX, letterboxY;
        // Rows that leave this out get the 4:3 design; the last row gives a rectangle of zero
        // width to reach the fallback to the proportions of the mode.
        cGpuRect design = {0, 0, 1024, 768};
    } cases[] = {
        {"16:9 fullscreen, widescreen", Desktop(1920, 1080), Mode(1024, 768, false), false, 0, 0, 1920, 1080, 1440,
         1080, 240, 0},
        {"5:4 fullscreen, widescreen", Desktop(1280, 1024), Mode(1024, 768, false), false, 0, 0, 1280, 1024, 1280, 960,
         0, 32},
        {"4:3 fullscreen", Desktop(1024, 768), Mode(1024, 768, false), false, 0, 0, 1024, 768, 1024, 768, 0, 0},
        {"16:9 stretched", Desktop(1920, 1080), Mode(1024, 768, false), true, 0, 0, 1920, 1080, 1920, 1080, 0, 0},
        {"800 x 600 desktop", Desktop(800, 600), Mode(1024, 768, false), false, 0, 0, 800, 600, 800, 600, 0, 0},
        {"16:10 desktop, 16:9 picture", Desktop(1680, 1050), Mode(1280, 720, false), false, 0, 0, 1680, 1050, 1680, 945,
         0, 52},
        {"window on a 1366 x 728 work area", Desktop(1366, 768, {0, 0, 1366, 728}), Mode(1024, 768, true), false, 319,
         91, 728, 546, 728, 546, 0, 0},
        {"window fits", Desktop(1920, 1080, {0, 0, 1920, 1040}), Mode(1024, 768, true), false, 448, 136, 1024, 768,
         1024, 768, 0, 0},
        {"window wider than the work area", Desktop(1280, 1024, {0, 0, 1280, 984}), Mode(1600, 900, true), false, 160,
         132, 960, 720, 960, 720, 0, 0},
        {"work area moved by a panel", Desktop(1920, 1080, {100, 40, 2020, 1080}), Mode(800, 600, true), false, 660,
         260, 800, 600, 800, 600, 0, 0},
        {"empty design: the requested proportions", Desktop(1280, 1024, {0, 0, 1280, 984}), Mode(1600, 900, true),
         false, 160, 222, 960, 540, 960, 540, 0, 0, {0, 0, 0, 768}},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken from the whole desktop, not from the work area: 1366 x 768 gives 1.779 even when a
        // panel leaves 728 lines.
        const float ratio = static_cast<float>(c.display.desktopWidth) / static_cast<float>(c.display.desktopHeight);
        // For a window that does not fit, the expected sizes are three quarters of the work area
        // in the direction that overflows, with the other side from the design. 768 lines do not
        // fit into 728, so the height is 546 and the width 546 * 4 / 3 = 728; a width of 1600 on
        // 1280 becomes 960 x 720. The window is then centred in the work area, including its
        // origin: 100 + (1920 - 800) / 2 = 660.
        const cModeGeometry g = ComputeModeGeometry(c.mode, c.display, c.design, ratio, c.stretch);
        EXPECT_EQ(g.mode.x, c.x);
        EXPECT_EQ(g.mode.y, c.y);
        EXPECT_EQ(g.mode.width, c.backWidth);
        EXPECT_EQ(g.mode.height, c.backHeight);
        // The viewport starts at 0, 0 even with borders; the shift of the picture is reported
        // apart from it, in letterboxX and letterboxY.
        EXPECT_EQ(g.viewport.X, 0u);
        EXPECT_EQ(g.viewport.Y, 0u);
        EXPECT_EQ(g.viewport.Width, c.viewWidth);
        EXPECT_EQ(g.viewport.Height, c.viewHeight);
        EXPECT_EQ(g.viewport.MinZ, 0.0f);
        EXPECT_EQ(g.viewport.MaxZ, 1.0f);
        EXPECT_EQ(g.letterboxX, c.letterboxX);
        EXPECT_EQ(g.letterboxY, c.letterboxY);
    }
}

TEST(ValidateVideoModeTest, AbsurdSizesAndDepthsFallBackToTheDefaults)
{
    GetLog()->SetStderr(false);
    // A bad depth is replaced without touching the size, as 1280 x 720 at 8 bits shows, while one
    // unusable dimension is enough to end at 1024 x 768.
    struct cCase {
        int width, height, bpp;
        int wantWidth, wantHeight, wantBpp;
    } cases[] = {
        {800, 600, 16, 800, 600, 16},   {1024, 768, 24, 1024, 768, 24}, {0, 768, 32, 1024, 768, 32},
        {1024, 0, 32, 1024, 768, 32},   {-5, -5, 32, 1024, 768, 32},    {100000, 768, 32, 1024, 768, 32},
        {1280, 720, 8, 1280, 720, 32},  {1280, 720, 0, 1280, 720, 32},
    };
    for (const cCase& c : cases) {
        cVideoMode mode = Mode(c.width, c.height, true);
        mode.bpp = c.bpp;
        // A position that no default would produce, to show that validation leaves the fields it
        // does not check as they were.
        mode.x = 7;
        const cVideoMode v = ValidateVideoMode(mode);
        EXPECT_EQ(v.width, c.wantWidth) << c.width << "x" << c.height;
        EXPECT_EQ(v.height, c.wantHeight) << c.width << "x" << c.height;
        EXPECT_EQ(v.bpp, c.wantBpp);
        EXPECT_EQ(v.x, 7);
        EXPECT_TRUE(v.window);
    }
    // The setting stays with the log object, which later tests in the same process use too.
    GetLog()->SetStderr(true);
}

TEST(BuildPresentParametersTest, WindowedAndFullscreenFormats)
{
    // A window gets GPUFMT_UNKNOWN whatever depth is asked for; fullscreen maps 16, 24 and 32 bits
    // to a format, and 15, which has no mapping, gives GPUFMT_UNKNOWN too. A vsync of 2 still
    // means an interval of one, so the value acts as a switch and not as a count.
    struct cCase {
        bool window;
        int bpp;
        int vsync;
        uint32_t format;
        uint32_t interval;
    } cases[] = {
        {true, 32, 0, GPUFMT_UNKNOWN, GPUPRESENT_INTERVAL_IMMEDIATE},
        {true, 16, 1, GPUFMT_UNKNOWN, GPUPRESENT_INTERVAL_ONE},
        {false, 16, 0, GPUFMT_R5G6B5, GPUPRESENT_INTERVAL_IMMEDIATE},
        {false, 24, 0, GPUFMT_R8G8B8, GPUPRESENT_INTERVAL_IMMEDIATE},
        {false, 32, 2, GPUFMT_A8R8G8B8, GPUPRESENT_INTERVAL_ONE},
        {false, 15, 0, GPUFMT_UNKNOWN, GPUPRESENT_INTERVAL_IMMEDIATE},
    };
    for (const cCase& c : cases) {
        cVideoMode mode = Mode(640, 480, c.window, false, c.bpp);
        mode.vsync = c.vsync;
        const cGpuPresentParams p = BuildPresentParameters(mode, nullptr);
        EXPECT_EQ(p.BackBufferWidth, 640u);
        EXPECT_EQ(p.BackBufferHeight, 480u);
        EXPECT_EQ(p.BackBufferFormat, c.format) << c.bpp;
        EXPECT_EQ(p.Windowed, c.window);
        EXPECT_TRUE(p.EnableAutoDepthStencil);
        EXPECT_EQ(p.AutoDepthStencilFormat, static_cast<uint32_t>(GPUFMT_D24S8));
        EXPECT_EQ(p.SwapEffect, static_cast<uint32_t>(GPUSWAPEFFECT_DISCARD));
        EXPECT_EQ(p.PresentationInterval, c.interval);
        EXPECT_EQ(p.MultiSampleType, 0u);
    }
}

// Gives a braced list a type, so that tests can write modes inline and keep them with auto. The
// elements are copied into the vector, which therefore outlives the list.
std::vector<cGpuDisplayMode> Modes(std::initializer_list<cGpuDisplayMode> list) { return list; }

TEST(GraphicsVideoModeTest, SelectExactNarrowsFieldByField)
{
    GraphicsVideoMode selector;
    // Fields are width, height, refresh rate and depth. Three entries share 1024 x 768, so depth
    // has to decide between them, and two of those differ in refresh rate alone.
    const auto modes = Modes({{800, 600, 60, 32}, {1024, 768, 60, 16}, {1024, 768, 75, 32}, {1024, 768, 60, 32},
                              {1280, 1024, 60, 32}});
    cVideoMode mode = Mode(1024, 768, false);
    EXPECT_TRUE(selector.SelectExact(modes, mode));
    EXPECT_EQ(mode.width, 1024);
    EXPECT_EQ(mode.height, 768);
    EXPECT_EQ(mode.bpp, 32);

    // No such width: the widest modes; no such depth: the deepest.
    cVideoMode odd = Mode(1100, 700, false, true, 24);
    EXPECT_TRUE(selector.SelectExact(modes, odd));
    EXPECT_EQ(odd.width, 1280);
    EXPECT_EQ(odd.height, 1024);
    EXPECT_EQ(odd.bpp, 32);

    // An empty list is the failing case: the result is false and the caller's mode must keep its
    // values.
    cVideoMode untouched = Mode(640, 480, false);
    EXPECT_FALSE(selector.SelectExact({}, untouched));
    EXPECT_EQ(untouched.width, 640);
}

TEST(GraphicsVideoModeTest, SelectModeByAspect)
{
    GetLog()->SetStderr(false);
    GraphicsVideoMode selector;
    selector.m_exact = true;
    const auto modes = Modes({{1024, 768, 60, 32}, {1280, 720, 60, 32}, {1920, 1080, 60, 32}, {1600, 1200, 60, 32}});
    cVideoMode mode = Mode(1024, 768, false);
    // The aspect class outranks the requested size. 1024 x 768 is in the list, but 16:9 leaves
    // 1280 x 720 and 1920 x 1080, and the larger one is taken although 1600 x 1200 has more lines.
    selector.SelectMode(modes, CalcAspectClass(1920.0f / 1080.0f), mode);
    EXPECT_EQ(mode.width, 1920);
    EXPECT_EQ(mode.height, 1080);

    cVideoMode none = Mode(640, 480, false);
    // With nothing to choose from, the mode passed in stays as it was.
    selector.SelectMode({}, CalcAspectClass(1.5f), none);
    EXPECT_EQ(none.width, 640);
    GetLog()->SetStderr(true);
}

TEST(ListDisplayModesTest, ListsTheDesktopModeByDepth)
{
    cGpuConfig config;
    config.desktopWidth = 1366;
    config.desktopHeight = 768;
    cGpuAdapter* adapter = cGpuAdapter::Create(GPU_SDK_VERSION, config);
    const std::vector<cGpuDisplayMode> modes = ListDisplayModes(adapter);
    // The list holds plain values, so the adapter can go before they are examined.
    adapter->Release();
    ASSERT_FALSE(modes.empty());
    for (const cGpuDisplayMode& m : modes) {
        EXPECT_EQ(m.Width, 1366u);
        EXPECT_EQ(m.Height, 768u);
        // Format carries a bit depth in these lists, not a GPUFMT value.
        EXPECT_TRUE(m.Format == 16 || m.Format == 24 || m.Format == 32);
    }
}

// ---- the device's mode handling ----------------------------------------------------------------

using GraphicsModeTest = cGraphicsTest;

TEST_F(GraphicsModeTest, SettingsWithoutVideoKeysGiveTheDefaultFullscreenMode)
{
    m_host.m_metrics = Desktop(1920, 1080);
    cGraphics* graphics = GetGraphics();
    const cVideoMode requested = graphics->GetRequestedMode();
    EXPECT_EQ(requested.width, 1024);
    EXPECT_EQ(requested.height, 768);
    EXPECT_EQ(requested.bpp, 32);
    EXPECT_FALSE(requested.window);
    EXPECT_FALSE(requested.widescreen);
    ASSERT_TRUE(graphics->CreateDevice(requested));
    // Not widescreen: the picture is stretched over the whole desktop.
    EXPECT_TRUE(graphics->IsStretch());
    EXPECT_EQ(graphics->GetPresentParameters().BackBufferWidth, 1920u);
    EXPECT_EQ(graphics->GetPresentParameters().BackBufferHeight, 1080u);
    EXPECT_FALSE(graphics->GetPresentParameters().Windowed);
    EXPECT_EQ(graphics->GetPresentParameters().BackBufferFormat, static_cast<uint32_t>(GPUFMT_A8R8G8B8));
    EXPECT_EQ(graphics->GetGameViewport().Width, 1920u);
    EXPECT_EQ(graphics->GetGameViewport().Height, 1080u);
}

TEST_F(GraphicsModeTest, ADesignRectangleWithoutAreaIsIgnored)
{
    cGraphics* graphics = GetGraphics();
    graphics->SetDesignRect({0, 0, 800, 600});
    // Zero width, zero height and a right edge left of the left edge (5 - 10 = -5). The 800 x 600
    // rectangle set before must survive all three.
    for (const cGpuRect& empty : {cGpuRect{0, 0, 0, 768}, cGpuRect{0, 0, 1024, 0}, cGpuRect{10, 10, 5, 700}}) {
        // Cleared in each round, or the warning of the round before would satisfy the check.
        m_log.clear();
        graphics->SetDesignRect(empty);
        EXPECT_TRUE(Logged("Warning: Design rectangle")) << empty.right;
        EXPECT_EQ(graphics->GetDesignRect().right, 800);
        EXPECT_EQ(graphics->GetDesignRect().bottom, 600);
    }
}

TEST_F(GraphicsModeTest, SettingsKeysFeedTheRequestedModeAndReceiveItBack)
{
    cSettings* settings = GetSettings();
    // The keys are written before GetGraphics is called for the first time, so the new object
    // finds them. Both "1" and "true" count as true.
    settings->SetValue("video.width", "800");
    settings->SetValue("video.height", "600");
    settings->SetValue("video.window", "1");
    settings->SetValue("video.widescreen", "true");
    settings->SetValue("video.bpp", "16");
    cGraphics* graphics = GetGraphics();
    EXPECT_EQ(graphics->GetRequestedMode().width, 800);
    EXPECT_EQ(graphics->GetRequestedMode().height, 600);
    EXPECT_EQ(graphics->GetRequestedMode().bpp, 16);
    EXPECT_TRUE(graphics->GetRequestedMode().window);
    EXPECT_TRUE(graphics->GetRequestedMode().widescreen);
    // GetRequestedMode returns a reference, and the setting is tied to that field: a plain
    // assignment shows up in the settings as text.
    graphics->GetRequestedMode().width = 1280;
    std::string text;
    settings->GetValue("video.width", text);
    EXPECT_EQ(text, "1280");
}

TEST_F(GraphicsModeTest, ZeroOrAbsurdSettingsFallBackToTheDefaults)
{
    struct cCase {
        const char* width;
        const char* height;
        const char* bpp;
    } cases[] = {{"0", "0", "32"}, {"1024", "0", "32"}, {"-1", "768", "32"}, {"99999999", "768", "32"},
                 {"1024", "768", "7"}};
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.width);
        GetSettings()->SetValue("video.width", c.width);
        GetSettings()->SetValue("video.height", c.height);
        GetSettings()->SetValue("video.bpp", c.bpp);
        GetSettings()->SetValue("video.widescreen", "1");
        m_host.m_metrics = Desktop(1920, 1080);
        cGraphics* graphics = GetGraphics();
        // Drops what creating the graphics object logged, so the message checked below comes from
        // CreateDevice.
        m_log.clear();
        ASSERT_TRUE(graphics->CreateDevice(graphics->GetRequestedMode()));
        EXPECT_TRUE(Logged("not usable"));
        // CreateDevice writes the corrected values back into the requested mode, so the settings
        // bound to it do not keep the unusable ones.
        EXPECT_EQ(graphics->GetRequestedMode().width, 1024);
        EXPECT_EQ(graphics->GetRequestedMode().height, 768);
        EXPECT_EQ(graphics->GetRequestedMode().bpp, 32);
        EXPECT_EQ(graphics->GetGameViewport().Width, 1440u);
        EXPECT_EQ(graphics->GetLetterboxX(), 240);
        // Destroying the singletons makes the next round build its graphics object from the new
        // settings. The log needs its sink back as well, since Logged looks in m_log.
        SingletoneBase::DestroyAll();
        GetLog()->SetStderr(false);
        GetLog()->SetDebugSink([this](int, const std::string& text) { m_log.push_back(text); });
    }
}

TEST_F(GraphicsModeTest, AWindowOnAnUnderSizedDesktopIsAppliedFullscreen)
{
    cGraphics* graphics = Open(Desktop(800, 600), Mode(1024, 768, true));
    // An 800 x 600 desktop does not count as high resolution, and there a requested window is
    // turned into fullscreen for the mode, the device and the window placement alike.
    EXPECT_FALSE(graphics->IsHighResolution());
    EXPECT_FALSE(graphics->GetCurrentMode().window);
    EXPECT_FALSE(graphics->GetPresentParameters().Windowed);
    ASSERT_FALSE(m_host.m_placements.empty());
    EXPECT_TRUE(m_host.m_placements.back().fullscreen);
}

TEST_F(GraphicsModeTest, HighResolutionAndNativeAspect)
{
    // Both sides must exceed 800 x 600: 801 x 601 passes, while 1024 x 600 fails on its height.
    struct cCase {
        int width, height;
        bool high;
    } cases[] = {{800, 600, false}, {801, 601, true}, {1024, 600, false}, {1920, 1080, true}};
    for (const cCase& c : cases) {
        m_host.m_metrics = Desktop(c.width, c.height);
        EXPECT_EQ(GetGraphics()->IsHighResolution(), c.high) << c.width << "x" << c.height;
        SingletoneBase::DestroyAll();
        GetLog()->SetStderr(false);
    }
    // 1280 x 720 and 1920 x 1080 are both 16:9; switching to 4:3 on the same desktop must change
    // the answer without a new graphics object.
    cGraphics* graphics = Open(Desktop(1920, 1080), Mode(1280, 720, false));
    EXPECT_TRUE(graphics->IsModeAspectNative());
    ASSERT_TRUE(graphics->ApplyVideoMode(Mode(1024, 768, false)));
    EXPECT_FALSE(graphics->IsModeAspectNative());
}

TEST_F(GraphicsModeTest, WindowModePlacesAndCentresTheWindow)
{
    cGraphics* graphics = Open(Desktop(1366, 768, {0, 0, 1366, 728}), Mode(1024, 768, true));
    EXPECT_TRUE(graphics->GetPresentParameters().Windowed);
    EXPECT_EQ(graphics->GetPresentParameters().BackBufferWidth, 728u);
    EXPECT_EQ(graphics->GetPresentParameters().BackBufferHeight, 546u);
    ASSERT_FALSE(m_host.m_placements.empty());
    // The last placement counts, since opening may place the window more than once. It must agree
    // with the back buffer, or the picture would be scaled on its way to the window.
    const cWindowPlacement& p = m_host.m_placements.back();
    EXPECT_EQ(p.x, 319);
    EXPECT_EQ(p.y, 91);
    EXPECT_EQ(p.width, 728);
    EXPECT_EQ(p.height, 546);
    EXPECT_FALSE(p.fullscreen);
}

// The device is first made windowed; a requested width beyond the work area needs the design
// rectangle for that first geometry already.
TEST_F(GraphicsModeTest, AWindowWiderThanTheWorkAreaAtCreation)
{
    cGraphics* graphics = Open(Desktop(1024, 768, {0, 0, 1024, 728}), Mode(1600, 900, true));
    EXPECT_EQ(graphics->GetDesignRect().right, 1600);
    // 1600 exceeds the 1024 of the work area, so the width is 1024 * 3 / 4 = 768, and the 1600 x
    // 900 design gives 768 * 9 / 16 = 432. A 1024 x 768 design would have given 576 lines.
    EXPECT_EQ(graphics->GetPresentParameters().BackBufferWidth, 768u);
    EXPECT_EQ(graphics->GetPresentParameters().BackBufferHeight, 432u);
}

TEST_F(GraphicsModeTest, FullscreenPlacesTheWindowOverTheLetterboxedPicture)
{
    Open(Desktop(1920, 1080), Mode(1024, 768, false, true));
    // At least two, because the device starts out windowed and the fullscreen placement follows.
    ASSERT_GE(m_host.m_placements.size(), 2u);
    const cWindowPlacement& last = m_host.m_placements.back();
    // The window covers the 1440 x 1080 picture and not the whole desktop, so its x equals the
    // letterbox offset.
    EXPECT_EQ(last.x, 240);
    EXPECT_EQ(last.y, 0);
    EXPECT_EQ(last.width, 1440);
    EXPECT_EQ(last.height, 1080);
    EXPECT_TRUE(last.fullscreen);
    EXPECT_GE(m_host.m_activations, 1);
}

} // namespace
