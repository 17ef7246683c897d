#pragma once
// The check every puzzle state target makes: what a puzzle writes it must read back alike.

#include <string>

#include "game/core/hc_base.h"

// Loads the bytes, then traps unless the string the puzzle then saves loads into the same one.
inline void CheckStateRoundTrip(HcBase& puzzle, const std::string& state)
{
    puzzle.LoadState(state);
    std::string saved;
    puzzle.SaveState(saved);
    puzzle.LoadState(saved);
    std::string again;
    puzzle.SaveState(again);
    if (again != saved)
        __builtin_trap();
}
