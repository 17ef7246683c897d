/*
 * Checks how text becomes a mesh and how that mesh reaches the screen. BuildText lays a string out
 * in a box and reserves one quad per character for each of the font's textures, PlaceMesh moves
 * the finished mesh by its alignment, and the text renderer keeps fonts by id and draws the
 * batches. Layout tests read quads back from the vertex buffer, drawing tests look at the recorded
 * device calls, and the last group reads pixels at several screen sizes. Heights grow upwards: the
 * last line stands at y 0 and earlier lines above it.
 */
#include "engine/render/graphics_text_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/directx_texture.h"
#include "engine/render/graphics.h"
#include "engine/render/render_globals.h"
#include "engine/render/text_label.h"
#include "tests/engine/render/render_owner_test_support.h"
#include "tests/engine/render/text_test_support.h"

namespace {

class TextLayoutTest : public cTextTest {
protected:
    void SetUp() override
    {
        cTextTest::SetUp();
        // A skip in the base SetUp only returns from the base, so it has to be tested here before
        // anything needs the device.
        if (IsSkipped())
            return;
        m_atlas = AddSizedTexture("atlas", 128, 16);
        m_font = AddFont("letters", LetterFont());
        m_text = std::make_unique<cGraphicsTextBase>();
        m_mesh = std::make_unique<cDynamicMesh>();
        m_mesh->SetFont(m_font);
    }
    void TearDown() override
    {
        m_mesh.reset();
        m_text.reset();
        cTextTest::TearDown();
    }

    // Lays text out in a box of the given width and 100 high and returns the drawn quads only:
    // characters without a glyph keep their vertices but are not among the quads, so there may be
    // fewer than GetVertexCount() / 4. meshFlags holds the alignment and replacement bits, flags
    // the kShortText and kRawLine modes.
    std::vector<cQuad> Build(const wchar_t* text, int width, int32_t meshFlags = 0, int32_t flags = 0)
    {
        m_mesh->m_flags = meshFlags;
        m_text->BuildText(cGpuRect{0, 0, width, 100}, *m_mesh, text, flags);
        return ReadQuads(*m_mesh);
    }

    cSizedTextureResource* m_atlas = nullptr;
    cFontResource* m_font = nullptr;
    std::unique_ptr<cGraphicsTextBase> m_text;
    std::unique_ptr<cDynamicMesh> m_mesh;
};

} // namespace

TEST_F(TextLayoutTest, WordsWrapAtBlanksAndLinesStackDownwards)
{
    // Two one-letter words 4 wide, space 3, wrapping at 5: the blank is dropped at the break.
    std::vector<cQuad> quads = Build(L"a b", 5);
    ASSERT_EQ(QuadLetters(quads), "ab");
    EXPECT_EQ(m_mesh->m_lineHeight, 10.0f);
    EXPECT_EQ(quads[0].x0, 0.0f);
    EXPECT_EQ(quads[0].y0, 10.0f); // the first baseline is one line height up
    EXPECT_EQ(quads[1].x0, 0.0f);
    EXPECT_EQ(quads[1].y0, 0.0f);
    EXPECT_EQ(m_mesh->m_bounds.m_max.x, 4.0f);
    EXPECT_EQ(m_mesh->m_bounds.m_max.y, 18.0f); // glyph height 8 + one line
    EXPECT_EQ(m_mesh->GetVertexCount(), 12u);   // one texture x 3 characters x 4

    // Wide enough, the blank stays: 'b' after 4 + 3.
    quads = Build(L"a b", 12);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[1].x0, 7.0f);
    EXPECT_EQ(quads[1].y0, 0.0f);

    // A carriage return and a line feed are two breaks: an empty line between.
    quads = Build(L"a\r\nb", 50);
    ASSERT_EQ(QuadLetters(quads), "ab");
    EXPECT_EQ(quads[0].y0, 20.0f);
    EXPECT_EQ(quads[1].y0, 0.0f);

    // A word wider than the box stands alone; centred it starts left of the box.
    quads = Build(L"abc", 5, cDynamicMesh::kAlignCenter);
    ASSERT_EQ(QuadLetters(quads), "abc");
    // Three letters are 12 wide, so centring gives (5 - 12) / 2 = -3.5.
    EXPECT_EQ(quads[0].x0, -3.5f);
    EXPECT_EQ(m_mesh->m_bounds.m_min.x, -3.5f);

    // skip_wrap keeps every word on the line; a raw line ignores breaks' meaning and the box.
    m_text->SetTextSwitches(false, true);
    quads = Build(L"a b", 5);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[1].x0, 7.0f);
    EXPECT_EQ(quads[1].y0, 0.0f);
    m_text->SetTextSwitches(false, false);
    // Box width 1 and right alignment are both without effect here: the line starts at 0, and the
    // pen reaches 4 + 3 + 4 = 11 before 'c'.
    quads = Build(L"a b\nc", 1, cDynamicMesh::kAlignRight, cGraphicsTextBase::kRawLine);
    ASSERT_EQ(QuadLetters(quads), "abc");
    EXPECT_EQ(quads[0].x0, 0.0f);
    EXPECT_EQ(quads[1].x0, 7.0f);
    EXPECT_EQ(quads[2].x0, 11.0f); // '\n' has no glyph: no pen movement
    EXPECT_EQ(quads[2].y0, 0.0f);
    EXPECT_EQ(m_mesh->m_bounds.m_max.x, 15.0f);
}

