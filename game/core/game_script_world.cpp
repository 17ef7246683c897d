/*
 * Answers script lookups from whichever game profile is current at the moment of the call; the
 * class keeps no profile of its own. Without a current profile the three lookups give null, which
 * callers must check.
 */
#include "game/core/game_script_world.h"

#include "game/core/game_profile.h"

cScriptRecord* cGameProfileScriptWorld::FindRecord(const std::string& name)
{
    cGameProfile* profile = GetCurrentGameProfile();
    return profile != nullptr ? profile->FindLocationProfile(name) : nullptr;
}

cScriptRecord* cGameProfileScriptWorld::GetRecord(const std::string& name)
{
    cGameProfile* profile = GetCurrentGameProfile();
    return profile != nullptr ? &profile->GetLocationProfile(name) : nullptr;
}

std::string* cGameProfileScriptWorld::GetVariable(const std::string& path)
{
    cGameProfile* profile = GetCurrentGameProfile();
    return profile != nullptr ? &profile->GetVariable(path) : nullptr;
}
