/*
 * Fills the dialogue table from two XML trees and writes single ask phrases into it on demand.
 * Both loaders and SetAskPhrase reach their entry through Get, which creates it when absent, so
 * they share one map. LoadStrings appends and LoadDialogs replaces, so LoadStrings has to run
 * first for the replacement to hold.
 */
#include "game/dialogue/dialogue_table.h"

#include "engine/core/log.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml.h"
#include "engine/resources/text_manager.h"

std::string TrimSpeaker(const std::string& name)
{
    std::string trimmed = name;
    TrimString(trimmed);
    return trimmed;
}

bool cDialogueTable::LoadStrings(const cXmlNode* root)
{
    const cXmlNode* dialogs = nullptr;
    // FindChild gives only the first "group"; the siblings reached through m_next may be other
    // elements, hence the repeated name test.
    for (const cXmlNode* node = root != nullptr ? root->FindChild("group") : nullptr; node != nullptr && dialogs == nullptr;
         node = node->m_next)
        if (node->m_name == "group" && GetXmlAttribute(node, "name") == "dialogs")
            dialogs = node;
    if (dialogs == nullptr) {
        ENGINE_LOG(LOG_ERROR, "Can not load dialogs from strings.xml");
        return false;
    }
    for (const cXmlNode* group = dialogs->m_firstChild; group != nullptr; group = group->m_next) {
        const std::string groupName = GetXmlAttribute(group, "name");
        for (const cXmlNode* dialogue = group->m_firstChild; dialogue != nullptr; dialogue = dialogue->m_next) {
            // Two elements with the same group and name share this entry, so 2 lines and then 3
            // make one dialogue of 5.
            DialogueDefinition& definition = Get(groupName, GetXmlAttribute(dialogue, "name"));
            definition.isDialogue = 1;
            for (const cXmlNode* line = dialogue->m_firstChild; line != nullptr; line = line->m_next)
                definition.lines.push_back({TrimSpeaker(GetXmlAttribute(line, "name")), GetXmlAttributeWide(line, "text"), std::string()});
        }
    }
    return true;
}

void cDialogueTable::LoadDialogs(const cXmlNode* root)
{
    if (root == nullptr)
        return;
    TextManager* texts = GetTextManager();
    for (const cXmlNode* group = root->m_firstChild; group != nullptr; group = group->m_next) {
        const std::string groupName = GetXmlAttribute(group, "name");
        for (const cXmlNode* dialogue = group->m_firstChild; dialogue != nullptr; dialogue = dialogue->m_next) {
            DialogueDefinition& definition = Get(groupName, GetXmlAttribute(dialogue, "name"));
            // A dialogue with 4 lines from "strings" and 2 here ends with 2; without the clear it
            // would play all 6.
            definition.lines.clear();
            definition.isDialogue = 1;
            for (const cXmlNode* line = dialogue->m_firstChild; line != nullptr; line = line->m_next) {
                const std::string key = GetXmlAttribute(line, "text_id");
                std::wstring text = texts->GetText(key);
                // When both lookups find nothing the line is still added with empty text, which
                // keeps its speaker and pose in the sequence.
                if (text.empty())
                    text = texts->FindPhrase("ce", "ce_dialogs", key);
                definition.lines.push_back({TrimSpeaker(GetXmlAttribute(line, "name")), text, GetXmlAttribute(line, "anim")});
            }
        }
    }
}

void cDialogueTable::SetAskPhrase(const std::string& group, const std::string& speaker, const std::string& name)
{
    DialogueDefinition& definition = Get(group, name);
    definition.isDialogue = 0;
    // Also creates the line for a new entry, so that index 0 below exists.
    definition.lines.resize(1);
    DialogueLine& line = definition.lines[0];
    line.speaker = speaker;
    TextManager* texts = GetTextManager();
    // For "locked" in group "hall" the lookups are ("ask", "hall", "locked"), ("ce", "ce_ask",
    // "locked") and ("ce_ask", "hall", "locked"); the first non-empty text wins.
    line.text = texts->FindPhrase("ask", group, name);
    if (line.text.empty())
        line.text = texts->FindPhrase("ce", "ce_ask", name);
    if (line.text.empty())
        line.text = texts->FindPhrase("ce_ask", group, name);
}
