#include "game/scenario/commands/call_cmd.h"

#include <algorithm>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/xml.h"
#include "game/scenario/scenario_manager.h"
#include "game/scenario/scenario_script.h"

namespace {

// Handlers being stepped by calls right now, and whether the depth limit was reported in this
// outermost step.
int g_callDepth = 0;
bool g_depthReported = false;

// Handlers whose actions are being walked right now, outermost first.
std::vector<const cCommand*>& WalkedHandlers()
{
    static std::vector<const cCommand*> handlers;
    return handlers;
}

} // namespace

void cCallCmd::Run()
{
    m_ownResult.clear();
}

void cCallCmd::LoadItem(const cXmlNode& item)
{
    m_handler = GetXmlAttribute(&item, "name");
}

bool cCallCmd::Load(const cXmlNode& node)
{
    const bool loaded = cCommand::Load(node);
    if (m_handler.empty())
        ENGINE_LOG(LOG_WARNING, "%s: <call> names no handler", DescribeOrigin().c_str());
    return loaded;
}

cCommand* FindCallHandler(const cCommand& caller, const std::string& name)
{
    // The caller's own script, so that the action walk of a script that is not attached (the
    // way-finding walks other locations') finds handlers too.
    if (const cScriptContext* context = caller.GetContext(); context != nullptr && context->m_script != nullptr)
        return context->m_script->FindCommand(name);
    cScenarioManager* manager = caller.GetManager();
    return manager != nullptr ? FindScriptCommand(*manager, name) : nullptr;
}

eHandlerCall StepHandlerCall(cCommand& caller, const std::string& name, cCommand*& out, int& answer)
{
    cScenarioManager* manager = caller.GetManager();
    cScriptThread* thread = manager != nullptr ? manager->GetCurrentThread() : nullptr;
    cCommand* handler = thread != nullptr ? FindCallHandler(caller, name) : nullptr;
    if (handler == nullptr || thread->GetStack().empty())
        return kHandlerNotCalled;
    // Depth alone does not bound the work: a handler that calls itself twice doubles it at every
    // level. Past the step's budget of handler entries a call does nothing at all, so the step
    // unwinds.
    if (thread->IsStepCut())
        return kHandlerRefused;
    if (g_callDepth >= kMaxCallDepth) {
        if (!g_depthReported)
            ENGINE_LOG(LOG_ERROR, "%s: calls nest deeper than %d within one step; \"%s\" is not called",
                       caller.DescribeOrigin().c_str(), kMaxCallDepth, name.c_str());
        g_depthReported = true;
        return kHandlerNotCalled;
    }
    if (!thread->EnterHandler(kMaxHandlerEntriesPerStep)) {
        ENGINE_LOG(LOG_ERROR, "%s: calls enter more than %d handlers in one step of its thread; the step's further "
                   "calls do nothing",
                   caller.DescribeOrigin().c_str(), kMaxHandlerEntriesPerStep);
        return kHandlerRefused;
    }
    const size_t below = thread->GetStack().size() - 1;
    thread->GetStack().push_back(cScriptThreadEntry{handler, handler});
    ++g_callDepth;
    answer = handler->Step(out);
    if (--g_callDepth == 0)
        g_depthReported = false;
    // Ended while the handler ran (an absent state, a restart): the caller goes no further.
    if (thread->IsEnded()) {
        out = &caller;
        return kHandlerEndedThread;
    }
    if (answer != kStepWait) {
        if (thread->GetStack().size() > 1)
            thread->GetStack().pop_back();
        return kHandlerFinished;
    }
    // The thread goes on with the handler's waiting command; the caller's entry with the caller.
    if (below < thread->GetStack().size())
        thread->GetStack()[below].m_current = &caller;
    return kHandlerWaits;
}

void CollectHandlerActions(cCommand& caller, const std::string& name, cScriptAction& record)
{
    cCommand* handler = FindCallHandler(caller, name);
    std::vector<const cCommand*>& walked = WalkedHandlers();
    // Also the tree the caller itself sits in: the walk started inside it.
    if (handler == nullptr || handler == caller.GetTopLevel() ||
        static_cast<int>(walked.size()) >= kMaxCallDepth || std::find(walked.begin(), walked.end(), handler) != walked.end())
        return;
    walked.push_back(handler);
    handler->CollectActions(record);
    walked.pop_back();
}

int cCallCmd::Step(cCommand*& out)
{
    // The handler waited and has returned, or a child of the call waits.
    if (m_processing || m_blocked)
        return cCommand::Step(out);
    int answer = kStepSkip;
    switch (StepHandlerCall(*this, m_handler, out, answer)) {
    case kHandlerNotCalled:
    case kHandlerFinished:
        return cCommand::Step(out);
    case kHandlerRefused:
        return kStepSkip;
    case kHandlerEndedThread:
        return kStepDone;
    case kHandlerWaits:
        break;
    }
    m_processing = true;
    SetBlocked(true);
    return kStepWait;
}

void cCallCmd::CollectActions(cScriptAction& record)
{
    CollectHandlerActions(*this, m_handler, record);
}
