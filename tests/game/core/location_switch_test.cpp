// The game screen's location switch: the first location built on the screen's loader thread, the
// switch's states under the screen fade, the footsteps, "dollhouse", the saved profile and the
// leave of the game screen.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

#include "engine/core/stream.h"
#include "engine/core/win32_application.h"
#include "engine/core/text_convert.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_text.h"
#include "engine/objects/message_boxes.h"
#include "engine/profiles/profile_file.h"
#include "game/core/screen_manager.h"
#include "tests/game/core/location_test_support.h"

namespace {

class LocationSwitchTest : public cLocationTest {
protected:
    void SetUp() override
    {
        cLocationTest::SetUp();
        if (IsSkipped())
            return;
        WriteScene("loc_a", LocationScene("loc_a", "<object name=\"door\"/>"));
        WriteScene("loc_b", LocationScene("loc_b", "<object name=\"window\"/>"));
        WriteScene("dollhouse", LocationScene("dollhouse", "<object name=\"doll\"/>"));
        for (const char* name : {"loc_a", "loc_b", "dollhouse"})
            AddScript(name, "<r><s name=\"startup\"/></r>");
    }
    size_t Footsteps() const
    {
        return m_sounds.Count(cSoundCall::kPlaySound, "top1") + m_sounds.Count(cSoundCall::kPlaySound, "top2") +
               m_sounds.Count(cSoundCall::kPlaySound, "top3");
    }
    // Requests the switch and steps until it has ended; the switch states seen, in order.
    std::vector<int32_t> Switch(GameMainForm* game, const std::string& name)
    {
        std::vector<int32_t> states{game->GetSwitchState()};
        EXPECT_TRUE(game->RequestLocation(name, ""));
        EXPECT_FALSE(game->RequestLocation("loc_a", ""));  // a second request meanwhile is refused
        EXPECT_TRUE(FramesUntil([&] {
            if (states.back() != game->GetSwitchState())
                states.push_back(game->GetSwitchState());
            return game->GetSwitchState() == GameMainForm::kSwitchIdle && game->GetLocation() != nullptr &&
                   game->GetLocation()->GetName() == name;
        }));
        return states;
    }
};

}  // namespace

TEST_F(LocationSwitchTest, TheFirstLocationIsBuiltOnTheLoaderAndASwitchWalksItsStates)
{
    // An hour of logos, intro and menu before "Play", then the clock stands still: the first
    // location's "Switch time" counts from the game's start, not from the run's, and each switch
    // takes no time of the driven clock.
    GetApplication()->DriveClock(3600.0);
    const double play = GetApplication()->GetTime();
    cScreenManager* screens = GetScreenManager();
    screens->StartGame("loc_a");
    ASSERT_TRUE(FramesUntil([] {
        GameMainForm* game = GetGameMainForm();
        return game != nullptr && game->GetLocation() != nullptr && !game->IsBusy();
    }));
    GameMainForm* game = GetGameMainForm();
    cLocationForm* first = game->GetLocation();
    EXPECT_EQ(first->GetName(), "loc_a");
    EXPECT_NE(m_companions.m_builtOn.at("loc_a"), std::this_thread::get_id());
    EXPECT_EQ(first->GetParent(), game);
    EXPECT_EQ(first->GetState(), cGameForm::kWorking);
    EXPECT_EQ(LogCount("Switch time : "), 1u);
    EXPECT_EQ(LogCount("Switch time : 0.000000"), 1u);
    EXPECT_GE(game->GetSwitchStart(), play);

    m_sounds.Clear();
    Switch(game, "loc_b");
    ASSERT_NE(game->GetLocation(), nullptr);
    EXPECT_EQ(game->GetLocation()->GetName(), "loc_b");
    Frame();  // the attach queue places it
    EXPECT_EQ(game->GetLocation()->GetParent(), game);
    EXPECT_EQ(Variable("global.location"), "loc_b");
    EXPECT_EQ(GetCurrentGameProfile()->GetCurrentLocation(), "loc_b");
    EXPECT_EQ(Footsteps(), 1u);
    EXPECT_EQ(LogCount("Switch time : "), 2u);
    EXPECT_EQ(LogCount("Switch time : 0.000000"), 2u);

    // The saved profile names the new location.
    cGameProfile saved;
    saved.LoadFile(GetCurrentGameProfile()->GetFilePath());
    EXPECT_TRUE(saved.IsLoaded());
    EXPECT_EQ(saved.GetCurrentLocation(), "loc_b");
}

