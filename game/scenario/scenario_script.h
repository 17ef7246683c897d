#pragma once
// One location's script once it is built: its top-level commands (states and handlers) by name,
// which of them is the current state, and the context all its commands share.

#include <map>
#include <memory>
#include <string>

#include "game/scenario/command.h"

class cScenarioManager;
class cScriptLocation;
class cStream;
class cXmlNode;
class cXmlResource;

// The class of every top-level element, whatever its tag: it runs and finishes at once, and
// never stores the blocked flag, so waiting children never stop their siblings' re-evaluation.
class cStateDeclarationCmd : public cCommand {
public:
    explicit cStateDeclarationCmd(const std::string& name)
        : m_name(name)
    {
    }

    void Run() override {}
    int Poll() override { return kStepChildren; }
    void LoadItem(const cXmlNode&) override {}
    void SetBlocked(bool) override {}
    const char* GetKeyword() const override { return "state_declaration"; }

    // The element's "name": the state's or handler's key.
    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
};

class ScenarioScript {
public:
    ScenarioScript() = default;
    // Deletes every top-level command and so their trees.
    ~ScenarioScript();
    ScenarioScript(const ScenarioScript&) = delete;
    ScenarioScript& operator=(const ScenarioScript&) = delete;

    // Fills the script from the resource: its name, and one top-level command per child element
    // of the document's root. A later element of a name replaces the earlier one (deleted, with
    // a warning naming both lines); a subtree that fails to load keeps what was read before.
    void Build(const cXmlResource& resource);
    // The same from a script name and a root element.
    void Build(const std::string& name, const cXmlNode& root);

    // The top-level command of that name, or null.
    cCommand* FindCommand(const std::string& name) const;
    // Clears every command's flags, then makes the command of that name the current state
    // (none when the name is absent).
    void SetState(const std::string& name);
    // Makes a top-level command of this script the current state, the flags left as they are
    // (null: none).
    void SetCurrentState(cCommand* state) { m_currentState = state; }
    cCommand* GetCurrentState() const { return m_currentState; }
    // The name the current state is stored under; empty without one.
    const std::string& GetStateName() const;
    // Sets the context's location, then attaches every top-level command, in name order.
    void Attach(cScriptLocation* location);
    // Detaches every top-level command (their OnDetach still reaches the location), then clears
    // the context's location.
    void Detach();
    // A name and at least one top-level command.
    bool IsUsable() const { return !m_name.empty() && !m_commands.empty(); }

    // The script-state stream of the current profile's record for the script's name (created
    // when missing; nothing without a profile), written from its start and never shortened: the
    // number of top-level commands, each one's name and node records in name order, then the
    // current state's name.
    void SaveState();
    // Restores the flags and the current state from that stream when the record exists and its
    // stream is not empty (true otherwise). State that does not fit the script (a name it lacks,
    // a tree whose keywords differ, a stream that ends early) ends the process after an error
    // line naming the record.
    bool LoadState();
    // The stream's content from its position, as SaveState writes it. False when it does not fit
    // the script, `why` then telling how; the commands read before the misfit keep what was read.
    bool ReadState(cStream& stream, std::string* why = nullptr);
    // The stream as SaveState writes it.
    void WriteState(cStream& stream);

    const std::string& GetName() const { return m_name; }
    const std::map<std::string, std::unique_ptr<cCommand>>& GetCommands() const { return m_commands; }
    cScriptContext& GetContext() { return m_context; }

private:
    std::string m_name;
    std::map<std::string, std::unique_ptr<cCommand>> m_commands;
    cCommand* m_currentState = nullptr;
    cScriptContext m_context;
};

// FindCommand on the script the manager holds; null when it holds none.
cCommand* FindScriptCommand(const cScenarioManager& manager, const std::string& name);
