// The screens: switches under the fade, forms built by loaders and attached on the main thread,
// the guide over the game, the splash's preloading and the frozen logic of a switch.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/settings.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/game_form.h"
#include "engine/profiles/profile_manager.h"
#include "engine/render/graphics.h"
#include "game/core/closable_form.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/neighbour_seams.h"
#include "game/core/screen_fade.h"
#include "game/core/screen_forms.h"
#include "game/core/screen_manager.h"
#include "tests/game/core/screen_test_support.h"
#include "tests/support/busy_workers.h"

namespace {

// Plain forms, as the default builds them, that note the closing handlers the manager hands
// them and the threads they were built on.
struct cClosableForms : cScreenForms {
    cGameForm* CreateMenuForm(int32_t screen, const std::string& name) override
    {
        builtOn.push_back(std::this_thread::get_id());
        return cScreenForms::CreateMenuForm(screen, name);
    }
    void SetCloseHandler(cGameForm* form, const tEventHandler& handler) override
    {
        closers[form->GetName()] = handler;
    }
    void Close(const std::string& name) { closers[name].Invoke(nullptr); }

    std::map<std::string, tEventHandler> closers;
    std::vector<std::thread::id> builtOn;
};

// The extras as a closable form from "extra_content"; the rest, and the close handler, as the
// default gives them.
struct cClosableExtras : cScreenForms {
    cGameForm* CreateMenuForm(int32_t screen, const std::string& name) override
    {
        if (screen == cScreenManager::kExtraContent)
            return new cClosableForm(name, nullptr, "extra_content");
        return cScreenForms::CreateMenuForm(screen, name);
    }
};

struct cDeletions {
    void OnDeleted(cGameObject*) { ++count; }
    int count = 0;
};

// The game form's label is the last thing its constructor makes: it says when the loader has
// built the form, and when the form is gone.
struct cWatchedLabel : cInGameTextLabel {
    explicit cWatchedLabel(std::atomic<bool>& deleted) : m_deleted(deleted) {}
    ~cWatchedLabel() override { m_deleted.store(true); }
    std::atomic<bool>& m_deleted;
};

struct cWatchedCompanions : cInGameCompanions {
    std::unique_ptr<cInGameTextLabel> MakeTextLabel() override
    {
        built.store(true);
        return std::make_unique<cWatchedLabel>(deleted);
    }
    std::atomic<bool> built{false};
    std::atomic<bool> deleted{false};
};

class ScreenManagerTest : public cScreenStageTest {
protected:
    void SetUp() override
    {
        cScreenStageTest::SetUp();
        if (IsSkipped())
            return;
        WriteScene("rt_screen_fade", EffectScene("fade", "0.3"));
        WriteScene("mainmenu", "<m><object name=\"picture\"/></m>");
        SetScreenForms(&m_forms);
        GetScreenFade();
    }
    void TearDown() override
    {
        if (cScreenManager::IsCreated())
            GetScreenManager()->StopLoaders();
        SetInGameCompanions(nullptr);
        SetScreenForms(nullptr);
        cScreenStageTest::TearDown();
    }

    // One frame in the game's order: scene, fade, screens, draw.
    void Frame(float dt = 0.1f)
    {
        GetObjectManager()->Update(dt);
        GetScreenFade()->Update();
        GetScreenManager()->Update();
        GetGraphics()->BeginFrame();
        GetObjectManager()->Render();
        GetGraphics()->EndFrame(nullptr);
    }
    // Frames until `done`, at most 400 (loaders run on their own threads: the frames one works
    // beside are not counted; one that stays busy is a hang, CountedFramesUntil).
    bool FramesUntil(const std::function<bool()>& done,
                     const std::source_location& where = std::source_location::current())
    {
        return CountedFramesUntil(done, [this] { Frame(); }, 400, IsLoader, where);
    }
    // The splash's preloading on a worker, as the splash runs it.
    void Preload()
    {
        std::thread worker([] {
            for (int i = 0; i < 3; ++i)
                GetScreenManager()->PreloadStep();
        });
        worker.join();
    }
    cGameForm* Form(int32_t screen) { return GetScreenManager()->GetSlot(screen).GetForm(); }
    bool Idle() const { return !GetScreenManager()->IsSwitching(); }

