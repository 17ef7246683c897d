#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A small persistent pool. Run hands out task indices 0..count-1 to the workers and the calling
// thread and returns when every task has finished; tasks must not depend on which thread runs
// them, so results are the same for any number of threads.
//
// Beside it, background work: Post queues an index for the background task, which one worker
// takes after another while the caller goes on; WaitBackground has every thread, the caller too,
// take what is left and returns once every posted index has finished. Run is not called while
// background work is posted.
class cGpuThreadPool {
 public:
  // workers < 0 picks hardware threads - 1; 0 runs everything on the caller.
  explicit cGpuThreadPool(int workers);
  ~cGpuThreadPool();
  cGpuThreadPool(const cGpuThreadPool&) = delete;
  cGpuThreadPool& operator=(const cGpuThreadPool&) = delete;

  void Run(int count, const std::function<void(int)>& task);
  int ThreadCount() const { return static_cast<int>(m_threads.size()) + 1; }

  // `task` stays valid until the WaitBackground that follows.
  void SetBackgroundTask(const std::function<void(int)>* task);
  void Post(int index);
  void WaitBackground();

 private:
  void WorkerLoop();
  void RunTasks();
  // Runs the next posted index; called and returns with `lock` held.
  void RunPosted(std::unique_lock<std::mutex>& lock);

  std::vector<std::thread> m_threads;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_done;
  const std::function<void(int)>* m_task = nullptr;
  int m_count = 0;
  int m_next = 0;       // next task index, under m_mutex
  int m_running = 0;    // tasks handed out and not yet finished
  uint64_t m_generation = 0;
  bool m_stop = false;

  const std::function<void(int)>* m_background = nullptr;
  std::vector<int> m_posted;  // background indices not yet taken, under m_mutex
  size_t m_taken = 0;         // of m_posted
  int m_backgroundRunning = 0;
};
