// The real game on locations written here, started with "-location loc_a" on the headless
// window: the script keywords of the game core are registered at start-up, and the player's
// clicks walk loc_a, loc_b and loc_a's close-up, with footsteps, a looped rain and the close-up's
// close button; the exit save keeps where the player is and what the scripts wrote.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/sound/sound_call_recorder.h"
#include "engine/sound/sound_player.h"
#include "game/core/game_logic.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/sub_location_list.h"
#include "game/scenario/command.h"
#include "game/scenario/command_factory.h"
#include "tests/engine/render/gscene_test_support.h"
#include "tests/game/main/game_main_test_support.h"
#include "tests/support/sound_builders.h"

namespace {

// Where the objects take clicks: full-height bands of the 1024 x 768 screen, as screen x ranges.
struct cBand {
    const char* name;
    float left;
    float right;
};
constexpr cBand kBands[] = {{"door", 0, 300}, {"box", 700, 1024}, {"close", 350, 650}, {"back", 0, 300}};

// A model "hits" whose collision polygons are the bands.
std::string HitShapes()
{
    cGSceneBytes bytes;
    uint32_t first = 0;
    for (const cBand& band : kBands) {
        for (const cVector3& p : {cVector3{band.left, 0, 0}, cVector3{band.right, 0, 0}, cVector3{band.right, 768, 0},
                                  cVector3{band.left, 768, 0}})
            bytes.Add(11, {p.x, p.y, p.z});
        bytes.Add(5, {cWord::Unchanged(0), cWord::Unchanged(0), bytes.AddString(band.name), cCollisionPart::kPolygon,
                      band.left, 0.0f, 0.0f, band.right, 768.0f, 0.0f, first, first + 4, 0u, 0u});
        first += 4;
    }
    return bytes.Build();
}

// A location scene whose objects are shown from the first entry and take clicks on their band.
std::string Scene(const std::string& name, const std::vector<std::string>& objects)
{
    std::string scene = "<m><object name=\"" + name + "\">";
    for (const std::string& object : objects)
        scene += "<object name=\"" + object + "\" tooltip=\"true\" collision=\"hits." + object + "\"/>";
    return scene + "</object></m>";
}

class LocationRoundTest : public cGameMainTest {
protected:
    void SetUp() override
    {
        cGameMainTest::SetUp();
        if (IsSkipped())
            return;
        WriteRoot("data/hits.gscene", HitShapes());
        WriteRoot("data/loc_a.rscene", Scene("loc_a", {"door", "box"}));
        WriteRoot("data/loc_a_cu.rscene", Scene("loc_a_cu", {"close"}));
        WriteRoot("data/loc_b.rscene", Scene("loc_b", {"back"}));
        WriteRoot("data/loc_a.xml",
                  "<r><h name=\"on_run\"><sound><item name=\"loop\" arg=\"rain\"/></sound></h>"
                  "<s name=\"startup\"><click><location result=\"door\"><item name=\"loc_b\"/></location>"
                  "<sublocation result=\"box\"><item name=\"loc_a_cu\"/><set_variables>"
                  "<item name=\"loc_a.seen\" arg=\"true\"/></set_variables></sublocation></click></s></r>");
        WriteRoot("data/loc_a_cu.xml", "<r><s name=\"startup\"><click><sublocation result=\"close\"/></click></s></r>");
        WriteRoot("data/loc_b.xml",
                  "<r><s name=\"startup\"><click><location result=\"back\"><item name=\"loc_a\"/></location></click></s></r>");
        for (const char* sound : {"footsteps_outdoors", "window", "rain"})
            WriteRoot(std::string("data/") + sound + ".wav",
                      sound_builder::Wav(sound_builder::cFmt(), std::string(4000, '\0')));
    }
    void TearDown() override
    {
        if (cSoundPlayer::IsCreated())
            GetSoundPlayer()->SetCallListener(nullptr);
        if (m_main)
            m_main->ShutDown();
        cGameMainTest::TearDown();
    }

