#include "engine/objects/game_edit_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/core/text_convert.h"
#include "engine/core/win32_application.h"
#include "engine/objects/game_text.h"
#include "engine/render/render_globals.h"
#include "engine/objects/control_support.h"
#include "engine/render/model_render_object.h"
#include "engine/render/text_renderer.h"
#include "platform/window/headless_window.h"
#include "platform/window/key_codes.h"
#include "tests/engine/objects/control_test_support.h"
#include "tests/engine/render/text_test_support.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Letters, digits, the blank and "_", each 4 wide, on one atlas; no "é".
std::string EditFont()
{
    std::string children = "<texture name=\"edit_atlas\"/>";
    std::string characters = " _0123456789";
    for (char c = 'a'; c <= 'z'; ++c)
        characters += c;
    for (char c = 'A'; c <= 'Z'; ++c)
        characters += c;
    int x = 0;
    for (const char c : characters) {
        children += Symbol(static_cast<unsigned char>(c), x, 0, x + 4, 8);
        x += 4;
    }
    return FontElement("space=\"4\" height=\"10\"", children, "edit_font");
}

std::wstring Reversed(const std::wstring& text) { return std::wstring(text.rbegin(), text.rend()); }

class EditBoxTest : public cControlTest {
protected:
    void SetUp() override
    {
        cControlTest::SetUp();
        if (IsSkipped())
            return;
        AddSound("type");
        auto* atlas = new cSizedTextureResource("edit_atlas", 512, 16);
        atlas->Register();
        auto* font = new cFontResource("edit_font", cResourceLocation());
        font->Register();
        // Released in this order: the font lets go of its texture first.
        m_resources.emplace_back(font);
        m_resources.emplace_back(atlas);
        const std::string element = EditFont();
        const std::unique_ptr<cXmlNode> root = Xml::Parse(element.data(), element.size());
        ASSERT_NE(root, nullptr);
        font->LoadFromNode(*root);
        ASSERT_NE(GetTextRenderer()->AddFont(1, "edit_font"), 0);
    }
    void TearDown() override
    {
        SetEditBoxDisplayOrder(nullptr);
        // The boxes' meshes and the text service hold the font.
        if (cObjectManager::IsCreated())
            SingletoneBase::Destroy(GetObjectManager());
        if (cTextRenderer::IsCreated())
            SingletoneBase::Destroy(GetTextRenderer());
        cControlTest::TearDown();
    }

    // A loaded edit box in font 1 playing "type", its events watched; it replaces the last one.
    cGameEditBox* MakeBox(const std::string& alignment = "lc")
    {
        delete m_box;
        auto* box = m_box = new cGameEditBox("field", Root());
        cPropertySet& properties = box->GetProperties();
        SetPropertyValue(properties, "font_id", "1");
        SetPropertyValue(properties, "alignment", alignment);
        SetPropertyValue(properties, "sound", "type");
        box->OnLoaded();
        m_events.Watch(box, {"on_change", "on_enter"});
        return box;
    }
    // One frame at 60 a second: the typed characters, Backspace and Ctrl+V as given.
    void Frame(const std::wstring& typed = L"", bool backspace = false, bool paste = false)
    {
        NextInput();
        cInputManager* input = GetInputManager();
        input->m_typedChars = typed;
        input->m_tables[cInputManager::SLOT_KEYBOARD].m_current[KEY_BACKSPACE] = backspace ? 0x80 : 0;
        input->m_tables[cInputManager::SLOT_KEYBOARD].m_current[KEY_V] = paste ? 0x80 : 0;
        input->m_tables[cInputManager::SLOT_MODIFIERS].m_current[2] = paste ? 1 : 0;
        Pass(kFrame);
    }
    size_t Sounds() const { return m_sounds.Count(cSoundCall::kPlaySound, "type"); }
    size_t Changes()
    {
        const std::vector<std::string> lines = m_events.Take();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), "on_change field"));
    }

    cEventLog m_events;
    cGameEditBox* m_box = nullptr;
};

} // namespace