TEST_F(TextLayoutTest, ShortTextEndsWithAnEllipsis)
{
    EXPECT_EQ(QuadLetters(Build(L"first\nsecond", 200, 0, cGraphicsTextBase::kShortText)), "first...");
    EXPECT_EQ(m_mesh->m_bounds.m_max.x, 32.0f);
    // Room for the three dots beyond the text's own characters: "a" and the ellipsis from "a\nb".
    EXPECT_EQ(QuadLetters(Build(L"a\nb", 200, 0, cGraphicsTextBase::kShortText)), "a...");
    // Vertices are reserved for the 3 characters plus 3 dots, although the line feed and 'b' stay
    // undrawn: 6 * 4 = 24.
    EXPECT_EQ(m_mesh->GetVertexCount(), 24u);
    // Cut where the next token does not fit.
    EXPECT_EQ(QuadLetters(Build(L"ab cd", 9, 0, cGraphicsTextBase::kShortText)), "ab...");
    // The whole text is 8 + 3 + 8 = 19 wide and fits, so no dots are added. In the case above,
    // 'ab' takes 8 of the 9 units and the dots are drawn beyond the box.
    EXPECT_EQ(QuadLetters(Build(L"ab cd", 100, 0, cGraphicsTextBase::kShortText)), "abcd");
}

TEST_F(TextLayoutTest, AlignmentAndInvertedHorizontalPlacement)
{
    // The text is 8 wide in a box of 20, leaving 12 units: right alignment takes all of them,
    // centring half. Inverting swaps left and right and leaves the centre alone.
    struct cCase {
        int32_t flags;
        bool invert;
        float x;
    } cases[] = {{0, false, 0.0f},
                 {0, true, 12.0f},
                 {cDynamicMesh::kAlignRight, false, 12.0f},
                 {cDynamicMesh::kAlignRight, true, 0.0f},
                 {cDynamicMesh::kAlignCenter, false, 6.0f},
                 {cDynamicMesh::kAlignCenter, true, 6.0f}};
    for (const cCase& c : cases) {
        m_text->SetTextSwitches(c.invert, false);
        const std::vector<cQuad> quads = Build(L"ab", 20, c.flags);
        ASSERT_EQ(quads.size(), 2u);
        EXPECT_EQ(quads[0].x0, c.x) << c.flags << " " << c.invert;
        EXPECT_EQ(m_mesh->m_bounds.m_min.x, c.x) << c.flags << " " << c.invert;
    }
}

TEST_F(TextLayoutTest, MissingCharactersAreReplacedOnlyWhenAsked)
{
    EXPECT_EQ(QuadLetters(Build(L"\u00e9a", 100)), "a"); // no glyph: nothing drawn, no pen movement
    EXPECT_EQ(Build(L"\u00e9a", 100)[0].x0, 0.0f);
    // Either flag bit makes an accented character without a glyph fall back to its plain letter.
    EXPECT_EQ(QuadLetters(Build(L"\u00e9a", 100, 0x40)), "ea");
    EXPECT_EQ(QuadLetters(Build(L"\u00e9a", 100, 0x80)), "ea");

    // Without an 'e' the plain letter has no glyph either, and the question mark is the last
    // resort.
    cFontResource* without = AddFont("without_e", FontElement(R"(height="10")", R"(<texture name="atlas"/>)" +
                                                                                    Symbol('a', 0, 0, 4, 8) +
                                                                                    Symbol('?', 108, 0, 112, 8)));
    m_mesh->SetFont(without);
    EXPECT_EQ(QuadLetters(Build(L"\u00e9a", 100, 0x40)), "?a");
}

