// The start-up splash through the real start-up, headless: the logo sequence and the loading
// screen, the click that skips a logo, the bar, the hand-over to the menu or the first location,
// and a close while it loads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/property_set.h"
#include "engine/core/thread.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/object_manager.h"
#include "game/core/game_main_form.h"
#include "game/core/location_form.h"
#include "game/core/screen_manager.h"
#include "game/main/game_splash_form.h"
#include "platform/window/window_message.h"
#include "tests/engine/render/gscene_test_support.h"
#include "tests/game/main/game_main_test_support.h"
#include "tests/support/image_builders.h"

namespace {

struct cAppearNote {
    std::vector<std::string>* journal;
    void On(cGameObject* form) { journal->push_back(form->GetName()); }
};

class SplashStartUpTest : public cGameMainTest {
protected:
    void SetUp() override
    {
        cGameMainTest::SetUp();
        if (IsSkipped())
            return;
        WriteMoveTrack();
        WriteRoot("data/mainmenu.rscene", "<m><object name=\"menu_picture\"/></m>");
    }
    void TearDown() override
    {
        if (m_main)
            m_main->ShutDown();
        cGameMainTest::TearDown();
    }

    // One part of a scene with the clips of the given lengths (0 leaves a clip out).
    static std::string Part(const std::string& name, const std::vector<std::pair<std::string, float>>& clips)
    {
        std::string xml = "<object name=\"" + name + "\" motion=\"anim.move\">";
        for (const auto& [clip, length] : clips)
            if (length > 0.0f)
                xml += "<add_motion name=\"" + clip + "\" first=\"0\" last=\"3\" length=\"" + std::to_string(length) +
                       "\" loop=\"0\"/>";
        return xml + "</object>";
    }
    void WriteClips(const std::string& scene, const std::vector<std::pair<std::string, float>>& clips)
    {
        WriteRoot("data/" + scene + ".rscene", "<m>" + Part("part", clips) + "</m>");
    }
    // The picture's clips, and a veil of its own that fades in when the logo comes first. Loose
    // files are named in lower case: the logos' names come from a description.
    void WriteLogo(const std::string& name, float appear, float disappear = 0.1f)
    {
        WriteRoot("data/logo_" + std::to_string(m_logoFiles++) + ".resource",
                  "<resources><resource name=\"" + name + "\" type=\"scene_resource\">" +
                      Part("picture", {{"appear", appear}, {"working", 0.1f}, {"disappear", disappear}}) +
                      Part("veil", {{"fadein", 0.1f}}) + "</resource></resources>");
    }

    // Started; every "appear" of the splash and its logos noted from then on (the logo shown by
    // the start-up at once first).
    void StartNoting(const char* commandLine = "")
    {
        ASSERT_TRUE(Start(commandLine));
        GameSplashForm* splash = m_main->GetSplash();
        ASSERT_NE(splash, nullptr);
        m_splash = splash;
        m_logos = splash->GetLogos();
        for (auto it = m_logos.rbegin(); it != m_logos.rend(); ++it) {
            if ((*it)->GetState() == cGameForm::kAppear)
                m_journal.push_back((*it)->GetName());
            (*it)->SetStateCallback(cGameForm::kAppear, MakeCallback(&m_note, &cAppearNote::On));
        }
        splash->SetStateCallback(cGameForm::kAppear, MakeCallback(&m_note, &cAppearNote::On));
    }
    bool SplashGone()
    {
        return FramesUntil([this] { return !m_splash; });
    }
    void Press(bool down, float dt)
    {
        m_window->InjectMouseButton(MOUSE_BUTTON_LEFT, down);
        Frame(dt);
    }
    static bool IsListed(const cThread* thread)
    {
        const std::vector<cThread*> live = cThread::LiveThreads();
        return std::find(live.begin(), live.end(), thread) != live.end();
    }

