// The screen transition: a picture of the target is taken through the effect's render target,
// the target goes back to its parent, and the effect plays out; effects that cannot take a
// picture are refused with one warning each and the switches they cover go on.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/objects/game_camera.h"
#include "engine/objects/game_render_target.h"
#include "engine/render/graphics.h"
#include "game/core/screen_fade.h"
#include "tests/game/core/screen_test_support.h"

namespace {

struct cCursorRecorder : cFadeCursor {
    void RequestCursor(const std::string& name) override { requests.push_back(name); }
    std::vector<std::string> requests;
};

class ScreenFadeTest : public cScreenStageTest {
protected:
    void SetUp() override
    {
        cScreenStageTest::SetUp();
        if (IsSkipped())
            return;
        SetFadeCursor(&m_cursor);
        m_screen = new cGameObject("screen", GetObjectManager()->GetDefaultCamera());
    }
    void TearDown() override
    {
        SetFadeCursor(nullptr);
        cScreenStageTest::TearDown();
    }

    void Frame(float dt)
    {
        cGraphics* graphics = GetGraphics();
        GetObjectManager()->Update(dt);
        GetScreenFade()->Update();
        graphics->BeginFrame();
        GetObjectManager()->Render();
        graphics->EndFrame(nullptr);
    }
    int Warnings() const
    {
        int n = 0;
        for (const std::string& line : m_log)
            n += line.find("Screen fade:") != std::string::npos ? 1 : 0;
        return n;
    }
    cGameObject* Camera() const { return GetObjectManager()->GetDefaultCamera(); }

    cCursorRecorder m_cursor;
    cGameObject* m_screen = nullptr;
};

TEST_F(ScreenFadeTest, ThePictureIsTakenThenTheEffectPlaysOut)
{
    WriteScene("rt_screen_fade", EffectScene("fade"));
    WriteScene("other_fade", EffectScene("other"));
    cScreenFade* fade = GetScreenFade();
    cGameObject* effect = fade->GetDefaultEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetParent(), Camera());
    EXPECT_FALSE(effect->IsVisible());
    auto* rt = dynamic_cast<cGameRenderTarget*>(effect->FindChild("rt"));
    ASSERT_NE(rt, nullptr);

    fade->StartDefault(m_screen);
    // A second start in the same frame is ignored and builds nothing.
    fade->Start(m_screen, "other_fade");
    EXPECT_EQ(Camera()->FindChild("other"), nullptr);
    EXPECT_EQ(fade->GetState(), 1);
    EXPECT_FALSE(fade->IsFinished());

    fade->Update();
    EXPECT_EQ(fade->GetState(), 2);
    EXPECT_EQ(m_screen->GetParent(), rt->FindChild("target"));
    EXPECT_TRUE(effect->IsVisible());
    EXPECT_TRUE(effect->IsMotionPlaying("rt_effect"));
    EXPECT_TRUE(rt->IsTextureAttached());
    cDirectXTexture* texture = rt->GetTexture().Get();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(m_cursor.requests, std::vector<std::string>{"cursor"});

    Frame(0.1f);  // the step runs before the draw, so it sees the picture a frame later
    EXPECT_TRUE(rt->IsRenderedOnce());
    EXPECT_EQ(fade->GetState(), 2);
    Frame(0.1f);
    EXPECT_EQ(fade->GetState(), 3);
    EXPECT_TRUE(fade->IsFinished());
    EXPECT_FALSE(fade->IsIdle());
    EXPECT_EQ(m_screen->GetParent(), Camera());

    for (int i = 0; i < 20 && !fade->IsIdle(); ++i)
        Frame(0.1f);
    EXPECT_TRUE(fade->IsIdle());
    EXPECT_FALSE(effect->IsVisible());
    EXPECT_EQ(fade->GetEffect(), effect);
    EXPECT_EQ(Warnings(), 0);

    // The same texture is captured into again by the next transition.
    fade->StartDefault(m_screen);
    fade->Update();
    EXPECT_EQ(fade->GetState(), 2);
    EXPECT_FALSE(rt->IsRenderedOnce());
    EXPECT_EQ(rt->GetTexture().Get(), texture);
}

// The picture taken covers the screen while the effect plays, not one pixel at the origin, even
// with the screen it was taken of gone.
TEST_F(ScreenFadeTest, ThePictureTakenCoversTheScreen)
{
    UseScreenPictures();
    WriteScene("rt_screen_fade", EffectScene("fade"));
    WriteScene("picture", "<m><geometry name=\"picture\" model=\"quad\" local=\"1024 0 0 0 768 0 0 0 1 0 0 0\"/></m>");
    Build("picture", m_screen);
    cScreenFade* fade = GetScreenFade();
    fade->StartDefault(m_screen);
    fade->Update();
    Frame(0.1f);
    Frame(0.1f);
    ASSERT_EQ(fade->GetState(), 3);
    m_screen->SetVisible(false);
    Frame(0.1f);
    ASSERT_EQ(fade->GetState(), 3);
    // The test effect's clip moves it a little to the right before the capture.
    const std::vector<uint32_t> pixels = Pixels();
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{20, 0}, {512, 384}, {1000, 20}, {1023, 767}})
        EXPECT_TRUE(ScreenPixelNear(pixels, x, y, 0xFFFFFFu)) << x << ", " << y;
}

