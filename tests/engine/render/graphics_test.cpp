/*
 * Runs the renderer against a recording graphics device and a scripted host, and judges it by its
 * own state, its log lines and the order of its device calls. Open() creates the renderer for a
 * desktop and a mode, and a test then drives frames, draws or mode changes through it. The call
 * log grows until it is cleared, so tests clear it right before the step they want to judge.
 * Losses and failed resets are staged on the device; the reset itself follows from the host's
 * activation or from a mode change.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/render/directx_texture.h"
#include "engine/core/settings.h"
#include "engine/render/directx_vertex_buffer.h"
#include "render_test_support.h"

namespace {

using GraphicsTest = cGraphicsTest;

// Index of the first recorded call starting with `prefix` at or after `from`; -1 when none.
int Find(const cGpuCallLog& calls, const std::string& prefix, int from = 0)
{
    const std::vector<std::string>& c = calls.Calls();
    // rfind with position 0 can match only at the very start, which makes this a prefix test: a
    // call that merely contains the text is passed over.
    for (int i = from; i < static_cast<int>(c.size()); ++i)
        if (c[i].rfind(prefix, 0) == 0)
            return i;
    // -1 is below every index, so an order check such as EXPECT_LT passes when its left call is
    // missing; establish that the earliest call exists before comparing.
    return -1;
}

TEST_F(GraphicsTest, DeviceCreationFallsBackToSoftwareVertexProcessingSilently)
{
    m_host.m_failCreates = 1;
    cGraphics* graphics = Open();
    EXPECT_NE(graphics->GetDevice(), nullptr);
    EXPECT_FALSE(Logged("Unable create 3d device"));
    EXPECT_TRUE(Logged("texture memory available: "));
    EXPECT_TRUE(Logged("ycbcr_422: 0"));
    EXPECT_FALSE(graphics->HasCapability(cRenderStateCache::kCapabilityYcbcr422));
    EXPECT_EQ(graphics->GetCaps().MaxVertexBlendMatrices, 0u);
    EXPECT_EQ(graphics->GetCaps().MaxVertexBlendMatrixIndex, 0u);
    // The activation listener is registered once although both construction and creation add it.
    EXPECT_EQ(m_host.m_listeners.size(), 1u);
    SingletoneBase::DestroyAll();
    EXPECT_TRUE(m_host.m_listeners.empty());
    EXPECT_EQ(GetGpuDevice(), nullptr);
}

TEST_F(GraphicsTest, DeviceCreationIsFatalWithoutDeviceOrAdapter)
{
    // The threadsafe style runs a death statement in a re-executed copy of the test binary, so
    // changes to m_host stay in that child: the two failed creations do not carry over to the
    // second case.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Two failures use up both attempts, the first one and its fallback. The log is sent to stderr
    // because EXPECT_EXIT matches its pattern against the child's stderr.
    EXPECT_EXIT(
        {
            GetLog()->SetStderr(true);
            m_host.m_failCreates = 2;
            GetGraphics()->CreateDevice(Mode(1024, 768, false));
        },
        ::testing::ExitedWithCode(3), "Unable create 3d device. Error: 8876086a");
    EXPECT_EXIT(
        {
            GetLog()->SetStderr(true);
            m_host.m_noAdapter = true;
            GetGraphics()->CreateDevice(Mode(1024, 768, false));
        },
        ::testing::ExitedWithCode(3), "Direct3D creation failed");
}

TEST_F(GraphicsTest, TheDesignRectangleIsTheRequestedSizeUnlessSetBefore)
{
    cGraphics* graphics = GetGraphics();
    graphics->SetDesignRect({0, 0, 800, 600});
    m_host.m_metrics = Desktop(1024, 768);
    ASSERT_TRUE(graphics->CreateDevice(Mode(1024, 768, true)));
    EXPECT_EQ(graphics->GetDesignRect().right, 800);
    // A fresh renderer is needed for the second half: on the old one the rectangle already counts
    // as set, and the 640 x 480 mode would not replace it.
    SingletoneBase::DestroyAll();
    GetLog()->SetStderr(false);
    graphics = Open(Desktop(1024, 768), Mode(640, 480, true));
    EXPECT_EQ(graphics->GetDesignRect().right, 640);
    EXPECT_EQ(graphics->GetDesignRect().bottom, 480);
}

TEST_F(GraphicsTest, TheVideoSettingsKeepTheirValuesAfterTheRendererIsGone)
{
    cGraphics* graphics = GetGraphics();
    GetSettings()->SetValue("video.width", "1280");
    SingletoneBase::Destroy(graphics);
    // Reads and writes reach plain text now, not the freed renderer (ASan would catch that).
    std::string width;
    GetSettings()->GetValue("video.width", width);
    EXPECT_EQ(width, "1280");
    GetSettings()->SetValue("video.height", "720");
    graphics = GetGraphics();
    GetSettings()->GetValue("video.height", width);
    EXPECT_EQ(width, "720");
}

TEST_F(GraphicsTest, TheQuadIndexBufferHolds30000QuadsWrappingAt16384)
{
    cGraphics* graphics = Open();
    cDirectXIndexBuffer& quads = graphics->GetQuadIndexBuffer();
    ASSERT_EQ(quads.GetCount(), 180000u);
    const uint16_t* indices = quads.GetBuffer()->Indices();
    // Quad q uses vertices 4q to 4q + 3 as two triangles sharing the edge between 2 and 0; the
    // second quad repeats the pattern plus 4.
    EXPECT_EQ((std::vector<uint16_t>(indices, indices + 12)), (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
    // Quad 16383 ends at vertex 4 * 16383 + 3 = 65535, the largest 16-bit index. The next quad
    // would begin at 65536, which wraps to 0, so a draw past this point has to shift its base
    // vertex.
    EXPECT_EQ(indices[16383 * 6 + 4], 65535);
    EXPECT_EQ(indices[16384 * 6], 0);
    // 4 * 29999 + 1 = 119997, stored as 119997 - 65536 = 54461.
    EXPECT_EQ(indices[29999 * 6 + 1], static_cast<uint16_t>(4 * 29999 + 1));
}

TEST_F(GraphicsTest, FramePacingWaitsForThePreviousFramesEvent)
{
    cGraphics* graphics = Open();
    graphics->BeginFrame();
    graphics->EndFrame(nullptr);
    const std::vector<std::string> first = m_calls.Only({"GetData", "Issue"});
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[2].rfind("Issue(", 0), 0u);
    m_calls.Clear();
    // The event issued by the first frame is still in flight for three answers: the first
    // (ignored) flush and two more turns of the wait.
    Device()->SetQueryBusy(3);
    graphics->BeginFrame();
    const std::vector<std::string> second = m_calls.Only({"GetData", "Issue"});
    // Three busy answers, a fourth that ends the wait, then the new event: 4 + 1 calls.
    ASSERT_EQ(second.size(), 5u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(second[i].rfind("GetData(", 0), 0u) << i;
    EXPECT_EQ(second[4].rfind("Issue(", 0), 0u);
    // The wait comes before the frame's clear.
    EXPECT_LT(Find(m_calls, "Issue("), Find(m_calls, "Clear("));
    graphics->EndFrame(nullptr);
}

TEST_F(GraphicsTest, BeginFrameClearsTheWholeBackBufferAndDrawsInsideTheLetterbox)
{
    // The 4:3 mode is fitted to the 720 rows of the desktop: 720 * 4 / 3 = 960 columns, leaving
    // (1280 - 960) / 2 = 160 black columns on each side.
    cGraphics* graphics = Open(Desktop(1280, 720), Mode(1024, 768, false, true));
    graphics->BeginFrame();
    // A clear without rectangles fills the current viewport only, so the full-size viewport has to
    // be set first or the side bars would keep old pixels. The narrower game viewport follows
    // before the scene begins.
    const std::vector<std::string> expected = {"SetViewport(0, 0, 1280, 720, 0, 1)", "SetRenderState(174, 0)",
                                               "Clear(0, null, 7, 0xff000000, 1, 0)",
                                               "SetViewport(160, 0, 960, 720, 0, 1)", "BeginScene()",
                                               "SetTextureStageState(0, 24, 2)", "SetTextureStageState(0, 11, 0)"};
    int at = Find(m_calls, "SetViewport(0, 0, 1280");
    ASSERT_GE(at, 0);
    // Advancing one index per entry demands that the calls are adjacent, not merely in this order.
    for (const std::string& call : expected) {
        ASSERT_LT(at, static_cast<int>(m_calls.Calls().size()));
        EXPECT_EQ(m_calls.Calls()[at++], call);
    }
    graphics->Clear(GPUCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);  // the game viewport only
    graphics->EndFrame(nullptr);
    EXPECT_GE(Find(m_calls, "Present(null)"), 0);
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(Device()->ReadPixels(nullptr, &pixels, &width, &height));
    ASSERT_EQ(width, 1280u);
    EXPECT_EQ(pixels[360 * width + 100], 0xFF000000u);   // left bar
    EXPECT_EQ(pixels[360 * width + 1200], 0xFF000000u);  // right bar
    EXPECT_EQ(pixels[360 * width + 640], 0xFFFFFFFFu);
    // Column 160 is the first of the game's area and 159 the last of the left bar, which catches
    // an offset wrong by one.
    EXPECT_EQ(pixels[360 * width + 160], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[360 * width + 159], 0xFF000000u);
}

// Laid out as GPUFVF_XYZ | GPUFVF_TEX1 describes: three position floats, then two texture
// coordinates. Arrays of it go to the vertex buffer as they are, so fields and format must change
// together.
struct cVertex {
    float x, y, z, u, v;
};

TEST_F(GraphicsTest, DrawIndexedCountsAndLogsFailures)
{
    cGraphics* graphics = Open(Desktop(320, 240), Mode(320, 240, false));
    graphics->BeginFrame();
    cDirectXVertexBuffer vb(GPUFVF_XYZ | GPUFVF_TEX1, nullptr, 0);
    const std::vector<cVertex> quad(8, cVertex{});
    vb.SetData(quad.data(), 8);
    vb.Bind();
    graphics->GetQuadIndexBuffer().Bind();
    m_calls.Clear();
    graphics->DrawIndexed(8, 4, 0);
    EXPECT_EQ(m_calls.Calls()[0], "SetRenderState(145, 1)");
    EXPECT_TRUE(HasCall("DrawIndexedPrimitive(4, 0, 0, 8, 0, 4)"));
    EXPECT_FALSE(Logged("Failed to draw indexed primitive"));
    graphics->DrawIndexed(40, 20, 0);  // indices beyond the bound vertices: the device refuses
    EXPECT_TRUE(Logged("cGraphics::DrawIndexed:\tFailed to draw indexed primitive"));
    // Refused draws are counted too: 4 + 20 triangles in 2 calls. The next BeginFrame sets both
    // counters back to zero.
    EXPECT_EQ(GetRenderGlobals().triangles, 24);
    EXPECT_EQ(GetRenderGlobals().drawCalls, 2);
    graphics->EndFrame(nullptr);
    graphics->BeginFrame();
    EXPECT_EQ(GetRenderGlobals().triangles, 0);
    EXPECT_EQ(GetRenderGlobals().drawCalls, 0);
    graphics->EndFrame(nullptr);
}

TEST_F(GraphicsTest, DrawsOfMoreThan16384QuadsAreSplitAtTheIndexWrap)
{
    cGraphics* graphics = Open(Desktop(320, 240), Mode(320, 240, false));
    graphics->BeginFrame();
    // 16-bit indices reach 16384 quads, so the first part takes 65536 vertices and 32768
    // triangles. The remaining 13616 quads give 54464 vertices and 27232 triangles, start at index
    // 16384 * 6 = 98304 and use base vertex 65536 to undo the wrap.
    const uint32_t quads = 30000;
    cDirectXVertexBuffer vb(GPUFVF_XYZ | GPUFVF_TEX1, nullptr, 0);
    vb.SetDynamic(true);
    const std::vector<cVertex> vertices(quads * 4, cVertex{});
    vb.SetData(vertices.data(), quads * 4);
    vb.Bind();
    graphics->GetQuadIndexBuffer().Bind();
    m_calls.Clear();
    graphics->DrawIndexed(quads * 4, quads * 2, 0);
    EXPECT_EQ(m_calls.Only({"DrawIndexedPrimitive"}),
              (std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 65536, 0, 32768)",
                                        "DrawIndexedPrimitive(4, 65536, 0, 54464, 98304, 27232)"}));
    EXPECT_FALSE(Logged("Failed to draw indexed primitive"));
    // The split does not show in the statistics: 60000 triangles and a single draw call.
    EXPECT_EQ(GetRenderGlobals().triangles, 60000);
    EXPECT_EQ(GetRenderGlobals().drawCalls, 1);
    graphics->EndFrame(nullptr);
}

// Two render targets and a dynamic vertex buffer through a loss and a re-activation.
TEST_F(GraphicsTest, LossAndReactivationRecreateEveryListedResourceInOrder)
{
    cGraphics* graphics = Open(Desktop(1024, 768), Mode(640, 480, true));
    std::unique_ptr<cDirectXTexture> screen = NewRenderTexture();
    std::unique_ptr<cDirectXTexture> fixed = cDirectXTexture::Create(64, 32, 2, GPUPOOL_DEFAULT, true);
    cDirectXVertexBuffer vb(GPUFVF_XYZ | GPUFVF_TEX1, nullptr, 0);
    vb.SetDynamic(true);
    const std::vector<cVertex> quad(4, cVertex{});
    vb.SetData(quad.data(), 4);
    ASSERT_EQ(GetGraphicsResourceCount(), 3u);
    const std::string screenName = "tex#" + std::to_string(screen->GetTexture()->GetId());
    const std::string fixedName = "tex#" + std::to_string(fixed->GetTexture()->GetId());
    const std::string vbName = "vb#" + std::to_string(reinterpret_cast<cGpuObject*>(vb.GetBuffer())->GetId());
    EXPECT_EQ(screen->m_rect.right, 640);

    Device()->SimulateDeviceLoss(true);
    EXPECT_FALSE(graphics->IsDeviceReady());
    m_host.Activate(false);
    EXPECT_EQ(Find(m_calls, "Reset("), -1);
    Device()->SimulateDeviceLoss(false);  // restored: not reset yet
    m_calls.Clear();
    m_host.Activate(true);
    EXPECT_TRUE(graphics->IsDeviceReady());

    // Direct3D 9 refuses a reset while default-pool resources are alive, so the releases have to
    // precede it.
    const int releaseScreen = Find(m_calls, "Release(" + screenName + ")");
    const int releaseFixed = Find(m_calls, "Release(" + fixedName + ")");
    const int releaseVb = Find(m_calls, "Release(" + vbName + ")");
    const int reset = Find(m_calls, "Reset(");
    ASSERT_GE(releaseScreen, 0);
    EXPECT_LT(releaseScreen, releaseFixed);
    EXPECT_LT(releaseFixed, releaseVb);
    EXPECT_LT(releaseVb, reset);
    const int createScreen = Find(m_calls, "CreateTexture(640, 480, 1, 0x1, 21, 0)", reset);
    const int createFixed = Find(m_calls, "CreateTexture(64, 32, 1, 0x1, 21, 0)", reset);
    const int createVb = Find(m_calls, "CreateVertexBuffer(", reset);
    ASSERT_GE(createScreen, 0);
    EXPECT_LT(createScreen, createFixed);
    EXPECT_LT(createFixed, createVb);
    EXPECT_FALSE(screen->IsEmpty());
    EXPECT_FALSE(fixed->IsEmpty());
    // The buffer object is back but its vertices are not; the flag stays up until SetData supplies
    // them again.
    EXPECT_TRUE(vb.IsContentsLost());
    EXPECT_NE(vb.GetBuffer(), nullptr);
    vb.SetData(quad.data(), 4);
    EXPECT_FALSE(vb.IsContentsLost());

    // A mode change recreates the screen-sized target at the new viewport's size.
    ASSERT_TRUE(graphics->ApplyVideoMode(Mode(800, 600, true)));
    EXPECT_EQ(screen->m_rect.right, 800);
    EXPECT_EQ(screen->m_rect.bottom, 600);
    EXPECT_EQ(screen->GetDescription().Width, 800u);
    EXPECT_EQ(fixed->GetDescription().Width, 64u);
}

TEST_F(GraphicsTest, AfterAFailedResetNothingIsDrawnUntilAResetSucceeds)
{
    cGraphics* graphics = Open(Desktop(1024, 768), Mode(640, 480, true));
    std::unique_ptr<cDirectXTexture> target = NewRenderTexture();
    cDirectXVertexBuffer vb(GPUFVF_XYZ | GPUFVF_TEX1, nullptr, 0);
    vb.SetDynamic(true);
    const std::vector<cVertex> quad(4, cVertex{});
    vb.SetData(quad.data(), 4);

    Device()->FailResets(1);
    EXPECT_FALSE(graphics->ApplyVideoMode(Mode(800, 600, true)));
    EXPECT_TRUE(Logged("Reset error: 8876086c"));
    EXPECT_TRUE(graphics->IsResetPending());
    EXPECT_FALSE(graphics->IsDeviceReady());
    EXPECT_TRUE(target->IsEmpty());  // the before-reset work is done
    EXPECT_EQ(vb.GetBuffer(), nullptr);

    // A whole frame is run with the reset still pending, with a target pushed and popped. Each of
    // these calls must come back without touching the device or the released objects.
    m_calls.Clear();
    graphics->BeginFrame();
    vb.Bind();
    graphics->GetQuadIndexBuffer().Bind();
    graphics->PushRenderTarget(target.get());
    graphics->DrawIndexed(4, 2, 0);
    graphics->PopRenderTarget();
    graphics->Clear(GPUCLEAR_TARGET, 0, 1.0f, 0);
    graphics->EndFrame(nullptr);
    for (const char* call : {"BeginScene", "Clear", "DrawIndexedPrimitive", "EndScene", "Present", "SetRenderTarget"})
        EXPECT_EQ(Find(m_calls, call), -1) << call;
    EXPECT_EQ(vb.Lock(0, 0, 0), nullptr);

    // Activation retries the pending reset with the mode that failed, so the target comes back 800
    // wide, not 640.
    m_host.Activate(true);
    EXPECT_FALSE(graphics->IsResetPending());
    EXPECT_TRUE(graphics->IsDeviceReady());
    EXPECT_FALSE(target->IsEmpty());
    EXPECT_EQ(target->m_rect.right, 800);
    EXPECT_NE(vb.GetBuffer(), nullptr);
    m_calls.Clear();
    graphics->BeginFrame();
    graphics->EndFrame(nullptr);
    EXPECT_GE(Find(m_calls, "Present"), 0);
}

TEST_F(GraphicsTest, HighQualityTexturesChooseTheDefaultFormat)
{
    // Static, because the lambda below captures nothing; set to zero by hand because a static
    // keeps its count when the test runs again in the same process.
    static int reloads = 0;
    reloads = 0;
    cGraphics* graphics = Open(Desktop(320, 240), Mode(320, 240, false));
    // After construction, which installs the texture resources' reload.
    GetRenderGlobals().textureReloader = [] { ++reloads; };
    EXPECT_EQ(GetRenderGlobals().defaultTextureFormat, 2);
    EXPECT_EQ(reloads, 0);
    graphics->SetHighQualityTextures(false);
    EXPECT_EQ(GetRenderGlobals().defaultTextureFormat, 14);
    EXPECT_EQ(reloads, 1);
    // Setting the value it already has must not cost another texture reload.
    graphics->SetHighQualityTextures(false);
    EXPECT_EQ(reloads, 1);
    graphics->SetHighQualityTextures(true);
    EXPECT_EQ(GetRenderGlobals().defaultTextureFormat, 2);
    EXPECT_EQ(reloads, 2);
}

TEST_F(GraphicsTest, DumpInfoLogsShaderVersionsAndTextureMemoryInUse)
{
    cGraphics* graphics = Open(Desktop(320, 240), Mode(320, 240, false));
    std::unique_ptr<cDirectXTexture> texture = cDirectXTexture::Create(16, 16, 2, GPUPOOL_MANAGED, false);
    m_log.clear();
    graphics->DumpInfo();
    ASSERT_EQ(m_log.size(), 2u);
    EXPECT_NE(m_log[0].find("Vertex shader = 0, Pixel shader = 0"), std::string::npos);
    // 16 x 16 texels of 4 bytes make 1024.
    EXPECT_NE(m_log[1].find("Tex memory used: 1024 bytes"), std::string::npos);
}

} // namespace
