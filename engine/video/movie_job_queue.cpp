/*
 * Runs decode jobs one after another on a worker thread, in the order they were queued, with a
 * done event in each job for callers that wait. One lock guards the queue and the current job, but
 * it is released while a job's Run executes, so that job can be queued again or cancelled
 * meanwhile. Cancelling the running job therefore has to wait until the worker lets go of it.
 */
#include "engine/video/movie_job_queue.h"

#include <algorithm>
#include <thread>

namespace {

constexpr uint32_t kIdleWaitMs = 200;

} // namespace

cMovieDecodeJob::cMovieDecodeJob()
    : m_done(true, false)
{
}

void cMovieDecodeJob::WaitDone()
{
    if (GetMovieWorker() != nullptr)
        m_done.Wait(kWaitInfinite);
}

cMovieWorkerThread::cMovieWorkerThread()
    : m_wake(false, true)
{
    Start();
}

cMovieWorkerThread::~cMovieWorkerThread()
{
    Stop();
}

void cMovieWorkerThread::Queue(cMovieDecodeJob* job)
{
    std::lock_guard lock(m_lock);
    if (std::find(m_queue.begin(), m_queue.end(), job) == m_queue.end())
        m_queue.push_back(job);
    m_wake.Set();
    // Under the lock: the worker cannot run and signal the job before this.
    job->m_done.Reset();
}

void cMovieWorkerThread::Cancel(cMovieDecodeJob* job)
{
    std::unique_lock lock(m_lock);
    const auto it = std::find(m_queue.begin(), m_queue.end(), job);
    if (it != m_queue.end())
        m_queue.erase(it);
    if (m_current != job) {
        job->m_done.Set();
        return;
    }
    // The lock is given up on each turn because the worker needs it to clear m_current; holding it
    // here would block both threads for good.
    while (m_current == job) {
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
    }
}

bool cMovieWorkerThread::Run()
{
    cMovieDecodeJob* job = nullptr;
    bool idle = true;
    {
        std::lock_guard lock(m_lock);
        m_current = nullptr;
        if (!m_queue.empty()) {
            job = m_queue.front();
            m_queue.pop_front();
            m_current = job;
            // With more jobs waiting, the next pass starts without the wait below. A job queued
            // during Run leaves the wake event set, so that wait ends at once.
            idle = m_queue.empty();
        }
    }
    if (job != nullptr) {
        job->Run();
        std::lock_guard lock(m_lock);
        // A job queued again while it ran keeps its done event reset for that run.
        if (std::find(m_queue.begin(), m_queue.end(), job) == m_queue.end())
            job->m_done.Set();
        m_current = nullptr;
    }
    if (idle)
        m_wake.Wait(kIdleWaitMs);
    return true;
}

void cMovieWorkerThread::OnStop()
{
    m_wake.Set();
}

size_t cMovieWorkerThread::GetQueueLength()
{
    std::lock_guard lock(m_lock);
    return m_queue.size();
}

cMovieJobQueue::~cMovieJobQueue()
{
    m_worker.reset();
}

void cMovieJobQueue::SetWorker(std::unique_ptr<cMovieWorkerThread> worker)
{
    // Resetting first makes GetWorker return null while the old thread stops.
    m_worker.reset();
    m_worker = std::move(worker);
}

void cMovieJobQueue::QueueJob(cMovieDecodeJob* job)
{
    if (m_worker != nullptr && job != nullptr)
        m_worker->Queue(job);
}

void cMovieJobQueue::CancelJob(cMovieDecodeJob* job)
{
    if (m_worker != nullptr && job != nullptr)
        m_worker->Cancel(job);
}

cMovieWorkerThread* GetMovieWorker()
{
    return cMovieJobQueue::IsCreated() ? cMovieJobQueue::GetInstance()->GetWorker() : nullptr;
}
