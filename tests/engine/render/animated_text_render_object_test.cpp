/*
 * Drives a text render object through a test owner and checks what it lays out, draws, reveals
 * over time and reports. The tests give the object a model for its box, a font and a text, then
 * call Render, which does any pending layout, and read the letters back from the dynamic mesh or
 * look at the recorded device calls. The fit tests add a known screen projection and a report
 * callback that collects into one shared list. In both fixtures the owner has to go before the
 * base class is torn down.
 */
#include "engine/render/animated_text_render_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/render/render_globals.h"
#include "tests/engine/render/render_owner_test_support.h"
#include "tests/engine/render/text_test_support.h"

namespace {

// A scene of one geometry-free node "dummy" with the given bounds.
std::string BoxScene(const cVector3& min, const cVector3& max)
{
    cGSceneBytes g;
    const uint32_t name = g.AddString("dummy");
    g.Add(3, {cWord::Unchanged(0xDEADBEEF), name, min.x, min.y, min.z, max.x, max.y, max.z, 0, 0, 0, 0, 0, 0, 0, 0,
              0, 0, 0, 0, 0, 0});
    return g.Build();
}

class AnimatedTextTest : public cTextTest {
protected:
    void SetUp() override
    {
        cTextTest::SetUp();
        // A skip raised in the base SetUp ends only that function, so this one has to stop by
        // itself.
        if (IsSkipped())
            return;
        AddSizedTexture("atlas", 128, 16);
        AddFont("letters", LetterFont());
        AddScene("box", BoxScene({10, 20, 0}, {110, 70, 0}));
        AddScene("zero", BoxScene({0, 0, 0}, {0, 0, 0}));
        GetTextRenderer()->AddFont(2, "letters");
        m_owner = std::make_unique<cTestOwner>("text");
        m_text = m_owner->Give(std::make_unique<cAnimatedTextRenderObject>());
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown after a skipped SetUp too; m_owner is then still null and
        // reset does nothing. Left to the fixture's destructor, the text would outlive the base
        // TearDown.
        m_owner.reset();
        cTextTest::TearDown();
    }

    std::unique_ptr<cTestOwner> m_owner;
    // Borrowed from m_owner; dangles once the owner is reset.
    cAnimatedTextRenderObject* m_text = nullptr;
};

} // namespace

TEST_F(AnimatedTextTest, AlignmentFromTheFirstTwoLetters)
{
    // The flags add up: a first letter r gives 1 and c gives 2, a second letter t gives 4 and c
    // gives 12. So "cc" is 2 + 12 = 14 and "rt" is 1 + 4 = 5. The other letters used here, and
    // missing ones, add 0.
    const std::pair<const char*, int32_t> cases[] = {{"ct", 6}, {"cc", 14}, {"r", 1},  {"", 0},
                                                     {"rt", 5}, {"lb", 0},  {"xc", 12}, {"c", 2}};
    for (const auto& [text, flags] : cases) {
        m_text->SetAlignment(text);
        EXPECT_EQ(m_text->GetAlignment(), flags) << text;
    }
}