    int m_logoFiles = 0;
    std::vector<std::string> m_journal;
    cAppearNote m_note{&m_journal};
    cObjectRef<GameSplashForm> m_splash;
    std::vector<cObjectRef<cLogoForm>> m_logos;
};

TEST_F(SplashStartUpTest, TheTwoLogosThenTheLoadingScreenThenTheMenu)
{
    // The first logo ends within a frame of its hand-over; the loading screen lasts longer.
    WriteLogo("Corvane_logo", 0.1f);
    WriteLogo("brindles_logo", 0.1f, 0.01f);
    WriteClips("game_loading", {{"loading", 0.3f}, {"disappear", 0.5f}});
    StartNoting();
    const cThread* worker = &m_splash->GetWorker();
    // "logo_end" of the splash: "false" while the first logo lives, "true" from its done on.
    bool early = false;
    for (int frame = 0; frame < 1500 && m_logos[0] && m_logos[0]->GetState() != cGameForm::kDone && m_splash; ++frame) {
        early = early || GetPropertyValue(m_splash->GetProperties(), "logo_end") != "false";
        Frame(0.02f);
    }
    EXPECT_FALSE(m_logos[0] && m_logos[0]->GetState() != cGameForm::kDone) << "after 1500 frames";
    EXPECT_FALSE(early);
    ASSERT_TRUE(m_splash);
    EXPECT_EQ(GetPropertyValue(m_splash->GetProperties(), "logo_end"), "true");
    ASSERT_TRUE(SplashGone());
    EXPECT_EQ(m_journal, (std::vector<std::string>{"Corvane_logo", "brindles_logo", "loading"}));
    Frame();
    for (const cObjectRef<cLogoForm>& logo : m_logos)
        EXPECT_FALSE(logo);
    EXPECT_FALSE(IsListed(worker));
    ASSERT_TRUE(FramesUntil([] { return GetScreenManager()->GetCurrentScreen() == cScreenManager::kMainMenu; }));
}

TEST_F(SplashStartUpTest, WithASplashTextureThePortalLogoComesFirst)
{
    const image_builders::tBytes png = image_builders::Png(2, 2, std::vector<uint32_t>(4, 0xFF808080u));
    WriteRoot("data/splash.png", std::string(png.begin(), png.end()));
    StartNoting();
    ASSERT_TRUE(SplashGone());
    EXPECT_EQ(m_journal, (std::vector<std::string>{"portal_logo", "Corvane_logo_splash", "brindles_logo", "loading"}));
}

TEST_F(SplashStartUpTest, WithTheLocationOptionTheSplashOpensTheLocationNotTheMenu)
{
    WriteRoot("data/location_1_1.rscene", "<m><object name=\"room\"/></m>");
    WriteRoot("data/location_1_1.xml", "<r><s name=\"startup\"/></r>");
    StartNoting("-location location_1_1");
    ASSERT_TRUE(SplashGone());
    ASSERT_TRUE(FramesUntil([] {
        GameMainForm* game = GetGameMainForm();
        cLocationForm* location = game != nullptr ? game->GetLocation() : nullptr;
        return location != nullptr && location->GetState() == cGameForm::kWorking;
    }));
    EXPECT_EQ(GetGameMainForm()->GetLocation()->GetName(), "location_1_1");
    EXPECT_NE(GetScreenManager()->GetCurrentScreen(), cScreenManager::kMainMenu);
}

TEST_F(SplashStartUpTest, AClickSkipsTheFirstLogoOnlyAfterItsMinimumTime)
{
    WriteLogo("Corvane_logo", 2.0f, 1.0f);
    WriteLogo("brindles_logo", 2.0f, 1.0f);
    StartNoting();
    cLogoForm* logo = m_logos.back().Get();
    Frame(0.1f);
    Frame(0.1f);
    Press(true, 0.0f);  // at 0.2 s
    Press(false, 0.0f);
    EXPECT_EQ(logo->GetState(), cGameForm::kAppear);
    for (int frame = 0; frame < 4; ++frame)
        Frame(0.1f);
    Press(true, 0.0f);  // at 0.6 s: 30 % into its 2 s "appear"
    Press(false, 0.0f);
    EXPECT_EQ(logo->GetState(), cGameForm::kDisappear);
    EXPECT_NEAR(logo->GetMotionTime("disappear"), 0.7f, 1e-3f);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"Corvane_logo", "brindles_logo"}));
}

TEST_F(SplashStartUpTest, LoadingDoneBeforeTheLoadingScreenShowsEndsTheBarAtOnce)
{
    WriteLogo("Corvane_logo", 30.0f);
    WriteLogo("brindles_logo", 30.0f);
    WriteClips("game_loading", {{"loading", 2.0f}});
    StartNoting();
    struct cCounted {
        tEventHandler game;
        int calls = 0;
        void On(cGameObject* sender)
        {
            ++calls;
            game.Invoke(sender);
        }
    } completion{m_splash->GetEventEntry("on_complete")};
    m_splash->SetEventHandler("on_complete", MakeCallback(&completion, &cCounted::On));
    const cThread* worker = &m_splash->GetWorker();
    ASSERT_TRUE(FramesUntil([this] { return m_splash->IsLoadingDone(); }));
    // Long frames run the logos through; the bar never gets ahead of the loading.
    for (int frame = 0; frame < 100 && m_splash && m_splash->GetState() == cGameForm::kHidden; ++frame) {
        Frame(5.0f);
        EXPECT_LE(m_splash->GetProgress(), m_splash->GetDuration());
    }
    ASSERT_TRUE(m_splash);
    EXPECT_EQ(m_splash->GetState(), cGameForm::kDisappear);
    EXPECT_FLOAT_EQ(m_splash->GetProgress(), 2.0f);
    EXPECT_NEAR(m_splash->GetMotionTime("loading"), 2.0f, 1e-4f);
    ASSERT_TRUE(SplashGone());
    EXPECT_EQ(completion.calls, 1);
    EXPECT_EQ(std::count(m_journal.begin(), m_journal.end(), "loading"), 1);
    EXPECT_FALSE(IsListed(worker));
    // OnLoadingDone ran: the close handler is the steps', which quits.
    m_window->InjectClose();
    Frame();
    EXPECT_TRUE(GetApplication()->IsQuitRequested());
    EXPECT_TRUE(m_window->IsCreated());
}

TEST_F(SplashStartUpTest, WithoutAnySceneTheSequenceStillCompletes)
{
    StartNoting();
    ASSERT_TRUE(SplashGone());
    EXPECT_EQ(m_journal, (std::vector<std::string>{"Corvane_logo", "brindles_logo", "loading"}));
    ASSERT_TRUE(FramesUntil([] { return GetScreenManager()->GetCurrentScreen() == cScreenManager::kMainMenu; }));
}

TEST_F(SplashStartUpTest, AWindowCloseWhileLoadingEndsTheGame)
{
    WriteLogo("Corvane_logo", 5.0f);
    WriteLogo("brindles_logo", 5.0f);
    StartNoting();
    const cThread* worker = &m_splash->GetWorker();
    // No frame has run: the close still goes through the splash, whatever the steps have done.
    m_window->InjectClose();
    Frame();
    EXPECT_FALSE(m_splash);
    EXPECT_FALSE(IsListed(worker));
    EXPECT_TRUE(GetApplication()->IsQuitRequested());
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    for (const cObjectRef<cLogoForm>& logo : m_logos)
        EXPECT_FALSE(logo);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"Corvane_logo"}));
}

}  // namespace
