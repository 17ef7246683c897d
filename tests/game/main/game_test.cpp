#include "game/core/game.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/objects/cheat_manager.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/object_manager.h"
#include "engine/profiles/profile_file.h"
#include "engine/profiles/profile_manager.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/play_statistics.h"
#include "game/core/screen_manager.h"
#include "game/main/game_splash_form.h"
#include "platform/window/key_codes.h"
#include "tests/game/main/game_main_test_support.h"

namespace {

// Notes the time step of every update it gets.
class cStepProbe : public cGameObject {
public:
    explicit cStepProbe(cGameObject* parent)
        : cGameObject("step_probe", parent)
    {
    }
    void Update(float dt) override
    {
        steps.push_back(dt);
        cGameObject::Update(dt);
    }
    std::vector<float> steps;
};

class GameTest : public cGameMainTest {
protected:
    void SetUp() override
    {
        cGameMainTest::SetUp();
        if (IsSkipped())
            return;
        // The locations the tests open, each with its scene and script.
        for (const std::string name : {"location", "location_1_1"}) {
            WriteRoot("data/" + name + ".rscene", "<m><object name=\"" + name + "\"/></m>");
            WriteRoot("data/" + name + ".xml", "<r><s name=\"startup\"/></r>");
        }
        ASSERT_TRUE(Start());
        m_probe = new cStepProbe(GetObjectManager()->GetRoot());
    }
    void TearDown() override
    {
        if (m_main)
            m_main->ShutDown();
        m_gameForm.reset();
        cGameMainTest::TearDown();
    }

    // A current profile named "Ann".
    cGameProfile* SelectProfile()
    {
        // A started location's screen may still be building on its loader, which reads the
        // current player: stop it before switching players.
        if (cScreenManager::IsCreated())
            GetScreenManager()->StopLoaders();
        cProfileManager* profiles = GetProfileManager();
        EXPECT_TRUE(profiles->CreateProfile(L"Ann"));
        EXPECT_TRUE(profiles->SelectProfile(L"Ann"));
        return GetCurrentGameProfile();
    }
    // An in-game form the game sees, with a location form in its slot.
    void OpenLocation()
    {
        m_gameForm = std::make_unique<GameMainForm>("game_main_form", nullptr);
        GameMainForm::Publish(m_gameForm.get());
        m_gameForm->GetLocationSlot().Attach(new cLocationForm("location", m_gameForm.get()));
    }
    void Hold(uint8_t key, bool down) { m_window->InjectKey(key, down); }
    // The splash has handed over to the main menu.
    bool ReachMainMenu()
    {
        cScreenManager* screens = GetScreenManager();
        return FramesUntil([this, screens] {
            return screens->GetCurrentScreen() == cScreenManager::kMainMenu && !screens->IsSwitching() &&
                   m_main->GetSplash() == nullptr;
        });
    }

    cStepProbe* m_probe = nullptr;
    std::unique_ptr<GameMainForm> m_gameForm;
};

}  // namespace

TEST_F(GameTest, CheatKeysFastForwardTheGameButNotTheFrameStatistics)
{
    cGameProfile* profile = SelectProfile();
    ASSERT_NE(profile, nullptr);
    OpenLocation();
    cStatisticsRecord& record = GetPlayStatistics()->GetRecord();

    // Cheat mode off: neither key does anything.
    Hold(KEY_F1, true);
    Hold(KEY_RIGHT, true);
    Frame(0.25f);
    EXPECT_FLOAT_EQ(m_probe->steps.back(), 0.25f);
    EXPECT_FLOAT_EQ(record.mainPlayTime, 0.25f);
    EXPECT_FALSE(TheGame().IsShowingStatistics());
    Hold(KEY_F1, false);
    Hold(KEY_RIGHT, false);
    Frame(0.0f);

    GetCheatManager()->SetEnabled(true, false, false);
    // F1 held over five frames flips the display once.
    Hold(KEY_F1, true);
    for (int i = 0; i < 5; ++i)
        Frame(0.0f);
    EXPECT_TRUE(TheGame().IsShowingStatistics());
    Hold(KEY_F1, false);

    record.mainPlayTime = 0.0f;
    Hold(KEY_RIGHT, true);
    for (int i = 0; i < 3; ++i)
        Frame(0.2f);
    EXPECT_FLOAT_EQ(m_probe->steps.back(), 2.0f);
    EXPECT_FLOAT_EQ(record.mainPlayTime, 6.0f);
    // 0.85 s of real time: the statistics have not reached their first second yet.
    EXPECT_EQ(TheGame().GetStatistics().GetFramesPerSecond(), 0.0f);
    Frame(0.2f);
    EXPECT_GT(TheGame().GetStatistics().GetFramesPerSecond(), 0.0f);
}

