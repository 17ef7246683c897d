#include "game/scenario/script_world.h"

namespace {

cScriptWorld g_defaultWorld;
cScriptWorld* g_world = nullptr;

} // namespace

cScriptLocation* cScriptLocation::FindTreeForm(const std::string& name)
{
    return name == GetLocationName() ? this : nullptr;
}

cGameObject* cScriptLocation::FindScriptable(const std::string&)
{
    return nullptr;
}

std::unique_ptr<cScriptDelayManager> cScriptLocation::MakeDelayManager()
{
    return nullptr;
}

cScriptRecord* cScriptWorld::FindRecord(const std::string&)
{
    return nullptr;
}

cScriptRecord* cScriptWorld::GetRecord(const std::string&)
{
    return nullptr;
}

std::string* cScriptWorld::GetVariable(const std::string&)
{
    return nullptr;
}

cScriptWorld& GetScriptWorld()
{
    return g_world != nullptr ? *g_world : g_defaultWorld;
}

void SetScriptWorld(cScriptWorld* world)
{
    g_world = world;
}
