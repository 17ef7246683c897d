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

// ---- The guards of a handler call, shared by "call" and "special" "call" -------------------------

// The top-level command `name` of the caller's own script (the attached one for a command built
// outside a script); null without one.
cCommand* FindCallHandler(const cCommand& caller, const std::string& name);

// What stepping a handler as a subroutine of a command came to.
enum eHandlerCall {
    // Nothing was pushed: no running thread or handler, or calls nest kMaxCallDepth deep already
    // (an error line once per outermost step). The caller takes its own step.
    kHandlerNotCalled,
    // The thread's step has entered its budget of handlers (the refusal logs an error line): the
    // caller answers 2 and does nothing else.
    kHandlerRefused,
    // The thread was ended while the handler ran: the caller answers 3, `out` the caller.
    kHandlerEndedThread,
    // The handler's step ended and it was popped again; `answer` is that step's answer.
    kHandlerFinished,
    // The handler waits on top of the thread, and the caller stands as the current command of
    // the entry below it; the caller sets itself processing and blocked, so that fresh threads
    // skip its chain, and answers 0.
    kHandlerWaits,
};
// Pushes the caller's handler of that name onto the running thread and steps it once.
eHandlerCall StepHandlerCall(cCommand& caller, const std::string& name, cCommand*& out, int& answer);

// The actions of the caller's handler of that name walked into `record`; nothing without one, for
// the tree the caller sits in, kMaxCallDepth handlers deep, or for a handler the walk is already
// inside.
void CollectHandlerActions(cCommand& caller, const std::string& name, cScriptAction& record);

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
    std::string m_handler;
};