TEST_F(AnimatedTextTest, TextSetBeforeAFontIsLaidOutAtTheFirstRenderAfterIt)
{
    m_text->SetModel("box");
    EXPECT_EQ(m_text->GetBounds().m_max.x, 110.0f);
    EXPECT_EQ(m_owner->m_transform.m_localBounds.m_min.y, 20.0f);
    EXPECT_EQ(m_text->GetLocalMatrix().GetTranslation(), (cVector3{10, 20, 0}));
    m_text->SetText(L"ab");
    // Without a font the text is kept but not marked dirty, and the render below leaves the mesh
    // empty. SetFont marks it later.
    EXPECT_FALSE(m_text->IsDirty());
    GetGraphics()->BeginFrame();
    m_text->Render();
    EXPECT_EQ(m_text->GetDynamicMesh()->GetVertexCount(), 0u);

    m_text->SetAlignment("rt");
    m_text->SetFont(2);
    EXPECT_EQ(m_text->GetFontId(), 2);
    EXPECT_TRUE(m_text->IsDirty());
    cMatrix world;
    world.MakeTranslation({1000, 0, 0});
    m_owner->Place(world, 0.5f);
    m_calls.Clear();
    m_text->Render();
    EXPECT_FALSE(m_text->IsDirty());
    cDynamicMesh& mesh = *m_text->GetDynamicMesh();
    EXPECT_EQ(mesh.GetVertexCount(), 8u);
    EXPECT_EQ(QuadLetters(ReadQuads(mesh)), "ab");
    EXPECT_EQ(mesh.m_flags, 5);
    // Laid out right-aligned in the box's 100 width, placed at its top (height 50).
    EXPECT_EQ(ReadQuads(mesh)[0].x0, 92.0f);
    // The owner's 1000 plus the box's left edge 10 gives 1010. Vertically, the box's bottom 20
    // plus its height 50 less one 8-high line gives 62. Top alignment thus moves the world matrix,
    // while right alignment moves the quads (100 - 8 = 92).
    EXPECT_EQ(GetRenderGlobals().world.GetTranslation(), (cVector3{1010, 20 + 50 - 8, 0}));
    EXPECT_EQ(m_calls.Only({"DrawIndexedPrimitive"}).size(), 1u);
    // 2147483647 is 0x7FFFFFFF: 0.5 * 255 = 127.5, cut to 127, is the 0x7F in the top byte.
    EXPECT_TRUE(HasCall("SetRenderState(60, 2147483647)")); // white at half alpha
    // The owner's bounds hold the box and +- half the text's extent.
    EXPECT_EQ(m_owner->m_transform.m_localBounds.m_min.x, -50.0f);
    EXPECT_EQ(m_owner->m_transform.m_localBounds.m_max.x, 110.0f);
    EXPECT_TRUE(m_owner->m_transform.m_boundsDirty);
}

TEST_F(AnimatedTextTest, AnUnknownFontIdTakesTheLowestFont)
{
    GetTextRenderer()->AddFont(5, "letters");
    m_log.clear();
    m_text->SetFont(9);
    EXPECT_TRUE(Logged("Font : 9 , wasn't found"));
    // Fonts 2 and 5 exist, so the mesh gets 2, while the object goes on answering with the id it
    // was asked for.
    EXPECT_EQ(m_text->GetDynamicMesh()->GetFont(), GetTextRenderer()->GetFont(2));
    EXPECT_EQ(m_text->GetFontId(), 9);
    EXPECT_FALSE(m_text->IsDirty()); // no text yet
}

TEST_F(AnimatedTextTest, AppearingTakesOneStepOfTwoVerticesPerTwentiethOfASecond)
{
    m_text->SetModel("box");
    m_text->SetFont(2);
    m_text->SetText(L"abcde"); // 5 glyphs, 20 vertices
    ASSERT_TRUE(m_owner->SetProperty("appear_text", "true"));
    ASSERT_TRUE(m_owner->SetProperty("anim_text", "1"));
    m_text->Render();
    ASSERT_EQ(m_text->GetDynamicMesh()->GetVertexCount(), 20u);
    ASSERT_TRUE(m_owner->SetProperty("anim_restart", ""));
    EXPECT_EQ(m_text->GetAppearCount(), 0);
    int steps = 0;
    // The cap makes an animation that never ends fail the step count below instead of hanging the
    // test.
    while (m_text->IsAnyAnimationPlaying() && steps < 100) {
        const int32_t before = m_text->GetAppearCount();
        // 0.06 s is just over one 0.05 s step, so each update adds 2 and 20 / 2 = 10 updates
        // finish the text. Together they last 0.6 s, time for 12 steps, but the excess must not
        // earn extra ones.
        m_text->Update(0.06f);
        EXPECT_EQ(m_text->GetAppearCount(), before + 2);
        ++steps;
    }
    EXPECT_EQ(steps, 10);
    EXPECT_FALSE(m_text->IsAppearing());
    m_text->Update(0.06f);
    EXPECT_EQ(m_text->GetAppearCount(), 20);

    // Without "anim_text" only a zero step advances the timer.
    ASSERT_TRUE(m_owner->SetProperty("anim_text", "false"));
    ASSERT_TRUE(m_owner->SetProperty("appear_text", "true"));
    m_text->Restart();
    m_text->Update(0.06f);
    EXPECT_EQ(m_text->GetAppearCount(), 0);
    EXPECT_FALSE(m_text->IsAnyAnimationPlaying());
}

