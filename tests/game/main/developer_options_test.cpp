// The developer options of the command line, run on a started game: the first word decides.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/win32_application.h"
#include "engine/objects/cursor_set.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/game_form.h"
#include "engine/objects/object_manager.h"
#include "engine/profiles/profile_manager.h"
#include "game/core/game_profile.h"
#include "game/core/minigame_registry.h"
#include "game/core/scene_form.h"
#include "tests/game/main/game_main_test_support.h"

namespace {

class DeveloperOptionsTest : public cGameMainTest {
protected:
    void SetUp() override
    {
        cGameMainTest::SetUp();
        if (IsSkipped())
            return;
        WriteRoot("data/scenes/m.rscene", "<m><object name=\"part\"/></m>");
        WriteRoot("data/scenes/sc.rscene", "<m><object name=\"shot\"/></m>");
        WriteRoot("data/scenes/location_2_3.rscene", "<m><object name=\"location_2_3\"/></m>");
        ASSERT_TRUE(Start());
    }
    bool Apply(const std::vector<std::string>& words)
    {
        return TheGame().ApplyCommandLineOptions(words, m_splash);
    }
    cGameObject* Shown(const std::string& name)
    {
        return GetObjectManager()->GetDefaultCamera()->FindChild(name);
    }
    static int32_t Count(const cGameProfile& profile, const std::string& item)
    {
        for (const InventoryEntry& entry : profile.m_inventory)
            if (entry.name == item)
                return entry.count;
        return 0;
    }

