/*
 * Turns a location's XML into a map of top-level commands keyed by name, and copies their flags
 * and the current state to and from the location's record. Build comes first, since attaching,
 * saving and loading all walk that map, in name order. The current state is a bare pointer into
 * the map, so whatever replaces a command must also look at that pointer.
 */
#include "game/scenario/scenario_script.h"

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "engine/resources/xml_resource.h"
#include "game/scenario/scenario_manager.h"
#include "game/scenario/script_world.h"

ScenarioScript::~ScenarioScript() = default;

void ScenarioScript::Build(const cXmlResource& resource)
{
    Build(resource.GetName(), resource.GetDocument().m_root);
}

void ScenarioScript::Build(const std::string& name, const cXmlNode& root)
{
    m_name = name;
    m_context.m_scriptName = name;
    // The commands share this context by address and it points back here, so the script has to
    // stay at the address where it was built.
    m_context.m_script = this;
    for (const cXmlNode* element = root.m_firstChild; element != nullptr; element = element->m_next) {
        const std::string stateName = GetXmlAttribute(element, "name");
        auto state = std::make_unique<cStateDeclarationCmd>(stateName);
        // Given before it loads, so that what its commands report names the script; each command
        // takes it from its parent as it is loaded.
        state->SetContext(&m_context);
        // A subtree that failed keeps the commands read before the failure.
        state->Load(*element);
        // Indexing creates an empty slot for a new name, so a filled slot means a duplicate: of
        // two elements named "intro", the second finds the first's command here.
        std::unique_ptr<cCommand>& slot = m_commands[stateName];
        if (slot) {
            ENGINE_LOG(LOG_WARNING, "Script \"%s\": state \"%s\" at line %u replaces the one at line %u", name.c_str(),
                       stateName.c_str(), element->m_line, slot->GetLine());
            // Compared before the assignment below frees the old command; otherwise m_currentState
            // would dangle.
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
    // The map does not tell states from handlers, so a handler's name is accepted here too.
    m_currentState = FindCommand(name);
}

const std::string& ScenarioScript::GetStateName() const
{
    // Static because the caller gets a reference that must outlive this call.
    static const std::string none;
    // Searches by address, so a command set through SetCurrentState that is not in the map gives
    // the empty name.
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

void ScenarioScript::WriteState(cStream& stream)
{
    // ReadState expects this exact order. With states "a" and "b" and "b" current, the stream
    // holds 2, "a", its records, "b", its records, "b".
    WriteUInt32Swapped(stream, static_cast<uint32_t>(m_commands.size()));
    for (const auto& entry : m_commands) {
        cStream::WriteString(stream, entry.first);
        entry.second->SaveState(stream);
    }
    cStream::WriteString(stream, GetStateName());
}

void ScenarioScript::SaveState()
{
    cScriptRecord* record = GetScriptWorld().GetRecord(m_name);
    if (record == nullptr)
        return;
    cMemoryStream& stream = record->GetScriptState();
    // When the new state is shorter than the last one, old bytes remain behind it; ReadState stops
    // after the current state's name and does not reach them.
    stream.Seek(0, 0);
    WriteState(stream);
}

bool ScenarioScript::ReadState(cStream& stream, std::string* why)
{
    std::string reason;
    uint32_t count = 0;
    bool fits = cStream::ReadUInt32(stream, count);
    if (!fits)
        reason = "the stream ends before the number of states";
    std::string name;
    // Looks up the saved names only, so a script that gained a state still accepts the stream,
    // while one that lost a saved name is refused.
    for (uint32_t i = 0; fits && i < count; ++i) {
        if (!cStream::ReadString(stream, name)) {
            reason = "the stream ends inside the name of state " + std::to_string(i);
            fits = false;
            break;
        }
        cCommand* command = FindCommand(name);
        if (command == nullptr) {
            reason = "the script has no state \"" + name + "\"";
            fits = false;
        } else if (!command->LoadState(stream)) {
            reason = "the commands of state \"" + name + "\" differ from the saved ones";
            fits = false;
        }
    }
    if (fits && !cStream::ReadString(stream, name)) {
        reason = "the stream ends before the name of the current state";
        fits = false;
    }
    if (!fits) {
        if (why != nullptr)
            *why = reason;
        return false;
    }
    // A saved name the map lacks leaves the current state as it was, and the read still succeeds.
    if (cCommand* state = FindCommand(name))
        m_currentState = state;
    return true;
}

bool ScenarioScript::LoadState()
{
    // FindRecord, unlike the GetRecord used for saving, does not create a record just because a
    // script is loaded.
    cScriptRecord* record = GetScriptWorld().FindRecord(m_name);
    if (record == nullptr)
        return true;
    cMemoryStream& stream = record->GetScriptState();
    if (stream.GetSize() == 0)
        return true;
    stream.Seek(0, 0);
    std::string why;
    if (ReadState(stream, &why))
        return true;
    // The reason is logged first because the fatal line after it ends the process.
    ENGINE_LOG(LOG_ERROR, "The script state in the record of location \"%s\" does not fit its script: %s",
               m_name.c_str(), why.c_str());
    ENGINE_LOG(LOG_FATAL, "Can not load script state for location \"%s\". Maybe script code was changed?", m_name.c_str());
    return false;
}

// Callers can't tell a manager without a script from a name the script lacks: both give null.
cCommand* FindScriptCommand(const cScenarioManager& manager, const std::string& name)
{
    const ScenarioScript* script = manager.GetScript();
    return script != nullptr ? script->FindCommand(name) : nullptr;
}
