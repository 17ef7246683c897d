#include "game/scenario/scenario_manager.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "game/scenario/command.h"
#include "game/scenario/scenario_script.h"
#include "game/scenario/scenario_script_cache.h"
#include "game/scenario/script_world.h"

namespace {

// A command path: the count (swapped as every count is), then the indices as stored, leaf first.
void WritePath(cStream& stream, const std::vector<int32_t>& path)
{
    WriteUInt32Swapped(stream, static_cast<uint32_t>(path.size()));
    std::vector<uint8_t> bytes(path.size() * 4);
    for (size_t i = 0; i < path.size(); ++i)
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + b] = static_cast<uint8_t>(static_cast<uint32_t>(path[i]) >> (8 * b));
    if (!bytes.empty())
        stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// False when the count or the indices do not fit in the bytes left; nothing is allocated then.
bool ReadPath(cStream& stream, std::vector<int32_t>& path)
{
    path.clear();
    uint32_t count = 0;
    if (!cStream::ReadUInt32(stream, count) || count > stream.BytesLeft() / 4)
        return false;
    path.resize(count);
    for (int32_t& index : path)
        if (!cStream::ReadInt32(stream, index))
            return false;
    return true;
}

// A thread that ends while it waits leaves nobody to poll its waiting chains: they lose their
// blocked and processing flags, or the commands in them would be skipped for good.
void ResetWaitingChains(const std::vector<cScriptThreadEntry>& stack)
{
    for (const cScriptThreadEntry& entry : stack)
        if (entry.m_current != nullptr && entry.m_current != entry.m_root)
            entry.m_current->Reset();
}

const std::string& RootName(const cCommand* root)
{
    static const std::string none;
    const auto* state = dynamic_cast<const cStateDeclarationCmd*>(root);
    return state != nullptr ? state->GetName() : none;
}

bool IsAncestor(const cCommand* ancestor, const cCommand* command)
{
    for (const cCommand* node = command != nullptr ? command->GetParent() : nullptr; node != nullptr;
         node = node->GetParent())
        if (node == ancestor)
            return true;
    return false;
}

// The "thread" command a saved owner path names. The path is relative to the owner's own
// top-level command, which may be a handler the thread was called into, so each entry's tree is
// tried, the top first, and only a "thread" around the command that entry waits in is taken:
// another "thread" at the same path in another tree is not the owner. Null with `damage` told
// (from the bottom entry) when no entry has one.
cCommand* FindOwner(const std::vector<cScriptThreadEntry>& stack, const std::vector<int32_t>& path,
                    std::string& damage)
{
    cCommand* found = nullptr;
    for (auto entry = stack.rbegin(); entry != stack.rend(); ++entry) {
        std::vector<int32_t> steps = path;
        found = entry->m_root->FindByPath(steps);
        if (found != nullptr && std::string(found->GetKeyword()) == "thread" && IsAncestor(found, entry->m_current))
            return found;
    }
    if (found == nullptr)
        damage = "the path of its owner leaves the tree of \"" + RootName(stack.front().m_root) + "\"";
    else if (std::string(found->GetKeyword()) != "thread")
        damage = std::string("its owner is a <") + found->GetKeyword() + ">, not a <thread>";
    else
        damage = "its owner is a <thread> around none of the commands it waits in";
    return nullptr;
}

} // namespace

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

bool cScriptThread::EnterHandler(int budget)
{
    if (m_stepCut || m_handlerEntries >= budget) {
        m_stepCut = true;
        return false;
    }
    ++m_handlerEntries;
    return true;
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
    thread->m_handlerEntries = 0;
    thread->m_stepCut = false;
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
        EndThread(*thread);
    if (m_currentThread != nullptr)
        EndThread(*m_currentThread);
    if (m_stepDepth == 0) {
        m_currentThread = nullptr;
        FinishSteps();
    }
}

void cScenarioManager::EndThread(cScriptThread& thread)
{
    if (thread.m_ended)
        return;
    ResetWaitingChains(thread.m_stack);
    thread.m_ended = true;
}