// The game form and its first location are built on the screen's loader while the main thread
// may select another profile: the loader reads no profile (the first location is taken on the
// main thread before it starts) and writes none.
TEST_F(LocationSwitchTest, TheGameLoaderLeavesTheProfilesToTheMainThread)
{
    ASSERT_TRUE(GetProfileManager()->CreateProfile(L"Bea"));
    std::atomic<bool> built{false};
    m_companions.m_onBuild = [&] { built.store(true); };
    cScreenManager* screens = GetScreenManager();
    screens->StartGame("loc_a");
    ASSERT_TRUE(FramesUntil([&] {
        // Until the loader has built the location, and once more after.
        if (GetGameMainForm() == nullptr) {
            GetProfileManager()->SelectProfile(L"Bea");
            GetProfileManager()->SelectProfile(L"Anna");
        }
        GameMainForm* game = GetGameMainForm();
        return built.load() && game != nullptr && game->GetLocation() != nullptr && !game->IsBusy();
    }));
    EXPECT_NE(m_companions.m_builtOn.at("loc_a"), std::this_thread::get_id());
    EXPECT_EQ(GetGameMainForm()->GetLocation()->GetName(), "loc_a");
    EXPECT_EQ(GetCurrentGameProfile()->GetCurrentLocation(), "loc_a");
}

namespace {

// Notes the switch state as each update finds and leaves it, and whether the old location is gone
// when the switch is ready for the next.
class cWatchedGame : public GameMainForm {
public:
    cWatchedGame() : GameMainForm("game_main_form", GetObjectManager()->GetDefaultCamera()) {}
    void Update(float dt) override
    {
        Note();
        GameMainForm::Update(dt);
        Note();
    }
    void Note()
    {
        if (m_states.back() == GetSwitchState())
            return;
        m_states.push_back(GetSwitchState());
        if (GetSwitchState() == kSwitchReady)
            m_oldGoneWhenReady = m_old.Get() == nullptr && GetLocation() == nullptr;
    }

    std::vector<int32_t> m_states{kSwitchIdle};
    cObjectRef<cGameObject> m_old;
    bool m_oldGoneWhenReady = false;
};

}  // namespace

TEST_F(LocationSwitchTest, TheSwitchWalksItsStatesAndDeletesTheOldFormInTheAttachCompletion)
{
    GetCurrentGameProfile()->SetCurrentLocation("loc_a");
    auto* game = new cWatchedGame();
    m_game = game;
    GameMainForm::Publish(game);
    game->Show();
    ASSERT_TRUE(FramesUntil([&] { return !game->IsBusy(); }));
    game->m_states = {game->GetSwitchState()};
    game->m_old = game->GetLocation();
    // The new location is built while the switch opens it.
    m_companions.m_onBuild = [game] { game->Note(); };
    Switch(game, "loc_b");
    EXPECT_EQ(game->m_states, (std::vector<int32_t>{0, 1, 3, 2, 3, 0}));
    EXPECT_TRUE(game->m_oldGoneWhenReady);
}

TEST_F(LocationSwitchTest, FootstepsNeverOverlapAndNeverLeadIntoOrOutOfTheDollhouse)
{
    GameMainForm* game = OpenGame("loc_a");
    ASSERT_TRUE(FramesUntil([&] { return !game->IsBusy(); }));
    Variable("loc_a.music") = "theme";

    // Into the dollhouse: no footstep; the location variable stays and the music is copied.
    Switch(game, "dollhouse");
    EXPECT_EQ(Footsteps(), 0u);
    EXPECT_EQ(Variable("global.location"), "loc_a");
    EXPECT_EQ(Variable("dollhouse.music"), "theme");
    // Out of it: none either.
    Switch(game, "loc_b");
    EXPECT_EQ(Footsteps(), 0u);
    EXPECT_EQ(Variable("global.location"), "loc_b");

    // One per switch, and none while one still plays (the loopback clock stands still).
    Switch(game, "loc_a");
    EXPECT_EQ(Footsteps(), 1u);
    Switch(game, "loc_b");
    EXPECT_EQ(Footsteps(), 1u);
}