TEST_F(GameTest, AFrameInTheBonusChapterCountsAsBonusTime)
{
    cGameProfile* profile = SelectProfile();
    ASSERT_NE(profile, nullptr);
    profile->GetVariable("global.ce_mode") = "true";
    Frame(0.1f);
    cStatisticsRecord& record = GetPlayStatistics()->GetRecord();
    EXPECT_EQ(record.bonusPlayTime, 0.0f);  // no location open
    OpenLocation();
    Frame(0.1f);
    EXPECT_FLOAT_EQ(record.bonusPlayTime, 0.1f);
    EXPECT_EQ(record.mainPlayTime, 0.0f);
}

TEST_F(GameTest, IdleStepsOnlyTheSceneWithoutTime)
{
    ASSERT_TRUE(ReachMainMenu());
    GetScreenManager()->StartGame("location_1_1");
    ASSERT_TRUE(GetScreenManager()->IsSwitching());
    const size_t before = m_probe->steps.size();
    for (int i = 0; i < 3; ++i)
        TheGame().Idle();
    ASSERT_EQ(m_probe->steps.size(), before + 3);
    EXPECT_EQ(m_probe->steps.back(), 0.0f);
    // The screens wait: without the manager's update the switch stays where it was.
    EXPECT_TRUE(GetScreenManager()->IsSwitching());
    EXPECT_EQ(GetScreenManager()->GetSlot(cScreenManager::kGame).GetForm(), nullptr);
    EXPECT_FALSE(GetScreenManager()->GetSlot(cScreenManager::kGame).IsCreating());
}

TEST_F(GameTest, ThePauseFormCoversALocationWhileTheWindowIsInactive)
{
    cPauseForm* pause = TheGame().GetPauseForm();
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->GetParent(), static_cast<cGameObject*>(GetObjectManager()->GetDefaultCamera()));

    // On the menu nothing shows.
    GetApplication()->NotifyActivation(false);
    EXPECT_EQ(pause->GetState(), cGameForm::kHidden);
    GetApplication()->NotifyActivation(true);

    OpenLocation();
    GetApplication()->NotifyActivation(false);
    EXPECT_EQ(pause->GetState(), cGameForm::kWorking);
    EXPECT_EQ(GetObjectManager()->GetModalTop(), pause);
    GetApplication()->NotifyActivation(true);
    EXPECT_EQ(pause->GetState(), cGameForm::kDisappear);
    // Done is as far as it goes: an invisible form is not updated into hidden.
    ASSERT_TRUE(FramesUntil([pause] { return !pause->IsOpen(); }));
    EXPECT_EQ(GetObjectManager()->GetModalTop(), nullptr);
}

