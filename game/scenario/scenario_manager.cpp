#include "game/scenario/scenario_manager.h"

#include <algorithm>

#include "engine/core/log.h"
#include "game/scenario/command.h"
#include "game/scenario/scenario_script.h"
#include "game/scenario/scenario_script_cache.h"
#include "game/scenario/script_world.h"

// ---- cScriptThread -------------------------------------------------------------------------------

cScriptThread::cScriptThread(cScriptLocation* location, cCommand* root)
{
    m_stack.push_back(cScriptThreadEntry{root, root});
    if (location != nullptr)
        m_delayManager = location->MakeDelayManager();
}

cScriptThread::~cScriptThread() = default;

void cScriptThread::Step()
{
    while (!m_stack.empty()) {
        const cScriptThreadEntry& top = m_stack.back();
        cCommand* current = top.m_current != nullptr ? top.m_current : top.m_root;
        if (current == nullptr)
            return;
        cCommand* next = current->Execute();
        // Ended during the step: neither the caller below nor its children run on it.
        if (m_ended || m_stack.empty())
            return;
        // The step may have pushed a called handler: the top is read again.
        if (m_stack.size() >= 2 && next == m_stack.back().m_root) {
            m_stack.pop_back();
            continue;
        }
        m_stack.back().m_current = next;
        return;
    }
}

bool cScriptThread::IsWorking() const
{
    if (m_stack.empty())
        return false;
    return m_stack.size() != 1 || m_stack.front().m_current != m_stack.front().m_root;
}

// ---- cScenarioManager ----------------------------------------------------------------------------

cScenarioManager::cScenarioManager(cScriptLocation* location)
    : m_location(location)
{
}

cScenarioManager::~cScenarioManager()
{
    if (m_script != nullptr)
        m_script->Detach();
    m_currentThread = nullptr;
    m_threads.clear();
}

bool cScenarioManager::LoadScript()
{
    if (m_location == nullptr)
        return false;
    if (m_script != nullptr)
        m_script->Detach();
    m_script = GetScenarioScriptCache()->GetScript(m_location->GetLocationName());
    if (m_script == nullptr)
        return false;
    m_script->Attach(m_location);
    return m_script->IsUsable() && m_script->FindCommand("startup") != nullptr;
}

void cScenarioManager::Update()
{
    if (m_updating || m_stepDepth > 0) {
        ENGINE_LOG(LOG_ERROR, "cScenarioManager: update of \"%s\" asked for inside a script step; ignored",
                   m_location != nullptr ? m_location->GetLocationName().c_str() : "");
        return;
    }
    m_updating = true;
    RunPass();
    // A restart asked for during the pass runs now with a pass of its own. One asked for again
    // in that pass takes effect but waits for the next frame, so a state that restarts itself
    // cannot hang the game.
    if (m_restartPending) {
        Restart(m_restartState);
        RunPass();
        if (m_restartPending)
            Restart(m_restartState);
    }
    m_updating = false;
}