TEST_F(LocationSwitchTest, AnOpenDiaryIsClosedForTheSwitchAndReopensAfterIt)
{
    GameMainForm* game = OpenGame("loc_a");
    ASSERT_TRUE(FramesUntil([&] { return !game->IsBusy(); }));
    cGameForm* diary = game->GetDiary()->GetForm();
    diary->Show();
    EXPECT_TRUE(game->IsLocationInputBlocked());  // the diary holds the location's input
    bool closedDuringTheSwitch = false;
    ASSERT_TRUE(game->RequestLocation("loc_b", ""));
    ASSERT_TRUE(FramesUntil([&] {
        closedDuringTheSwitch |= !diary->IsOpen();
        return !game->IsBusy() && game->GetLocation()->GetName() == "loc_b";
    }));
    EXPECT_TRUE(closedDuringTheSwitch);
    EXPECT_EQ(diary->GetState(), cGameForm::kWorking);
    EXPECT_TRUE(GetCurrentGameProfile()->m_diaryOpen);
}

TEST_F(LocationSwitchTest, LeavingWithoutALocationReachesStateFiveOnTheNextUpdate)
{
    GetCurrentGameProfile()->m_currentLocation.clear();
    m_game = new GameMainForm("game_main_form", GetObjectManager()->GetDefaultCamera());
    GameMainForm::Publish(m_game);
    EXPECT_EQ(m_game->GetLocation(), nullptr);
    m_game->Leave();
    EXPECT_EQ(m_game->GetSwitchState(), GameMainForm::kMembersReleased);
    EXPECT_EQ(m_game->GetGamePanel(), nullptr);
    EXPECT_FALSE(m_game->HasLeft());
    m_game->Update(0.0f);
    EXPECT_TRUE(m_game->HasLeft());
}

TEST_F(LocationSwitchTest, LeavingWithALocationSwitchesToNoneAndReleasesTheMembers)
{
    GameMainForm* game = OpenGame("loc_a");
    ASSERT_TRUE(FramesUntil([&] { return !game->IsBusy(); }));
    game->Leave();
    ASSERT_TRUE(FramesUntil([&] { return game->HasLeft(); }));
    EXPECT_EQ(game->GetLocation(), nullptr);
    EXPECT_EQ(game->GetDialogManager(), nullptr);
    EXPECT_EQ(GetCurrentGameProfile()->GetCurrentLocation(), "loc_a");
    EXPECT_EQ(m_sounds.Count(cSoundCall::kStopAllSounds), 1u);
}

// The switch stores the old location's state by an explicit call before it deletes the form; the
// record is the one its destructor stores when the form is deleted at that moment instead. A
// location whose record went under it (as when another player was loaded meanwhile) is not
// stored, and the switch's own save says so, once.
TEST_F(LocationSwitchTest, TheSwitchStoresTheOldLocationsRecordAsItsDestructorDoes)
{
    const std::string notStored = "The state of location loc_a was not stored: it holds no record of the current player";
    auto recordOf = [this](bool switched) {
        GetCurrentGameProfile()->Reset(false);
        SeedRandom(7);
        GameMainForm* game = OpenGame("loc_a");
        EXPECT_TRUE(FramesUntil([&] { return !game->IsBusy() && game->GetLocation()->GetState() == cGameForm::kWorking; }));
        Run(0.5f);
        EXPECT_TRUE(game->RequestLocation("loc_b", ""));
        // The form is hidden and queued to leave the tree; the next update would complete the switch.
        EXPECT_TRUE(FramesUntil([&] { return game->GetSwitchState() == GameMainForm::kSwitchOpening; }));
        const cObjectRef<cLocationForm> old(game->GetLocation());
        if (switched)
            Frame();
        else
            delete game->GetLocation();
        EXPECT_FALSE(old);
        cMemoryStream bytes;
        Record("loc_a").Write(bytes);
        delete m_game;
        m_game = nullptr;
        return std::string(reinterpret_cast<const char*>(bytes.GetBuffer()), bytes.GetSize());
    };
    const std::string byDestructor = recordOf(false);
    const std::string bySwitch = recordOf(true);
    EXPECT_GT(bySwitch.size(), 16u);
    EXPECT_EQ(bySwitch, byDestructor);
    EXPECT_EQ(LogCount(notStored), 0u);

    GameMainForm* game = OpenGame("loc_a");
    ASSERT_TRUE(FramesUntil([&] { return !game->IsBusy() && game->GetLocation()->GetState() == cGameForm::kWorking; }));
    ASSERT_TRUE(game->RequestLocation("loc_b", ""));
    ASSERT_TRUE(FramesUntil([&] { return game->GetSwitchState() == GameMainForm::kSwitchOpening; }));
    GetCurrentGameProfile()->m_locations.erase("loc_a");
    Frame();
    EXPECT_EQ(LogCount(notStored), 1u);
    EXPECT_EQ(GetCurrentGameProfile()->FindLocationProfile("loc_a"), nullptr);
    EXPECT_TRUE(FramesUntil([&] { return game->GetSwitchState() == GameMainForm::kSwitchIdle; }));
    EXPECT_EQ(LogCount(notStored), 1u);
}

