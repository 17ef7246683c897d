// The game's loading steps under the splash: what each step leaves behind, on the worker of the
// stand-in splash and alone, and the close handler they install once loading is done.

#include <gtest/gtest.h>

#include <string>

#include "engine/objects/game_camera.h"
#include "engine/objects/game_emitter.h"
#include "engine/objects/loading_thread.h"
#include "engine/objects/message_boxes.h"
#include "engine/objects/object_manager.h"
#include "game/core/game_main_form.h"
#include "game/core/location_form.h"
#include "game/core/scene_helpers.h"
#include "game/core/screen_manager.h"
#include "game/main/game_splash.h"
#include "game/main/game_splash_form.h"
#include "tests/game/main/game_main_test_support.h"
#include "tests/support/particle_builders.h"
#include "tests/support/sound_builders.h"

namespace {

// Writes the resources that the loading steps pick up and holds the check both tests share. One
// test runs the steps by hand, the other lets the started game run them.
class GameSplashTest : public cGameMainTest {
protected:
    void SetUp() override
    {
        cGameMainTest::SetUp();
        // GTEST_SKIP in the base leaves only the base's SetUp, so without this check the rest
        // would go on in a skipped test.
        if (IsSkipped())
            return;
        // Both sounds share the same bytes; ExpectLoaded tells them apart by resource name alone.
        const std::string wav = sound_builder::Wav(sound_builder::cFmt(), std::string(400, '\0'));
        WriteRoot("data/window.wav", wav);
        WriteRoot("data/close_window.wav", wav);
        WriteRoot("data/ispy_complete.rscene", "<m><object name=\"complete_frame\"/></m>");
        WriteRoot("data/loading.rscene", "<m><object name=\"spinner\"/></m>");
        particle_builders::cDefinitionBytes trail;
        trail.emitterTracks = {{9, 0, 0, {{0.0f, 10.0f}, {1.0f, 10.0f}}}};
        WriteRoot("data/i_spy_trail.emitter", particle_builders::EmitterFile({trail}, "", "i_spy_trail", 0));
        // An empty location for "-location hall", with a "startup" state that does nothing.
        WriteRoot("data/hall.rscene", "<m><object name=\"hall\"/></m>");
        WriteRoot("data/hall.xml", "<r><s name=\"startup\"/></r>");
    }
    void TearDown() override
    {
        // The game is shut down before the base resets m_main and destroys the singletons. In a
        // skipped test m_main is still null.
        if (m_main)
            m_main->ShutDown();
        cGameMainTest::TearDown();
    }

    // What the ten steps leave once the main thread has taken their requests.
    void ExpectLoaded(const cEmitterHolder& holder)
    {
        // The casts give the list one element type, since the getters return different box
        // classes. A failed ASSERT in this method ends only the method, and the calling test runs
        // on.
        for (cMessageBox* box : {static_cast<cMessageBox*>(GetOkBox()), static_cast<cMessageBox*>(GetYesNoBox()),
                                 static_cast<cMessageBox*>(GetEditBox())}) {
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(box->m_showSound);
            EXPECT_EQ(box->m_showSound->GetName(), "window");
            ASSERT_TRUE(box->m_hideSound);
            EXPECT_EQ(box->m_hideSound->GetName(), "close_window");
        }
        cGameForm* effect = GetScreenManager()->GetEffectForm();
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->GetParent(), GetObjectManager()->GetDefaultCamera());
        // The completion object is there but hidden, with the content of ispy_complete.rscene
        // below it.
        cGameObject* completion = effect->FindChild("cach");
        ASSERT_NE(completion, nullptr);
        EXPECT_FALSE(completion->IsVisible());
        EXPECT_NE(completion->FindChild("complete_frame"), nullptr);

        // The trail is held by the holder alone: it has no parent and is hidden, yet its emitter
        // is already loaded.
        ASSERT_EQ(holder.GetEmitters().size(), 1u);
        auto* trail = dynamic_cast<cGameEmitter*>(holder.GetEmitters()[0]);
        ASSERT_NE(trail, nullptr);
        EXPECT_EQ(trail->GetName(), "emitter");
        EXPECT_FALSE(trail->IsVisible());
        EXPECT_EQ(trail->GetParent(), nullptr);
        EXPECT_NE(trail->GetEmitterRenderObject().GetEmitter(), nullptr);