// The effect moves on while the picture is taken; the target goes back exactly where it was, so
// that the screen after a transition lies where one opened without it does, however many run.
TEST_F(ScreenFadeTest, TheTargetGoesBackWhereItWas)
{
    WriteScene("rt_screen_fade", EffectScene("fade"));
    cTransformNode& place = m_screen->GetTransform();
    place.m_localMatrix.MakeTranslation({5.0f, 7.0f, 0.0f});
    place.m_worldDirty = true;
    Frame(0.0f);
    cScreenFade* fade = GetScreenFade();
    for (int transition = 1; transition <= 2; ++transition) {
        SCOPED_TRACE(transition);
        fade->StartDefault(m_screen);
        for (int i = 0; i < 20 && !fade->IsFinished(); ++i)
            Frame(0.1f);
        ASSERT_EQ(fade->GetState(), 3);
        ASSERT_EQ(m_screen->GetParent(), Camera());
        Frame(0.1f);
        EXPECT_EQ(place.m_worldMatrix.GetTranslation().x, 5.0f);
        EXPECT_EQ(place.m_worldMatrix.GetTranslation().y, 7.0f);
        for (int i = 0; i < 20 && !fade->IsIdle(); ++i)
            Frame(0.1f);
        ASSERT_TRUE(fade->IsIdle());
    }
}

TEST_F(ScreenFadeTest, ACustomEffectPlaysOnceAndIsDeletedAfter)
{
    WriteScene("rt_screen_fade", EffectScene("fade"));
    WriteScene("custom_fade", EffectScene("custom"));
    cScreenFade* fade = GetScreenFade();
    fade->Start(m_screen, "custom_fade");
    cGameObject* custom = Camera()->FindChild("custom");
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(fade->GetEffect(), custom);
    for (int i = 0; i < 30 && !fade->IsIdle(); ++i)
        Frame(0.1f);
    EXPECT_TRUE(fade->IsIdle());
    EXPECT_TRUE(custom->IsPendingDelete());
    EXPECT_EQ(fade->GetEffect(), fade->GetDefaultEffect());
    Frame(0.0f);
    EXPECT_EQ(Camera()->FindChild("custom"), nullptr);
    EXPECT_NE(Camera()->FindChild("fade"), nullptr);  // the default lives on

    // A model without a scene plays the default.
    fade->Start(m_screen, "no_such_fade");
    EXPECT_EQ(fade->GetEffect(), fade->GetDefaultEffect());
    EXPECT_EQ(fade->GetState(), 1);
}

TEST_F(ScreenFadeTest, AnUnusableCustomEffectIsDeletedAndTheDefaultPlays)
{
    WriteScene("rt_screen_fade", EffectScene("fade"));
    // "rt" is a plain object, so nothing could take the picture.
    WriteScene("broken_fade", "<m><object name=\"broken\"><object name=\"rt\"><object name=\"target\"/></object>"
                              "</object></m>");
    cScreenFade* fade = GetScreenFade();
    fade->Start(m_screen, "broken_fade");
    cGameObject* broken = Camera()->FindChild("broken");
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(broken->IsPendingDelete());
    EXPECT_EQ(fade->GetEffect(), fade->GetDefaultEffect());
    EXPECT_EQ(fade->GetState(), 1);
    EXPECT_EQ(Warnings(), 1);
    Frame(0.1f);
    EXPECT_EQ(m_screen->GetParent(), fade->GetDefaultEffect()->FindChild("rt")->FindChild("target"));
}

TEST_F(ScreenFadeTest, WithoutAUsableDefaultStartsDoNothingAndSwitchesGoOn)
{
    struct cCase {
        const char* what;
        const char* scene;  // null: no "rt_screen_fade" at all
    };
    const cCase cases[] = {
        {"missing", nullptr},
        {"no rt", "<m><object name=\"fade\"/></m>"},
        {"rt without target", "<m><object name=\"fade\"><render_target name=\"rt\"/></object></m>"},
        {"target below a deeper rt", "<m><object name=\"fade\"><object name=\"inner\"><render_target name=\"rt\">"
                                     "<object name=\"target\"/></render_target></object></object></m>"},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_log.clear();
        if (c.scene != nullptr)
            WriteScene("rt_screen_fade", c.scene);
        cScreenFade* fade = GetScreenFade();
        fade->StartDefault(m_screen);
        EXPECT_EQ(fade->GetState(), 0);
        EXPECT_TRUE(fade->IsFinished());
        fade->Update();
        Frame(0.1f);
        EXPECT_EQ(fade->GetState(), 0);
        EXPECT_EQ(m_screen->GetParent(), Camera());
        fade->StartDefault(m_screen);
        EXPECT_EQ(Warnings(), 1);  // once, at construction
        SingletoneBase::Destroy(fade);
        if (cGameObject* built = Camera()->FindChild("fade"))
            built->ScheduleDelete();
        GetObjectManager()->Update(0.0f);  // not Frame: that would build the next fade now
    }
    // A start without a target does nothing either.
    WriteScene("rt_screen_fade", EffectScene("fade"));
    GetScreenFade()->StartDefault(nullptr);
    EXPECT_TRUE(GetScreenFade()->IsIdle());
}

}  // namespace
