#include "platform/gpu/thread_pool.h"

cGpuThreadPool::cGpuThreadPool(int workers) {
  if (workers < 0) {
    unsigned hw = std::thread::hardware_concurrency();
    workers = hw > 1 ? static_cast<int>(hw) - 1 : 0;
  }
  for (int i = 0; i < workers; ++i) m_threads.emplace_back([this] { WorkerLoop(); });
}

cGpuThreadPool::~cGpuThreadPool() {
  WaitBackground();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  for (std::thread& t : m_threads) t.join();
}

// Takes task indices until none are left. Tasks are coarse (a tile or a range of draws each), so
// one mutex round trip per task costs nothing measurable and keeps the pool simple to reason about.
void cGpuThreadPool::RunTasks() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (m_task && m_next < m_count) {
    int index = m_next++;
    ++m_running;
    const std::function<void(int)>* task = m_task;
    lock.unlock();
    (*task)(index);
    lock.lock();
    if (--m_running == 0 && m_next >= m_count) m_done.notify_all();
  }
}

void cGpuThreadPool::WorkerLoop() {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [&] { return m_stop || m_generation != seen || m_taken < m_posted.size(); });
    if (m_stop) return;
    if (m_generation != seen) {
      seen = m_generation;
      lock.unlock();
      RunTasks();
      lock.lock();
      continue;
    }
    RunPosted(lock);
    if (m_backgroundRunning == 0 && m_taken == m_posted.size()) m_done.notify_all();
  }
}

void cGpuThreadPool::RunPosted(std::unique_lock<std::mutex>& lock) {
  const int index = m_posted[m_taken++];
  ++m_backgroundRunning;
  const std::function<void(int)>* task = m_background;
  lock.unlock();
  (*task)(index);
  lock.lock();
  --m_backgroundRunning;
}

void cGpuThreadPool::Run(int count, const std::function<void(int)>& task) {
  if (count <= 0) return;
  if (m_threads.empty() || count == 1) {
    for (int i = 0; i < count; ++i) task(i);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_task = &task;
    m_count = count;
    m_next = 0;
    m_running = 0;
    ++m_generation;
  }
  m_wake.notify_all();
  RunTasks();
  std::unique_lock<std::mutex> lock(m_mutex);
  m_done.wait(lock, [&] { return m_next >= m_count && m_running == 0; });
  m_task = nullptr;
  m_count = 0;
}

void cGpuThreadPool::SetBackgroundTask(const std::function<void(int)>* task) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_background = task;
}

// While the caller goes on, one worker at a time takes posted work: more would only take the
// caller's processor from it on a busy machine. WaitBackground has them all help.
void cGpuThreadPool::Post(int index) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_posted.push_back(index);
    wake = m_backgroundRunning == 0;
  }
  if (wake && !m_threads.empty()) m_wake.notify_one();
}

void cGpuThreadPool::WaitBackground() {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_taken + 1 < m_posted.size()) m_wake.notify_all();
  while (m_taken < m_posted.size()) RunPosted(lock);
  m_done.wait(lock, [&] { return m_backgroundRunning == 0; });
  m_posted.clear();
  m_taken = 0;
}
