/*
 * Checks the box outline through the device calls it makes, the states it leaves behind and the
 * pixels it draws, and checks the colour derived from a key's address. The drawing tests work
 * inside a frame and clear the recorded calls just before the draw they examine, so that the
 * compared list holds that draw alone. The last test bypasses the outline renderer and sends a
 * line list straight through the graphics object.
 */
#include "engine/render/outline_renderer.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/render/screen_quad.h"
#include "tests/engine/render/render_owner_test_support.h"

namespace {

class OutlineRendererTest : public cRenderObjectTest {};

TEST_F(OutlineRendererTest, DrawsFourLinesInTheKeysColourAndRestoresItsStates)
{
    Resize(8, 8);
    // The address of this local can differ from run to run, so the expected colour is computed
    // from it, not written as a constant.
    const int key = 0;
    const std::array<float, 4> c = ColorFromAddress(&key);
    const uint32_t colour = PackColorARGB(1.0f, c[0], c[1], c[2]);
    cGraphics* graphics = GetGraphics();
    // Both starting states are needed: an outline that left depth at one fixed value would still
    // pass one of the rounds.
    for (bool depth : {true, false}) {
        SCOPED_TRACE(depth ? "depth on" : "depth off");
        graphics->BeginFrame();
        m_camera.Apply();
        graphics->EnableDepth(depth);
        m_calls.Clear();
        GetOutlineRenderer()->DrawOutline(cBoundingBox({1.0f, 1.0f, 0.0f}, {6.0f, 6.0f, 3.0f}), Translation(0, 0, 1), &key);
        EXPECT_EQ(m_calls.Only({"DrawIndexedPrimitive"}), (std::vector<std::string>{"DrawIndexedPrimitive(2, 0, 0, 4, 0, 4)"}));
        EXPECT_EQ(graphics->IsDepthOn(), depth);
        EXPECT_EQ(graphics->GetPrimitiveType(), GPUPT_TRIANGLELIST);
        m_calls.Clear();
        GetScreenQuad()->Draw(false);
        // A line list left set would show here as a first argument of 2 instead of 4.
        EXPECT_EQ(m_calls.Only({"DrawIndexedPrimitive"}), (std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 4, 0, 2)"}));
        graphics->EndFrame(nullptr);
    }
    // The near face's edges (x 1..6, y 1..6, y up), and the unit quad drawn after them in white.
    EXPECT_EQ(Picture({{'.', 0xFF000000u}, {'o', colour}, {'W', 0xFFFFFFFFu}}),
              (std::vector<std::string>{"........", "........", ".oooooo.", ".o....o.", ".o....o.", ".o....o.",
                                        ".o....o.", "Woooooo."}));
}

TEST_F(OutlineRendererTest, EveryKeyGetsOneOfSevenColoursAndAlwaysTheSame)
{
    std::set<std::array<float, 4>> colours;
    const uint64_t bases[] = {0, 0x7FFFFF00u, 0x80000000u, 0xFFFFFF00u, 0x00007FFFFFFF0000u, 0xFFFFFFFFFFFFFF00u};
    for (uint64_t base : bases)
        for (uint64_t step = 0; step < 64; ++step) {
            // Each step enters the next group of eight bytes while the low three bits vary: step 9
            // adds 72 + 1. From base 0xFFFFFF00, step 32 passes the 32-bit limit where pointers
            // are wider.
            const void* key = reinterpret_cast<const void*>(static_cast<uintptr_t>(base + step * 8 + (step & 7)));
            const std::array<float, 4> c = ColorFromAddress(key);
            EXPECT_EQ(c, ColorFromAddress(key));
            EXPECT_TRUE(c[0] + c[1] + c[2] > 0.0f) << "black for " << key;
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(c[i] == 0.0f || c[i] == 0.5f);
            EXPECT_EQ(c[3], 1.0f);
            colours.insert(c);
        }
    EXPECT_EQ(colours.size(), 7u);
    // The low three bits do not count: neighbouring bytes of one object share its colour.
    const char object[8] = {};
    EXPECT_EQ(ColorFromAddress(&object[0]), ColorFromAddress(reinterpret_cast<const void*>(
                                                 reinterpret_cast<uintptr_t>(&object[0]) | 7)));
}

TEST_F(OutlineRendererTest, LineListsAreSentWholeWhateverTheirVertexCount)
{
    cGraphics* graphics = GetGraphics();
    graphics->BeginFrame();
    cDirectXVertexBuffer vertices(GPUFVF_XYZ | GPUFVF_DIFFUSE, nullptr, 0);
    const float data[4][4] = {};
    vertices.SetData(data, 4);
    vertices.Bind();
    cDirectXIndexBuffer indices;
    const uint16_t lines[4] = {0, 1, 2, 3};
    indices.SetData(lines, 4);
    indices.Bind();
    graphics->SetPrimitiveType(GPUPT_LINELIST);
    m_calls.Clear();
    // 70000 exceeds what a 16-bit index can address, yet the indices stay within the four vertices
    // present.
    graphics->DrawIndexed(70000, 2, 0);
    graphics->SetPrimitiveType(GPUPT_TRIANGLELIST);
    EXPECT_EQ(m_calls.Only({"DrawIndexedPrimitive"}),
              (std::vector<std::string>{"DrawIndexedPrimitive(2, 0, 0, 70000, 0, 2)"}));
    EXPECT_FALSE(Logged("Failed to draw indexed primitive"));
    graphics->EndFrame(nullptr);
}

}  // namespace
