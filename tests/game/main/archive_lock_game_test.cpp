// The archive lock in the real game: "hc_l5_lock" in a location model written here builds the
// lock through the game's type table, the location's script hands it its goal, the headless
// window's clicks turn its parts, and the script moves on once the lock's flag is set. Every
// puzzle row of the table makes its puzzle.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/objects/object_manager.h"
#include "game/core/game_logic.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/pointer_support.h"
#include "game/core/scene_helpers.h"
#include "game/puzzles/hc_l4_combination_lock.h"
#include "game/puzzles/hc_l5_lock.h"
#include "game/scenario/scenario_script.h"
#include "tests/game/main/game_main_test_support.h"
#include "tests/game/puzzles/puzzle_models.h"

namespace {

// Hole n spans x 100 n .. 100 n + 80, y 0 .. 80 of the lock, which stands above the panel.
std::vector<cHitRect> HoleRects()
{
    std::vector<cHitRect> rects;
    for (int n = 0; n < 3; ++n)
        rects.push_back({PatternName("hole_ca_*", n), 100.0f * n, 0.0f, 100.0f * n + 80.0f, 80.0f});
    return rects;
}

std::string LockModel()
{
    std::string parts;
    const char* const patterns[] = {"*change", "*change_r", "*change_3"};
    for (int n = 0; n < 3; ++n) {
        parts += "<object name=\"wheel_" + std::to_string(n) + "\" motion=\"clips.still\">";
        for (int k = 1; k <= 7; ++k)
            parts += Clip(PatternName(patterns[n], k), 0.5f);
        parts += "</object><object name=\"" + PatternName("hole_ca_*", n) + "\" collision=\"hits." +
                 PatternName("hole_ca_*", n) + "\"/>";
    }
    return "<m><object name=\"l5\"><hc_l5_lock name=\"lock\" click_enable=\"true\" tooltip=\"true\"" + At(200.0f, 400.0f) +
           ">" + parts + "</hc_l5_lock></object></m>";
}

const char* const kL5Script =
    "<r><s name=\"startup\"><set_variables><item name=\"l5.l5_4_archive_lock_goal\" arg=\"012\"/>"
    "<compare_variable><item name=\"#l5.l5_4_archive_unlocked == true\"/><state name=\"open\" result=\"true\"/>"
    "</compare_variable></set_variables></s><s name=\"open\"/></r>";

class ArchiveLockGameTest : public cGameMainTest {
protected:
    void SetUp() override
    {
        cGameMainTest::SetUp();
        if (IsSkipped())
            return;
        WriteRoot("data/hits.gscene", HitRectBytes(HoleRects()));
        WriteRoot("data/clips.gscene", ClipTrackBytes());
        WriteRoot("data/l5.rscene", LockModel());
        WriteRoot("data/l5.xml", kL5Script);
    }
    void TearDown() override
    {
        if (m_main)
            m_main->ShutDown();
        cGameMainTest::TearDown();
    }

    static cLocationForm* Location() { return GetGameMainForm()->GetLocation(); }
    static HcL5Lock* Lock()
    {
        for (HcBase* puzzle : Location()->GetLogic()->GetPuzzles())
            if (auto* lock = dynamic_cast<HcL5Lock*>(puzzle))
                return lock;
        return nullptr;
    }
    static const std::string& ScriptState()
    {
        return Location()->GetLogic()->GetScenarioManager().GetScript()->GetStateName();
    }
    static std::string Saved(const std::string& name) { return GetCurrentGameProfile()->FindVariable(name); }
    // A click on the hole once the part's last clip has run out.
    void ClickHole(int n)
    {
        const LockPart& part = Lock()->GetParts()[n];
        ASSERT_TRUE(FramesUntil([&] { return !part.m_wheel.IsBusy(); }));
        cVector3 world;
        TransformCoord(world, {100.0f * n + 40.0f, 40.0f, 0.0f}, CurrentWorldMatrix(part.m_hole.Get()));
        MovePointerTo(world);
        Press(true);
        Press(false);
        for (int i = 0; i < 10; ++i)
            Frame();
    }
};

}  // namespace

TEST_F(ArchiveLockGameTest, TheLockOpensForTheScriptsGoalInTheStartedGame)
{
    ASSERT_TRUE(Start("-location l5"));
    ASSERT_TRUE(InLocation("l5"));

    // Every puzzle row of the type table makes its puzzle; the combination lock answers
    // "geometry" as its base does.
    cObjectManager* objects = GetObjectManager();
    for (const char* keyword : {"hc_l5_lock", "hc_l4_combination_lock", "hc_l6_crystal_ball", "l6_4_plate_injector",
                                "hc_l7_piano", "hc_l11_octopus_door", "l11_5_table_injector"}) {
        std::unique_ptr<cGameObject> object(objects->CreateByTypeIndex(objects->FindTypeIndex(keyword), "probe", nullptr));
        ASSERT_NE(object, nullptr) << keyword;
        if (auto* combination = dynamic_cast<HcL4CombinationLock*>(object.get())) {
            EXPECT_STREQ(object->GetType(), "geometry");
            EXPECT_STREQ(combination->GetPuzzleKeyword(), keyword);
        } else {
            EXPECT_STREQ(object->GetType(), keyword);
        }
    }

    ASSERT_NE(Lock(), nullptr);
    ASSERT_TRUE(FramesUntil([] { return Lock()->GetState() == HcL5Lock::kPlaying; }));
    EXPECT_EQ(Saved("l5.l5_4_archive_lock_goal"), "012");
    EXPECT_EQ(ScriptState(), "startup");
    ClickHole(1);
    EXPECT_EQ(Saved("l5.__l5_4_lock_state_1"), "1");
    ClickHole(2);
    ClickHole(2);
    ASSERT_TRUE(FramesUntil([] { return ScriptState() == "open"; }));
    EXPECT_EQ(Saved("l5.l5_4_archive_unlocked"), "true");
    EXPECT_EQ(Saved("l5.__l5_4_lock_state_1"), "1");
    EXPECT_EQ(Saved("l5.__l5_4_lock_state_2"), "2");
    EXPECT_EQ(Saved("l5.__hc_l5_lock_state"), "");
    EXPECT_EQ(Lock()->GetState(), HcL5Lock::kSolved);
}