TEST_F(TextLayoutTest, OneGlyphsVerticesAndTextureCoordinates)
{
    cFontResource* font = AddFont("exact", FontElement(R"(scale="2" height="8")",
                                                       R"(<texture name="atlas"/>)" + Symbol('x', 8, 2, 12, 10, 1, 2)));
    m_mesh->SetFont(font);
    Build(L"x", 100);
    ASSERT_EQ(m_mesh->GetVertexCount(), 4u);
    const auto* v = static_cast<const float*>(m_mesh->m_vertices.Lock(0, 0, 1));
    ASSERT_NE(v, nullptr);
    // Four vertices of five floats, x y z u v, in the order bottom left, top left, top right,
    // bottom right. Scale 2 doubles the 4 x 8 texels to 8 x 16 units but not the left gap of 1, so
    // x runs from 1 to 9. The texture's v grows downwards, so the bottom vertices take 10 / 16 and
    // the top ones 2 / 16.
    const float expected[20] = {1, 0,  0, 8 / 128.0f,  10 / 16.0f, 1, 16, 0, 8 / 128.0f,  2 / 16.0f,
                                9, 16, 0, 12 / 128.0f, 2 / 16.0f,  9, 0,  0, 12 / 128.0f, 10 / 16.0f};
    for (int i = 0; i < 20; ++i)
        EXPECT_FLOAT_EQ(v[i], expected[i]) << i;
    m_mesh->m_vertices.Unlock();
    EXPECT_EQ(m_mesh->m_bounds.m_max.x, 11.0f); // left 1 + width 8 + right 2
    EXPECT_EQ(m_mesh->m_bounds.m_max.y, 16.0f);
    ASSERT_EQ(m_mesh->m_batches.size(), 1u);
    EXPECT_EQ(m_mesh->m_batches[0].first_index, 0);
    EXPECT_EQ(m_mesh->m_batches[0].triangle_count, 2);
}

// A damaged rectangle reaching far past its texture (128 x 16 here) would fill a quad as large as
// it says, a screen's worth or more each time it is drawn: only the texels of the texture are
// drawn, where they lie in the glyph; the pen moves by the whole rectangle.
TEST_F(TextLayoutTest, AGlyphDrawsOnlyTheTexelsOfItsTexture)
{
    cFontResource* font = AddFont(
        "damaged", FontElement(R"(scale="2" height="8")", R"(<texture name="atlas"/>)" +
                                                              Symbol('x', 120, 4, 4128772, 393216) +
                                                              Symbol('y', -8, -4, 4, 8) + Symbol('z', 200, 0, 300, 8) +
                                                              Symbol('a', 0, 0, 4, 8)));
    m_mesh->SetFont(font);
    // The enormous width and the raw line keep the oversized glyphs on one line, so each x below
    // is the sum of the advances before it.
    const std::vector<cQuad> quads = Build(L"xyza", 100000000, 0, cGraphicsTextBase::kRawLine);
    ASSERT_EQ(quads.size(), 3u) << "'z' lies wholly outside its texture";
    const float x = 2.0f * (4128772 - 120);
    // 'x': texels 120..128 across and 4..16 down, the top of the glyph standing on the baseline
    // at (393216 - 16) texels.
    EXPECT_FLOAT_EQ(quads[0].x0, 0.0f);
    EXPECT_FLOAT_EQ(quads[0].x1, 16.0f);
    EXPECT_FLOAT_EQ(quads[0].y0, 2.0f * (393216 - 16));
    EXPECT_FLOAT_EQ(quads[0].y1, 2.0f * (393216 - 4));
    EXPECT_FLOAT_EQ(quads[0].u0, 120 / 128.0f);
    EXPECT_FLOAT_EQ(quads[0].u1, 1.0f);
    EXPECT_FLOAT_EQ(quads[0].v0, 1.0f);
    EXPECT_FLOAT_EQ(quads[0].v1, 4 / 16.0f);
    // 'y': texels 0..4 and 0..8, which lie 8 and 4 texels into the glyph.
    EXPECT_FLOAT_EQ(quads[1].x0, x + 16.0f);
    // 'y' is 4 + 8 = 12 texels wide, so it advances 24 units; its first 8 texels lie left of the
    // texture, and drawing begins 16 units in.
    EXPECT_FLOAT_EQ(quads[1].x1, x + 24.0f);
    EXPECT_FLOAT_EQ(quads[1].y0, 0.0f);
    EXPECT_FLOAT_EQ(quads[1].y1, 16.0f);
    EXPECT_FLOAT_EQ(quads[1].u0, 0.0f);
    EXPECT_FLOAT_EQ(quads[1].v1, 0.0f);
    // 'a', whole, after the full advances of the three.
    EXPECT_FLOAT_EQ(quads[2].x0, x + 24.0f + 200.0f);
    // 'z' draws nothing but still advances (300 - 200) * 2 = 200 units.
    EXPECT_FLOAT_EQ(quads[2].x1, x + 24.0f + 208.0f);
    EXPECT_FLOAT_EQ(quads[2].u1, 4 / 128.0f);
}