    tEventHandler m_splash;
};

TEST_F(DeveloperOptionsTest, LocationMakesATestProfileWithItsItemsAndEndsTheSplashInTheGame)
{
    ASSERT_EQ(GetCurrentProfile(), nullptr);
    EXPECT_FALSE(Apply({"-location", "location_2_3", "-inv", "a", "b", "-x"}));
    cGameProfile* profile = GetCurrentGameProfile();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(GetProfileManager()->GetCurrentProfileName(), L"Test");
    EXPECT_EQ(Count(*profile, "a"), 1);
    EXPECT_EQ(Count(*profile, "b"), 1);
    EXPECT_EQ(Count(*profile, "-x"), 0);
    EXPECT_EQ(profile->m_inventory.size(), 2u);
    EXPECT_EQ(TheGame().GetStartLocation(), "location_2_3");
    EXPECT_TRUE(m_splash);

    // With a profile: the same one, reset to a new game.
    profile->ChangeInventoryCount("old", 1);
    profile->SetCurrentLocation("hall");
    EXPECT_FALSE(Apply({"-location", "location_2_3"}));
    EXPECT_EQ(GetCurrentGameProfile(), profile);
    EXPECT_TRUE(profile->m_inventory.empty());
    EXPECT_EQ(profile->GetCurrentLocation(), "");
}

// The player made for the start takes the run's settings, not a new player's defaults: they
// would replace the saved ones at exit, the screen mode first.
TEST_F(DeveloperOptionsTest, TheTestProfileKeepsTheSettingsTheRunHas)
{
    cSettings* settings = GetSettings();
    settings->SetValue("video.widescreen", "true");
    settings->SetValue("music_volume", "0.3");
    settings->SetValue("system_cursor", "true");
    ASSERT_EQ(GetCurrentProfile(), nullptr);
    EXPECT_FALSE(Apply({"-location", "location_2_3"}));
    ASSERT_NE(GetCurrentGameProfile(), nullptr);
    std::string value;
    settings->GetValue("video.widescreen", value);
    EXPECT_EQ(value, "true");
    settings->GetValue("music_volume", value);
    EXPECT_FLOAT_EQ(std::stof(value), 0.3f);
    settings->GetValue("system_cursor", value);
    EXPECT_EQ(value, "true");
}

TEST_F(DeveloperOptionsTest, AMinigameIsShownWhenRegistered)
{
    GetMinigameFactory()->Register("puzzle", [](const std::string& name, cGameObject* parent) {
        return new MinigameBase(name, parent);
    });
    EXPECT_TRUE(Apply({"-minigame", "puzzle"}));
    auto* minigame = dynamic_cast<MinigameBase*>(Shown("puzzle"));
    ASSERT_NE(minigame, nullptr);
    EXPECT_EQ(minigame->GetState(), cGameForm::kAppear);
    GetObjectManager()->GetRoot()->UpdateEffectiveFlags(false, false);
    const cVector3 place = minigame->GetTransform().m_worldMatrix.GetTranslation();
    EXPECT_FLOAT_EQ(place.x, 0.0f);
    EXPECT_FLOAT_EQ(place.y, 0.0f);
    EXPECT_FLOAT_EQ(place.z, -500.0f);
    EXPECT_FALSE(m_splash);
}

TEST_F(DeveloperOptionsTest, FormMovieEmptyAndLoadShowWhatTheyNameAndSayWhetherTheSplashRuns)
{
    EXPECT_TRUE(Apply({"-form", "m", "-play"}));
    auto* form = dynamic_cast<cGameForm*>(Shown("m"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetState(), cGameForm::kAppear);
    EXPECT_NE(form->FindChild("part"), nullptr);
    EXPECT_EQ(form->GetAnimationName(), "");

    EXPECT_TRUE(Apply({"-form", "no_such_scene"}));  // an empty form
    EXPECT_NE(Shown("no_such_scene"), nullptr);
    EXPECT_TRUE(Apply({"-empty"}));
    EXPECT_FALSE(Apply({"-load"}));
    EXPECT_FALSE(m_splash) << "no profile to load";
    EXPECT_EQ(GetCurrentProfile(), nullptr);
}

TEST_F(DeveloperOptionsTest, MovieShowsTheSceneFormWithTheEnginesCursor)
{
    GetCursorSet()->SetCursor("hand");
    EXPECT_TRUE(Apply({"-movie", "sc"}));
    auto* form = dynamic_cast<cSceneForm*>(Shown("sc"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetState(), cGameForm::kAppear);
    EXPECT_TRUE(form->IsPopupOpen());
    EXPECT_NE(form->FindChild("shot"), nullptr);
    EXPECT_EQ(GetObjectManager()->GetModalTop(), form);
    // No game screen, so no game cursor: the engine's cursors take the request.
    EXPECT_EQ(GetCursorSet()->GetRequestedName(), "cursor");
    // Nothing of this scene plays "main": it ends at once, and with it the program, as nothing is
    // left on screen.
    EXPECT_FALSE(GetApplication()->IsQuitRequested());
    EXPECT_TRUE(FramesUntil([] { return GetApplication()->IsQuitRequested(); }));
    EXPECT_FALSE(form->IsOpen());
}

// A minigame, scene or location that is not there (or not named), or a form not named: said in
// the log, and the program ends at once, as for a fatal error, before anything is reset or saved
// (no player is made either).
TEST_F(DeveloperOptionsTest, AMissingMinigameSceneOrLocationEndsTheRunAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"-minigame", "puzzle"}, "\"-minigame\": there is no minigame \"puzzle\""},
        {{"-minigame"}, "\"-minigame\": there is no minigame \"\""},
        {{"-movie", "no_such_scene"}, "\"-movie\": there is no scene \"no_such_scene\" to show"},
        {{"-movie"}, "\"-movie\": there is no scene \"\" to show"},
        {{"-location", "no_such_place", "-inv", "a"}, "\"-location\": there is no location \"no_such_place\""},
        {{"-location"}, "\"-location\": there is no location \"\""},
        {{"-location", ""}, "\"-location\": there is no location \"\""},
        {{"-form"}, "\"-form\": no form named"},
    };
    for (const auto& [words, said] : cases) {
        EXPECT_EXIT(
            {
                GetLog()->SetStderr(true);
                Apply(words);
            },
            ::testing::ExitedWithCode(3), ::testing::HasSubstr(said))
            << words[0];
    }
    EXPECT_FALSE(m_home.Exists(ProfileFolder() + "84101115116.profile")) << "the player \"Test\" was written";
    EXPECT_FALSE(m_home.Exists(ProfileFolder() + "profiles.data"));
}

TEST_F(DeveloperOptionsTest, OnlyTheFirstWordDecides)
{
    EXPECT_FALSE(Apply({}));
    EXPECT_FALSE(Apply({"-loc", "en", "-empty"}));
    EXPECT_FALSE(Apply({"-Empty"}));
    EXPECT_FALSE(Apply({"-loc", "en", "-location", "x"}));
    EXPECT_EQ(GetCurrentProfile(), nullptr);
    EXPECT_FALSE(m_splash);
}

} // namespace
