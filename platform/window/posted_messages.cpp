/*
 * Queues messages behind one mutex, so that other threads can post while the window's thread
 * takes. The SDL window calls TakePosted first, then reads its own events, then calls TakeQuit, so
 * a posted quit comes after the messages already waiting. Waiters are notified after the lock is
 * released, so a woken thread need not block on it.
 */
#include "platform/window/posted_messages.h"

#include "platform/window/platform_window.h"

void cPostedMessages::Push(const cWindowMessage& message)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(message);
    }
    m_wake.notify_all();
}

void cPostedMessages::PushFront(const cWindowMessage& message)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_front(message);
    }
    m_wake.notify_all();
}

void cPostedMessages::PostQuit(int code)
{
    {
        std::lock_guard lock(m_mutex);
        m_quitPosted = true;
        m_quitCode = code;
    }
    m_wake.notify_all();
}

bool cPostedMessages::TakePosted(cWindowMessage& out)
{
    std::lock_guard lock(m_mutex);
    if (IsTerminationRequested() && !m_terminationReported) {
        // The request flag is process-wide but this mark belongs to the queue, so each window
        // reports the quit once.
        m_terminationReported = true;
        out = cWindowMessage();
        out.m_type = WINDOW_MSG_QUIT;
        return true;
    }
    if (m_queue.empty())
        return false;
    out = m_queue.front();
    m_queue.pop_front();
    return true;
}

bool cPostedMessages::TakeQuit(cWindowMessage& out)
{
    std::lock_guard lock(m_mutex);
    if (!m_quitPosted)
        return false;
    // Taking the quit clears it; a second PostQuit before that just replaces the code.
    m_quitPosted = false;
    out = cWindowMessage();
    out.m_type = WINDOW_MSG_QUIT;
    out.m_code = m_quitCode;
    return true;
}

bool cPostedMessages::HasAny()
{
    std::lock_guard lock(m_mutex);
    return HasAnyLocked();
}

void cPostedMessages::Wait(std::chrono::milliseconds poll)
{
    std::unique_lock lock(m_mutex);
    while (!HasAnyLocked())
        m_wake.wait_for(lock, poll);
}

bool cPostedMessages::HasAnyLocked() const
{
    return !m_queue.empty() || m_quitPosted || (IsTerminationRequested() && !m_terminationReported);
}
