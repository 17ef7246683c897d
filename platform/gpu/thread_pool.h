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
class cGpuThreadPool {
 public:
  // workers < 0 picks hardware threads - 1; 0 runs everything on the caller.
  explicit cGpuThreadPool(int workers);
  ~cGpuThreadPool();
  cGpuThreadPool(const cGpuThreadPool&) = delete;
  cGpuThreadPool& operator=(const cGpuThreadPool&) = delete;

  void Run(int count, const std::function<void(int)>& task);
  int ThreadCount() const { return static_cast<int>(m_threads.size()) + 1; }

 private:
  void WorkerLoop();
  void RunTasks();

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
};
