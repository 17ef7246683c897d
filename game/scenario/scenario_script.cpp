#include "game/scenario/scenario_script.h"

#include "engine/core/log.h"
#include "engine/core/xml.h"
#include "engine/resources/xml_resource.h"
#include "game/scenario/scenario_manager.h"

ScenarioScript::~ScenarioScript() = default;

void ScenarioScript::Build(const cXmlResource& resource)
{
    Build(resource.GetName(), resource.GetDocument().m_root);
}

void ScenarioScript::Build(const std::string& name, const cXmlNode& root)
{
    m_name = name;
    m_context.m_scriptName = name;
    for (const cXmlNode* element = root.m_firstChild; element != nullptr; element = element->m_next) {
        const std::string stateName = GetXmlAttribute(element, "name");
        auto state = std::make_unique<cStateDeclarationCmd>(stateName);
        // Given before it loads, so that what its commands report names the script; each command
        // takes it from its parent as it is loaded.
        state->SetContext(&m_context);
        // A subtree that failed keeps the commands read before the failure.
        state->Load(*element);
        std::unique_ptr<cCommand>& slot = m_commands[stateName];
        if (slot) {
            ENGINE_LOG(LOG_WARNING, "Script \"%s\": state \"%s\" at line %u replaces the one at line %u", name.c_str(),
                       stateName.c_str(), element->m_line, slot->GetLine());
            if (m_currentState == slot.get())
                m_currentState = nullptr;
        }
        slot = std::move(state);
    }
}

cCommand* ScenarioScript::FindCommand(const std::string& name) const
{
    auto it = m_commands.find(name);
    return it != m_commands.end() ? it->second.get() : nullptr;
}

void ScenarioScript::SetState(const std::string& name)
{
    for (const auto& entry : m_commands)
        entry.second->ResetTree();
    m_currentState = FindCommand(name);
}

const std::string& ScenarioScript::GetStateName() const
{
    static const std::string none;
    if (m_currentState != nullptr)
        for (const auto& entry : m_commands)
            if (entry.second.get() == m_currentState)
                return entry.first;
    return none;
}

void ScenarioScript::Attach(cScriptLocation* location)
{
    m_context.m_location = location;
    for (const auto& entry : m_commands)
        entry.second->Attach(&m_context);
}

void ScenarioScript::Detach()
{
    for (const auto& entry : m_commands)
        entry.second->Detach();
    m_context.m_location = nullptr;
}

cCommand* FindScriptCommand(const cScenarioManager& manager, const std::string& name)
{
    const ScenarioScript* script = manager.GetScript();
    return script != nullptr ? script->FindCommand(name) : nullptr;
}