TEST_F(EditBoxTest, TypingKeepsTheLimitAndFiltersCharacters)
{
    cGameEditBox* box = MakeBox();
    SetPropertyValue(box->GetProperties(), "text", std::string(21, 'a'));
    EXPECT_EQ(Changes(), 1u) << "setting \"text\" reports the change";
    Frame(L"xy");
    EXPECT_EQ(box->GetText(), std::wstring(21, L'a') + L"x");
    EXPECT_EQ(Sounds(), 0u) << "a full box takes no sound";
    EXPECT_EQ(Changes(), 1u);

    // Each typed character counts, however quick the next: a fast typist's letters a frame apart.
    box = MakeBox();
    m_sounds.Clear();
    Frame(L"a");
    Frame(L"b");
    Frame();
    Frame(L"c");
    EXPECT_EQ(box->GetText(), L"abc");
    EXPECT_EQ(Sounds(), 3u);
    EXPECT_EQ(Changes(), 3u);

    box = MakeBox();
    m_sounds.Clear();
    Frame(L"_\u00E9");
    EXPECT_EQ(box->GetText(), L"");
    EXPECT_EQ(Sounds(), 0u) << "nothing was taken";
    EXPECT_EQ(Changes(), 1u) << "a change is reported even when nothing was kept";
    SetPropertyValue(box->GetProperties(), "allow_any_char", "true");
    Frame();
    Frame(L"_\u00E9");
    EXPECT_EQ(box->GetText(), L"_");
    EXPECT_EQ(GetPropertyValue(box->GetProperties(), "text"), "_");
}