TEST_F(TextLayoutTest, EachTextureHasItsOwnRegionAndBatch)
{
    cSizedTextureResource* second = AddSizedTexture("atlas2", 64, 64);
    cFontResource* font = AddFont(
        "two", FontElement(R"(height="8")", R"(<texture name="atlas"/><texture name="atlas2"/><texture name="gone"/>)" +
                                                 Symbol('a', 0, 0, 4, 8, 0, 0, 0) + Symbol('b', 0, 0, 4, 8, 0, 0, 1) +
                                                 Symbol('c', 0, 0, 4, 8, 0, 0, 2) + Symbol('d', 0, 0, 4, 8, 0, 0, 7) +
                                                 Symbol('e', 0, 0, 4, 8, 0, 0, -1)));
    m_mesh->SetFont(font);
    // 'c' (texture not found), 'd' and 'e' (no such texture) move the pen and draw nothing.
    const std::vector<cQuad> quads = Build(L"abcdeab", 100);
    // Each of the font's 3 textures gets a region with room for all 7 characters, even the texture
    // that was not found: 84 vertices in all.
    EXPECT_EQ(m_mesh->GetVertexCount(), 3u * 7u * 4u);
    ASSERT_EQ(m_mesh->m_batches.size(), 2u);
    EXPECT_EQ(m_mesh->m_batches[0].first_index, 0);
    EXPECT_EQ(m_mesh->m_batches[0].triangle_count, 4);
    EXPECT_EQ(m_mesh->m_batches[0].texture, m_atlas);
    // The second region starts after 7 quads of 6 indices, at 42. The third has nothing to draw
    // and so has no batch.
    EXPECT_EQ(m_mesh->m_batches[1].first_index, 1 * 7 * 6);
    EXPECT_EQ(m_mesh->m_batches[1].triangle_count, 4);
    EXPECT_EQ(m_mesh->m_batches[1].texture, second);
    ASSERT_EQ(quads.size(), 4u);
    EXPECT_EQ(quads[0].x0, 0.0f);  // a
    EXPECT_EQ(quads[1].x0, 20.0f); // the second a
    EXPECT_EQ(quads[2].x0, 4.0f);  // b, in the second region
    EXPECT_EQ(quads[3].x0, 24.0f);
}

TEST_F(TextLayoutTest, EmptyTextOrNoFontBuildsNothing)
{
    // Built first so that the empty build below has vertices and a batch to clear, and bounds to
    // leave alone.
    Build(L"ab", 100);
    const cBoundingBox bounds = m_mesh->m_bounds;
    Build(L"", 100);
    EXPECT_EQ(m_mesh->GetVertexCount(), 0u);
    EXPECT_TRUE(m_mesh->m_batches.empty());
    EXPECT_EQ(m_mesh->m_bounds.m_max.x, bounds.m_max.x); // bounds unchanged
    m_mesh->SetFont(nullptr);
    Build(L"ab", 100);
    EXPECT_TRUE(m_mesh->m_batches.empty());
}