    // The pointer ray's origin with the cursor at the window point.
    cVector3 RayAt(int x, int y)
    {
        m_window->InjectMouseMove(x, y);
        Frame();
        return GetObjectManager()->GetPointerRay().m_origin;
    }
    // The player clicks in the middle of the object's band, until `done`. The window may be any
    // size: the ray moves linearly with the cursor, so two samples place it.
    bool Click(const std::string& object, const std::function<bool()>& done)
    {
        const cVector3 low = RayAt(0, 0);
        const cVector3 high = RayAt(1000, 1000);
        for (const cBand& band : kBands) {
            if (object != band.name)
                continue;
            const float x = (band.left + band.right) / 2;
            m_window->InjectMouseMove(static_cast<int>(1000.0f * (x - low.x) / (high.x - low.x)),
                                      static_cast<int>(1000.0f * (384.0f - low.y) / (high.y - low.y)));
        }
        Frame();
        m_window->InjectMouseButton(0, true);
        const bool reached = FramesUntil(done);
        m_window->InjectMouseButton(0, false);
        Frame();
        return reached;
    }

    cSoundCallRecorder m_sounds;
};

}  // namespace

TEST_F(LocationRoundTest, TheStartedGameWalksTheLocationsAndTheExitSaveKeepsWhatTheScriptsDid)
{
    ASSERT_TRUE(Start("-location loc_a"));
    for (const char* keyword : {"sound", "sound_effects", "music", "location", "game", "sublocation"}) {
        std::unique_ptr<cCommand> command(GetCommandFactory()->Create(keyword));
        ASSERT_NE(command, nullptr) << keyword;
        EXPECT_STREQ(command->GetKeyword(), keyword);
    }
    GetSoundPlayer()->SetCallListener(&m_sounds);
    ASSERT_TRUE(FramesUntil([] { return IsWorkingAt("loc_a"); }));
    ASSERT_TRUE(FramesUntil([this] { return m_sounds.Count(cSoundCall::kPlaySound, "rain") == 1; }));
    EXPECT_EQ(GetCurrentGameProfile()->GetVariable("loc_a.loop_sounds"), "rain|");

    ASSERT_TRUE(Click("door", [] { return GetGameMainForm()->GetPendingLocation() == "loc_b" || IsWorkingAt("loc_b"); }));
    ASSERT_TRUE(FramesUntil([] { return IsWorkingAt("loc_b"); }));
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "footsteps_outdoors"), 1u);
    ASSERT_TRUE(Click("back", [] { return GetGameMainForm()->GetPendingLocation() == "loc_a" || IsWorkingAt("loc_a"); }));
    ASSERT_TRUE(FramesUntil([] { return IsWorkingAt("loc_a"); }));

    ASSERT_TRUE(Click("box", [] { return CurrentLocation()->GetSubLocations()->GetOpen() != nullptr; }));
    cLocationForm* closeUp = CurrentLocation()->GetSubLocations()->GetOpen();
    EXPECT_EQ(closeUp->GetName(), "loc_a_cu");
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "window"), 1u);
    ASSERT_TRUE(FramesUntil([closeUp] { return closeUp->GetState() == cGameForm::kWorking; }));
    ASSERT_TRUE(Click("close", [closeUp] { return closeUp->GetLogic()->GetLastClickedPath() == "close"; }));
    ASSERT_TRUE(FramesUntil([] { return GetCurrentGameProfile()->GetVariable("loc_a.seen") == "true"; }));
    EXPECT_FALSE(closeUp->IsVisible());

    // Quit: the exit save.
    const std::string file = GetCurrentGameProfile()->GetFilePath();
    GetSoundPlayer()->SetCallListener(nullptr);
    m_main->ShutDown();
    cGameProfile saved;
    saved.LoadFile(file);
    ASSERT_TRUE(saved.IsLoaded());
    EXPECT_EQ(saved.GetCurrentLocation(), "loc_a");
    EXPECT_EQ(saved.FindVariable("loc_a.seen"), "true");
    EXPECT_EQ(saved.FindVariable("loc_a.loop_sounds"), "rain|");
}
