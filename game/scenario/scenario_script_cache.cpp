#include "game/scenario/scenario_script_cache.h"

#include "engine/core/log.h"
#include "engine/resources/resource.h"
#include "engine/resources/xml_resource.h"
#include "game/scenario/scenario_script.h"

cScenarioScriptCache::~cScenarioScriptCache()
{
    Clear();
}

ScenarioScript* cScenarioScriptCache::GetScript(const std::string& name)
{
    auto it = m_scripts.find(name);
    if (it != m_scripts.end())
        return it->second.get();
    // Held only while the script is built: the script keeps no reference to the XML.
    cResourceHandle handle;
    handle.AssignXml(name);
    if (!handle)
        return nullptr;
    const auto& resource = *static_cast<const cXmlResource*>(handle.Get());
    const std::string& error = resource.GetDocument().GetLoadError();
    if (!error.empty()) {
        std::string message = error;
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
            message.pop_back();
        ENGINE_LOG(LOG_ERROR, "Script \"%s\" does not parse: %s", name.c_str(), message.c_str());
    }
    auto script = std::make_unique<ScenarioScript>();
    script->Build(resource);
    // The flags and current state saved for the location; state that does not fit ends the process.
    script->LoadState();
    ScenarioScript* built = script.get();
    m_scripts[name] = std::move(script);
    return built;
}

void cScenarioScriptCache::Clear()
{
    m_scripts.clear();
}
