/*
 * One entry must meet the count alone: two entries of 2 under one name do not satisfy a count of
 * 3.
 */
#include "game/core/inventory_query.h"

#include "game/core/game_profile.h"

bool HasInventoryItem(const std::string& name, int32_t count)
{
    const cGameProfile* profile = GetCurrentGameProfile();
    if (profile == nullptr)
        return false;
    for (const InventoryEntry& entry : profile->m_inventory)
        if (entry.name == name && entry.count >= count)
            return true;
    return false;
}