// A failure that waits to be told (the screen has not settled yet) is dropped by a save that
// succeeds before it shows: that save holds all the failed one had, and the game's exit must not
// tell it. A later failure is told again.
TEST_F(LocationSwitchTest, AFailureNotYetToldIsDroppedByASaveThatSucceeds)
{
    CreateMessageBoxes();
    cScreenManager* screens = GetScreenManager();
    ASSERT_FALSE(screens->HasSaveFailureToTell());
    screens->OnGameSaved(false, L"Anna", "No space left on device");
    EXPECT_TRUE(screens->HasSaveFailureToTell());
    screens->OnGameSaved(true, L"Anna", "");
    EXPECT_FALSE(screens->HasSaveFailureToTell());
    screens->OnGameSaved(false, L"Anna", "No space left on device");
    EXPECT_TRUE(screens->HasSaveFailureToTell());
}

// A full disk under the switches' saves (the replacement's failure hook): the player's file keeps
// its bytes and the replacement's log line stays; once the new location works, an ok box names
// the player and the system's reason. Further failures are not told again until a save succeeds.
TEST_F(LocationSwitchTest, AFailedSaveAtASwitchIsToldOnceUntilASaveSucceeds)
{
    WriteScene("mb_ok", "<m><object name=\"window_profile_small\"><text name=\"text_title\"/>"
                        "<text name=\"text_window\"/><button name=\"ok\"/></object></m>");
    CreateMessageBoxes();
    GameMainForm* game = OpenGame("loc_a");
    ASSERT_TRUE(FramesUntil([&] { return !game->IsBusy(); }));
    cMessageBoxOk* box = GetOkBox();
    ASSERT_NE(box, nullptr);
    const std::string player = "engine/6511011097.profile";  // A n n a
    struct cStep {
        const char* to;
        bool failing;
        bool told;
    };
    const cStep steps[] = {{"loc_b", true, true}, {"loc_a", true, false}, {"loc_b", false, false}, {"loc_a", true, true}};
    for (const cStep& step : steps) {
        SCOPED_TRACE(step.to + std::string(step.failing ? " failing" : ""));
        const std::string before = m_dir.ReadFile(player);
        const size_t logged = LogCount("Could not replace");
        if (step.failing)
            SetReplaceFailureHook([](const std::string& target) {
                return target.find(".profile") != std::string::npos ? ENOSPC : 0;
            });
        Switch(game, step.to);
        ASSERT_TRUE(FramesUntil([&] { return game->GetLocation()->GetState() == cGameForm::kWorking; }));
        Frame();
        SetReplaceFailureHook(nullptr);
        EXPECT_EQ(m_dir.ReadFile(player) == before, step.failing);
        EXPECT_EQ(LogCount("Could not replace"), logged + (step.failing ? 1 : 0));
        EXPECT_EQ(box->IsOpen(), step.told);
        if (!box->IsOpen())
            continue;
        auto* text = dynamic_cast<cGameText*>(box->FindByPath("window_profile_small/text_window"));
        ASSERT_NE(text, nullptr);
        const std::string said = WideToUtf8String(text->GetTextRenderObject().GetText());
        EXPECT_NE(said.find("Anna"), std::string::npos) << said;
        EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
        box->Ok(nullptr);
        ASSERT_TRUE(FramesUntil([&] { return !box->IsOpen(); }));
    }
}
