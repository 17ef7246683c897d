#include "engine/frontend/splash_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/property_set.h"
#include "engine/core/thread.h"
#include "engine/core/win32_application.h"
#include "tests/engine/frontend/frontend_test_support.h"
#include "tests/support/hang_guard.h"

namespace {

using namespace std::chrono_literals;

// What a test splash's loading does, kept by the test so it outlives the splash: each granted
// step raises the fraction by `perStep`, takes `stepTime`, and the `total`-th one ends the loading.
struct cLoadingPlan {
    int total = 1;
    float perStep = 1.0f;
    std::chrono::milliseconds stepTime{0};
    std::atomic<int> granted{0};
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
};

class cTestSplash : public cSplashForm {
public:
    cTestSplash(bool logos, bool scene, cLoadingPlan& plan, std::vector<std::string>& journal)
        : cSplashForm(logos, scene)
        , m_plan(plan)
        , m_journal(journal)
    {
    }
    ~cTestSplash() override { StopWorker(); }

    bool LoadStep() override
    {
        if (m_plan.started.load() >= m_plan.granted.load()) {
            std::this_thread::sleep_for(1ms);
            return true;
        }
        const int step = ++m_plan.started;
        std::this_thread::sleep_for(m_plan.stepTime);
        SetLoadedFraction(static_cast<float>(step) * m_plan.perStep);
        ++m_plan.ended;
        return step < m_plan.total;
    }
    void OnLoadingDone() override { m_journal.push_back("loading done"); }
    void SelectState(int32_t state) override
    {
        if (state == kAppear)
            m_journal.push_back(GetName());
        cSplashForm::SelectState(state);
    }

private:
    cLoadingPlan& m_plan;
    std::vector<std::string>& m_journal;
};

struct cJournalNote {
    std::vector<std::string>* journal;
    void On(cGameObject* sender) { journal->push_back(sender->GetName()); }
    void Complete(cGameObject* sender) { journal->push_back("on_complete " + sender->GetName()); }
};

class SplashTest : public cFrontEndTest {
protected:
    void SetUp() override
    {
        cFrontEndTest::SetUp();
        if (IsSkipped())
            return;
        AddMoveTrack();
    }
    void TearDown() override
    {
        // As the game's exit does: the worker may still be making the message boxes, which must
        // not meet a scene that is being destroyed.
        if (cTestSplash* splash = m_splash.Get())
            splash->StopWorker();
        if (cWin32Application::IsCreated())
            GetApplication()->SetCloseHandler(tCloseHandler());
        cFrontEndTest::TearDown();
    }

    // A scene whose one part has the clips of the given lengths (0 leaves a clip out).
    static std::string Clips(const std::vector<std::pair<std::string, float>>& clips)
    {
        std::string xml = "<m><object name=\"part\" motion=\"anim.move\">";
        for (const auto& [name, length] : clips)
            if (length > 0.0f)
                xml += "<add_motion name=\"" + name + "\" first=\"0\" last=\"3\" length=\"" + std::to_string(length) +
                       "\" loop=\"0\"/>";
        return xml + "</object></m>";
    }
    void AddLogo(const std::string& name, float appear, float working = 0.1f, float disappear = 0.1f)
    {
        AddXmlScene(name, Clips({{"appear", appear}, {"working", working}, {"disappear", disappear}}));
    }
    void AddLoadingScene(float length) { AddXmlScene("game_loading", Clips({{"loading", length}})); }