TEST_F(TextLayoutTest, TextBeyondTheQuadIndicesIsCut)
{
    cFontResource* font = AddFont("pair", FontElement("", R"(<texture name="atlas"/><texture name="atlas"/>)" +
                                                              Symbol('a', 0, 0, 4, 8)));
    m_mesh->SetFont(font);
    // The limit is the 16384 quads that 16-bit indices can address. Shared by 2 textures, that
    // leaves 8192 quads each, and 3 of these are held back for the ellipsis: 8189 characters stay.
    const std::wstring text(9000, L'a'); // 2 x 9003 quads would pass 16,384
    m_mesh->m_flags = 0;
    m_text->BuildText(cGpuRect{0, 0, 100000, 100}, *m_mesh, text.c_str(), cGraphicsTextBase::kShortText);
    EXPECT_EQ(m_mesh->GetVertexCount(), 16384u * 4u);
    ASSERT_EQ(m_mesh->m_batches.size(), 1u);
    // The font has no glyph for a dot, so the 8189 letters are all that is drawn, 2 triangles
    // each. No glyph uses the second texture, which is why there is one batch.
    EXPECT_EQ(m_mesh->m_batches[0].triangle_count, 2 * (8192 - 3));
    EXPECT_TRUE(Logged("Text of 9000 characters cut to 8189"));
}

TEST_F(TextLayoutTest, PlaceMeshOverTheNineAlignments)
{
    // A mesh 10 wide and 8 high that starts at x 2, in a box of 100 x 50. Right alignment moves
    // its right bound to the box edge: 100 - 12 = 88. Centring moves its middle, 7, to 50, a shift
    // of 43. Top gives 50 - 8 = 42. Left alignment does not move it, so the gap of 2 stays.
    m_mesh->m_bounds = cBoundingBox({2, 0, 0}, {12, 8, 0});
    m_text->m_box = {0, 0, 100, 50};
    struct cCase {
        int32_t flags;
        float x, xInverted, y;
    } cases[] = {
        {0, 0, 0, 0},                          // untouched: no alignment bits
        {1, 88, 0, 0},         {2, 43, 43, 0}, // bottom
        {4, 0, 88, 42},        {5, 88, 0, 42},   {6, 43, 43, 42}, // top
        {12, 0, 88, 21},       {13, 88, 0, 21},  {14, 43, 43, 21}, // middle: 50 / 2 - 8 / 2
    };
    cMatrix start;
    // A depth of 5 that must come through shows that the move is added to the current world matrix
    // and does not replace it.
    start.MakeTranslation({0, 0, 5});
    for (bool invert : {false, true}) {
        m_text->SetTextSwitches(invert, false);
        for (const cCase& c : cases) {
            // PlaceMesh changes the world matrix, so without this each case would add to the one
            // before.
            GetGraphics()->SetWorldMatrix(start);
            m_mesh->m_flags = c.flags;
            m_text->PlaceMesh(*m_mesh);
            const cVector3 t = GetRenderGlobals().world.GetTranslation();
            EXPECT_EQ(t.x, invert ? c.xInverted : c.x) << c.flags << " " << invert;
            EXPECT_EQ(t.y, c.y) << c.flags << " " << invert;
            EXPECT_EQ(t.z, 5.0f) << c.flags << " " << invert;
        }
    }
}

// ---- the service: fonts by id, drawing, the label ---------------------------------------------

namespace {

// Offers two fonts by name, one of them with 'a' and 'b' on different textures, so that its text
// needs two batches.
class TextDrawTest : public cTextTest {
protected:
    void SetUp() override
    {
        cTextTest::SetUp();
        if (IsSkipped())
            return;
        m_atlas = AddSizedTexture("atlas", 128, 16);
        m_second = AddSizedTexture("atlas2", 64, 64);
        AddFont("letters", LetterFont());
        AddFont("two", FontElement(R"(height="8")", R"(<texture name="atlas"/><texture name="atlas2"/>)" +
                                                         Symbol('a', 0, 0, 4, 8, 0, 0, 0) +
                                                         Symbol('b', 0, 0, 4, 8, 0, 0, 1)));
    }
    std::string TextureCall(cSizedTextureResource* resource) const
    {
        return "SetTexture(0, tex#" + std::to_string(resource->m_texture->GetTexture()->GetId()) + ")";
    }
    std::vector<std::string> Since(size_t from) const
    {
        return std::vector<std::string>(m_calls.Calls().begin() + long(from), m_calls.Calls().end());
    }

    cSizedTextureResource* m_atlas = nullptr;
    cSizedTextureResource* m_second = nullptr;
};

// Returns calls.size() when the call is missing, not -1: an EXPECT_LT with the missing call on its
// left then fails by itself, while one on its right needs its own check against the size.
size_t IndexOf(const std::vector<std::string>& calls, const std::string& call, size_t from = 0)
{
    for (size_t i = from; i < calls.size(); ++i)
        if (calls[i] == call)
            return i;
    return calls.size();
}

} // namespace