TEST_F(GameTest, TheFirstLocationComesFromTheStartLocationTheProfileOrStartupTxt)
{
    // Without a profile the screens log the name they start the game in.
    struct cCase {
        std::string startup;  // "-" for no file
        std::string expected;
    };
    for (const cCase& c : {cCase{"-", "location_1_1"}, cCase{"", "location_1_1"},
                           cCase{"location_2_3\n", "location_2_3\n"}, cCase{std::string("loc\0x", 5), "loc"}}) {
        if (c.startup != "-")
            WriteRoot("startup.txt", c.startup);
        const std::string line = "Game started in \"" + c.expected + "\"";
        const size_t before = m_log.Count(line);
        TheGame().StartFirstLocation();
        EXPECT_EQ(m_log.Count(line), before + 1) << c.startup;
    }
    EXPECT_EQ(m_log.Count("Could not open file"), 0u);

    // The profile's own location wins over the file; a start location wins over both and decides
    // the bonus chapter.
    cGameProfile* profile = SelectProfile();
    ASSERT_NE(profile, nullptr);
    profile->SetCurrentLocation("location_4_1");
    TheGame().StartFirstLocation();
    EXPECT_EQ(profile->GetCurrentLocation(), "location_4_1");
    for (const auto& [start, ceMode] : std::vector<std::pair<std::string, std::string>>{
             {"ce_x", "true"}, {"c", "false"}, {"location_1_1", "false"}}) {
        TheGame().SetStartLocation(start);
        TheGame().StartFirstLocation();
        EXPECT_EQ(profile->GetCurrentLocation(), start);
        EXPECT_EQ(profile->FindVariable("global.ce_mode"), ceMode) << start;
        EXPECT_TRUE(TheGame().GetStartLocation().empty());
    }
}

TEST_F(GameTest, TheExitSaveWritesTheListAndSettingsWithoutAProfile)
{
    const std::string folder = ProfileFolder();
    std::remove((m_home.Path() + "/" + folder + "profiles.data").c_str());
    std::remove((m_home.Path() + "/" + folder + "VeilmarchCE.xml").c_str());
    m_main->ShutDown();
    EXPECT_TRUE(m_home.Exists(folder + "profiles.data"));
    EXPECT_TRUE(m_home.Exists(folder + "VeilmarchCE.xml"));
    const std::vector<std::string> lines = m_log.Lines();
    size_t saving = lines.size(), saved = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("Saving...") != std::string::npos)
            saving = i;
        if (lines[i].find("Saved on Exit") != std::string::npos)
            saved = i;
    }
    EXPECT_LT(saving, saved);
    EXPECT_LT(saved, lines.size());
}

// The current player deleted while a location is open (from the players' window), then the
// location left, with nobody current or with another player: nothing reads the freed record.
TEST_F(GameTest, DeletingThePlayerUnderAnOpenLocationThenLeavingItReadsNoFreedRecord)
{
    for (const bool another : {false, true}) {
        SCOPED_TRACE(another);
        ASSERT_NE(SelectProfile(), nullptr);
        OpenLocation();
        cLocationForm* location = m_gameForm->GetLocation();
        ASSERT_NE(location, nullptr);
        ASSERT_NE(location->GetProfile(), nullptr);
        Frame(0.1f);
        ASSERT_TRUE(GetProfileManager()->DeleteProfile(L"Ann"));
        if (another) {
            ASSERT_TRUE(GetProfileManager()->CreateProfile(L"Bob"));
            ASSERT_TRUE(GetProfileManager()->SelectProfile(L"Bob"));
        }
        location->Hide();
        delete location;
        EXPECT_EQ(m_gameForm->GetLocation(), nullptr);
        if (another) {
            // Bob's game holds nothing of Ann's location.
            EXPECT_EQ(GetCurrentGameProfile()->FindLocationProfile("location"), nullptr);
            ASSERT_TRUE(GetProfileManager()->DeleteProfile(L"Bob"));
        }
        GameMainForm::Publish(nullptr);
        m_gameForm.reset();
    }
}

// The display gone under a started game: Xlib ends the process with exit() from inside a frame.
// The exit handlers must not tear the live game down over static objects already destroyed.
TEST_F(GameTest, AnExitFromInsideAFrameEndsTheGameWithoutTearingItDown)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SelectProfile();
            OpenLocation();
            Frame(0.1f);
            GetLog()->SetStderr(true);
            std::exit(3);
        },
        ::testing::ExitedWithCode(1), "ending outside the game's shut-down");
}