    // The splash made and started as the game does: "on_complete" bound first; every logo's
    // "appear" noted from then on (the one shown by the constructor at once).
    cTestSplash* Make(bool logos = true, bool scene = true)
    {
        auto* splash = new cTestSplash(logos, scene, m_plan, m_journal);
        m_splash = splash;
        for (auto it = splash->GetLogos().rbegin(); it != splash->GetLogos().rend(); ++it) {
            cLogoForm* logo = it->Get();
            if (logo->GetState() == cGameForm::kAppear)
                m_journal.push_back(logo->GetName());
            logo->SetStateCallback(cGameForm::kAppear, MakeCallback(&m_note, &cJournalNote::On));
        }
        splash->SetEventHandler("on_complete", MakeCallback(&m_note, &cJournalNote::Complete));
        splash->Start();
        return splash;
    }
    // One frame of `dt` with the primary button as given.
    void Step(float dt, bool down = false)
    {
        NextInput();
        SetButton(down);
        Pass(dt);
    }
    // Frames until the splash has gone; false after 600 of them, leaving out those its worker
    // still loads beside (how many a load takes depends on the machine), or once it loaded for
    // the hang bound, failing the test at the caller's place.
    bool RunToTheEnd(float dt = 0.05f, const std::source_location& where = std::source_location::current())
    {
        cBusyHangGuard guard;
        for (int frame = 0; frame < 600 && m_splash;) {
            const bool loading = !m_splash->IsLoadingDone();
            Step(dt);
            if (!guard.Allows(loading)) {
                ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
                    << "The splash's end " << guard.Message() << " (its worker still loading)";
                return false;
            }
            if (!loading)
                ++frame;
        }
        return !m_splash;
    }
    static bool IsListed(const cThread* thread)
    {
        const std::vector<cThread*> live = cThread::LiveThreads();
        return std::find(live.begin(), live.end(), thread) != live.end();
    }
    static std::string LogoEnd(cGameObject* owner) { return GetPropertyValue(owner->GetProperties(), "logo_end"); }

    // Hands out `steps` more loading steps.
    void Grant(int steps) { m_plan.granted += steps; }

    cLoadingPlan m_plan;
    std::vector<std::string> m_journal;
    cJournalNote m_note{&m_journal};
    cObjectRef<cTestSplash> m_splash;
};

} // namespace

TEST_F(SplashTest, TheLogosPlayInReverseOrderThenTheLoadingScreenThenTheCompletion)
{
    for (const char* name : {"brindles_logo", "Corvane_logo", "Corvane_logo_splash", "portal_logo"})
        AddLogo(name, 0.1f);
    AddLoadingScene(0.2f);
    for (const bool withTexture : {false, true}) {
        SCOPED_TRACE(withTexture ? "with a splash texture" : "without");
        if (withTexture)
            AddTexture("splash");
        m_journal.clear();
        m_plan.granted = m_plan.started = m_plan.ended = 0;
        cTestSplash* splash = Make();
        const cThread* worker = &splash->GetWorker();
        std::vector<cObjectRef<cLogoForm>> logos = splash->GetLogos();
        ASSERT_EQ(logos.size(), withTexture ? 3u : 2u);
        EXPECT_EQ(LogoEnd(splash), "false");
        EXPECT_EQ(LogoEnd(logos[0].Get()), "false");
        EXPECT_EQ(splash->GetName(), "loading");
        EXPECT_EQ(splash->GetParent(), GetObjectManager()->GetDefaultCamera());

        // Loading goes on until the logos are through, so the splash waits for the last of them.
        // The splash's "logo_end" reads "false" while the first logo lives, "true" from its done on.
        bool trueEarly = false;
        for (int frame = 0; frame < 600 && logos[0]->GetState() != cGameForm::kDone; ++frame) {
            trueEarly = trueEarly || LogoEnd(splash) != "false";
            Step(0.05f);
        }
        ASSERT_EQ(logos[0]->GetState(), cGameForm::kDone) << "after 600 frames";
        EXPECT_FALSE(trueEarly);
        EXPECT_EQ(LogoEnd(splash), "true");
        EXPECT_EQ(LogoEnd(logos[0].Get()), "true");
        Grant(1);
        ASSERT_TRUE(RunToTheEnd());
        const std::vector<std::string> expected =
            withTexture ? std::vector<std::string>{"portal_logo", "Corvane_logo_splash", "brindles_logo", "loading",
                                                   "loading done", "on_complete loading"}
                        : std::vector<std::string>{"Corvane_logo", "brindles_logo", "loading", "loading done",
                                                   "on_complete loading"};
        EXPECT_EQ(m_journal, expected);
        Step(0.05f);  // the camera deletes what the done state scheduled
        for (const cObjectRef<cLogoForm>& logo : logos)
            EXPECT_FALSE(logo);
        EXPECT_FALSE(IsListed(worker));
    }
}

