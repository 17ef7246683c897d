// Fading forms: the own-colour fade and the whole-picture fade drawn on the headless device and
// read back, the states with "skip_fade", the fade time's bounds, and the draw records.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/property_set.h"
#include "game/core/fading_form.h"
#include "tests/engine/objects/control_test_support.h"
#include "tests/engine/objects/object_picture_test_support.h"

namespace {

constexpr uint32_t kRed = 0xFF0000u, kGreen = 0x00FF00u, kBlue = 0x0000FFu;

// Each channel of a and b halved and added: a blended at 0.5 over b.
uint32_t Half(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift : {0, 8, 16})
        out |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + 1) / 2) << shift;
    return out;
}

int LargestChannelDifference(uint32_t a, uint32_t b)
{
    int largest = 0;
    for (int shift : {0, 8, 16})
        largest = std::max(largest, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return largest;
}

class FadingFormTest : public cControlTest {
protected:
    void SetUp() override
    {
        cControlTest::SetUp();
        if (IsSkipped())
            return;
        SetScreenCamera(GetObjectManager()->GetDefaultCamera()->GetCamera());
        AddMoveTrack();
    }

    // The input pass and the update, then the frame drawn over black and read back.
    void DrawFrame(float dt)
    {
        Pass(dt);
        cGraphics* graphics = GetGraphics();
        graphics->BeginFrame();
        graphics->Clear(GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER | GPUCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
        GetObjectManager()->Render();
        graphics->EndFrame(nullptr);
        EXPECT_TRUE(ReadBackBuffer(m_pixels));
    }
    // Binds of a render target other than the back buffer since the call log was last cleared:
    // one per capture.
    int Captures() const
    {
        cGpuSurface* backBuffer = nullptr;
        if (GpuFailed(Device()->GetRenderTarget(0, &backBuffer)) || backBuffer == nullptr)
            return -1;
        const std::string back = "SetRenderTarget(0, surf#" + std::to_string(backBuffer->GetId()) + ")";
        backBuffer->Release();
        int n = 0;
        for (const std::string& call : m_calls.Calls())
            n += call.rfind("SetRenderTarget(", 0) == 0 && call != back ? 1 : 0;
        return n;
    }
    // The fade's alpha where it goes: the tint with the whole-picture fade, else the own colour.
    static float Alpha(cFadingForm* form)
    {
        return form->IsDrawnThroughTarget() ? form->GetTint()[3] : form->GetTransform().m_color[3];
    }
    // Drawn objects go below the screen camera.
    static cGameObject* Stage() { return GetObjectManager()->GetDefaultCamera(); }
    // A child of `form` whose motion has the clip `clip` of `seconds`.
    cGameObject* ChildWithClip(cFadingForm* form, const std::string& clip, float seconds)
    {
        return BuildScene("<m><object name=\"part\" motion=\"anim.move\"><add_motion name=\"" + clip +
                              "\" first=\"0\" last=\"3\" length=\"" + std::to_string(seconds) + "\"/></object></m>",
                          form);
    }

    std::vector<uint32_t> m_pixels;
};

// Two half-transparent squares overlapping in a form away from the origin, over a blue screen.
TEST_F(FadingFormTest, TheWholePictureFadesAsTheWorkingPictureOnlyFainter)
{
    Quad("background", Stage(), 0.0f, 0.0f, 100.0f, 1024.0f, 768.0f, kBlue);
    auto* form = new cFadingForm("form", Stage());
    EXPECT_EQ(form->GetRenderObject(), &form->GetTargetRenderObject());
    EXPECT_STREQ(form->GetType(), "object");
    Place(form, Box(200.0f, 100.0f, 0.0f, 1.0f, 1.0f));
    Quad("red", form, 0.0f, 0.0f, 0.2f, 400.0f, 300.0f, kRed, 0.5f);
    Quad("green", form, 200.0f, 150.0f, 0.1f, 400.0f, 300.0f, kGreen, 0.5f);
    form->SetDrawThroughTarget(true);
    // Red alone, green alone (also far from the form's origin), their overlap, the screen alone.
    const std::vector<std::pair<int, int>> points = {{300, 200}, {700, 500}, {790, 540}, {500, 300},
                                                     {100, 700}, {1000, 740}};

    form->Show();
    m_calls.Clear();
    DrawFrame(0.1f);
    ASSERT_EQ(form->GetState(), cGameForm::kAppear);
    EXPECT_NEAR(form->GetTint()[3], 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(form->GetTransform().m_color[3], 1.0f);
    EXPECT_EQ(Captures(), 1);
    const std::vector<uint32_t> fading = m_pixels;

    DrawFrame(0.1f);
    ASSERT_EQ(form->GetState(), cGameForm::kWorking);
    m_calls.Clear();
    DrawFrame(0.1f);
    EXPECT_EQ(Captures(), 0) << "working draws the subtree directly";
    const std::vector<uint32_t> working = m_pixels;
    EXPECT_TRUE(ScreenPixelNear(working, 500, 300, 0x408040u, 2)) << "green over red over blue";

    for (const auto& [x, y] : points)
        EXPECT_TRUE(ScreenPixelNear(fading, x, y, Half(ScreenPixel(working, x, y), kBlue), 2)) << x << ", " << y;

    // The own-colour fade of the same form lets the children blend one by one.
    form->SetDrawThroughTarget(false);
    form->Hide();
    for (int i = 0; i < 4; ++i)
        DrawFrame(0.1f);
    ASSERT_EQ(form->GetState(), cGameForm::kDone);
    form->Show();
    DrawFrame(0.1f);
    ASSERT_NEAR(form->GetTransform().m_color[3], 0.5f, 1e-5f);
    EXPECT_GT(LargestChannelDifference(ScreenPixel(m_pixels, 500, 300), ScreenPixel(fading, 500, 300)), 16);
}

TEST_F(FadingFormTest, SkipFadeExactlyTrueAppearsAtOnceAndTheDisappearAlwaysFades)
{
    struct cCase {
        const char* skipFade;
        bool throughTarget;
    };
    const cCase cases[] = {{"true", false}, {"true", true}, {"True", false}, {"", false}, {"", true}};
    for (const cCase& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.skipFade + "\"" + (c.throughTarget ? ", whole picture" : ""));
        auto* form = new cFadingForm("form", Root());
        form->SetDrawThroughTarget(c.throughTarget);
        SetPropertyValue(form->GetProperties(), "skip_fade", c.skipFade);
        const bool skips = std::string(c.skipFade) == "true";
        form->Show();
        EXPECT_FLOAT_EQ(Alpha(form), skips ? 1.0f : 0.0f);
        Pass(0.05f);
        EXPECT_EQ(form->GetState(), skips ? cGameForm::kWorking : cGameForm::kAppear);
        EXPECT_NEAR(Alpha(form), skips ? 1.0f : 0.25f, 1e-5f);
        for (int i = 0; i < 5 && form->GetState() != cGameForm::kWorking; ++i)
            Pass(0.05f);
        ASSERT_EQ(form->GetState(), cGameForm::kWorking);

        form->Hide();
        EXPECT_FLOAT_EQ(Alpha(form), 1.0f);
        const struct {
            float dt, alpha;
            int32_t state;
        } steps[] = {{0.05f, 0.75f, cGameForm::kDisappear}, {0.1f, 0.25f, cGameForm::kDisappear},
                     {0.1f, 0.0f, cGameForm::kDone}};
        for (const auto& step : steps) {
            Pass(step.dt);
            EXPECT_NEAR(Alpha(form), step.alpha, 1e-5f);
            EXPECT_EQ(form->GetState(), step.state);
        }
        // Whole-picture forms keep the last tint and never touch the own colour.
        EXPECT_FLOAT_EQ(form->GetTransform().m_color[3], c.throughTarget ? 1.0f : 0.0f);
        form->SelectState(cGameForm::kHidden);
        EXPECT_FLOAT_EQ(Alpha(form), 0.0f);
        EXPECT_FLOAT_EQ(form->GetTransform().m_color[3], c.throughTarget ? 1.0f : 0.0f);
        delete form;
    }
}

TEST_F(FadingFormTest, SelectingTheCurrentStateRestartsNothing)
{
    auto* form = new cFadingForm("form", Root());
    cGameObject* part = ChildWithClip(form, "main", 10.0f);
    form->Show();
    Pass(0.1f);
    form->SelectState(cGameForm::kAppear);
    form->Show();
    EXPECT_NEAR(form->GetFadeRemaining(), 0.1f, 1e-6f);
    EXPECT_NEAR(Alpha(form), 0.5f, 1e-5f);
    Pass(0.15f);
    ASSERT_EQ(form->GetState(), cGameForm::kWorking);
    Pass(0.5f);
    ASSERT_TRUE(part->IsMotionPlaying("main"));
    const float time = part->GetMotionTime("main");
    form->SelectState(cGameForm::kWorking);
    EXPECT_FLOAT_EQ(part->GetMotionTime("main"), time);
}

// "working" ends a plain form once its clip has run; a fading form stays until hidden.
TEST_F(FadingFormTest, AFadingFormNeverLeavesWorkingOnItsOwn)
{
    auto* form = new cFadingForm("form", Root());
    ChildWithClip(form, "working", 0.1f);
    form->Show();
    for (int i = 0; i < 20; ++i)
        Pass(0.1f);
    EXPECT_EQ(form->GetState(), cGameForm::kWorking);
    form->Hide();
    EXPECT_EQ(form->GetState(), cGameForm::kDisappear);
}

// The fade that has run out leaves the picture opaque, also while a longer "appear" clip plays.
TEST_F(FadingFormTest, AWholePictureIsOpaqueOnceItsFadeHasRunOutDuringALongerAppearClip)
{
    auto* form = new cFadingForm("form", Root());
    form->SetDrawThroughTarget(true);
    ChildWithClip(form, "appear", 1.0f);
    form->Show();
    Pass(0.15f);
    EXPECT_NEAR(form->GetTint()[3], 0.75f, 1e-5f);
    Pass(0.15f);
    EXPECT_EQ(form->GetState(), cGameForm::kAppear);
    EXPECT_FLOAT_EQ(form->GetTint()[3], 1.0f);
    for (int i = 0; i < 10 && form->GetState() == cGameForm::kAppear; ++i)
        Pass(0.15f);
    EXPECT_EQ(form->GetState(), cGameForm::kWorking);
}

TEST_F(FadingFormTest, AFadeTimeOfZeroOrLessIsAnInstantFade)
{
    for (bool throughTarget : {false, true}) {
        for (float fadeTime : {0.0f, -1.0f}) {
            SCOPED_TRACE(std::to_string(fadeTime) + (throughTarget ? ", whole picture" : ""));
            auto* form = new cFadingForm("form", Root());
            form->SetDrawThroughTarget(throughTarget);
            form->m_fadeTime = fadeTime;
            form->Show();
            EXPECT_FLOAT_EQ(Alpha(form), 1.0f);
            Pass(0.1f);
            EXPECT_EQ(form->GetState(), cGameForm::kWorking);
            form->Hide();
            Pass(0.1f);
            EXPECT_FLOAT_EQ(Alpha(form), 0.0f);
            EXPECT_EQ(form->GetState(), cGameForm::kDone);
            delete form;
        }
        // Set to zero halfway through a fade.
        auto* form = new cFadingForm("form", Root());
        form->SetDrawThroughTarget(throughTarget);
        form->Show();
        Pass(0.05f);
        form->m_fadeTime = 0.0f;
        Pass(0.05f);
        EXPECT_TRUE(std::isfinite(Alpha(form)));
        EXPECT_FLOAT_EQ(Alpha(form), 1.0f);
        delete form;
    }
}

TEST_F(FadingFormTest, TheDrawRecordsAreReservedOnceAndKeptThroughAFade)
{
    auto* form = new cFadingForm("form", Stage());
    form->SetDrawThroughTarget(true);
    const std::vector<cRenderItem>& records = form->GetDrawRecords();
    EXPECT_GE(records.capacity(), 30000u);
    const cRenderItem* storage = records.data();
    const size_t capacity = records.capacity();
    for (int i = 0; i < 50; ++i)
        Quad("q" + std::to_string(i), form, 10.0f * i, 0.0f, 0.0f, 10.0f, 10.0f, kRed);
    form->Show();
    DrawFrame(0.05f);
    EXPECT_EQ(records.size(), 50u);
    DrawFrame(0.05f);
    EXPECT_EQ(records.data(), storage);
    EXPECT_EQ(records.capacity(), capacity);
    EXPECT_FALSE(form->IsCapturing());
    EXPECT_TRUE(ScreenPixelNear(m_pixels, 15, 5, 0x800000u, 2));
}

}  // namespace
