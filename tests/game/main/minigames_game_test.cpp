// The minigames in the started game: the registry's nineteen rows as the start-up leaves them,
// and "-minigame" opening one alone under the default camera, without a game screen or panel,
// played through the window with the pointer and the button.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/game_camera.h"
#include "engine/objects/object_manager.h"
#include "game/core/game_main_form.h"
#include "game/core/minigame_registry.h"
#include "game/core/pointer_support.h"
#include "game/minigames/minigame_ce_l1_paint.h"
#include "game/minigames/minigame_l1_ispy.h"
#include "game/minigames/minigame_l2_cards.h"
#include "game/minigames/minigame_l2_fly_ship.h"
#include "game/minigames/minigame_l3_clown.h"
#include "game/minigames/minigame_l4_chips.h"
#include "game/minigames/minigame_l4_fragments.h"
#include "game/minigames/minigame_l4_griffin.h"
#include "game/minigames/minigame_l5_domino.h"
#include "game/minigames/minigame_l5_memory.h"
#include "game/minigames/minigame_l5_scales.h"
#include "game/minigames/minigame_l6_gears.h"
#include "game/minigames/minigame_l7_coins.h"
#include "game/minigames/minigame_l8_stones.h"
#include "game/minigames/minigame_l9_tiles.h"
#include "game/minigames/minigame_list.h"
#include "tests/game/main/game_main_test_support.h"
#include "tests/game/minigames/minigame_models.h"

namespace {

// These tests start the game and open minigames by their registered names, either with the start
// options or by applying "-minigame" to the game already running. An opened minigame is then found
// by that same name under the default camera, and a dynamic_cast tells which class the registry's
// row created. The first test fixes the order of the rows, the second plays one board through to
// its win, and the last three together open each of the nineteen names once, in groups of four,
// eight and seven.
class MinigamesGameTest : public cGameMainTest {
protected:
    // Gives the form as a plain object, or null when the camera has no child of that name; the
    // callers' casts turn a null into a failed check.
    static cGameObject* Shown(const std::string& name) { return GetObjectManager()->GetDefaultCamera()->FindChild(name); }
    // The chip's place on the board, clicked through the window; then frames until its turn ends.
    void Turn(MinigameL4Chips* chips, int column, int row)
    {
        // The target is read from the chip that stands in the cell now, so a repeated turn at the
        // same cell aims afresh each time.
        MovePointerTo(GetWorldPosition(chips->GetChip(column, row)));
        Press(true);
        Press(false);
        EXPECT_TRUE(FramesUntil([chips] { return !chips->IsRotating(); }));
    }
};

}  // namespace

TEST_F(MinigamesGameTest, TheStartUpRegistersTheNineteenNamesInTheirOrderComparedExactly)
{
    ASSERT_TRUE(Start());
    const std::vector<std::string> names = {
        "l2_2_minigame", "l2_3_minigame",    "l5_2_minigame",    "l4_1_minigame",    "l4_0_minigame",
        "l4_1_mg_griffin", "l1_1_minigame",  "l5_4_minigame",    "l5_3_minigame",    "l9_3_minigame",
        "ce_l1_4_minigame", "l6_1_minigame", "l7_3_minigame",    "l8_1_minigame",    "ce_l2_3_minigame",
        "ce_l2_5_minigame", "ce_l2_1_minigame", "minigame_l3_clown", "ce_l1_2_paint"};
    cMinigameFactory* factory = GetMinigameFactory();
    // The position in the list above is the index Find must return, so adding, removing or moving
    // a row means changing this list and the count together.
    EXPECT_EQ(factory->Count(), 19);
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(factory->Find(names[i]), static_cast<int>(i)) << names[i];
    EXPECT_EQ(factory->Find("l9_3_minigame"), 9);
    // A capital letter or a trailing space is enough to miss, and a miss is -1.
    EXPECT_EQ(factory->Find("L9_3_minigame"), -1);
    EXPECT_EQ(factory->Find("l9_3_minigame "), -1);
    // No row is left empty.
    size_t count = 0;
    // The call fills count with the number of rows. It is asserted before the loop, which indexes
    // the rows up to it.
    const cMinigameRow* rows = GetMinigameRows(count);
    ASSERT_EQ(count, names.size());
    for (size_t i = 0; i < count; ++i)
        EXPECT_NE(rows[i].creator, nullptr) << rows[i].name;
}

