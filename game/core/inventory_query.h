#pragma once
// What the player carries, asked of the current game profile's inventory.

#include <cstdint>
#include <string>

// True when the current profile's inventory has an entry of exactly that name with at least
// `count` (0 asks only whether the item is listed); false without a profile.
bool HasInventoryItem(const std::string& name, int32_t count);