void cScenarioManager::RunPass()
{
    // Threads are visited by index: a step may mark threads ended, never remove them.
    for (size_t i = 0; i < m_threads.size();) {
        cScriptThread* thread = m_threads[i].get();
        if (thread->m_ended || thread->m_killed || !thread->IsWorking()) {
            m_threads.erase(m_threads.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        StepThread(thread);
        ++i;
        // While the form appears or disappears only the first thread runs per frame.
        if (m_restartPending || m_stopRequest || GetFormState() != kFormWorking)
            break;
    }
    const int formState = GetFormState();
    cCommand* state = m_script != nullptr ? m_script->GetCurrentState() : nullptr;
    if (!m_restartPending && !m_stopRequest && state != nullptr && formState >= kFormHidden && formState <= kFormWorking) {
        cScriptThread* fresh = AddThread(state);
        StepThread(fresh);
        if (!fresh->IsWorking() || fresh->m_killed)
            fresh->m_ended = true;
    }
    m_currentThread = nullptr;
    FinishSteps();
    m_stopRequest = false;
}

void cScenarioManager::StepThread(cScriptThread* thread)
{
    // Stays the current thread until the next is stepped or the pass ends, so commands that
    // ended it mid-step still find it.
    m_currentThread = thread;
    ++m_stepDepth;
    thread->Step();
    --m_stepDepth;
}

void cScenarioManager::FinishSteps()
{
    if (m_stepDepth > 0)
        return;
    m_threads.erase(std::remove_if(m_threads.begin(), m_threads.end(),
                                   [](const std::unique_ptr<cScriptThread>& thread) { return thread->m_ended; }),
                    m_threads.end());
}

void cScenarioManager::RunHandler(const std::string& name)
{
    cCommand* handler = m_script != nullptr ? m_script->FindCommand(name) : nullptr;
    if (handler == nullptr)
        return;
    cScriptThread temporary(m_location, handler);
    cScriptThread* previous = m_currentThread;
    m_currentThread = &temporary;
    ++m_stepDepth;
    cCommand* result = handler->Execute();
    --m_stepDepth;
    m_currentThread = previous;
    if (result != nullptr && result != handler) {
        ENGINE_LOG(LOG_ERROR, "%s: <%s> waits inside the handler \"%s\"", result->DescribeOrigin().c_str(),
                   result->GetKeyword(), name.c_str());
        ENGINE_LOG(LOG_FATAL, "can't use any delay command in on_run");
    }
    if (m_stepDepth > 0 || m_updating)
        return;
    FinishSteps();
    if (m_restartPending) {
        Restart(m_restartState);
        Update();
    }
}

void cScenarioManager::RunOnRun()
{
    RunHandler("on_run");
}

void cScenarioManager::RestartToState(const std::string& state)
{
    if (m_script == nullptr) {
        ENGINE_LOG(LOG_ERROR, "cScenarioManager: Can not restart script \"%s\" to state \"%s\": script does not exist",
                   m_location != nullptr ? m_location->GetLocationName().c_str() : "", state.c_str());
        return;
    }
    if (m_stepDepth > 0) {
        // Every thread ends now, the running one included; the rest waits for the step to return.
        m_restartPending = true;
        m_restartState = state;
        for (const auto& thread : m_threads)
            thread->m_ended = true;
        if (m_currentThread != nullptr)
            m_currentThread->m_ended = true;
        return;
    }
    Restart(state);
    Update();
}

void cScenarioManager::Restart(const std::string& state)
{
    m_restartPending = false;
    m_script->SetState(state);
    m_currentThread = nullptr;
    m_threads.clear();
}

void cScenarioManager::SetState(const std::string& state)
{
    if (cCommand* command = m_script != nullptr ? m_script->FindCommand(state) : nullptr) {
        m_script->SetCurrentState(command);
        return;
    }
    for (const auto& thread : m_threads)
        thread->m_ended = true;
    if (m_currentThread != nullptr)
        m_currentThread->m_ended = true;
    if (m_stepDepth == 0) {
        m_currentThread = nullptr;
        FinishSteps();
    }
}

void cScenarioManager::KillAllOtherThreads()
{
    for (const auto& thread : m_threads) {
        if (thread.get() == m_currentThread || thread->m_ended)
            continue;
        for (const cScriptThreadEntry& entry : thread->m_stack)
            if (entry.m_current != nullptr && entry.m_current != entry.m_root)
                entry.m_current->Reset();
        thread->m_ended = true;
    }
    FinishSteps();
}

void cScenarioManager::KillThreads(const std::string& name)
{
    for (const auto& thread : m_threads) {
        cCommand* owner = thread->m_owner;
        if (thread->m_ended || owner == nullptr || owner->GetThreadName() != name)
            continue;
        thread->m_killed = true;
        owner->ResetTree();
    }
}

bool cScenarioManager::IsThreadRunning(const std::string& name) const
{
    for (const auto& thread : m_threads)
        if (!thread->m_ended && thread->m_owner != nullptr && thread->m_owner->GetThreadName() == name)
            return true;
    return false;
}

void cScenarioManager::StepDelayManagers(float dt)
{
    for (const auto& thread : m_threads)
        if (!thread->m_ended && thread->m_delayManager)
            thread->m_delayManager->Update(dt);
}

cScriptThread* cScenarioManager::AddThread(cCommand* root)
{
    m_threads.push_back(std::make_unique<cScriptThread>(m_location, root));
    return m_threads.back().get();
}

int cScenarioManager::GetFormState() const
{
    return m_location != nullptr ? m_location->GetFormState() : kFormWorking;
}
