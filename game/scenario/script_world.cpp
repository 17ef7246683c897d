/*
 * Gives the script interfaces their default bodies, which do nothing or find nothing, and holds
 * the pointer to the installed world. Script code reaches records through GetScriptWorld; with the
 * default world no record is found, so ScenarioScript::SaveState writes nothing and LoadState
 * succeeds without reading.
 */
#include "game/scenario/script_world.h"

namespace {

cScriptWorld g_defaultWorld;
cScriptWorld* g_world = nullptr;

// One shared string with static lifetime, since the callers hand it out by reference.
const std::string& EmptyText()
{
    static const std::string empty;
    return empty;
}

} // namespace

void cScriptRecord::Record(int, const std::string&, const std::string&, const std::string&) {}

bool cScriptRecord::GetRecordedVisible(const std::string&)
{
    return true;
}

bool cScriptRecord::GetRecordedEnabled(const std::string&)
{
    return true;
}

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

void cScriptLocation::StartFade(cGameObject*, bool, int, float) {}

void cScriptLocation::CancelFade(cGameObject*) {}

void cScriptLocation::FindObjectsByName(const std::string& name, std::vector<cGameObject*>& out)
{
    // Appends without clearing, so objects already in the list stay.
    if (cGameObject* object = FindScriptable(name))
        out.push_back(object);
}

const std::string& cScriptLocation::GetClickedPath() const
{
    return EmptyText();
}

void cScriptLocation::AddEventWaiter(cEventCmd*) {}

void cScriptLocation::RemoveEventWaiter(cEventCmd*) {}

void cScriptLocation::RaiseEvent(const std::string&) {}

void cScriptLocation::ResetEvent(const std::string&) {}

void cScriptLocation::SetIdlePeriod(float) {}

void cScriptLocation::AddIdleAnimation(const std::string&, float) {}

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

const std::string& cScriptWorld::GetHeldItem()
{
    return EmptyText();
}

cScriptWorld& GetScriptWorld()
{
    // Chosen at each call, so a reference kept from before SetScriptWorld still names the earlier
    // world.
    return g_world != nullptr ? *g_world : g_defaultWorld;
}

void SetScriptWorld(cScriptWorld* world)
{
    // Stores the bare pointer without taking ownership.
    g_world = world;
}
