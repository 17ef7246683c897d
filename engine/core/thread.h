#pragma once
// Worker threads with a step function and a stop request, and a small event.
// Threads are created suspended and listed process-wide, so the main loop can stop
// them all when it ends. The list is changed on the main thread only.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class cThread {
public:
    // Creates the thread suspended and lists it.
    cThread();
    // Unlists it; unless called on the thread itself, stops and joins it first. A
    // derived class whose Run uses its own members calls Stop in its own destructor.
    virtual ~cThread();
    cThread(const cThread&) = delete;
    cThread& operator=(const cThread&) = delete;

    // Called by the stopping thread before it waits (a waiting step can be woken here).
    virtual void OnStop() {}
    // Called on the thread after its loop has ended.
    virtual void OnExit() {}
    // One step of work; false ends the loop. A step must return within a bounded time.
    virtual bool Run() = 0;

    // Hands the work to the thread; later calls do nothing.
    void Start();
    // Requests the stop and waits until the thread has returned (OnExit included). On
    // the thread itself it only requests the stop. Repeated calls do nothing more; a
    // thread that ended by itself is still joined.
    void Stop();
    // Stops every listed thread in list order and empties the list. Threads are not deleted.
    static void StopAll();
    // The listed threads (tests and diagnostics).
    static std::vector<cThread*> LiveThreads();

    bool IsStopRequested() const { return m_stopRequested.load(); }
    // While the thread is inside its loop.
    bool IsRunning() const { return m_running.load(); }
    // Work handed to the thread whose result its owner has not taken back: from Start, however
    // late the system schedules the thread, until its loop has ended. A thread whose result
    // waits for its owner after the loop says so itself.
    virtual bool IsBusy() const { return m_busy.load(); }

private:
    static void ThreadProc(cThread* thread);
    void Resume();

    std::thread m_thread;
    std::thread::id m_threadId;
    std::mutex m_startMutex;
    std::condition_variable m_startSignal;
    bool m_started = false;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_busy{false};
    bool m_joined = false;
};

// Wait results.
inline constexpr uint32_t kWaitSignaled = 0;
inline constexpr uint32_t kWaitTimeout = 258;
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;
inline constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;

class cEvent {
public:
    // The name is accepted for the callers' sake; events are not shared between processes.
    cEvent(bool initiallySignaled, bool autoReset, const char* name = nullptr);
    cEvent(const cEvent&) = delete;
    cEvent& operator=(const cEvent&) = delete;

    // kWaitSignaled when signalled within the time (an auto-reset event is unsignalled
    // again by it), kWaitTimeout otherwise. 0 tests without waiting.
    uint32_t Wait(uint32_t milliseconds);
    void Set();
    void Reset();
    // Wakes every waiter; waits fail (kWaitFailed) from now on.
    void Close();

private:
    std::mutex m_mutex;
    std::condition_variable m_signal;
    bool m_signaled;
    bool m_autoReset;
    bool m_closed = false;
};
