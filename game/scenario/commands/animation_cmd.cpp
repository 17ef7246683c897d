/*
 * Implements two script commands around model animations. The first turns its items into entries
 * at load time, writes them to the journal of the record that owns each object when run, and later
 * asks the live objects whether a one-shot animation is still going. The second only stores a
 * period and a weighted list while loading and passes both to the location on attach. Both share
 * one helper for the action walk.
 */
#include "game/scenario/commands/animation_cmd.h"

#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/xml.h"
#include "engine/objects/game_object.h"
#include "game/scenario/commands/object_cmd_base.h"
#include "game/scenario/object_path.h"
#include "game/scenario/script_world.h"

void CollectAnimationAction(cCommand& command, cScriptAction& record)
{
    const cActionContext& context = GetActionContext();
    cScriptAction& action = record.m_children.emplace_back();
    action.m_kind = 8;
    action.m_objectPath = context.m_path;
    action.m_itemName = context.m_item;
    action.m_position = context.m_position;
    // The qualified call bypasses virtual dispatch. A plain CollectActions call would land in the
    // override that called this helper and recurse without end. Children are added to the new
    // action, not to the record, so the reference to it stays valid during the walk.
    command.cCommand::CollectActions(action);
}

// ---- animation ---------------------------------------------------------------------------------

void cAnimationCmd::LoadItem(const cXmlNode& item)
{
    const cXmlNode* attribute = item.m_firstAttribute;
    if (attribute == nullptr) {
        ENGINE_LOG(LOG_WARNING, "%s: <animation> item without attributes ignored", DescribeOrigin().c_str());
        return;
    }
    cEntry& entry = m_entries.emplace_back();
    const cXmlString& action = attribute->m_value;
    // Matching is exact, so a misspelt or differently cased action such as "Start" silently
    // becomes a stop.
    entry.m_action = action == "start" ? kStart : action == "finish" ? kFinish : action == "loop" ? kLoop : kStop;
    // The path is only reached through the name: an item with two attributes has an action and a
    // name, and its path stays empty.
    if ((attribute = attribute->m_next) != nullptr) {
        entry.m_name = attribute->m_value;
        if ((attribute = attribute->m_next) != nullptr)
            entry.m_path = attribute->m_value;
    }
}

void cAnimationCmd::Expand(const cEntry& entry, std::string& where, std::string& name, cObjectPath& path) const
{
    // Expansion happens at each use, not at load, so Run and CanContinue see the values current at
    // that moment. The path must be expanded before it is resolved.
    ExpandValue(entry.m_path, where);
    ExpandValue(entry.m_name, name);
    ResolveObjectPath(*this, where, path);
}

void cAnimationCmd::Run()
{
    std::string name;
    std::string where;
    for (const cEntry& entry : m_entries) {
        // A fresh path per entry keeps an object or record found for one entry from carrying over
        // to the next.
        cObjectPath path;
        Expand(entry, where, name, path);
        cScriptRecord* record = path.m_record;
        if (record == nullptr)
            continue;
        switch (entry.m_action) {
        case kStart:
            record->Record(kJournalPlay, path.m_path, name, std::string());
            break;
        case kFinish:
            record->Record(kJournalPlayFlagged, path.m_path, name, "false");
            break;
        case kLoop:
            // A loop takes two records, the "true" flag first and then the play. A finish writes
            // only the "false" flag, with neither a play nor a pause.
            record->Record(kJournalPlayFlagged, path.m_path, name, "true");
            record->Record(kJournalPlay, path.m_path, name, std::string());
            break;
        default:
            record->Record(kJournalPause, path.m_path, name, std::string());
            break;
        }
    }
}

bool cAnimationCmd::CanContinue()
{
    std::string name;
    std::string where;
    for (const cEntry& entry : m_entries) {
        cObjectPath path;
        Expand(entry, where, name, path);
        cGameObject* object = path.m_object;
        // The test uses the expanded text, so a path that expands to nothing also means the
        // location's form. Without a location the object becomes null and the entry does not hold
        // the script.
        if (where.empty()) {
            cScriptLocation* location = GetLocation();
            object = location != nullptr ? location->GetFormObject() : nullptr;
        }
        if (object == nullptr)
            continue;
        // Loops are ruled out before the playing test, because a loop that also reports as playing
        // would otherwise hold the script for as long as it runs.
        if (object->IsAnimationLooping(name) || object->IsMotionLooping(name))
            continue;
        if (object->IsAnimationPlaying(name) || object->IsMotionPlaying(name))
            return false;
    }
    return true;
}

void cAnimationCmd::CollectActions(cScriptAction& record)
{
    CollectAnimationAction(*this, record);
}

void cAnimationCmd::Describe(std::string& text)
{
    cCommand::Describe(text);
    std::vector<std::string> names;
    for (const cEntry& entry : m_entries)
        names.push_back(entry.m_name);
    AppendNameList(text, names);
}

// ---- animation_rnd -----------------------------------------------------------------------------

void cAnimationRndCmd::LoadItem(const cXmlNode& item)
{
    const cXmlNode* name = item.FindAttribute("name");
    // The flag is set even when the first item has no name, so that item still counts as the
    // period. Items named "60", "blink" with arg "2" and "nod" give a period of 60, then blink
    // with weight 2 and nod with weight 1. Text that is not a number reads as 0, not as the
    // default.
    if (!m_periodSeen) {
        m_periodSeen = true;
        m_period = name != nullptr ? static_cast<float>(std::atof(name->m_value.c_str())) : 180.0f;
        return;
    }
    cIdle& idle = m_idles.emplace_back();
    if (name != nullptr)
        idle.m_name = name->m_value;
    if (const cXmlNode* weight = item.FindAttribute("arg"))
        idle.m_weight = static_cast<float>(std::atof(weight->m_value.c_str()));
}

void cAnimationRndCmd::OnAttach()
{
    cScriptLocation* location = GetLocation();
    if (location == nullptr)
        return;
    location->SetIdlePeriod(m_period);
    for (const cIdle& idle : m_idles)
        location->AddIdleAnimation(idle.m_name, idle.m_weight);
}

void cAnimationRndCmd::CollectActions(cScriptAction& record)
{
    CollectAnimationAction(*this, record);
}
