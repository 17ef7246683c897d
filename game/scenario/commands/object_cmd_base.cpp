#include "game/scenario/commands/object_cmd_base.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/xml.h"
#include "game/scenario/object_path.h"
#include "game/scenario/script_world.h"

void ReadItemArguments(const cXmlNode& item, std::string& name,
                       std::vector<std::pair<std::string, std::string>>& arguments)
{
    const cXmlNode* named = item.FindAttribute("name");
    name = named != nullptr ? named->m_value : std::string();
    arguments.clear();
    for (const cXmlNode* attribute = item.m_firstAttribute; attribute != nullptr; attribute = attribute->m_next)
        if (attribute != named)
            arguments.emplace_back(attribute->m_name, attribute->m_value);
}

const std::string& PositionalArgument(const std::vector<std::pair<std::string, std::string>>& arguments,
                                      size_t index)
{
    static const std::string none;
    return index < arguments.size() ? arguments[index].second : none;
}

void cObjectCmdBase::LoadItem(const cXmlNode& item)
{
    cEntry& entry = m_entries.emplace_back();
    ReadItemArguments(item, entry.m_name, entry.m_attributes);
}

void cUnknownObjects::Check(const cCommand& command, const std::string& text, const cObjectPath& path)
{
    if (path.m_object != nullptr || text.empty())
        return;
    bool expected = false;
    if (path.m_owner == "gpanel" || path.m_journalTarget)
        // Unchecked while there is no panel.
        expected = !path.m_path.empty() && (path.m_journalTarget || GetScriptWorld().GetGamePanel() != nullptr);
    else if (path.m_form == nullptr)
        expected = false;
    else if (path.m_path == text)
        // Read as a path inside the script's own location: a bare name must be there, but a dotted
        // text whose first name owns nothing may name a location never built yet.
        expected = text.find('.') == std::string::npos;
    else
        // A named owner that is loaded; an empty path names the form itself.
        expected = !path.m_path.empty();
    if (!expected || std::find(m_warned.begin(), m_warned.end(), text) != m_warned.end())
        return;
    m_warned.push_back(text);
    ENGINE_LOG(LOG_WARNING, "%s: <%s> names the object \"%s\", which is not there", command.DescribeOrigin().c_str(),
               command.GetKeyword(), text.c_str());
}

void ResolveObjectPath(const cCommand& command, const std::string& text, cObjectPath& path)
{
    path.Resolve(command.GetScriptName(), text);
}

void AppendNameList(std::string& text, const std::vector<std::string>& names)
{
    text += '(';
    for (const std::string& name : names) {
        text += name;
        text += ',';
    }
    text += ')';
}
