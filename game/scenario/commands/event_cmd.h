#pragma once
// "event": waits for a named event that the location logic fires ("on_show" when the location
// is shown, and "special", "command" or the game panel). The first of its commands stepped after
// the event consumes it for all commands of that name.

#include <string>
#include <vector>

#include "game/scenario/command.h"

class cEventCmd : public cCommand {
public:
    void Run() override {}
    // 2 until fired; then the logic clears the event for every command of the name, and 1.
    int Poll() override;
    // Registers with the location logic / leaves it.
    void OnAttach() override;
    void OnDetach() override;
    const char* GetKeyword() const override { return "event"; }
    // "name" of the element itself (warns without), then the base loader.
    bool Load(const cXmlNode& node) override;
    // Nothing for the event "exit"; the base walk for every other.
    void CollectActions(cScriptAction& record) override;
    // The base text, then "(", the event name, ")".
    void Describe(std::string& text) override;

    const std::string& GetEventName() const { return m_name; }
    bool IsFired() const { return m_fired; }
    void SetFired(bool fired) { m_fired = fired; }

private:
    std::string m_name;
    bool m_fired = false;
};

// The location logic's list of "event" commands, for the logic to embed: what the location
// seam's AddEventWaiter, RemoveEventWaiter, RaiseEvent and ResetEvent do.
class cEventWaiters {
public:
    // Appends (a command already listed is listed again, as the logic's list does).
    void Add(cEventCmd* command) { m_commands.push_back(command); }
    // Takes every entry of the command out.
    void Remove(cEventCmd* command);
    // Sets / clears the fired flag of every listed command of that name.
    void Raise(const std::string& name) { SetFired(name, true); }
    void Reset(const std::string& name) { SetFired(name, false); }

    const std::vector<cEventCmd*>& GetCommands() const { return m_commands; }

private:
    void SetFired(const std::string& name, bool fired);

    std::vector<cEventCmd*> m_commands;
};