// However many frames a second the game draws, a press as long as a person's takes one letter;
// held, Backspace repeats once the delay is over, one letter each 0.25 s.
TEST_F(EditBoxTest, BackspaceTakesOneLetterAPressAndRepeatsOnlyWhenHeld)
{
    struct Case {
        float frame;
        float held;
        size_t taken;
    };
    const Case cases[] = {
        {1.0f / 30.0f, 0.1f, 1}, {1.0f / 60.0f, 0.08f, 1}, {1.0f / 500.0f, 0.12f, 1}, {1.0f / 500.0f, 0.24f, 1},
        {1.0f / 30.0f, 1.0f, 4},  {1.0f / 60.0f, 1.0f, 4},   {1.0f / 500.0f, 1.0f, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frames of " << c.frame << " s, held " << c.held << " s");
        cGameEditBox* box = MakeBox();
        SetPropertyValue(box->GetProperties(), "text", "abcdefghij");
        Changes();
        const int frames = static_cast<int>(std::lround(c.held / c.frame));
        std::vector<int> takenAt;
        for (int frame = 0; frame < frames; ++frame) {
            const size_t before = box->GetText().size();
            NextInput();
            GetInputManager()->m_typedChars.clear();
            GetInputManager()->m_tables[cInputManager::SLOT_KEYBOARD].m_current[KEY_BACKSPACE] = 0x80;
            Pass(c.frame);
            if (box->GetText().size() < before)
                takenAt.push_back(frame);
        }
        Frame(L"", false);
        EXPECT_EQ(box->GetText(), std::wstring(L"abcdefghij").substr(0, 10 - c.taken));
        EXPECT_EQ(Changes(), c.taken);
        // At a steady pace: the same count of frames between every two repeats.
        for (size_t i = 2; i < takenAt.size(); ++i)
            EXPECT_EQ(takenAt[i] - takenAt[i - 1], takenAt[1] - takenAt[0]);
    }
    // Released: typing works in the very next frame.
    cGameEditBox* box = MakeBox();
    SetPropertyValue(box->GetProperties(), "text", "abc");
    Frame(L"", true);
    Frame();
    Frame(L"z");
    EXPECT_EQ(box->GetText(), L"abz");
}

// What the box shows is what it keeps: a typed character it cannot take (no glyph in its font,
// "_", past the limit) is refused visibly as it is typed, the text tinted for a moment, and a
// frame that took nothing plays no typing sound.
TEST_F(EditBoxTest, ARefusedCharacterTintsTheTextForAMoment)
{
    struct Case {
        const wchar_t* typed;
        const char* start;
        const wchar_t* kept;
        bool refused;
        size_t sounds;
    };
    const Case cases[] = {
        {L"Zo", "", L"Zo", false, 1},
        {L"Zo\u00EB \u0417\u043E\u044F \u540D", "", L"Zo  ", true, 1},
        {L"\u0417\u043E\u044F", "", L"", true, 0},
        {L"_", "", L"", true, 0},
        {L"xy", "aaaaaaaaaaaaaaaaaaaaa", L"aaaaaaaaaaaaaaaaaaaaax", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8String(c.typed));
        cGameEditBox* box = MakeBox();
        SetPropertyValue(box->GetProperties(), "text", c.start);
        Frame();
        m_sounds.Clear();
        const float* color = box->GetTransform().m_color;
        const std::vector<float> untinted(color, color + 4);
        Frame(c.typed);
        EXPECT_EQ(box->GetText(), c.kept);
        EXPECT_EQ(Sounds(), c.sounds);
        EXPECT_EQ(std::vector<float>(color, color + 4) != untinted, c.refused) << "tinted";
        EXPECT_FLOAT_EQ(color[3], untinted[3]) << "the alpha stays";
        Frame();
        Pass(0.5f);
        EXPECT_EQ(std::vector<float>(color, color + 4), untinted) << "the tint is gone after a moment";
    }
    // A text set anew (the box opened again) shows untinted at once.
    cGameEditBox* box = MakeBox();
    Frame(L"_");
    ASSERT_LT(box->GetTransform().m_color[1], 1.0f);
    SetPropertyValue(box->GetProperties(), "text", "Ann");
    EXPECT_FLOAT_EQ(box->GetTransform().m_color[1], 1.0f);
}

// A box opened again shows its caret at once, whatever phase its blink was left in.
TEST_F(EditBoxTest, RestartingTheCaretShowsItAtOnce)
{
    cGameEditBox* box = MakeBox();
    SetPropertyValue(box->GetProperties(), "text", "Tobias");
    Frame();
    ASSERT_TRUE(box->IsCaretVisible());
    Pass(0.51f);
    ASSERT_FALSE(box->IsCaretVisible());
    box->RestartCaret();
    EXPECT_TRUE(box->IsCaretVisible());
    EXPECT_EQ(box->GetTextRenderObject().GetText(), L"Tobias_");
    Pass(0.3f);
    EXPECT_TRUE(box->IsCaretVisible()) << "a whole half period before it blinks";
    Pass(0.3f);
    EXPECT_FALSE(box->IsCaretVisible());
}

TEST_F(EditBoxTest, PasteTakesTheClipboardFilteredAndCut)
{
    auto* window = dynamic_cast<cHeadlessWindow*>(GetApplication()->GetPlatformWindow());
    if (window == nullptr) {
        cAppStartParams params;
        params.m_singleInstance = 0;
        GetSettings()->SetValue("headless", "true");
        ASSERT_TRUE(GetApplication()->CreateAppWindow(params, "curio-edit-test", "edit"));
        window = dynamic_cast<cHeadlessWindow*>(GetApplication()->GetPlatformWindow());
    }
    ASSERT_NE(window, nullptr);
    const std::string letters(30, 'k');
    window->SetClipboardText("ab_\xC3\xA9" + letters);

    cGameEditBox* box = MakeBox();
    SetPropertyValue(box->GetProperties(), "allow_paste", "true");
    Frame(L"q", false, true);
    EXPECT_EQ(box->GetText(), L"ab" + std::wstring(20, L'k'));
    EXPECT_EQ(Sounds(), 0u);

    box = MakeBox();
    Frame(L"q", false, true);
    EXPECT_EQ(box->GetText(), L"q") << "without \"allow_paste\" the typed characters count";

    // A negative limit keeps nothing instead of growing the text without bound.
    box = MakeBox();
    SetPropertyValue(box->GetProperties(), "max_length", "-3");
    Frame(L"abc");
    EXPECT_EQ(box->GetText(), L"");
}

TEST_F(EditBoxTest, TheCaretBlinksAndShiftsCentredText)
{
    cGameEditBox* box = MakeBox("cc");
    cMatrix loaded;
    loaded.MakeScaleTranslation({30.0f, 40.0f, 0.0f}, {2.0f, 2.0f, 1.0f});
    box->GetTransform().m_localMatrix = loaded;
    box->OnLoaded();
    const float underscore = GetTextRenderer()->MeasureWidth(*GetTextRenderer()->GetFont(1), L"_", 1);
    ASSERT_GT(underscore, 0.0f);
    EXPECT_FLOAT_EQ(box->GetCaretOffset(), underscore);

    SetEditBoxDisplayOrder(&Reversed);
    SetPropertyValue(box->GetProperties(), "text", "abc");
    Frame();
    EXPECT_TRUE(box->IsCaretVisible());
    EXPECT_EQ(box->GetTextRenderObject().GetText(), L"cba_");
    EXPECT_EQ(GetPropertyValue(box->GetProperties(), "text"), "abc");
    EXPECT_FLOAT_EQ(box->GetTransform().m_localMatrix.m[12], 30.0f + underscore * 0.5f * 2.0f);

    SetEditBoxDisplayOrder(nullptr);
    Pass(0.51f);
    EXPECT_FALSE(box->IsCaretVisible());
    EXPECT_EQ(box->GetTextRenderObject().GetText(), L"abc");
    EXPECT_FLOAT_EQ(box->GetTransform().m_localMatrix.m[12], 30.0f);

    // Drawn with the caret hidden, the text is placed as if the caret took its room: half a
    // caret to the left of the same text without one, centred. The bounds come back after.
    auto* plain = new cGameText("plain", Root());
    SetPropertyValue(plain->GetProperties(), "font_id", "1");
    SetPropertyValue(plain->GetProperties(), "alignment", "cc");
    SetPropertyValue(plain->GetProperties(), "text", "abc");
    plain->GetTransform().m_localMatrix = loaded;
    GetObjectManager()->RefreshFlags(Root());
    plain->Draw();
    const float plainX = GetRenderGlobals().world.m[12];
    box->Draw();
    const float boxX = GetRenderGlobals().world.m[12];
    EXPECT_FLOAT_EQ(boxX, plainX - underscore * 0.5f * 2.0f);
    const cBoundingBox& laidOut = box->GetTextRenderObject().GetDynamicMesh()->m_bounds;
    const cBoundingBox& plainBounds = plain->GetTextRenderObject().GetDynamicMesh()->m_bounds;
    EXPECT_FLOAT_EQ(laidOut.m_max.x, plainBounds.m_max.x);
    box->Draw();
    EXPECT_FLOAT_EQ(GetRenderGlobals().world.m[12], boxX) << "widened for each draw, not for good";

    // Left-aligned text needs no room for the caret.
    EXPECT_FLOAT_EQ(MakeBox("lc")->GetCaretOffset(), 0.0f);
}

TEST_F(EditBoxTest, EnterFiresOnEnterOnce)
{
    cGameEditBox* box = MakeBox();
    m_events.Take();
    NextInput();
    SetKey(kKeyEnter, true);
    GetInputManager()->m_typedChars = L"x";
    Pass(kFrame);
    NextInput();
    Pass(kFrame);  // still held
    EXPECT_EQ(m_events.Take(), (std::vector<std::string>{"on_enter field"}));
    EXPECT_EQ(box->GetText(), L"") << "characters of a frame with Enter down are not taken";
}

// "text" is set while the description loads, before OnLoaded keeps the placement: the loaded
// placement stays, and the caret shifts from it.
TEST_F(EditBoxTest, ADescriptionWithTextKeepsItsPlacement)
{
    for (const char* alignment : {"lc", "cc"}) {
        SCOPED_TRACE(alignment);
        auto* box = static_cast<cGameEditBox*>(BuildScene(
            std::string("<m><editbox name=\"field\" font_id=\"1\" alignment=\"") + alignment +
                "\" local=\"1 0 0 0 1 0 0 0 1 100 50 0\" text=\"abc\"/></m>",
            Root()));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetTextRenderObject().GetText(), L"abc");
        EXPECT_FLOAT_EQ(box->GetTransform().m_localMatrix.m[12], 100.0f);
        EXPECT_FLOAT_EQ(box->GetTransform().m_localMatrix.m[13], 50.0f);
        Frame();
        ASSERT_TRUE(box->IsCaretVisible());
        EXPECT_FLOAT_EQ(box->GetTransform().m_localMatrix.m[12], 100.0f + box->GetCaretOffset() * 0.5f);
        EXPECT_FLOAT_EQ(box->GetTransform().m_localMatrix.m[13], 50.0f);
        delete box;
    }
}
