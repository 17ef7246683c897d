#pragma once
// One built script per location, kept while the game screen is open, so a location's commands
// keep their flags and current state while the player is elsewhere.

#include <map>
#include <memory>
#include <string>

#include "engine/core/singletone_base.h"

class ScenarioScript;

class cScenarioScriptCache : public cSingleton<cScenarioScriptCache> {
public:
    cScenarioScriptCache() = default;
    ~cScenarioScriptCache() override;

    // The script of that name, built from the "xml" resource of that name on first use, given
    // the state saved in the current profile (ScenarioScript::LoadState) and cached; the cache
    // owns it until Clear. Null, caching nothing, when there is no such resource. A document that
    // does not parse is logged and gives a script without commands.
    ScenarioScript* GetScript(const std::string& name);
    // Deletes every cached script: the next GetScript builds afresh. Nothing may still hold one
    // (scenario managers detach theirs when they are destroyed).
    void Clear();
    bool IsCached(const std::string& name) const { return m_scripts.count(name) != 0; }

private:
    std::map<std::string, std::unique_ptr<ScenarioScript>> m_scripts;
};

inline cScenarioScriptCache* GetScenarioScriptCache()
{
    return cScenarioScriptCache::GetInstance();
}