    cClosableForms m_forms;
    cWatchedCompanions m_companions;
};

TEST_F(ScreenManagerTest, PreloadBuildsTheEffectFormAndTheMenuThenNothing)
{
    cScreenManager* screens = GetScreenManager();
    std::thread worker([screens] {
        EXPECT_FALSE(screens->PreloadStep());
        EXPECT_FALSE(screens->PreloadStep());
        EXPECT_TRUE(screens->PreloadStep());
        EXPECT_TRUE(screens->PreloadStep());  // a fourth builds nothing
    });
    worker.join();
    ASSERT_EQ(m_forms.builtOn.size(), 1u);
    EXPECT_NE(m_forms.builtOn[0], std::this_thread::get_id());
    cGameForm* effect = screens->GetEffectForm();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetState(), cGameForm::kAppear);
    EXPECT_TRUE(effect->m_stayWorking);
    cGameForm* menu = Form(cScreenManager::kMainMenu);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->IsVisible());  // built, not shown
    EXPECT_FALSE(screens->GetSlot(cScreenManager::kMainMenu).IsCreating());
    Frame();
    EXPECT_EQ(effect->GetParent(), GetObjectManager()->GetDefaultCamera());
    EXPECT_EQ(menu->GetParent(), GetObjectManager()->GetDefaultCamera());
    EXPECT_NE(menu->FindChild("picture"), nullptr);
}

TEST_F(ScreenManagerTest, FromTheMenuToTheGameAndBack)
{
    Preload();
    cScreenManager* screens = GetScreenManager();
    EXPECT_EQ(screens->SwitchTo(cScreenManager::kMainMenu), 1);  // no screen yet: opens at once
    EXPECT_EQ(screens->SwitchTo(cScreenManager::kMainMenu), 0);
    cGameForm* menu = Form(cScreenManager::kMainMenu);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetState(), cGameForm::kAppear);
    ASSERT_TRUE(FramesUntil([&] { return screens->IsMainMenuWorking(); }));

    cDeletions deletions;
    screens->GetSlot(cScreenManager::kMainMenu).SetDeletedCallback(MakeCallback(&deletions, &cDeletions::OnDeleted));
    screens->StartGame("location_1_1");
    screens->ShowMainMenu();  // during the switch: ignored
    EXPECT_TRUE(screens->IsSwitching());
    EXPECT_EQ(screens->GetCurrentScreen(), cScreenManager::kGame);
    std::vector<int32_t> states{GetScreenFade()->GetState()};
    ASSERT_TRUE(FramesUntil([&] {
        if (states.back() != GetScreenFade()->GetState())
            states.push_back(GetScreenFade()->GetState());
        return Form(cScreenManager::kGame) != nullptr && Idle();
    }));
    EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 3, 0}));
    EXPECT_EQ(Form(cScreenManager::kMainMenu), nullptr);
    Frame();
    EXPECT_EQ(deletions.count, 1);
    GameMainForm* game = GetGameMainForm();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game, Form(cScreenManager::kGame));
    EXPECT_EQ(game->GetName(), "game_main_form");
    EXPECT_EQ(game->GetParent(), GetObjectManager()->GetDefaultCamera());
    EXPECT_TRUE(game->IsOpen());
    EXPECT_EQ(game->GetLocation(), nullptr);
    EXPECT_FALSE(game->IsBusy());

    // Leaving waits for the form to have left, then rebuilds the menu on a loader.
    const size_t built = m_forms.builtOn.size();
    screens->ShowMainMenu();
    EXPECT_TRUE(game->IsBusy());
    EXPECT_EQ(game->GetLeaveState(), GameMainForm::kMembersReleased);
    ASSERT_TRUE(FramesUntil([&] { return Idle() && Form(cScreenManager::kMainMenu) != nullptr; }));
    EXPECT_EQ(GetGameMainForm(), nullptr);
    EXPECT_EQ(Form(cScreenManager::kGame), nullptr);
    ASSERT_EQ(m_forms.builtOn.size(), built + 1);
    EXPECT_NE(m_forms.builtOn.back(), std::this_thread::get_id());
    EXPECT_EQ(screens->GetCurrentScreen(), cScreenManager::kMainMenu);
}