void cScenarioManager::KillAllOtherThreads()
{
    for (const auto& thread : m_threads) {
        if (thread.get() == m_currentThread || thread->m_ended)
            continue;
        EndThread(*thread);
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
        // Now, not when it is dropped: by then a new thread may wait in the same chain.
        ResetWaitingChains(thread->m_stack);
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

void cScenarioManager::SaveState(cStream& stream)
{
    // Killed threads go now; during a step only once it has returned, and they are not saved.
    if (m_stepDepth == 0)
        m_threads.erase(std::remove_if(m_threads.begin(), m_threads.end(),
                                       [](const std::unique_ptr<cScriptThread>& thread) { return thread->m_killed; }),
                        m_threads.end());
    if (m_script != nullptr)
        m_script->SaveState();
    uint32_t count = 0;
    for (const auto& thread : m_threads)
        count += thread->m_ended || thread->m_killed ? 0 : 1;
    WriteUInt32Swapped(stream, count);
    std::vector<int32_t> path;
    for (const auto& thread : m_threads) {
        if (thread->m_ended || thread->m_killed)
            continue;
        WriteUInt32Swapped(stream, static_cast<uint32_t>(thread->m_stack.size()));
        for (const cScriptThreadEntry& entry : thread->m_stack) {
            cStream::WriteString(stream, RootName(entry.m_root));
            path.clear();
            if (entry.m_current != nullptr)
                entry.m_current->GetPath(path);
            WritePath(stream, path);
        }
        path.clear();
        if (thread->m_owner != nullptr)
            thread->m_owner->GetPath(path);
        WritePath(stream, path);
    }
}

bool cScenarioManager::LoadState(cStream& stream)
{
    if (stream.GetSize() == 0)
        return false;
    const char* name = m_location != nullptr ? m_location->GetLocationName().c_str() : "";
    uint32_t count = 0;
    if (!cStream::ReadUInt32(stream, count)) {
        ENGINE_LOG(LOG_ERROR, "Thread state of location \"%s\": the stream ends before the number of threads", name);
        return true;
    }
    std::vector<cScriptThreadEntry> stack;
    std::vector<int32_t> path;
    std::string rootName;
    for (uint32_t index = 0; index < count; ++index) {
        // Each entry takes at least a name length and a path count.
        std::string damage;
        bool cutShort = false;
        uint32_t entries = 0;
        stack.clear();
        if (!cStream::ReadUInt32(stream, entries) || entries > stream.BytesLeft() / 8) {
            cutShort = true;
        } else {
            for (uint32_t e = 0; e < entries; ++e) {
                if (!cStream::ReadString(stream, rootName) || !ReadPath(stream, path)) {
                    cutShort = true;
                    break;
                }
                cCommand* root = m_script != nullptr ? m_script->FindCommand(rootName) : nullptr;
                cCommand* current = root != nullptr ? root->FindByPath(path) : nullptr;
                if (root == nullptr && damage.empty())
                    damage = "its entry " + std::to_string(e) + " names the state \"" + rootName + "\", which the script lacks";
                else if (current == nullptr && damage.empty())
                    damage = "the path of its entry " + std::to_string(e) + " leaves the tree of \"" + rootName + "\"";
                stack.push_back(cScriptThreadEntry{root, current});
            }
        }
        cCommand* owner = nullptr;
        if (!cutShort && !ReadPath(stream, path))
            cutShort = true;
        if (!cutShort && entries == 0)
            damage = "it has no entries";
        if (!cutShort && damage.empty() && !path.empty())
            owner = FindOwner(stack, path, damage);
        if (cutShort)
            damage = "the record ends early";
        if (!damage.empty()) {
            ENGINE_LOG(LOG_ERROR, "Thread state of location \"%s\": thread %u dropped: %s", name, index, damage.c_str());
            ResetWaitingChains(stack);
            if (cutShort)
                break;
            continue;
        }
        cScriptThread* thread = AddThread(stack.front().m_root);
        thread->m_stack = stack;
        thread->m_owner = owner;
    }
    return true;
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
