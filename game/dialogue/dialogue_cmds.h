#pragma once
// The script keywords that make characters talk: "dialog" (a dialogue of the location's group
// under the dialogue shadow, or a phrase in the speech bubble; the thread waits until it is
// over), "changedialog" (a speaker's lines go to another window from then on) and "ask" (the
// heroine's one-line remark; the thread waits while she says it). They reach the dialogue
// manager only through the game form: without one, or with a plain stand-in, they end at once.

#include <string>

#include "game/scenario/command.h"
#include "game/scenario/commands/enable_cmd.h"

class cDialogCmd : public cCommand {
public:
    enum eMode { kModeDialogue = 0, kModeBubble = 1 };

    // Not started yet.
    void Run() override;
    // Dialogue: waits while the journal or the guide is open, then starts it, shows the shadow
    // (with the fly-out sound unless "silent" or the shadow is up already) and waits until the
    // dialogue is over, closing the shadow once its windows begin to leave. Bubble: shows the
    // phrase and waits until the bubble has closed. Without a name, or without a game form or
    // its dialogue manager, it ends at once.
    int Poll() override;
    // "skip" (its "arg", 1 without one: the final lines a skip keeps), "silent", "window" with
    // "arg" "<speaker>:<text id>" (the bubble; without ":" a dialogue named "window"), any other
    // name the dialogue.
    void LoadItem(const cXmlNode& item) override;
    // Warns about a command without a dialogue.
    bool Load(const cXmlNode& node) override;
    // A dialogue cut off by leaving the location starts again when its thread comes back.
    void OnDetach() override;
    const char* GetKeyword() const override { return "dialog"; }

    const std::string& GetDialogueName() const { return m_name; }
    int GetMode() const { return m_mode; }
    const std::string& GetSpeaker() const { return m_speaker; }
    int GetSkipValue() const { return m_skip; }
    bool IsSilent() const { return m_silent; }

private:
    int PollDialogue();
    int PollBubble();

    std::string m_name;
    int m_mode = kModeDialogue;
    std::string m_speaker;
    int m_skip = 0;
    bool m_shadowShown = false;
    bool m_silent = false;
    bool m_started = false;
};

// The first item's name is a speaker, the last one's the window his lines go to from now on; a
// single item maps the speaker to himself, which undoes an earlier change.
class cChangeDialogCmd : public cObjectListCmd {
public:
    void Run() override;
    // Warns about a command without items, which then does nothing.
    bool Load(const cXmlNode& node) override;
    const char* GetKeyword() const override { return "changedialog"; }
};

// The heroine says the phrase of its "item" (the last one wins) from the location's group; the
// thread waits while the dialogue manager runs a dialogue of that name. Input is not held. A
// command without a phrase warns at load and ends at once.
class cAskCmd : public cCommand {
public:
    void Run() override;
    int Poll() override;
    void LoadItem(const cXmlNode& item) override;
    bool Load(const cXmlNode& node) override;
    const char* GetKeyword() const override { return "ask"; }
    bool IsDelay() const override { return true; }

    const std::string& GetPhraseName() const { return m_phrase; }

private:
    std::string m_phrase;
};

// Adds the three keywords to the script command factory.
void RegisterDialogueCommands();