TEST_F(AnimatedTextTest, AZeroSizeModelOrNoModelPutsEachWordOnALineOfItsOwn)
{
    for (const char* model : {"zero", ""}) {
        auto owner = std::make_unique<cTestOwner>("text");
        auto* text = owner->Give(std::make_unique<cAnimatedTextRenderObject>());
        text->SetModel(model);
        text->SetFont(2);
        text->SetText(L"ab cd");
        text->Render();
        // The space gives no quad, so quads 0 and 1 are "ab" and 2 and 3 are "cd". With y up, the
        // smaller y0 is the lower line.
        const std::vector<cQuad> quads = ReadQuads(*text->GetDynamicMesh());
        ASSERT_EQ(QuadLetters(quads), "abcd") << model;
        EXPECT_EQ(quads[0].y0, quads[1].y0) << model;
        EXPECT_GT(quads[1].y0, quads[2].y0) << model;
        EXPECT_EQ(quads[2].x0, 0.0f) << model;
    }
}

TEST_F(AnimatedTextTest, ShortTextPropertyRelaysOutOnlyOnAChange)
{
    m_text->SetModel("box");
    m_text->SetFont(2);
    m_text->SetText(L"ab\ncd");
    m_text->Render();
    EXPECT_EQ(QuadLetters(ReadQuads(*m_text->GetDynamicMesh())), "abcd");
    ASSERT_TRUE(m_owner->SetProperty("short_text", "true"));
    EXPECT_TRUE(m_text->IsDirty());
    m_text->Render();
    // Short text keeps the first line and puts three dots in place of the rest.
    EXPECT_EQ(QuadLetters(ReadQuads(*m_text->GetDynamicMesh())), "ab...");
    m_owner->SetProperty("short_text", "true");
    EXPECT_FALSE(m_text->IsDirty());
}

TEST_F(AnimatedTextTest, TheTextBoxIsTheOwnersHitTestShape)
{
    m_text->SetModel("box");
    cCollisionShape& shape = m_owner->m_transform.m_collisionShape;
    ASSERT_TRUE(shape.HasSource());
    EXPECT_EQ(shape.GetBounds().m_max.y, 70.0f);
    // The segment runs from z -10 to z 10 and meets the flat box halfway, at (50, 40, 0). At x 5
    // it passes left of the box, which starts at 10.
    EXPECT_TRUE(shape.HitTest(cRay{{50, 40, -10}, {0, 0, 20}}));
    EXPECT_FALSE(shape.HitTest(cRay{{5, 40, -10}, {0, 0, 20}}));
    cVector3 point;
    EXPECT_TRUE(shape.HitTestPoint(cRay{{50, 40, -10}, {0, 0, 20}}, point));
    EXPECT_EQ(point, (cVector3{50, 40, 0}));
    EXPECT_FALSE(shape.HitTestPoint(cRay{{5, 40, -10}, {0, 0, 20}}, point));
}

namespace {

// Global because the report hook is a plain function pointer, which can't carry a list of its own.
std::vector<std::string> g_fitReports;

void CollectFitReport(cRenderOwner&, const std::string& why)
{
    g_fitReports.push_back(why);
}

class TextFitTest : public AnimatedTextTest {
protected:
    void SetUp() override
    {
        AnimatedTextTest::SetUp();
        if (IsSkipped())
            return;
        GetGraphics()->SetDesignRect({0, 0, 1024, 768});
        GetGraphics()->BeginFrame();
        // The screen camera: world units of the 1024 x 768 screen, y up.
        cMatrix screen;
        // The translation sits in m[12] and m[13]: x 1024 gives 1024 * 2 / 1024 - 1 = 1, and x 0
        // gives -1.
        screen.m[0] = 2.0f / 1024.0f;
        screen.m[5] = 2.0f / 768.0f;
        screen.m[12] = -1.0f;
        screen.m[13] = -1.0f;
        GetRenderGlobals().viewProjection = screen;
        g_fitReports.clear();
        cAnimatedTextRenderObject::SetFitReport(&CollectFitReport);
    }
    void TearDown() override
    {
        // The hook is static, so it would stay set for the tests that follow.
        cAnimatedTextRenderObject::SetFitReport(nullptr);
        AnimatedTextTest::TearDown();
    }
    // A second of frames at the same place: a text that has come to rest.
    void RenderAt(cAnimatedTextRenderObject& text, cTestOwner& owner, float x, float y, int frames = 31)
    {
        cMatrix world;
        world.MakeTranslation({x, y, 0});
        owner.Place(world, 1.0f);
        for (int i = 0; i < frames; ++i)
            text.Render();
    }
};

} // namespace

