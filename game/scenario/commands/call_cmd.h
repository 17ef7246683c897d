#pragma once
// "call": runs a top-level handler as a subroutine. A handler that ends at once lets the call's
// children run in the same step; one that waits stays on the running thread's stack above the
// caller, and the call runs its children in the frame the handler ends.

#include <string>

#include "game/scenario/command.h"

// Calls nest at most this deep within one step (self or mutual calls with no wait between);
// a deeper call acts as if its handler were missing.
constexpr int kMaxCallDepth = 64;
// Handlers one step of a script thread may enter through calls; past it the step's further
// calls do nothing, so a handler that calls itself more than once per entry cannot hang the game.
constexpr int kMaxHandlerEntriesPerStep = 10000;

class cCallCmd : public cCommand {
public:
    // Clears the own result.
    void Run() override;
    // "name": the handler; the last item wins.
    void LoadItem(const cXmlNode& item) override;
    // Pushes the handler onto the running thread and steps it. When it waits: the call waits
    // too (processing and blocked, so fresh threads skip its chain) and stands as the caller's
    // current command. Otherwise, or without handler, the call's own step (Run, Poll, children).
    // Once the thread's step has entered kMaxHandlerEntriesPerStep handlers, 2 and nothing else
    // (the first refusal logs an error line).
    int Step(cCommand*& out) override;
    const char* GetKeyword() const override { return "call"; }
    // Warns about a call without handler name.
    bool Load(const cXmlNode& node) override;
    // The handler's actions in place of the call's children; nothing without the handler, or
    // for a handler the walk is already inside.
    void CollectActions(cScriptAction& record) override;

    const std::string& GetHandlerName() const { return m_handler; }

private:
    // The top-level command of that name in the call's own script (the attached one for a
    // command built outside a script); null without one.
    cCommand* FindHandler() const;

    std::string m_handler;
};