TEST_F(ScreenManagerTest, OverlaysReturnWhereTheyWereOpenedFrom)
{
    Preload();
    cScreenManager* screens = GetScreenManager();
    screens->ShowMainMenu();
    // Extras from the menu go back to the menu.
    screens->ShowExtraContent();
    ASSERT_TRUE(FramesUntil([&] { return Idle() && Form(cScreenManager::kExtraContent) != nullptr; }));
    cGameForm* extras = Form(cScreenManager::kExtraContent);
    EXPECT_FALSE(extras->m_deleteOnClose);
    ASSERT_EQ(m_forms.closers.count("extra_content"), 1u);
    m_forms.Close("extra_content");
    ASSERT_TRUE(FramesUntil([&] { return Idle() && Form(cScreenManager::kMainMenu) != nullptr; }));
    EXPECT_EQ(screens->GetCurrentScreen(), cScreenManager::kMainMenu);
    // Kept for the run, hidden; opened again it is the same form.
    EXPECT_EQ(Form(cScreenManager::kExtraContent), extras);
    EXPECT_FALSE(extras->IsOpen());
    const size_t built = m_forms.builtOn.size();
    screens->ShowExtraContent();
    ASSERT_TRUE(FramesUntil([&] { return Idle() && extras->IsOpen(); }));
    EXPECT_EQ(Form(cScreenManager::kExtraContent), extras);
    EXPECT_EQ(m_forms.builtOn.size(), built) << "nothing built again";
    m_forms.Close("extra_content");
    ASSERT_TRUE(FramesUntil([&] { return Idle() && Form(cScreenManager::kMainMenu) != nullptr; }));

    // The guide opened from the game as a screen goes back to the game.
    screens->StartGame("location_1_1");
    ASSERT_TRUE(FramesUntil([&] { return Idle() && GetGameMainForm() != nullptr; }));
    screens->ShowStrategyGuide(false);
    ASSERT_TRUE(FramesUntil([&] { return Idle() && Form(cScreenManager::kStrategyGuide) != nullptr; }));
    EXPECT_TRUE(screens->IsStrategyGuideOpen());
    m_forms.Close("strategy_guide");
    ASSERT_TRUE(FramesUntil([&] { return Idle() && GetGameMainForm() != nullptr; }));
    EXPECT_EQ(screens->GetCurrentScreen(), cScreenManager::kGame);

    // Over the game, the menu call only closes the guide; the game stays.
    GameMainForm* game = GetGameMainForm();
    screens->ShowStrategyGuide(true);
    EXPECT_EQ(screens->GetOverlay(), cScreenManager::kStrategyGuide);
    EXPECT_FALSE(screens->IsStrategyGuideOpen());
    ASSERT_TRUE(FramesUntil([&] { return Form(cScreenManager::kStrategyGuide) != nullptr; }));
    cGameForm* guide = Form(cScreenManager::kStrategyGuide);
    EXPECT_EQ(screens->SwitchTo(cScreenManager::kMainMenu), 0);
    EXPECT_EQ(screens->GetOverlay(), 0);
    EXPECT_FALSE(screens->IsSwitching());
    EXPECT_EQ(guide->GetState(), cGameForm::kDisappear);
    EXPECT_EQ(GetGameMainForm(), game);
    EXPECT_EQ(screens->GetCurrentScreen(), cScreenManager::kGame);
    ASSERT_TRUE(FramesUntil([&] { return !guide->IsOpen(); }));
    EXPECT_EQ(Form(cScreenManager::kStrategyGuide), guide) << "kept for the run";
}

TEST_F(ScreenManagerTest, AClosableScreenClosedByItsCloseShowsTheMenuAgain)
{
    cClosableExtras forms;
    SetScreenForms(&forms);
    WriteScene("extra_content", "<m><button name=\"close\"/></m>");
    Preload();
    cScreenManager* screens = GetScreenManager();
    screens->ShowMainMenu();
    ASSERT_TRUE(FramesUntil([&] { return Idle() && Form(cScreenManager::kMainMenu) != nullptr; }));
    screens->ShowExtraContent();
    ASSERT_TRUE(FramesUntil([&] { return Idle() && Form(cScreenManager::kExtraContent) != nullptr; }));
    auto* extras = dynamic_cast<cClosableForm*>(Form(cScreenManager::kExtraContent));
    ASSERT_NE(extras, nullptr);
    ASSERT_TRUE(extras->GetCloseCallback());
    EXPECT_EQ(screens->GetCurrentScreen(), cScreenManager::kExtraContent);

    extras->FindChild("close")->FireEvent("on_click");
    ASSERT_TRUE(FramesUntil([&] {
        return Idle() && !extras->IsOpen() && Form(cScreenManager::kMainMenu) != nullptr;
    }));
    EXPECT_EQ(screens->GetCurrentScreen(), cScreenManager::kMainMenu);
    EXPECT_TRUE(Form(cScreenManager::kMainMenu)->IsOpen());
}

