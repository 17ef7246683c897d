#pragma once
// The nineteen minigames the scripts open by name, in the registry's order: a minigame's index
// is its row, and rows never move. A row whose minigame is still to come has no creator, so
// "game" ends with "win" at once and "-minigame" shows nothing.

#include <cstddef>

#include "game/core/minigame_registry.h"

struct cMinigameRow {
    const char* name;
    // Null for a minigame still to come.
    MinigameBase* (*creator)(const std::string& name, cGameObject* parent);
};

// The rows in registration order.
const cMinigameRow* GetMinigameRows(size_t& count);
// Registers every row, in order, into the factory (an empty creator for a row without one).
void RegisterMinigames(cMinigameFactory& factory);
