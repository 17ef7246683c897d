#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/property_set.h"
#include "engine/objects/game_flash.h"
#include "engine/objects/game_slider.h"
#include "engine/objects/game_text.h"
#include "engine/render/font_resource.h"
#include "engine/render/text_renderer.h"
#include "engine/render/dynamic_mesh.h"
#include "tests/engine/objects/control_test_support.h"
#include "tests/engine/render/text_test_support.h"

namespace {

using cValueTest = cControlTest;

// ---- text -------------------------------------------------------------------------------------

TEST_F(cValueTest, TextPropertiesReachTheRenderObjectAndReadBackAsNothing)
{
    auto* text = new cGameText("t", Root());
    EXPECT_STREQ(text->GetType(), "text");
    cAnimatedTextRenderObject& render = text->GetTextRenderObject();
    EXPECT_EQ(text->GetRenderObject(), &render);

    // alignment text -> layout flags
    const std::vector<std::pair<std::string, int32_t>> alignments = {
        {"rt", 5}, {"cc", 14}, {"lb", 0}, {"", 0}, {"r", 1}, {"c", 2}, {"xt", 4}, {"lc", 12}};
    for (const auto& [value, flags] : alignments) {
        SetPropertyValue(text->GetProperties(), "alignment", value);
        EXPECT_EQ(render.GetAlignment(), flags) << value;
    }
    EXPECT_EQ(cDynamicMesh::kReplaceMissing, 0xC0);
    EXPECT_FALSE(render.IsReplacingMissing());
    SetPropertyValue(text->GetProperties(), "replaceMissingCharacters", "true");
    EXPECT_TRUE(render.IsReplacingMissing());

    // UTF-8 in, UTF-16 units out.
    SetPropertyValue(text->GetProperties(), "text", "A\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(render.GetText(), (std::wstring{L'A', 0xE9, 0x20AC}));
    EXPECT_FALSE(render.IsDirty());  // kept until a font arrives

    // An unknown font falls back to font 0 (no renderer font at all here); the text is laid
    // out then.
    SetPropertyValue(text->GetProperties(), "font_id", "7");
    EXPECT_EQ(render.GetFontId(), 0);
    EXPECT_TRUE(render.IsDirty());

    // A key's text; a missing key gives the empty text.
    LoadPhrase("hello", "Hello");
    SetPropertyValue(text->GetProperties(), "text_id", "hello");
    EXPECT_EQ(render.GetText(), L"Hello");

    for (const char* name : {"alignment", "text_id", "font_id", "text", "replaceMissingCharacters"})
        EXPECT_EQ(GetPropertyValue(text->GetProperties(), name), "") << name;
}

// Among registered fonts an unknown "font_id" keeps its id and lays out in the font of the
// smallest id (only without any font is the id 0); a known id takes its own font.
TEST_F(cValueTest, AnUnknownFontIdAmongRegisteredFontsKeepsItsIdAndUsesTheLowestFont)
{
    auto* atlas = new cSizedTextureResource("atlas", 128, 16);
    atlas->Register();
    std::vector<cFontResource*> fonts;
    for (const char* name : {"font_two", "font_four"}) {
        auto* font = new cFontResource(name, cResourceLocation());
        font->Register();
        const std::string element = FontElement("space=\"3\" height=\"10\"", "<texture name=\"atlas\"/>" +
                                                Symbol('a', 0, 0, 4, 8), name);
        const std::unique_ptr<cXmlNode> root = Xml::Parse(element.data(), element.size());
        ASSERT_NE(root, nullptr);
        font->LoadFromNode(*root);
        fonts.push_back(font);
        m_resources.emplace_back(font);
    }
    m_resources.emplace_back(atlas);  // after the fonts, which let go of it first
    GetTextRenderer()->AddFont(4, "font_four");
    GetTextRenderer()->AddFont(2, "font_two");

    auto* text = new cGameText("t", Root());
    cAnimatedTextRenderObject& render = text->GetTextRenderObject();
    SetPropertyValue(text->GetProperties(), "text", "a");
    SetPropertyValue(text->GetProperties(), "font_id", "4");
    EXPECT_EQ(render.GetFontId(), 4);
    EXPECT_EQ(render.GetDynamicMesh()->GetFont(), fonts[1]);
    SetPropertyValue(text->GetProperties(), "font_id", "7");
    EXPECT_EQ(render.GetFontId(), 7);
    EXPECT_EQ(render.GetDynamicMesh()->GetFont(), fonts[0]);
    EXPECT_TRUE(render.IsDirty());

    // The text and the renderer hold the fonts: both go before them.
    delete text;
    SingletoneBase::Destroy(GetTextRenderer());
}

// ---- flash ------------------------------------------------------------------------------------

TEST_F(cValueTest, AFlashHidesThenShowsBetweenItsWaits)
{
    auto* flash = new cGameFlash("f", Root());
    EXPECT_STREQ(flash->GetType(), "flash");
    const float* own = flash->GetTransform().m_color;
    flash->Update(0.01f);  // hides on its first update, for 5 to 10 s
    EXPECT_FALSE(flash->IsShown());
    EXPECT_EQ(own[3], 0.0f);
    EXPECT_GE(flash->GetTimer(), 5.0f);
    EXPECT_LE(flash->GetTimer(), 10.0f);

    // random_min at or above random_max: exactly random_min.
    SetPropertyValue(flash->GetProperties(), "random_min", "2");
    SetPropertyValue(flash->GetProperties(), "random_max", "1");
    SetPropertyValue(flash->GetProperties(), "visible_time", "0.5");
    SetPropertyValue(flash->GetProperties(), "show_model", "false");  // the value is ignored
    EXPECT_TRUE(flash->IsShown());
    EXPECT_EQ(std::vector<float>(own, own + 4), (std::vector<float>{1, 1, 1, 1}));
    for (int i = 0; i < 2; ++i)
        flash->Update(0.25f);
    EXPECT_TRUE(flash->IsShown());  // 0.5 s have passed: still at 0
    flash->Update(0.125f);
    EXPECT_FALSE(flash->IsShown());
    EXPECT_EQ(flash->GetTimer(), 2.0f);
    for (int i = 0; i < 4; ++i)
        flash->Update(0.5f);
    EXPECT_FALSE(flash->IsShown());
    flash->Update(0.125f);
    EXPECT_TRUE(flash->IsShown());
    EXPECT_EQ(own[3], 1.0f);

    // "manual": hidden after every show.
    SetPropertyValue(flash->GetProperties(), "manual", "true");
    flash->Update(1.0f);
    EXPECT_FALSE(flash->IsShown());
    flash->Update(3.0f);
    EXPECT_FALSE(flash->IsShown());
    EXPECT_EQ(own[3], 0.0f);
}

// ---- slider -----------------------------------------------------------------------------------

// A slider whose tracker spans x 0..200 and knob 0..20 (so the knob travels 190) unless told
// otherwise, watched for "on_change".
class SliderTest : public cControlTest {
protected:
    cGameObject* Part(cGameSlider* slider, const char* kind, float width, float height = 10.0f)
    {
        auto* part = new cGameObject(kind, slider);
        SetPropertyValue(part->GetProperties(), "object", kind);
        part->GetTransform().m_localBounds = {{0.0f, 0.0f, 0.0f}, {width, height, 1.0f}};
        return part;
    }
    cGameSlider* MakeSlider(bool tracker = true, bool knob = true, float knobWidth = 20.0f)
    {
        auto* slider = new cGameSlider("s", Root());
        if (tracker)
            Part(slider, "tracker", 200.0f);
        if (knob)
            Part(slider, "button", knobWidth);
        slider->OnLoaded();
        slider->SetEventHandler("on_change", MakeCallback(this, &SliderTest::OnChange));
        return slider;
    }
    void OnChange(cGameObject* sender)
    {
        auto* slider = static_cast<cGameSlider*>(sender);
        m_changes.push_back(slider->GetValue());
        if (m_setInHandler >= 0)
            SetPropertyValue(slider->GetProperties(), "cur", std::to_string(m_setInHandler));
    }
    static float KnobX(cGameSlider* slider) { return slider->GetKnob()->GetTransform().m_localMatrix.m[12]; }
    // Hovers the knob where it rests, presses, then drags to x.
    void Drag(cGameSlider* slider, float x)
    {
        const float knob = KnobX(slider);
        Frame(false, knob + 5.0f, 5.0f);
        ASSERT_TRUE(slider->IsDragging());
        Frame(true, knob + 5.0f, 5.0f);
        Frame(true, x, 5.0f);
    }

    std::vector<int32_t> m_changes;
    int32_t m_setInHandler = -1;
};

TEST_F(SliderTest, DraggingTheKnobMapsItsTravelOntoTheRange)
{
    cGameSlider* slider = MakeSlider();
    EXPECT_STREQ(slider->GetType(), "slider");
    EXPECT_EQ(slider->GetRange().x, 190.0f);
    EXPECT_EQ(slider->GetKnobOrigin().x, 20.0f);
    EXPECT_EQ(GetObjectManager()->GetModalTop(), nullptr);

    // pointer x -> value: 95 past the knob origin is half way; beyond the ends clamps.
    // (Pressing the knob near its left edge already moves it: the origin is the knob's far edge.)
    const std::vector<std::pair<float, int32_t>> drags = {{115.0f, 50}, {-300.0f, 0}, {1000.0f, 100}, {39.0f, 10}};
    for (const auto& [x, value] : drags) {
        Drag(slider, x);
        EXPECT_EQ(slider->GetValue(), value) << x;
        EXPECT_EQ(m_changes.back(), value) << x;
        EXPECT_EQ(GetObjectManager()->GetModalTop(), slider);  // only its subtree gets input
        EXPECT_FLOAT_EQ(KnobX(slider), 190.0f * static_cast<float>(value) / 100.0f) << x;
        Frame(false, 1000.0f, 1000.0f);
        EXPECT_FALSE(slider->IsDragging());
        EXPECT_EQ(GetObjectManager()->GetModalTop(), nullptr);
    }
    EXPECT_EQ(GetPropertyValue(slider->GetProperties(), "cur"), "10");

    // A vertical slider has min at the top: the knob moves down by the fraction of range.y.
    SetPropertyValue(slider->GetProperties(), "vertical", "true");
    SetPropertyValue(slider->GetProperties(), "cur", "0");
    SetPropertyValue(slider->GetProperties(), "cur", "100");
    EXPECT_FLOAT_EQ(slider->GetKnob()->GetTransform().m_localMatrix.m[13], -slider->GetRange().y);
}

TEST_F(SliderTest, LimitsAndValuesSetByProperty)
{
    cGameSlider* slider = MakeSlider();
    SetPropertyValue(slider->GetProperties(), "cur", "10");
    m_changes.clear();
    SetPropertyValue(slider->GetProperties(), "min", "30");
    EXPECT_EQ(slider->GetValue(), 30);
    EXPECT_EQ(m_changes, (std::vector<int32_t>{30}));
    SetPropertyValue(slider->GetProperties(), "max", "20");  // max at or below min: the value is min
    EXPECT_EQ(slider->GetValue(), 30);
    EXPECT_FLOAT_EQ(KnobX(slider), 0.0f);
    EXPECT_EQ(GetPropertyValue(slider->GetProperties(), "min"), "");  // write-only

    // "cur" set inside "on_change" moves the knob and fires nothing more.
    SetPropertyValue(slider->GetProperties(), "min", "0");
    SetPropertyValue(slider->GetProperties(), "max", "100");
    m_changes.clear();
    m_setInHandler = 70;
    SetPropertyValue(slider->GetProperties(), "cur", "20");
    EXPECT_EQ(m_changes, (std::vector<int32_t>{20}));
    EXPECT_EQ(slider->GetValue(), 70);
    EXPECT_FLOAT_EQ(KnobX(slider), 133.0f);
}

TEST_F(SliderTest, MissingPartsAreLoggedAndADragWithoutTravelKeepsTheValue)
{
    cGameSlider* bare = MakeSlider(false, false);
    EXPECT_TRUE(Logged("cGameSlider: Tracker object not found, check the model"));
    EXPECT_TRUE(Logged("cGameSlider: Button object not found, check the model"));
    SetPropertyValue(bare->GetProperties(), "cur", "40");  // no knob to move
    EXPECT_EQ(bare->GetValue(), 40);
    Frame(true, 5.0f, 5.0f);
    EXPECT_EQ(bare->GetValue(), 40);
    delete bare;

    // A knob at least twice its track leaves no travel: a drag keeps the value.
    cGameSlider* wide = MakeSlider(true, true, 400.0f);
    EXPECT_LE(wide->GetRange().x, 0.0f);
    SetPropertyValue(wide->GetProperties(), "cur", "40");
    Drag(wide, 100.0f);
    EXPECT_EQ(wide->GetValue(), 40);

    // A knob a script deleted leaves the slider without one.
    delete wide->GetKnob();
    EXPECT_EQ(wide->GetKnob(), nullptr);
    SetPropertyValue(wide->GetProperties(), "cur", "50");
    Frame(false, 5.0f, 5.0f);
    EXPECT_EQ(wide->GetValue(), 50);
}

}  // namespace
