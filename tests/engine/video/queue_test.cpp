// The decode worker's queue: one entry per job, cancelling waits only for a running job,
// without a worker nothing happens at all, and the queue outlives the object manager.

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include "engine/objects/object_manager.h"
#include "engine/video/movie_job_queue.h"
#include "tests/engine/video/movie_test_support.h"
#include "tests/support/hang_guard.h"

namespace {

// Counts its runs; a gated job blocks inside Run until it is opened.
class cTestJob : public cMovieDecodeJob {
public:
    // Ungated, the wait in Run finds its condition true at once, so the job finishes without a
    // call to Open.
    explicit cTestJob(bool gated = false)
        : m_gated(gated)
    {
    }

    // The run is counted and announced before the gate is checked, so a test can tell a job that
    // is blocked from one that has not begun. While blocked, the wait gives up m_mutex, which is
    // what lets Open, Runs and Finished take it from the test's thread.
    void Run() override
    {
        std::unique_lock lock(m_mutex);
        ++m_runs;
        m_started = true;
        m_signal.notify_all();
        m_signal.wait(lock, [this] { return !m_gated; });
        m_finished = true;
    }

    // The wait is bounded, so a job that is not picked up fails the test instead of hanging it.
    // m_started stays set, so a late call returns at once.
    void WaitStarted()
    {
        std::unique_lock lock(m_mutex);
        if (!m_signal.wait_for(lock, kHangBound, [this] { return m_started; }))
            ADD_FAILURE() << "the job did not start within " << kHangBound.count() << " s";
    }
    // Nothing closes the gate again, so later runs pass straight through.
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_gated = false;
        m_signal.notify_all();
    }
    int Runs()
    {
        std::lock_guard lock(m_mutex);
        return m_runs;
    }
    bool Finished()
    {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_signal;
    bool m_gated;
    bool m_started = false;
    bool m_finished = false;
    int m_runs = 0;
};

} // namespace

// Jobs are declared before the worker: it stops before they go.
TEST(MovieJobQueue, AJobQueuedTwiceWaitsOnceAndIsResetEachTime)
{
    // Blocked in Run, this job keeps the worker occupied, so `job` stays in the queue while its
    // length is checked.
    cTestJob busy(true);
    cTestJob job;
    cMovieWorkerThread worker;
    worker.Queue(&busy);
    busy.WaitStarted();

    EXPECT_TRUE(job.IsDone()); // nothing queued yet
    worker.Queue(&job);
    EXPECT_FALSE(job.IsDone());
    worker.Queue(&job);
    // The running job no longer counts, and the second Queue call added no entry.
    EXPECT_EQ(worker.GetQueueLength(), 1u);
    EXPECT_FALSE(job.IsDone());

    busy.Open();
    ASSERT_TRUE(WaitUntil([&job] { return job.IsDone(); }, "the queued job done", [] { std::this_thread::yield(); }));
    EXPECT_EQ(job.Runs(), 1);
    EXPECT_EQ(busy.Runs(), 1);
}

TEST(MovieJobQueue, CancellingAWaitingJobSignalsItAndItNeverRuns)
{
    cTestJob busy(true);
    cTestJob queued;
    cTestJob idle;
    cMovieWorkerThread worker;
    worker.Queue(&busy);
    busy.WaitStarted();
    worker.Queue(&queued);
    worker.Cancel(&queued);
    EXPECT_TRUE(queued.IsDone());
    EXPECT_EQ(worker.GetQueueLength(), 0u);
    // Neither queued nor running.
    worker.Cancel(&idle);
    EXPECT_TRUE(idle.IsDone());
    // Without this the worker would stay blocked inside Run.
    busy.Open();
    worker.Stop();
    EXPECT_EQ(queued.Runs(), 0);
}

TEST(MovieJobQueue, CancellingTheRunningJobReturnsAfterItsRun)
{
    cTestJob running(true);
    cMovieWorkerThread worker;
    worker.Queue(&running);
    running.WaitStarted();
    // The gate has to be opened from another thread, as this one is inside Cancel by then. Were
    // Cancel to return before the 30 ms are over, Finished would still be false.
    std::thread opener([&running] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        running.Open();
    });
    worker.Cancel(&running);
    EXPECT_TRUE(running.Finished());
    // The thread holds a reference to `running`, so it must end before that job goes out of scope.
    opener.join();
}

TEST(MovieJobQueue, WithoutAWorkerQueuingCancellingAndWaitingDoNothing)
{
    cMovieJobQueue* queue = cMovieJobQueue::GetInstance();
    ASSERT_EQ(GetMovieWorker(), nullptr);
    // Nobody opens this gate: a job that did run would block, so returning from these calls
    // already shows that none ran it.
    cTestJob job(true);
    queue->QueueJob(&job);
    job.WaitDone();
    queue->CancelJob(&job);
    EXPECT_EQ(job.Runs(), 0);
    EXPECT_TRUE(job.IsDone());
    // This test has no fixture to clear the singletons, so it removes the queue that GetInstance
    // gave it.
    SingletoneBase::Destroy(queue);
}

TEST(MovieJobQueue, TheObjectManagerIsDestroyedRightBeforeTheQueue)
{
    RegisterMovieTypes("movie_shader", 0, true);
    ASSERT_NE(GetMovieWorker(), nullptr);
    const std::list<SingletoneBase*> entries = SingletoneBase::Entries();
    auto queue = std::find(entries.begin(), entries.end(), cMovieJobQueue::GetInstance());
    ASSERT_NE(queue, entries.end());
    // std::prev below needs an entry in front of the queue's.
    ASSERT_NE(queue, entries.begin());
    EXPECT_EQ(*std::prev(queue), GetObjectManager());
    SingletoneBase::DestroyAll();
    EXPECT_FALSE(cMovieJobQueue::IsCreated());
}
