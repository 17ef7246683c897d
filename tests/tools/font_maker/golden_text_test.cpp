// Text drawn by the engine in a font the tool made equals FreeType's own rendering of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/font_resource.h"
#include "engine/render/text_renderer.h"
#include "engine/resources/resource_manager.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/font_maker/freetype_reference.h"
#include "tools/font_maker/font_maker.h"

namespace {

class GoldenTextTest : public cGraphicsTest {};

} // namespace

TEST_F(GoldenTextTest, HgInTheToolsSixteenPixelFontMatchesFreeType)
{
    if (cResourceManager::IsShuttingDown())
        GTEST_SKIP() << "needs a process whose resource manager was never destroyed";
    cTempDir dir;
    cFontMakerOptions options;
    options.ttf = CURIO_DEJAVU_SANS;
    options.size = 16;
    options.name = "dejavu_16";
    options.out = dir.Path() + "/fonts";
    std::string error;
    ASSERT_TRUE(MakeFont(options, error)) << error;

    cGraphics* graphics = Open();
    ASSERT_EQ(GetRenderGlobals().defaultTextureFormat, 2); // ARGB
    const std::string mount = dir.EnginePath() + "\\fonts";
    GetResourceManager()->AddResourceFile(mount);
    cTextRenderer* text = GetTextRenderer();
    ASSERT_EQ(text->AddFont(1, "dejavu_16"), 1);
    text->SetFontFilter(1, true); // point sampling

    // The screen camera: half a pixel to the right and down, so that texels land on pixels.
    cCamera camera;
    camera.SetOrtho(0.5f, -0.5f, 1024.0f, 768.0f, 1.0f, 2000.0f);
    cMatrix placement;
    placement.MakeTranslation({0.0f, 0.0f, -1000.0f});
    placement.LookAt({0.0f, 0.0f, 0.0f});
    camera.SetWorldMatrix(placement);

    graphics->BeginFrame();
    camera.Apply();
    {
        cDynamicMesh mesh;
        mesh.SetFont(text->GetFont(1));
        text->BuildText(cGpuRect{0, 0, 1024, 768}, mesh, L"Hg", 0);
        cMatrix at;
        at.MakeTranslation({100.0f, 300.0f, 0.0f});
        graphics->SetWorldMatrix(at);
        const float white[4] = {1, 1, 1, 1};
        text->Draw(mesh, white);
    }
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(Device()->ReadPixels(nullptr, &pixels, &width, &height));
    ASSERT_EQ(width, 1024u);
    const auto shown = [&](int x, int y) { return int(pixels[size_t(y) * width + x] & 0xFF); };

    // The drawn ink's top row is the baseline less the taller glyph's top.
    const cReferenceFace face(16);
    const std::vector<cReference> glyphs = {face.Render('H'), face.Render('g')};
    int inkTop = -1;
    for (int y = 0; y < int(height) && inkTop < 0; ++y)
        for (int x = 0; x < int(width); ++x)
            if (shown(x, y) != 0) {
                inkTop = y;
                break;
            }
    ASSERT_GE(inkTop, 0);
    const int baseline = inkTop + std::max(glyphs[0].top, glyphs[1].top);

    // FreeType's bitmaps at the integer pen positions; black everywhere else around them.
    std::vector<int> expected(size_t(width) * height, 0);
    int pen = 100;
    for (const cReference& g : glyphs) {
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x)
                expected[size_t(baseline - g.top + y) * width + size_t(pen + g.left + x)] = g.coverage[size_t(y) * g.width + x];
        pen += g.advance;
    }
    int differing = 0, ink = 0;
    for (int y = baseline - 30; y < baseline + 15; ++y)
        for (int x = 90; x < 140; ++x) {
            const int want = expected[size_t(y) * width + size_t(x)];
            ink += want;
            if (std::abs(shown(x, y) - want) > 1)
                ++differing;
        }
    EXPECT_GT(ink, 1000);
    EXPECT_EQ(differing, 0);
    // Where the cell puts the baseline: the quad's bottom is 300 up from the screen's bottom.
    int leftmost = int(width);
    for (int y = baseline - 30; y < baseline + 15; ++y)
        for (int x = 90; x < 140; ++x)
            if (shown(x, y) != 0)
                leftmost = std::min(leftmost, x);
    EXPECT_EQ(leftmost, 100 + glyphs[0].left);
    const cFontResource* font = text->GetFont(1);
    const cFontGlyph* H = font->FindGlyph('H');
    ASSERT_NE(H, nullptr);
    EXPECT_LT(baseline, 768 - 300);
    EXPECT_GE(baseline, 768 - 300 - GlyphPixelHeight(*H));

    SingletoneBase::DestroyAll(); // the text service lets go of the font before the mount goes
}
