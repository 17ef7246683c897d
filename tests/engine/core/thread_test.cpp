#include "engine/core/thread.h"

#include <algorithm>
#include <atomic>

#include <gtest/gtest.h>

#include "tests/support/hang_guard.h"

namespace {

// Counts its steps; ends its loop after `steps` steps (0: never), or stops itself then.
class cCountingThread : public cThread {
public:
    explicit cCountingThread(int steps = 0, bool stopItself = false)
        : m_steps(steps)
        , m_stopItself(stopItself)
    {
    }
    ~cCountingThread() override { Stop(); }

    bool Run() override
    {
        const int done = ++m_done;
        m_ran.Set();
        if (m_steps != 0 && done >= m_steps) {
            if (m_stopItself) {
                Stop();
                return true;
            }
            return false;
        }
        // Bounded, as every step must be.
        m_wake.Wait(5);
        return true;
    }
    void OnStop() override
    {
        ++m_onStopCalls;
        m_wake.Set();
    }
    void OnExit() override { ++m_onExitCalls; }

    const int m_steps;
    const bool m_stopItself;
    std::atomic<int> m_done{0};
    std::atomic<int> m_onStopCalls{0};
    std::atomic<int> m_onExitCalls{0};
    cEvent m_ran{false, false};
    cEvent m_wake{false, true};
};

bool IsListed(cThread* thread)
{
    const auto live = cThread::LiveThreads();
    return std::find(live.begin(), live.end(), thread) != live.end();
}

} // namespace

TEST(ThreadTest, NeverStartedThreadRunsNoStepAndStops)
{
    cCountingThread thread;
    EXPECT_TRUE(IsListed(&thread));
    thread.Stop();
    EXPECT_EQ(thread.m_done, 0);
    EXPECT_EQ(thread.m_onExitCalls, 1);
    EXPECT_FALSE(thread.IsRunning());
}

// The work handed over counts from Start, however late the system schedules the thread, until
// its loop has ended.
TEST(ThreadTest, AThreadIsBusyFromItsStartUntilItsLoopHasEnded)
{
    cCountingThread thread(1);
    EXPECT_FALSE(thread.IsBusy());
    thread.Start();
    EXPECT_TRUE(thread.IsBusy());
    thread.Start();  // nothing more
    ASSERT_TRUE(WaitUntil([&thread] { return !thread.IsBusy(); }, "the loop's end"));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.m_done, 1);
    thread.Stop();
    EXPECT_EQ(thread.m_onExitCalls, 1);
}

TEST(ThreadTest, SecondStopDoesNothing)
{
    cCountingThread thread;
    thread.Start();
    ASSERT_EQ(thread.m_ran.Wait(kHangMilliseconds), kWaitSignaled);
    thread.Stop();
    thread.Stop();
    EXPECT_EQ(thread.m_onStopCalls, 1);
    EXPECT_EQ(thread.m_onExitCalls, 1);
}

// A thread whose loop ended by itself (its step said so, or it stopped itself) is
// still joined by Stop, StopAll and the destructor.
TEST(ThreadTest, ThreadThatEndedByItselfIsStillJoined)
{
    struct cCase {
        bool stopItself;
        int how; // 0 Stop, 1 StopAll, 2 destructor
    };
    for (const cCase& c : {cCase{false, 0}, cCase{false, 1}, cCase{false, 2}, cCase{true, 0}, cCase{true, 1},
                           cCase{true, 2}}) {
        SCOPED_TRACE(testing::Message() << "stopItself " << c.stopItself << " how " << c.how);
        auto thread = std::make_unique<cCountingThread>(1, c.stopItself);
        thread->Start();
        ASSERT_EQ(thread->m_ran.Wait(kHangMilliseconds), kWaitSignaled);
        if (c.how == 0)
            thread->Stop();
        else if (c.how == 1)
            cThread::StopAll();
        if (c.how != 2) {
            // Joined: OnExit has run and the loop is left.
            EXPECT_EQ(thread->m_onExitCalls, 1);
            EXPECT_FALSE(thread->IsRunning());
        }
        thread.reset(); // would end the process if the thread were never joined
        EXPECT_EQ(cThread::LiveThreads().size(), 0u);
    }
}

TEST(ThreadTest, SelfStopEndsAfterThatStep)
{
    cCountingThread thread(3, true);
    thread.Start();
    thread.Stop(); // may come before or after the self-stop; either way one OnExit
    EXPECT_LE(thread.m_done, 3);
    EXPECT_EQ(thread.m_onExitCalls, 1);
}

TEST(ThreadTest, StopAllStopsEveryThreadAndEmptiesTheList)
{
    cCountingThread a, b, c;
    for (cCountingThread* t : {&a, &b, &c}) {
        t->Start();
        ASSERT_EQ(t->m_ran.Wait(kHangMilliseconds), kWaitSignaled);
    }
    EXPECT_EQ(cThread::LiveThreads().size(), 3u);
    cThread::StopAll();
    EXPECT_TRUE(cThread::LiveThreads().empty());
    for (cCountingThread* t : {&a, &b, &c}) {
        EXPECT_TRUE(t->IsStopRequested());
        EXPECT_FALSE(t->IsRunning());
        EXPECT_EQ(t->m_onStopCalls, 1);
        EXPECT_EQ(t->m_onExitCalls, 1);
    }
    // The destructors find the threads unlisted and stopped, and do not stop them again.
}

TEST(EventTest, AutoAndManualReset)
{
    cEvent manual(true, false);
    EXPECT_EQ(manual.Wait(0), kWaitSignaled);
    EXPECT_EQ(manual.Wait(0), kWaitSignaled);
    manual.Reset();
    EXPECT_EQ(manual.Wait(0), kWaitTimeout);

    cEvent automatic(false, true);
    EXPECT_EQ(automatic.Wait(0), kWaitTimeout);
    automatic.Set();
    EXPECT_EQ(automatic.Wait(0), kWaitSignaled);
    EXPECT_EQ(automatic.Wait(0), kWaitTimeout);
    automatic.Close();
    EXPECT_EQ(automatic.Wait(kWaitInfinite), kWaitFailed);
}
