/*
 * Lets script commands wait on a flag that is raised by name from outside. A command joins the
 * location's waiters on attach and leaves on detach; in between, raising the name sets its flag,
 * and its next Poll consumes it.
 */
#include "game/scenario/commands/event_cmd.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/xml.h"
#include "game/scenario/script_world.h"

int cEventCmd::Poll()
{
    if (!m_fired)
        return kStepSkip;
    if (cScriptLocation* location = GetLocation())
        location->ResetEvent(m_name);
    // Clears the command's own flag even when there is no location to do the reset.
    m_fired = false;
    return kStepChildren;
}

void cEventCmd::OnAttach()
{
    if (cScriptLocation* location = GetLocation())
        location->AddEventWaiter(this);
}

void cEventCmd::OnDetach()
{
    if (cScriptLocation* location = GetLocation())
        location->RemoveEventWaiter(this);
}

bool cEventCmd::Load(const cXmlNode& node)
{
    m_name = GetXmlAttribute(&node, "name");
    const bool loaded = cCommand::Load(node);
    if (m_name.empty())
        ENGINE_LOG(LOG_WARNING, "%s: <event> names no event", DescribeOrigin().c_str());
    return loaded;
}

void cEventCmd::CollectActions(cScriptAction& record)
{
    if (m_name != "exit")
        cCommand::CollectActions(record);
}

void cEventCmd::Describe(std::string& text)
{
    cCommand::Describe(text);
    text += '(' + m_name + ')';
}

void cEventWaiters::Remove(cEventCmd* command)
{
    // Erases duplicates too, so no pointer to the command stays in the list after it leaves.
    m_commands.erase(std::remove(m_commands.begin(), m_commands.end(), command), m_commands.end());
}

void cEventWaiters::SetFired(const std::string& name, bool fired)
{
    // The flags live in the commands, not in the list: an event raised before a command is added
    // is not remembered for it.
    for (cEventCmd* command : m_commands)
        if (command->GetEventName() == name)
            command->SetFired(fired);
}
