/*
 * Turns lists of object names into journal writes or into a true/false answer. Loading collects
 * the names; each use resolves them again, so a name follows whatever owner it has at that time.
 * Both sides work on the journal record rather than on the live object.
 */
#include "game/scenario/commands/enable_cmd.h"

#include "engine/core/log.h"
#include "engine/core/xml.h"
#include "game/scenario/object_path.h"
#include "game/scenario/script_world.h"

void cObjectListCmd::LoadItem(const cXmlNode& item)
{
    m_names.push_back(GetXmlAttribute(&item, "name"));
}

bool cObjectListCmd::LoadNames(const cXmlNode& node, bool required)
{
    const bool loaded = cCommand::Load(node);
    if (required && m_names.empty())
        ENGINE_LOG(LOG_WARNING, "%s: <%s> names no object", DescribeOrigin().c_str(), GetKeyword());
    return loaded;
}

void cEnableCmd::Run()
{
    const char* value = IsEnable() ? "true" : "false";
    for (const std::string& name : m_names) {
        cObjectPath path;
        ResolveObjectPath(*this, name, path);
        m_unknown.Check(*this, name, path);
        // The test is on the record, not the object: a name that finds no object is still
        // journaled if its owner has a record.
        if (path.m_record != nullptr)
            path.m_record->Record(kJournalEnabled, path.m_path, value, std::string());
    }
}

bool cIsVisibleCmd::IsRecordedTrue(cScriptRecord& record, const std::string& path) const
{
    return record.GetRecordedVisible(path);
}

bool cIsEnabledCmd::IsRecordedTrue(cScriptRecord& record, const std::string& path) const
{
    return record.GetRecordedEnabled(path);
}

const char* cIsVisibleCmd::Evaluate(bool warn)
{
    // An empty list falls through to "true". With the names a, b, c and b recorded false, the loop
    // stops at b, and c is neither resolved nor checked.
    for (const std::string& name : m_names) {
        cObjectPath path;
        ResolveObjectPath(*this, name, path);
        if (warn)
            m_unknown.Check(*this, name, path);
        if (path.m_record != nullptr && !IsRecordedTrue(*path.m_record, path.m_path))
            return "false";
    }
    return "true";
}

void cIsVisibleCmd::Run()
{
    m_ownResult = Evaluate(true);
}

void cIsVisibleCmd::CollectActions(cScriptAction& record)
{
    // Evaluated anew without warnings, so the walk reflects the journal as it is now and leaves
    // the result of the last Run alone.
    CollectMatchingActions(record, Evaluate(false));
}

void cIsVisibleCmd::Describe(std::string& text)
{
    cCommand::Describe(text);
    AppendNameList(text, m_names);
}