// A full disk under the exit save: the files keep their content, one error line names them with
// the system's reason, and the save does not claim success.
TEST_F(GameTest, AFailedExitSaveNamesTheFilesAndItsReasonAndClaimsNoSuccess)
{
    cGameProfile* profile = SelectProfile();
    ASSERT_NE(profile, nullptr);
    const std::string list = m_home.ReadFile(ProfileFolder() + "profiles.data");
    const std::string player = m_home.ReadFile(ProfileFolder() + "65110110.profile");
    ASSERT_FALSE(list.empty());
    ASSERT_FALSE(player.empty());
    profile->GetVariable("global.changed") = "yes";
    SetReplaceFailureHook([](const std::string&) { return ENOSPC; });
    m_main->ShutDown();
    SetReplaceFailureHook(nullptr);
    EXPECT_EQ(m_home.ReadFile(ProfileFolder() + "profiles.data"), list);
    EXPECT_EQ(m_home.ReadFile(ProfileFolder() + "65110110.profile"), player);
    EXPECT_EQ(m_log.Count("Saved on Exit"), 0u);
    std::vector<std::string> failures;
    for (const std::string& line : m_log.Lines())
        if (line.find("The exit save failed") != std::string::npos)
            failures.push_back(line);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("65110110.profile (No space left on device), "), std::string::npos) << failures[0];
    EXPECT_NE(failures[0].find("profiles.data (No space left on device)"), std::string::npos) << failures[0];
    EXPECT_EQ(failures[0].find("VeilmarchCE.xml"), std::string::npos) << failures[0];
    EXPECT_EQ(m_log.Count("error: "), 0u);
}

// The player's file refused at loading (damaged), and the game quit before the damaged-file box
// was answered: the exit save keeps the damaged file, says so, and claims no success.
TEST_F(GameTest, AnExitSaveThatKeepsARefusedPlayerFileClaimsNoSuccess)
{
    cGameProfile* profile = SelectProfile();
    ASSERT_NE(profile, nullptr);
    const std::string file = ProfileFolder() + "65110110.profile";
    m_home.WriteFile(file, "damaged");
    profile->LoadFile(profile->GetFilePath());
    ASSERT_FALSE(profile->IsLoaded());
    m_main->ShutDown();
    EXPECT_EQ(m_home.ReadFile(file), "damaged");
    EXPECT_EQ(m_log.Count("Saved on Exit"), 0u);
    EXPECT_EQ(m_log.Count("The exit save failed; these files keep their previous content: "), 1u);
    EXPECT_EQ(m_log.Count("65110110.profile (its file could not be read when it was loaded, and is kept as it was)"), 1u);
    EXPECT_TRUE(m_home.Exists(ProfileFolder() + "profiles.data"));
}

// In the game with a profile: a plain exit stores the profile; an exit while the screens switch
// leaves its file as it was.
class GameExitTest : public GameTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GameExitTest, TheProfileIsSavedUnlessAScreenSwitchRuns)
{
    const bool switching = GetParam();
    cGameProfile* profile = SelectProfile();
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(ReachMainMenu());
    GetScreenManager()->StartGame("location_1_1");
    ASSERT_TRUE(FramesUntil([] { return GetGameMainForm() != nullptr && !GetScreenManager()->IsSwitching(); }));
    ASSERT_TRUE(profile->Save());
    const std::string file = profile->GetFilePath();
    const std::string before = [&] {
        cFileStream stream(file, 3, 2, 2);
        std::string bytes(stream.GetSize(), '\0');
        stream.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return bytes;
    }();
    profile->GetVariable("global.changed") = "yes";
    if (switching) {
        GetScreenManager()->ShowMainMenu();
        ASSERT_TRUE(GetScreenManager()->IsSwitching());
    }
    m_main->ShutDown();
    cFileStream stream(file, 3, 2, 2);
    std::string after(stream.GetSize(), '\0');
    stream.Read(after.data(), static_cast<uint32_t>(after.size()));
    if (switching)
        EXPECT_EQ(after, before);
    else
        EXPECT_NE(after, before);
}

INSTANTIATE_TEST_SUITE_P(AtExit, GameExitTest, ::testing::Bool());
