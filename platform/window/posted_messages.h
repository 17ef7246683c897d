#pragma once
// The messages posted to a window from any thread, its pending quit, and the one quit message
// a termination signal turns into. Both window backends keep one.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/window/window_message.h"

class cPostedMessages {
public:
    void Push(const cWindowMessage& message);
    // Taken before everything posted so far (a double click right after its press).
    void PushFront(const cWindowMessage& message);
    void PostQuit(int code);

    // A termination request first (reported once), then the posted messages in order.
    bool TakePosted(cWindowMessage& out);
    // The pending quit, after everything else the window had to give.
    bool TakeQuit(cWindowMessage& out);
    bool HasAny();
    // Returns when something is there. The termination flag is raised by a signal handler,
    // which cannot notify, so the wait looks at it every `poll`.
    void Wait(std::chrono::milliseconds poll);

private:
    bool HasAnyLocked() const;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<cWindowMessage> m_queue;
    bool m_quitPosted = false;
    int m_quitCode = 0;
    bool m_terminationReported = false;
};