// The box is 100 x 50; letters are 4 wide and 8 high, lines 10 apart. A word that overflows its
// line starts another (empty) one, so it is 18 high.
TEST_F(TextFitTest, ATextThatOverflowsItsBoxIsReportedOnce)
{
    // 26 letters of 4 units are 104 wide, over the 100. Five lines take 4 * 10 + 8 = 48 of the 50
    // units, six take 58.
    const struct {
        const char* model;
        const wchar_t* text;
        const char* report;  // "" for none
    } cases[] = {
        {"box", L"ab cd", ""},
        {"box", L"abcdefghijklmnopqrstuvwxyz", "(104 x 18) does not fit its box (100 x 50)"},
        {"box", L"a\nb\nc\nd\ne", ""},
        {"box", L"a\nb\nc\nd\ne\nf", "(4 x 58) does not fit its box (100 x 50)"},
        // Without a box: a label at a point, which holds one word.
        {"", L"a", ""},
        {"", L"ab cd", "no box to be laid out in (0 x 0)"},
        {"zero", L"a\nb", "no box to be laid out in (0 x 0)"},
    };
    for (const auto& c : cases) {
        g_fitReports.clear();
        auto owner = std::make_unique<cTestOwner>("text");
        auto* text = owner->Give(std::make_unique<cAnimatedTextRenderObject>());
        text->SetModel(c.model);
        text->SetFont(2);
        text->SetText(c.text);
        RenderAt(*text, *owner, 100, 100);
        // The changed text overflows as well but must add no second report. The expected (104 x
        // 18) is the first text's size; 27 letters would be 108 wide.
        text->SetText(std::wstring(c.text) + L"x");
        RenderAt(*text, *owner, 100, 100);
        if (*c.report == '\0') {
            EXPECT_TRUE(g_fitReports.empty()) << c.model << " " << g_fitReports.front();
        } else {
            ASSERT_EQ(g_fitReports.size(), 1u) << c.model;
            EXPECT_NE(g_fitReports[0].find(c.report), std::string::npos) << g_fitReports[0];
        }
    }
}

TEST_F(TextFitTest, ATextRestingAcrossTheScreensEdgeIsReportedButNotOneThatMovesOrIsAway)
{
    m_text->SetModel("box");
    m_text->SetFont(2);
    m_text->SetText(L"ab");
    // Moving across the right edge, standing still for a few frames on the way: no report.
    for (float x = 900; x < 1050; x += 10)
        RenderAt(*m_text, *m_owner, x, 100, 5);
    // Of the stops above, only 1010 has the letters across the edge at 1024, from 1020 to 1028,
    // and 5 frames there are too few. Coming back from 1040 starts the rest anew, and 29 frames
    // still don't reach the limit that 31 do.
    RenderAt(*m_text, *m_owner, 1010, 100, 29);
    EXPECT_TRUE(g_fitReports.empty());
    // Wholly below the screen, at rest: nothing of it shows, nothing to report.
    RenderAt(*m_text, *m_owner, 100, -200);
    EXPECT_TRUE(g_fitReports.empty());
    // At rest with its left-aligned "ab" (x 10 to 18 of the box) past the right edge at 1020.
    RenderAt(*m_text, *m_owner, 1010, 100);
    ASSERT_EQ(g_fitReports.size(), 1u);
    EXPECT_NE(g_fitReports[0].find("partly off the screen: (1020, 120) to (1028, 128)"), std::string::npos) << g_fitReports[0];
    // Still across the edge, at 1022 to 1030, but this text has had its report.
    RenderAt(*m_text, *m_owner, 1012, 100);
    EXPECT_EQ(g_fitReports.size(), 1u);
}