TEST_F(ScreenManagerTest, LogicIsFrozenDuringASwitchUnlessTheScriptSaysFalse)
{
    setenv("XDG_DATA_HOME", (m_dir.Path() + "/user").c_str(), 1);
    m_dir.WriteFile("engine/.keep", "");
    GetSettings()->SetValue("engine_directory", m_dir.EnginePath() + "\\engine");
    cScreenManager* screens = GetScreenManager();
    EXPECT_FALSE(screens->IsGameLogicFrozen());
    Preload();
    screens->ShowMainMenu();
    ASSERT_TRUE(FramesUntil([&] { return Idle() && screens->IsMainMenuWorking(); }));
    screens->StartGame("location_1_1");  // no profile: logged, the game still opens
    ASSERT_TRUE(screens->IsSwitching());
    EXPECT_TRUE(screens->IsGameLogicFrozen());

    GetProfileManager()->Init(CreateGameProfile, nullptr, 12, 1);
    GetProfileManager()->CreateProfile(L"Anna");
    GetProfileManager()->SelectProfile(L"Anna");
    cGameProfile* profile = GetCurrentGameProfile();
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(screens->IsGameLogicFrozen());  // absent
    EXPECT_EQ(profile->FindVariable("global.logic_freezed"), "");  // and not created by asking
    for (const char* value : {"False", "true", "", "false "}) {
        profile->GetVariable("global.logic_freezed") = value;
        EXPECT_TRUE(screens->IsGameLogicFrozen()) << value;
    }
    profile->GetVariable("global.logic_freezed") = "false";
    EXPECT_FALSE(screens->IsGameLogicFrozen());
    ASSERT_TRUE(FramesUntil([&] { return Idle(); }));
    profile->GetVariable("global.logic_freezed") = "true";
    EXPECT_FALSE(screens->IsGameLogicFrozen());  // no switch

    // An empty name is refused and logged; the profile keeps its location.
    const std::string before = profile->GetCurrentLocation();
    m_log.clear();
    screens->StartGame("");
    EXPECT_EQ(profile->GetCurrentLocation(), before);
    EXPECT_TRUE(Logged("Empty location"));
    EXPECT_FALSE(screens->IsSwitching());  // already the game
}

TEST_F(ScreenManagerTest, AQuitDuringALoadDeletesTheUnattachedFormAndNothingSeesIt)
{
    cWatchedCompanions& companions = m_companions;
    SetInGameCompanions(&companions);
    Preload();
    cScreenManager* screens = GetScreenManager();
    screens->ShowMainMenu();
    ASSERT_TRUE(FramesUntil([&] { return screens->IsMainMenuWorking(); }));
    screens->StartGame("location_1_1");
    ASSERT_TRUE(FramesUntil([&] { return screens->GetSlot(cScreenManager::kGame).IsLoading(); }));
    // Stopped only once the loader has built the form; no frame runs meanwhile, so it is not
    // attached yet and the main thread does not see it.
    ASSERT_TRUE(WaitUntil([&companions] { return companions.built.load(); }, "the game form built on the loader"));
    EXPECT_EQ(GetGameMainForm(), nullptr);
    EXPECT_FALSE(companions.deleted.load());
    screens->StopLoaders();
    EXPECT_TRUE(companions.deleted.load());
    EXPECT_FALSE(screens->GetSlot(cScreenManager::kGame).IsLoading());
    EXPECT_FALSE(screens->GetSlot(cScreenManager::kGame).IsCreating());
    EXPECT_EQ(Form(cScreenManager::kGame), nullptr);
    Frame();
    EXPECT_EQ(GetGameMainForm(), nullptr);
    EXPECT_EQ(GetObjectManager()->GetDefaultCamera()->FindChild("game_main_form"), nullptr);
}

}  // namespace