TEST_F(SplashTest, AClickSkipsALogoOnlyAfterItsMinimumTimeAtTheMirrorPoint)
{
    AddLogo("Corvane_logo", 2.0f, 0.1f, 1.0f);
    AddLogo("brindles_logo", 2.0f, 0.1f, 1.0f);
    cTestSplash* splash = Make();
    cLogoForm* logo = splash->GetLogos().back().Get();
    for (int frame = 0; frame < 2; ++frame)
        Step(0.1f);
    Step(0.0f, true);  // at 0.2 s
    Step(0.0f, false);
    EXPECT_EQ(logo->GetState(), cGameForm::kAppear);
    for (int frame = 0; frame < 4; ++frame)
        Step(0.1f);
    EXPECT_NEAR(logo->GetMotionTime("appear"), 0.6f, 1e-4f);
    Step(0.0f, true);  // at 0.6 s, 30 % into "appear"
    EXPECT_EQ(logo->GetState(), cGameForm::kDisappear);
    EXPECT_NEAR(logo->GetMotionTime("disappear"), 0.7f, 1e-4f);
    EXPECT_EQ(splash->GetLogos().front()->GetState(), cGameForm::kAppear) << "the owner shows";
    // Neither a held nor a new press moves a disappearing logo again.
    Step(0.1f, true);
    Step(0.0f, false);
    Step(0.0f, true);
    EXPECT_NEAR(logo->GetMotionTime("disappear"), 0.8f, 1e-4f);
}

TEST_F(SplashTest, TheBarNeverRunsAheadOfTheLoadingAndEndsWhenItIsDone)
{
    AddLoadingScene(2.0f);
    struct cCase {
        const char* name;
        int total;
        float perStep;
    };
    for (const cCase& c : {cCase{"up to 1", 4, 0.25f}, cCase{"ends at 0.5", 2, 0.25f}}) {
        SCOPED_TRACE(c.name);
        m_journal.clear();
        m_plan.total = c.total;
        m_plan.perStep = c.perStep;
        m_plan.granted = m_plan.started = m_plan.ended = 0;
        cTestSplash* splash = Make(false);
        Step(0.0f);  // the queue shows the form without logos
        EXPECT_TRUE(splash->IsOpen());
        EXPECT_FLOAT_EQ(splash->GetDuration(), 2.0f);
        Grant(1);
        ASSERT_TRUE(WaitUntil([splash] { return splash->GetLoadedFraction() >= 0.25f; }, "a quarter loaded"));
        Step(5.0f);
        EXPECT_FLOAT_EQ(splash->GetProgress(), 0.5f);
        EXPECT_NEAR(splash->GetMotionTime("loading"), 0.5f, 1e-4f);
        Step(5.0f);
        EXPECT_FLOAT_EQ(splash->GetProgress(), 0.5f);
        EXPECT_EQ(splash->GetState(), cGameForm::kWorking);
        Grant(c.total);
        ASSERT_TRUE(WaitUntil([splash] { return splash->IsLoadingDone(); }, "the loading done"));
        ASSERT_TRUE(RunToTheEnd(0.1f));
        EXPECT_EQ(m_journal, (std::vector<std::string>{"loading", "loading done", "on_complete loading"}));
    }
}

TEST_F(SplashTest, LoadingDoneBeforeTheShowJumpsTheBarToItsEndAndHides)
{
    AddLogo("Corvane_logo", 0.2f);
    AddLogo("brindles_logo", 0.2f);
    AddLoadingScene(2.0f);
    cTestSplash* splash = Make();
    Grant(1);
    ASSERT_TRUE(WaitUntil([splash] { return splash->IsLoadingDone(); }, "the loading done"));
    for (int frame = 0; frame < 600 && m_splash && splash->GetState() == cGameForm::kHidden; ++frame)
        Step(0.05f);
    ASSERT_TRUE(m_splash);
    EXPECT_EQ(splash->GetState(), cGameForm::kDisappear);
    EXPECT_FLOAT_EQ(splash->GetProgress(), 2.0f);
    EXPECT_NEAR(splash->GetMotionTime("loading"), 2.0f, 1e-4f);
    EXPECT_TRUE(RunToTheEnd());
    EXPECT_EQ(std::count(m_journal.begin(), m_journal.end(), "loading done"), 1);
}

