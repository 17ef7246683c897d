#pragma once
// The movies' background decoding: one worker thread runs decode jobs from a queue, one job
// per playing video track. Only the main thread queues, cancels and waits. Without a worker
// (the start-up may ask for none) nothing here runs and the jobs run inline instead.

#include <deque>
#include <memory>
#include <mutex>

#include "engine/core/singletone_base.h"
#include "engine/core/thread.h"

class cMovieDecodeJob {
public:
    cMovieDecodeJob();
    virtual ~cMovieDecodeJob() = default;
    cMovieDecodeJob(const cMovieDecodeJob&) = delete;
    cMovieDecodeJob& operator=(const cMovieDecodeJob&) = delete;

    // One unit of work, on the worker thread (or inline on the caller's without one).
    virtual void Run() = 0;
    // With a worker: returns once the job last queued has run or was cancelled, at once when
    // nothing was queued. Without a worker: at once.
    void WaitDone();
    // The done event is set (tests).
    bool IsDone() { return m_done.Wait(0) == kWaitSignaled; }

private:
    friend class cMovieWorkerThread;
    // Manual reset; reset when queued, set when run or cancelled. Signalled at creation: a
    // job that was never queued has nothing pending.
    cEvent m_done;
};

class cMovieWorkerThread : public cThread {
public:
    // Started at once.
    cMovieWorkerThread();
    ~cMovieWorkerThread() override;

    // Appends the job unless it is queued already; wakes the worker and resets the job's
    // done event either way.
    void Queue(cMovieDecodeJob* job);
    // Takes the job out of the queue. A job that is not running has its done event set and
    // the call returns at once; for the running job it returns after its Run has returned.
    void Cancel(cMovieDecodeJob* job);

    bool Run() override;
    void OnStop() override;

    // How many jobs wait in the queue (tests).
    size_t GetQueueLength();

private:
    std::mutex m_lock; // the queue and the current job
    cEvent m_wake;
    std::deque<cMovieDecodeJob*> m_queue;
    cMovieDecodeJob* m_current = nullptr;
};

// The holder of the worker. Created by RegisterMovieTypes; every movie class asks
// GetMovieWorker before it queues, waits or takes a job's lock, and never creates it.
class cMovieJobQueue : public cSingleton<cMovieJobQueue> {
public:
    ~cMovieJobQueue() override;

    // Takes the worker; a worker held already is stopped and deleted first.
    void SetWorker(std::unique_ptr<cMovieWorkerThread> worker);
    cMovieWorkerThread* GetWorker() const { return m_worker.get(); }

    // Nothing without a worker.
    void QueueJob(cMovieDecodeJob* job);
    void CancelJob(cMovieDecodeJob* job);

private:
    std::unique_ptr<cMovieWorkerThread> m_worker;
};

// The worker, or null when there is no queue or the queue has none (jobs then run inline).
cMovieWorkerThread* GetMovieWorker();