TEST_F(MinigamesGameTest, AMinigameOpenedAloneFadesLinearlyUnderTheDefaultCameraAndStaysOpenWhenSolved)
{
    // The model and its clips have to be on disk before Start, because the option opens the
    // minigame as part of it.
    WriteRoot("data/scenes/l4_0_minigame.rscene", "<m>" + ChipsModel() + "</m>");
    WriteRoot("data/models/hits.gscene", HitRectBytes(ChipHits()));
    WriteRoot("data/models/turn.gscene", ChipTurnBytes());
    WriteRoot("data/models/clips.gscene", ClipTrackBytes());
    ASSERT_TRUE(Start("-minigame l4_0_minigame"));
    auto* chips = dynamic_cast<MinigameL4Chips*>(Shown("l4_0_minigame"));
    ASSERT_NE(chips, nullptr);
    // With no main form there is no game screen, yet the minigame is still registered as the
    // current one.
    EXPECT_EQ(GetGameMainForm(), nullptr);
    EXPECT_EQ(g_currentMinigame, chips);
    EXPECT_EQ(chips->GetState(), cGameForm::kAppear);
    EXPECT_EQ(chips->GetRow(0), "333444");
    // One step of 0.1 s brings the fourth tint component to 0.5, half of the way to full.
    Frame(0.1f);
    EXPECT_NEAR(chips->GetTint()[3], 0.5f, 1e-4f);
    EXPECT_EQ(GetWorldPosition(chips).z, -500.0f);
    // The chip lies one unit away from its form in depth, -501 against -500.
    EXPECT_EQ(GetWorldPosition(chips->GetChip(0, 0)).z, -501.0f);
    // The turns wait until the form has finished appearing and is working.
    ASSERT_TRUE(FramesUntil([chips] { return chips->GetState() == cGameForm::kWorking; }));

    // Five turns solve this board: one at column 3, row 4, then four at column 2, row 2. Each
    // waits for its rotation to end before the next click.
    Turn(chips, 3, 4);
    for (int i = 0; i < 4; ++i)
        Turn(chips, 2, 2);
    // One more frame runs after the last rotation before the win is read.
    Frame();
    EXPECT_TRUE(chips->IsWon());
    // No game screen closes it.
    for (int i = 0; i < 60; ++i)
        Frame();
    // The result is already "win" while the form is still working, so being solved does not by
    // itself close a minigame opened alone.
    EXPECT_EQ(chips->GetState(), cGameForm::kWorking);
    EXPECT_EQ(chips->GetResult(), "win");
}

TEST_F(MinigamesGameTest, EachRegisteredMinigameOpensAloneAsItsClass)
{
    ASSERT_TRUE(Start());
    tEventHandler splash;
    // All four are opened in the same running game before any is looked up, so opening one must
    // leave the earlier ones under the camera.
    for (const char* name : {"ce_l1_2_paint", "l5_3_minigame", "ce_l2_3_minigame", "l4_0_minigame"})
        EXPECT_TRUE(TheGame().ApplyCommandLineOptions({"-minigame", name}, splash)) << name;
    EXPECT_NE(dynamic_cast<MinigameCeL1Paint*>(Shown("ce_l1_2_paint")), nullptr);
    EXPECT_NE(dynamic_cast<MinigameL5Memory*>(Shown("l5_3_minigame")), nullptr);
    EXPECT_NE(dynamic_cast<MinigameCeL2Chips*>(Shown("ce_l2_3_minigame")), nullptr);
    auto* chips = dynamic_cast<MinigameL4Chips*>(Shown("l4_0_minigame"));
    ASSERT_NE(chips, nullptr);
    // A dynamic_cast also accepts derived classes, so the cast above would not tell the two apart
    // if one derived from the other; this one rules out the Ce class.
    EXPECT_EQ(dynamic_cast<MinigameCeL2Chips*>(chips), nullptr);
    EXPECT_EQ(chips->GetState(), cGameForm::kAppear);
}