TEST_F(TextDrawTest, FontsByIdWithTheLowestStandingIn)
{
    cTextRenderer* text = GetTextRenderer();
    EXPECT_EQ(text->GetFont(0), nullptr);
    EXPECT_EQ(text->AddFont(7, "letters"), 7);
    EXPECT_EQ(text->AddFont(3, "two"), 3);
    m_log.clear();
    EXPECT_EQ(text->AddFont(5, "no such font"), 0);
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(text->GetFonts().size(), 2u);

    EXPECT_EQ(text->GetFont(7)->GetName(), "letters");
    EXPECT_TRUE(m_log.empty());
    // Id 9 is unknown, so the font with the lowest id, 3, stands in and the miss is logged.
    EXPECT_EQ(text->GetFont(9)->GetName(), "two");
    EXPECT_TRUE(Logged("Font : 9 , wasn't found"));
    EXPECT_TRUE(text->FontHasGlyph(7, 'z'));
    EXPECT_FALSE(text->FontHasGlyph(3, 'z'));
    EXPECT_FALSE(text->FontHasGlyph(9, 'a'));

    // A registered font stays loaded; a new font of the id replaces it.
    cFontResource* letters = text->GetFont(7);
    EXPECT_EQ(letters->GetRefCount(), 1);
    EXPECT_EQ(text->AddFont(7, "two"), 7);
    EXPECT_EQ(letters->GetRefCount(), 0);
    // Passing true turns filtering off. Both ids now name one font resource, so the setting made
    // through 7 shows through 3.
    text->SetFontFilter(7, true);
    EXPECT_FALSE(text->GetFont(3)->IsFiltered()); // the same font under both ids
    text->SetFontFilter(12, false); // unknown: nothing
}

TEST_F(TextDrawTest, DrawingBindsEachBatchsTextureWithDepthWritingOff)
{
    cGraphics* graphics = GetGraphics();
    cTextRenderer* text = GetTextRenderer();
    text->AddFont(0, "two");
    graphics->BeginFrame();
    cDynamicMesh mesh;
    mesh.SetFont(text->GetFont(0));
    text->BuildText(cGpuRect{0, 0, 100, 100}, mesh, L"ab", 0);
    // Two textures by two characters make 16 vertices. The batch of 'b' belongs to the second
    // region and starts at index 2 * 6 = 12.
    ASSERT_EQ(mesh.m_batches.size(), 2u);

    const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    for (bool filtered : {true, false}) {
        text->SetFontFilter(0, !filtered);
        const size_t from = m_calls.Calls().size();
        text->Draw(mesh, colour);
        const std::vector<std::string> calls = Since(from);
        // The positions are compared as one chain from depth writing off to writing on again. The
        // closing comparison with calls.size() proves that the last call was recorded at all.
        const size_t off = IndexOf(calls, "SetRenderState(14, 0)");
        const size_t first = IndexOf(calls, TextureCall(m_atlas));
        const size_t draw0 = IndexOf(calls, "DrawIndexedPrimitive(4, 0, 0, 16, 0, 2)");
        const size_t second = IndexOf(calls, TextureCall(m_second));
        const size_t draw1 = IndexOf(calls, "DrawIndexedPrimitive(4, 0, 0, 16, 12, 2)");
        const size_t on = IndexOf(calls, "SetRenderState(14, 1)");
        EXPECT_LT(off, first) << filtered;
        EXPECT_LT(first, draw0) << filtered;
        EXPECT_LT(draw0, second) << filtered;
        EXPECT_LT(second, draw1) << filtered;
        EXPECT_LT(draw1, on) << filtered;
        EXPECT_LT(on, calls.size()) << filtered;
        // Half of 255 is 127.5, cut to 7f and not rounded up to 80.
        EXPECT_LT(IndexOf(calls, "SetRenderState(60, 4294934272)"), draw0) << filtered; // ARGB ff ff 7f 00
        const std::string filter = filtered ? "2" : "1";
        EXPECT_LT(IndexOf(calls, "SetSamplerState(0, 5, " + filter + ")"), draw0) << filtered;
        EXPECT_LT(IndexOf(calls, "SetSamplerState(0, 6, " + filter + ")"), draw0) << filtered;
    }
    EXPECT_TRUE(graphics->m_zWrite);
}

