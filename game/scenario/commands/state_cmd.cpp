/*
 * Hands a state name to the scenario manager when run, and shows the same switch to the action
 * walk as a record.
 */
#include "game/scenario/commands/state_cmd.h"

#include "engine/core/log.h"
#include "engine/core/xml.h"
#include "game/scenario/scenario_manager.h"
#include "game/scenario/scenario_script.h"

bool cStateCmd::Load(const cXmlNode& node)
{
    m_name = GetXmlAttribute(&node, "name");
    const bool loaded = cCommand::Load(node);
    if (m_name.empty())
        ENGINE_LOG(LOG_WARNING, "%s: <state> names no state", DescribeOrigin().c_str());
    return loaded;
}

void cStateCmd::Run()
{
    cScenarioManager* manager = GetManager();
    if (manager == nullptr)
        return;
    // The flag is tested first, so the script is not searched again once the warning is out. The
    // switch below is still requested on every run.
    if (!m_absentReported && FindScriptCommand(*manager, m_name) == nullptr) {
        m_absentReported = true;
        ENGINE_LOG(LOG_WARNING, "%s: the state \"%s\" is not in the script; every script thread ends",
                   DescribeOrigin().c_str(), m_name.c_str());
    }
    manager->SetState(m_name);
}

void cStateCmd::CollectActions(cScriptAction& record)
{
    cScriptAction& action = record.m_children.emplace_back();
    action.m_kind = 12;
    action.m_objectPath = m_name;
    action.m_position = GetActionContext().m_position;
    // The children never run, yet the walk still lists their actions beneath this record.
    cCommand::CollectActions(action);
}