TEST_F(MinigamesGameTest, TheSearchCardsFlyShipClownGriffinAndFragmentsOpenAloneAsTheirClasses)
{
    ASSERT_TRUE(Start());
    tEventHandler splash;
    // Pairs a registered name with a test of its class. The lambdas capture nothing, so they
    // convert to plain function pointers. The rows for l2_3_minigame and l1_1_minigame also refuse
    // the Ce class, which has a row of its own.
    const struct {
        const char* name;
        bool (*isClass)(cGameObject*);
    } cases[] = {
        {"l2_2_minigame", [](cGameObject* o) { return dynamic_cast<MinigameL2FlyShip*>(o) != nullptr; }},
        {"l2_3_minigame", [](cGameObject* o) { return dynamic_cast<MinigameL2Cards*>(o) != nullptr && dynamic_cast<MinigameCeL2Cards*>(o) == nullptr; }},
        {"ce_l2_5_minigame", [](cGameObject* o) { return dynamic_cast<MinigameCeL2Cards*>(o) != nullptr; }},
        {"l4_1_minigame", [](cGameObject* o) { return dynamic_cast<MinigameL4Fragments*>(o) != nullptr; }},
        {"l4_1_mg_griffin", [](cGameObject* o) { return dynamic_cast<MinigameL4Griffin*>(o) != nullptr; }},
        {"l1_1_minigame", [](cGameObject* o) { return dynamic_cast<MinigameL1Ispy*>(o) != nullptr && dynamic_cast<MinigameCeL1Ispy*>(o) == nullptr; }},
        {"ce_l1_4_minigame", [](cGameObject* o) { return dynamic_cast<MinigameCeL1Ispy*>(o) != nullptr; }},
        {"minigame_l3_clown", [](cGameObject* o) { return dynamic_cast<MinigameL3Clown*>(o) != nullptr; }},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(TheGame().ApplyCommandLineOptions({"-minigame", c.name}, splash)) << c.name;
        cGameObject* shown = Shown(c.name);
        // Asserted because the state check below uses the pointer; a wrong class is only recorded
        // and the loop goes on.
        ASSERT_NE(shown, nullptr) << c.name;
        EXPECT_TRUE(c.isClass(shown)) << c.name;
        // The static_cast relies on every minigame being a cGameForm. No frame has run since the
        // opening, so the form is still appearing.
        EXPECT_EQ(static_cast<cGameForm*>(shown)->GetState(), cGameForm::kAppear) << c.name;
    }
}

TEST_F(MinigamesGameTest, TheTileAndBoardGamesOpenAloneAsTheirClasses)
{
    ASSERT_TRUE(Start());
    tEventHandler splash;
    const std::vector<std::string> names = {"l9_3_minigame", "l6_1_minigame", "l5_4_minigame", "ce_l2_1_minigame",
                                            "l5_2_minigame", "l7_3_minigame", "l8_1_minigame"};
    // Seven minigames are opened one after another and stay side by side, each found afterwards by
    // its own name.
    for (const std::string& name : names)
        EXPECT_TRUE(TheGame().ApplyCommandLineOptions({"-minigame", name}, splash)) << name;
    auto* tiles = dynamic_cast<MinigameL9Tiles*>(Shown("l9_3_minigame"));
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->GetState(), cGameForm::kAppear);
    EXPECT_NE(dynamic_cast<MinigameL6Gears*>(Shown("l6_1_minigame")), nullptr);
    auto* domino = dynamic_cast<MinigameL5Domino*>(Shown("l5_4_minigame"));
    ASSERT_NE(domino, nullptr);
    // As with the chips, the plain domino must not be the Ce class, which is registered separately
    // as ce_l2_1_minigame.
    EXPECT_EQ(dynamic_cast<MinigameCeL2Domino*>(domino), nullptr);
    EXPECT_NE(dynamic_cast<MinigameCeL2Domino*>(Shown("ce_l2_1_minigame")), nullptr);
    EXPECT_NE(dynamic_cast<MinigameL5Scales*>(Shown("l5_2_minigame")), nullptr);
    EXPECT_NE(dynamic_cast<MinigameL7Coins*>(Shown("l7_3_minigame")), nullptr);
    EXPECT_NE(dynamic_cast<MinigameL8Stones*>(Shown("l8_1_minigame")), nullptr);
}