TEST_F(TextDrawTest, OwnMeshFormatsAndPlacesItsText)
{
    cTextRenderer* text = GetTextRenderer();
    text->AddFont(0, "letters");
    text->SetCurrentFont(0);
    text->m_box = {0, 0, 200, 100};
    GetGraphics()->BeginFrame();
    // Placement adds to the world matrix, so it has to start from identity for the 100 - 8 = 92
    // expected below: box height less text height.
    GetGraphics()->SetWorldMatrix(kIdentityMatrix);
    const float white[4] = {1, 1, 1, 1};
    text->DrawTextF(cDynamicMesh::kAlignTop, white, L"ab %d", 12);
    cDynamicMesh& mesh = text->GetOwnMesh();
    EXPECT_TRUE(mesh.m_vertices.IsDynamic());
    EXPECT_EQ(QuadLetters(ReadQuads(mesh)), "ab"); // no glyphs for the digits
    EXPECT_EQ(mesh.m_flags, cDynamicMesh::kAlignTop);
    EXPECT_EQ(GetRenderGlobals().world.GetTranslation().y, 100.0f - 8.0f);

    // The formatted text stops at 999 units.
    const std::wstring longWord(1500, L'a');
    text->DrawTextF(0, white, L"%ls", longWord.c_str());
    EXPECT_EQ(mesh.GetVertexCount(), 999u * 4u);

    // An unknown id stands in the lowest font, logged.
    m_log.clear();
    text->SetCurrentFont(4);
    EXPECT_TRUE(Logged("Font : -1 , wasn't found"));
    EXPECT_EQ(mesh.GetFont(), text->GetFont(0));
}

TEST_F(TextDrawTest, LabelStaysLeftOfTheRightEdgeAndDropsBelowTheTop)
{
    cTextRenderer* text = GetTextRenderer();
    text->AddFont(6, "letters");
    GetGraphics()->BeginFrame();
    cTextLabel label;
    EXPECT_TRUE(label.IsEmpty());
    label.SetPosition({10, 10, 0}); // empty: draws nothing
    cTestOwner target("target");
    label.SetText(L"ab", &target);
    EXPECT_EQ(label.GetMesh().m_bounds.m_max.x, 8.0f);

    // The label is 8 wide and normally placed 4 above its point. Its right end is held at 1000, so
    // 995 becomes 992. Near the top it goes 40 to the right and 50 down instead, and the right
    // limit is applied after that: 980 + 40 = 1020 becomes 992.
    struct cCase {
        cVector3 point;
        cVector3 placed;
    } cases[] = {
        {{100, 100, 3}, {100, 104, 3}},
        {{995, 100, 0}, {992, 104, 0}}, // would end at 1003
        {{100, 740, 0}, {140, 690, 0}}, // near the top: 40 right, 50 lower
        {{980, 731, 0}, {992, 681, 0}},
    };
    for (const cCase& c : cases) {
        const size_t from = m_calls.Calls().size();
        label.SetPosition(c.point);
        EXPECT_EQ(GetRenderGlobals().world.GetTranslation(), c.placed) << c.point.x << " " << c.point.y;
        const std::vector<std::string> calls = Since(from);
        EXPECT_LT(IndexOf(calls, "SetRenderState(7, 0)"), IndexOf(calls, "DrawIndexedPrimitive(4, 0, 0, 8, 0, 4)"));
        EXPECT_LT(IndexOf(calls, "DrawIndexedPrimitive(4, 0, 0, 8, 0, 4)"), calls.size());
    }
    EXPECT_TRUE(GetGraphics()->IsDepthOn());

    cMatrix at;
    at.MakeTranslation({500, 300, 0});
    target.Place(at);
    // Following centres the label on its target: 500 less half the width of 8 is 496, and it
    // stands 49 above the target's 300.
    label.FollowTarget();
    EXPECT_EQ(GetRenderGlobals().world.GetTranslation(), (cVector3{496, 349, 0}));
}

// ---- point-sampled glyphs on screens of other sizes than the design's ------------------------

