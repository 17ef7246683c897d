/*
 * Maps the names of the minigames to functions that build them. One constant table holds the
 * pairs; it can be read directly or copied row by row into a factory, so a new minigame needs its
 * include and a row here.
 */
#include "game/minigames/minigame_list.h"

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

namespace {

// Gives each class a plain function with the signature a row stores, since a constructor's address
// cannot be taken. The class must derive from MinigameBase and be constructible from a name and a
// parent.
template <class tMinigame>
MinigameBase* Create(const std::string& name, cGameObject* parent)
{
    return new tMinigame(name, parent);
}

// The order is part of the contract, because a row's place is its index: add new rows at the end.
constexpr cMinigameRow kRows[] = {
    {"l2_2_minigame", &Create<MinigameL2FlyShip>},
    {"l2_3_minigame", &Create<MinigameL2Cards>},
    {"l5_2_minigame", &Create<MinigameL5Scales>},
    {"l4_1_minigame", &Create<MinigameL4Fragments>},
    {"l4_0_minigame", &Create<MinigameL4Chips>},
    {"l4_1_mg_griffin", &Create<MinigameL4Griffin>},
    {"l1_1_minigame", &Create<MinigameL1Ispy>},
    {"l5_4_minigame", &Create<MinigameL5Domino>},
    {"l5_3_minigame", &Create<MinigameL5Memory>},
    {"l9_3_minigame", &Create<MinigameL9Tiles>},
    {"ce_l1_4_minigame", &Create<MinigameCeL1Ispy>},
    {"l6_1_minigame", &Create<MinigameL6Gears>},
    {"l7_3_minigame", &Create<MinigameL7Coins>},
    {"l8_1_minigame", &Create<MinigameL8Stones>},
    {"ce_l2_3_minigame", &Create<MinigameCeL2Chips>},
    {"ce_l2_5_minigame", &Create<MinigameCeL2Cards>},
    {"ce_l2_1_minigame", &Create<MinigameCeL2Domino>},
    {"minigame_l3_clown", &Create<MinigameL3Clown>},
    {"ce_l1_2_paint", &Create<MinigameCeL1Paint>},
};

}  // namespace

// The table has static storage, so the returned pointer stays valid for the whole run.
const cMinigameRow* GetMinigameRows(size_t& count)
{
    count = sizeof kRows / sizeof kRows[0];
    return kRows;
}

void RegisterMinigames(cMinigameFactory& factory)
{
    // The explicit conversions give both branches one type, and a null pointer becomes an empty
    // creator rather than a call through null.
    for (const cMinigameRow& row : kRows)
        factory.Register(row.name, row.creator != nullptr ? tMinigameCreator(row.creator) : tMinigameCreator());
}