TEST_F(SplashTest, MissingScenesPassTheTurnOnAtOnceAndStillComplete)
{
    // No logo scenes, no "game_loading": empty forms, a clip of no length.
    cTestSplash* splash = Make();
    std::vector<cObjectRef<cLogoForm>> logos = splash->GetLogos();
    Step(0.05f);  // the first logo reaches "working", hides, and the second shows
    EXPECT_EQ(logos[1]->GetState(), cGameForm::kDisappear);
    EXPECT_EQ(logos[0]->GetState(), cGameForm::kAppear);
    Step(0.05f);
    EXPECT_EQ(logos[0]->GetState(), cGameForm::kDisappear);
    EXPECT_EQ(splash->GetState(), cGameForm::kAppear);
    for (int frame = 0; frame < 5; ++frame)
        Step(0.05f);
    EXPECT_EQ(splash->GetState(), cGameForm::kWorking) << "working until loaded";
    EXPECT_FLOAT_EQ(splash->GetDuration(), 0.0f);
    EXPECT_FALSE(std::isnan(splash->GetProgress()));
    Grant(1);
    ASSERT_TRUE(WaitUntil([splash] { return splash->IsLoadingDone(); }, "the loading done"));
    EXPECT_TRUE(RunToTheEnd());
    EXPECT_EQ(m_journal.back(), "on_complete loading");
}

TEST_F(SplashTest, ACloseWhileLoadingStopsTheWorkerAfterItsStepDeletesTheSplashAndQuits)
{
    AddLogo("Corvane_logo", 5.0f);
    AddLogo("brindles_logo", 5.0f);
    m_plan.total = 3;
    m_plan.stepTime = 50ms;
    cTestSplash* splash = Make();
    const cThread* worker = &splash->GetWorker();
    std::vector<cObjectRef<cLogoForm>> logos = splash->GetLogos();
    Step(0.05f);
    Grant(1);
    ASSERT_TRUE(WaitUntil([this] { return m_plan.started.load() == 1; }, "the first loading step started"));
    cWindowMessage close;
    close.m_type = WINDOW_MSG_CLOSE;
    GetApplication()->HandleMessage(close);
    EXPECT_EQ(m_plan.ended.load(), 1) << "the running step ended first";
    EXPECT_EQ(m_plan.started.load(), 1);
    EXPECT_FALSE(m_splash);
    EXPECT_FALSE(IsListed(worker));
    EXPECT_TRUE(GetApplication()->IsQuitRequested());
    for (const cObjectRef<cLogoForm>& logo : logos) {
        ASSERT_TRUE(logo);
        EXPECT_TRUE(logo->IsPendingDelete());
    }
    EXPECT_EQ(logos[0]->GetOwner(), nullptr);
    EXPECT_EQ(logos[1]->GetOwner(), logos[0].Get());
    // The first logo's owner is gone: its end shows nothing and writes nowhere.
    logos[0]->Hide();
    logos[0]->SelectState(cGameForm::kDone);
    Step(0.05f);
    for (const cObjectRef<cLogoForm>& logo : logos)
        EXPECT_FALSE(logo);
}

TEST_F(SplashTest, SkippingALogoWithoutClipsStartsItsDisappearanceAtItsBeginning)
{
    AddXmlScene("still", "<m><object name=\"part\"/></m>");
    auto* owner = new cGameForm("owner", Root());
    auto* logo = new cLogoForm({"still", ""}, owner);
    logo->Show();
    for (int frame = 0; frame < 4; ++frame)
        Step(0.1f);
    EXPECT_EQ(logo->GetState(), cGameForm::kWorking) << "no clip ends its working";
    // The click's pass ends it at once: without a "disappear" clip it is done in the same update.
    Step(0.0f, true);
    EXPECT_EQ(logo->GetState(), cGameForm::kDone);
    EXPECT_FALSE(std::isnan(logo->GetMotionTime("disappear")));
    EXPECT_TRUE(owner->IsOpen());
}

TEST_F(SplashTest, ALogoWhoseOwnerIsGoneEndsWithoutIt)
{
    AddLogo("alone", 0.1f);
    auto* owner = new cGameForm("owner", nullptr);
    auto* logo = new cLogoForm({"alone", ""}, owner);
    cObjectRef<cLogoForm> alive(logo);
    EXPECT_EQ(LogoEnd(owner), "false");
    delete owner;
    EXPECT_EQ(logo->GetOwner(), nullptr);
    logo->Show();
    for (int frame = 0; frame < 20 && logo->GetState() != cGameForm::kDone; ++frame)
        Step(0.05f);
    EXPECT_EQ(logo->GetState(), cGameForm::kDone);
    ASSERT_TRUE(alive);
}