namespace {

// A texture stand-in of 8 x 32 texels, clear but for one opaque white row.
class cRowTextureResource : public cFakeTextureResource {
public:
    cRowTextureResource(const std::string& name, uint32_t row)
        : cFakeTextureResource(name, cResourceLocation())
        , m_row(row)
    {
    }
    bool Load() override
    {
        m_texture = cDirectXTexture::Create(8, 32, 2, GPUPOOL_MANAGED, false);
        const cLockedTexture locked = m_texture->Lock();
        for (uint32_t y = 0; locked.bits != nullptr && y < locked.height; ++y) {
            // Rows are stepped by the pitch, which may exceed the 8 * 4 bytes of the texels. Clear
            // texels are white as well, with alpha 0, so sampling between rows alters only the
            // strength of the ink and not its colour.
            auto* row = reinterpret_cast<uint32_t*>(locked.bits + static_cast<size_t>(y) * size_t(locked.pitch));
            for (int x = 0; x < 8; ++x)
                row[x] = y == m_row ? 0xFFFFFFFFu : 0x00FFFFFFu;
        }
        m_texture->Unlock();
        return true;
    }

private:
    uint32_t m_row;
};

struct cScreenCase {
    int width, height;
    bool crisp;  // point sampled: every pixel the glyph's row reaches whole, none in part
};

// googletest finds this by argument-dependent lookup and prints the size in place of the raw
// bytes.
void PrintTo(const cScreenCase& screen, std::ostream* out)
{
    *out << screen.width << " x " << screen.height;
}

class TextOnScreenTest : public cTextTest, public ::testing::WithParamInterface<cScreenCase> {
protected:
    void SetUp() override
    {
        // Fullscreen 1024 x 768 on this desktop, its aspect kept.
        m_desktop = Desktop(GetParam().width, GetParam().height);
        // The desktop must be set before the base SetUp, which opens the renderer on it.
        cTextTest::SetUp();
    }
};

} // namespace

// One glyph of 18 texel rows whose only ink is its row 13 (the row a line of text stands on),
// with its baseline at design y 371: on a screen 720 pixels high the design's rows are 0.9375
// pixels, and there point sampling steps from texel row 12 to 14 across pixel rows 367 and 368.
TEST_P(TextOnScreenTest, EveryTexelRowOfAGlyphShows)
{
    const cScreenCase& screen = GetParam();
    auto* texture = new cRowTextureResource("row", 13);
    texture->Register();
    m_resources.emplace_back(texture);
    AddFont("row_font", FontElement(R"(height="18")", R"(<texture name="row"/>)" + Symbol('a', 0, 0, 8, 18)));
    cTextRenderer* text = GetTextRenderer();
    ASSERT_EQ(text->AddFont(1, "row_font"), 1);
    text->SetFontFilter(1, true);

    // The game's screen camera over the design.
    cCamera camera;
    camera.SetOrtho(0.5f, -0.5f, 1024.0f, 768.0f, 1.0f, 2000.0f);
    cMatrix place;
    place.MakeTranslation({0.0f, 0.0f, -1800.0f});
    place.LookAt({0.0f, 0.0f, 0.0f});
    camera.SetWorldMatrix(place);
    cGraphics* graphics = GetGraphics();
    graphics->BeginFrame();
    camera.Apply();
    graphics->EnableDepth(false);
    cDynamicMesh mesh;
    mesh.SetFont(text->GetFont(1));
    text->BuildText(cGpuRect{0, 0, 100, 100}, mesh, L"a", 0);
    cMatrix at;
    // The glyph's 18 rows stand on this baseline. Row 13 has rows 14 to 17 below it, so its ink
    // lies from 371 + 4 = 375 to 376.
    at.MakeTranslation({400.0f, 371.0f, 0.0f});
    graphics->SetWorldMatrix(at);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    text->Draw(mesh, white);
    graphics->EndFrame(nullptr);

    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(Device()->ReadPixels(nullptr, &pixels, &width, &height));
    int inked = 0, part = 0;
    for (const uint32_t pixel : pixels) {
        // White ink on black: one channel tells how much of a pixel is inked, 0 for none, 255 for
        // whole and anything between for a part.
        const uint32_t blue = pixel & 0xFFu;
        inked += blue > 0;
        part += blue > 0 && blue < 255;
    }
    EXPECT_GT(inked, 0) << screen.width << " x " << screen.height;
    EXPECT_EQ(part == 0, screen.crisp) << screen.width << " x " << screen.height << ": " << part << " of " << inked;
}

// The heights give scales of 1, 1080 / 768 = 1.40625, 0.9375 and 0.78125. From 1 upwards a texel
// row is at least one pixel high, so plain point sampling meets it; below 1 a row can fall between
// pixels, and there the ink is expected in part.
INSTANTIATE_TEST_SUITE_P(Screens, TextOnScreenTest,
                         ::testing::Values(cScreenCase{1024, 768, true}, cScreenCase{1920, 1080, true},
                                           cScreenCase{1280, 720, false}, cScreenCase{800, 600, false}),
                         [](const ::testing::TestParamInfo<cScreenCase>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });
