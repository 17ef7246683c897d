/*
 * Turns a script marker into a record in the action tree. Loading reduces the items to one kind
 * number, and the action walk later reads that number together with the current click context.
 */
#include "game/scenario/commands/hint_cmd.h"

#include "engine/core/log.h"
#include "engine/core/xml.h"

void cHintCmd::LoadItem(const cXmlNode& item)
{
    const std::string name = GetXmlAttribute(&item, "name");
    if (name == "action")
        m_hintKind = 10;
    else if (name == "disable_hint")
        m_hintKind = 14;
    else if (name == "disable_active")
        m_hintKind = 15;
    else
        m_unknownItem = true;
}

bool cHintCmd::Load(const cXmlNode& node)
{
    const bool loaded = cCommand::Load(node);
    if (m_unknownItem)
        ENGINE_LOG(LOG_WARNING, "%s: <hint> item names none of \"action\", \"disable_hint\", \"disable_active\"",
                   DescribeOrigin().c_str());
    if (m_hintKind < 0)
        ENGINE_LOG(LOG_WARNING, "%s: <hint> names no kind; it adds nothing to the hints", DescribeOrigin().c_str());
    return loaded;
}

void cHintCmd::CollectActions(cScriptAction& record)
{
    if (m_hintKind < 0) {
        cCommand::CollectActions(record);
        return;
    }
    const cActionContext& context = GetActionContext();
    cScriptAction& action = record.m_children.emplace_back();
    action.m_kind = m_hintKind;
    action.m_itemName = context.m_item;
    action.m_position = context.m_position;
    // The children are walked into the new record rather than `record`, which nests their actions
    // under this hint.
    cCommand::CollectActions(action);
}