        cGameForm* loading = cLoadingThread::GetLoadingForm();
        ASSERT_NE(loading, nullptr);
        EXPECT_EQ(loading->GetName(), "loading");
        EXPECT_EQ(loading->GetParent(), GetObjectManager()->GetDefaultCamera());
        EXPECT_NE(loading->FindChild("spinner"), nullptr);
        EXPECT_EQ(GetScreenManager()->GetPreloadCalls(), 3);
    }
};

TEST_F(GameSplashTest, TenStepsEachAddATenthAndTheMainThreadTakesWhatTheyMade)
{
    ASSERT_TRUE(Start("-empty"));  // no splash: these steps are the only ones
    // Declared before the steps that are given it, so it is destroyed after them.
    cEmitterHolder holder;
    cGameSplashSteps steps(holder);
    EXPECT_FLOAT_EQ(steps.GetProgress(), 0.0f);
    // Progress is the share of steps done, so after step 3 it reads 0.3.
    for (int step = 1; step <= 10; ++step) {
        EXPECT_TRUE(steps.LoadStep()) << step;
        EXPECT_FLOAT_EQ(steps.GetProgress(), step / 10.0f) << step;
    }
    // Calls past the tenth return false and leave progress at 1.0 instead of going on to 1.1.
    for (int more = 0; more < 3; ++more) {
        EXPECT_FALSE(steps.LoadStep());
        EXPECT_FLOAT_EQ(steps.GetProgress(), 1.0f);
    }
    // Nothing of the live scene was touched by the steps themselves.
    EXPECT_EQ(cLoadingThread::GetLoadingForm(), nullptr);
    // The box itself may exist already; only its show sound must not be set yet.
    EXPECT_FALSE(GetOkBox() != nullptr && GetOkBox()->m_showSound);
    // A single frame on the main thread is enough to apply what all ten steps left.
    Frame();
    ExpectLoaded(holder);
}

TEST_F(GameSplashTest, TheSplashLoadsTheGameWhileItShowsThenAWindowCloseQuits)
{
    ASSERT_TRUE(Start("-location hall"));
    // While it loads, a close goes through the splash itself.
    ASSERT_NE(m_main->GetSplash(), nullptr);
    ASSERT_TRUE(GetApplication()->GetCloseHandler());
    // The handler's target shows who would take a close at this point: the splash, not yet the
    // handler installed after loading.
    EXPECT_EQ(GetApplication()->GetCloseHandler().Get()->GetTarget(), static_cast<void*>(m_main->GetSplash()));

    // The loading form shows while the first location builds, and goes once it is there.
    bool loadingShown = false;
    // The condition is polled between frames, so it also serves to notice the loading form. The
    // flag stays set once the form was seen open, as the form may be gone by the time "hall"
    // works.
    ASSERT_TRUE(FramesUntil([&loadingShown] {
        if (cGameForm* loading = cLoadingThread::GetLoadingForm(); loading != nullptr && loading->IsOpen())
            loadingShown = true;
        GameMainForm* game = GetGameMainForm();
        cLocationForm* hall = game != nullptr ? game->GetLocation() : nullptr;
        return hall != nullptr && hall->GetName() == "hall" && hall->GetState() == cGameForm::kWorking;
    }));
    EXPECT_TRUE(loadingShown);
    EXPECT_FLOAT_EQ(m_main->GetSplashSteps().GetProgress(), 1.0f);
    // Here the emitters sit in the game's own holder, filled by the steps the splash ran.
    ExpectLoaded(m_main->GetEmitterHolder());
    // The location can be working while the loading form is still open, so its closing gets a wait
    // of its own.
    ASSERT_TRUE(FramesUntil([] { return !cLoadingThread::GetLoadingForm()->IsOpen(); }));

    ASSERT_TRUE(GetApplication()->GetCloseHandler());
    // Checked before the close is injected, so that the request seen after the frame can only come
    // from that close.
    EXPECT_FALSE(GetApplication()->IsQuitRequested());
    m_window->InjectClose();
    Frame();
    EXPECT_TRUE(GetApplication()->IsQuitRequested());
    EXPECT_TRUE(m_window->IsCreated()) << "the window stays until the loop ends";
}

}  // namespace
