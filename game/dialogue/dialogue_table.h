#pragma once
// The table of every line a character speaks: dialogues by group (a location's name, "" outside
// one, or a caller's own such as "hint" and "special") and by name. It is filled from two XML
// sources, the "dialogs" group of the text table "strings" and the resource "dialogs" (which
// replaces what "strings" gave under the same group and name), and takes one-line ask phrases
// from the text tables on demand. Main thread only once built; the loaders run wherever the
// dialogue manager is built.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class cXmlNode;

struct DialogueLine {
    // Without the characters of code 32 and below at either end.
    std::string speaker;
    std::wstring text;
    // The pose the speaker's window shows with the line; empty for none.
    std::string anim;
};

struct DialogueDefinition {
    // 1 for a dialogue read from the sources, 0 for an ask phrase.
    uint8_t isDialogue = 0;
    std::vector<DialogueLine> lines;
};

using tDialogueGroup = std::map<std::string, DialogueDefinition>;
using tDialogueGroups = std::map<std::string, tDialogueGroup>;

class cDialogueTable {
public:
    // The document root of "strings": the first child "group" and its following siblings are
    // searched for the first element "group" named "dialogs", whose children are groups of
    // dialogues of lines ("name" the speaker, "text"); lines are appended to what a dialogue
    // holds. False, with an error line and nothing added, when there is no such group.
    bool LoadStrings(const cXmlNode* root);
    // The document root of "dialogs": groups of dialogues of lines ("name" the speaker,
    // "text_id" a text key, "anim"); each dialogue read replaces its earlier lines. Texts come
    // from the text manager, a key without text from ("ce", "ce_dialogs", key).
    void LoadDialogs(const cXmlNode* root);
    // Makes (group, name) one line of the speaker, flag 0: the first line is kept (its pose
    // too), later ones go. The text is the phrase ("ask", group, name), else ("ce", "ce_ask",
    // name), else ("ce_ask", group, name), else empty.
    void SetAskPhrase(const std::string& group, const std::string& speaker, const std::string& name);

    // Created empty (flag 0, no lines) when absent.
    DialogueDefinition& Get(const std::string& group, const std::string& name) { return m_groups[group][name]; }
    const tDialogueGroups& GetGroups() const { return m_groups; }

private:
    tDialogueGroups m_groups;
};

// The speaker name as the table stores it.
std::string TrimSpeaker(const std::string& name);
