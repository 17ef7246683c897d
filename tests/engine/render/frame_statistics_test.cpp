/*
 * Checks the frame rate, the extreme frame times and the on-screen text of cFrameStatistics.
 * Update feeds in elapsed time and Draw counts a frame, so the order of the two calls decides the
 * rates the tests expect. The fixture registers a font in slot 0, and the drawn text is then read
 * back from the quads in the text renderer's own mesh. The second test also compares graphics and
 * text state before and after a draw.
 */
#include "engine/render/frame_statistics.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "engine/render/camera.h"
#include "engine/render/render_globals.h"
#include "tests/engine/render/text_test_support.h"

namespace {

class FrameStatisticsTest : public cTextTest {
protected:
    void SetUp() override
    {
        // A skip in the base SetUp ends only that function, so it has to be tested here before the
        // font is set up.
        cTextTest::SetUp();
        if (IsSkipped())
            return;
        AddSizedTexture("ascii", 512, 16);
        AddFont("ascii", AsciiFont());
        GetTextRenderer()->AddFont(0, "ascii");
    }

    // The statistics' lines as drawn, blanks left out (they draw nothing).
    std::string Shown() { return QuadText(ReadQuads(GetTextRenderer()->GetOwnMesh())); }
};

// Only spaces go; line breaks stay, so the expected text must still break in the same places.
std::string WithoutBlanks(std::string text)
{
    std::string out;
    for (char c : text)
        if (c != ' ')
            out += c;
    return out;
}

} // namespace

TEST_F(FrameStatisticsTest, RatesOfEachSecondAndTheFirstSecondsExtremes)
{
    cFrameStatistics statistics(1024, 768, 1, 2000, {0, 0, 0});
    EXPECT_EQ(statistics.GetFramesPerSecond(), 0.0f);
    EXPECT_EQ(statistics.GetSlowestFrameTime(), FLT_MIN);
    EXPECT_EQ(statistics.GetFastestFrameTime(), FLT_MAX);

    GetGraphics()->BeginFrame();
    statistics.Draw();
    // The bracketed figures are reciprocals of the initial extremes: 1 / FLT_MIN is 2 to the power
    // 126, and 1 / FLT_MAX prints as 0.00.
    EXPECT_EQ(Shown().substr(0, Shown().find('\n')),
              WithoutBlanks("FPS=0.00 (85070591730234615865843651857942052864.00 - 0.00), tri: 0, dip: 0 "));

    // A quarter-second per frame, each update followed by a draw: the update that closes the
    // first second comes before its fourth draw.
    cFrameStatistics fresh(1024, 768, 1, 2000, {0, 0, 0});
    std::vector<float> rates;
    for (int frame = 0; frame < 12; ++frame) {
        fresh.Update(0.25f);
        if (frame % 4 == 3)
            rates.push_back(fresh.GetFramesPerSecond());
        fresh.Draw();
    }
    // Three draws precede the first closing update; the fourth counts towards the next second,
    // which therefore reaches 4.
    EXPECT_EQ(rates, (std::vector<float>{3.0f, 4.0f, 4.0f}));
    EXPECT_EQ(fresh.GetSlowestFrameTime(), 0.25f);
    EXPECT_EQ(fresh.GetFastestFrameTime(), 0.25f);
    // Updates without draws count no frames: the rate falls to 0.
    for (int i = 0; i < 8; ++i)
        fresh.Update(0.25f);
    // Eight updates make two seconds: the first still holds the last draw of the loop above, the
    // second holds none.
    EXPECT_EQ(fresh.GetFramesPerSecond(), 0.0f);
}

TEST_F(FrameStatisticsTest, DrawShowsTheFramesCountsAndRestoresTheStates)
{
    cGraphics* graphics = GetGraphics();
    cTextRenderer* text = GetTextRenderer();
    graphics->BeginFrame();
    // Something drawn before: two triangles in one call.
    cDynamicMesh mesh;
    mesh.SetFont(text->GetFont(0));
    text->BuildText(cGpuRect{0, 0, 100, 100}, mesh, L"x", 0);
    const float white[4] = {1, 1, 1, 1};
    text->Draw(mesh, white);

    cFrameStatistics statistics(1024, 768, 1, 2000, {5, -6, 0});
    for (int frame = 0; frame < 4; ++frame) {
        statistics.Update(0.25f);
        statistics.Draw();
    }
    graphics->SetLighting(true);
    EXPECT_TRUE(graphics->IsDepthOn());
    text->m_box = {1, 2, 3, 4};
    // Taken just before the draw, because the text shows the counts without the statistics' own
    // triangles and call.
    const int32_t triangles = GetRenderGlobals().triangles;
    const int32_t calls = GetRenderGlobals().drawCalls;
    statistics.Draw();

    const uint32_t available = graphics->GetDevice()->GetAvailableTextureMem();
    const uint32_t used = graphics->GetTextureMemoryAtCreation() - available;
    char expected[200];
    std::snprintf(expected, sizeof expected, "FPS=3.00 (4.00 - 4.00), tri: %d, dip: %d \n %u \n %u", triangles, calls,
                  available >> 20, used >> 20);
    EXPECT_EQ(Shown(), WithoutBlanks(expected));
    EXPECT_TRUE(graphics->GetLighting());
    EXPECT_TRUE(graphics->IsDepthOn());
    EXPECT_EQ(text->m_box.right, 3);
    EXPECT_EQ(text->m_box.bottom, 4);
    // Unlike the lighting and the text box, the camera is not put back: the statistics' own stays
    // current.
    EXPECT_EQ(graphics->GetCurrentCamera(), &statistics.GetCamera());

    // Top-left of the text viewport, moved by the text position: the first line's top at 768.
    const cDynamicMesh& shown = text->GetOwnMesh();
    const cVector3 placed = GetRenderGlobals().world.GetTranslation();
    EXPECT_EQ(placed.x, 5.0f);
    EXPECT_EQ(placed.y + shown.m_bounds.m_max.y, 768.0f - 6.0f);
}
