#include "engine/core/thread.h"

#include <algorithm>
#include <chrono>

#include "platform/crash/crash_platform.h"

namespace {
std::vector<cThread*>& Live()
{
    static std::vector<cThread*>* live = new std::vector<cThread*>();
    return *live;
}
} // namespace

cThread::cThread()
{
    m_thread = std::thread(&cThread::ThreadProc, this);
    m_threadId = m_thread.get_id();
    auto& live = Live();
    if (std::find(live.begin(), live.end(), this) == live.end())
        live.push_back(this);
}

cThread::~cThread()
{
    auto& live = Live();
    auto it = std::find(live.begin(), live.end(), this);
    if (it != live.end())
        live.erase(it);
    if (std::this_thread::get_id() == m_threadId) {
        // Deleted from its own step: nobody can join it any more.
        m_stopRequested = true;
        if (m_thread.joinable())
            m_thread.detach();
        return;
    }
    Stop();
}

void cThread::ThreadProc(cThread* thread)
{
    {
        std::unique_lock lock(thread->m_startMutex);
        thread->m_startSignal.wait(lock, [thread] { return thread->m_started; });
    }
    void* crashStack = AttachCrashStackToThread();
    thread->m_running = true;
    while (!thread->m_stopRequested) {
        if (!thread->Run())
            break;
    }
    thread->m_running = false;
    thread->m_busy = false;
    thread->OnExit();
    DetachCrashStackFromThread(crashStack);
}

void cThread::Resume()
{
    {
        std::lock_guard lock(m_startMutex);
        m_started = true;
    }
    m_startSignal.notify_all();
}

void cThread::Start()
{
    {
        std::lock_guard lock(m_startMutex);
        if (m_started)
            return;
        // Before the thread can see it started, so the loop's end always comes after.
        m_busy = true;
        m_started = true;
    }
    m_startSignal.notify_all();
}

void cThread::Stop()
{
    if (m_joined)
        return;
    if (std::this_thread::get_id() == m_threadId) {
        m_stopRequested = true;
        return;
    }
    // A thread that stopped itself (or whose step ended the loop) still has to be joined.
    if (!m_stopRequested.exchange(true))
        OnStop();
    // A thread never started runs its procedure now and leaves before the first step.
    Resume();
    if (m_thread.joinable())
        m_thread.join();
    m_joined = true;
}

void cThread::StopAll()
{
    // Copied first: a stopping thread's OnStop may not touch the list, but its owner's may.
    const std::vector<cThread*> threads = Live();
    for (cThread* thread : threads)
        thread->Stop();
    Live().clear();
}

std::vector<cThread*> cThread::LiveThreads() { return Live(); }

cEvent::cEvent(bool initiallySignaled, bool autoReset, const char*)
    : m_signaled(initiallySignaled)
    , m_autoReset(autoReset)
{
}

uint32_t cEvent::Wait(uint32_t milliseconds)
{
    std::unique_lock lock(m_mutex);
    auto ready = [this] { return m_signaled || m_closed; };
    if (milliseconds == kWaitInfinite)
        m_signal.wait(lock, ready);
    else if (!m_signal.wait_for(lock, std::chrono::milliseconds(milliseconds), ready))
        return kWaitTimeout;
    if (m_closed)
        return kWaitFailed;
    if (m_autoReset)
        m_signaled = false;
    return kWaitSignaled;
}

void cEvent::Set()
{
    {
        std::lock_guard lock(m_mutex);
        m_signaled = true;
    }
    m_signal.notify_all();
}

void cEvent::Reset()
{
    std::lock_guard lock(m_mutex);
    m_signaled = false;
}

void cEvent::Close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_signal.notify_all();
}
