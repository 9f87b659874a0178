// StageCompileWorkers.cpp: the worker threads of stage compiles.
#include "shader/StageCompileWorkers.h"

#include <algorithm>

// Runs posted work on a fixed set of threads that share one queue, a running count and a stop
// flag, all guarded by m_lock. Serve takes work under the lock but runs it unlocked, so posts and
// other workers go on meanwhile. At the end a worker leaves only once stopping is set and the
// queue is empty.
CStageCompileWorkers &CStageCompileWorkers::Get() {
  static CStageCompileWorkers workers;
  return workers;
}

CStageCompileWorkers::CStageCompileWorkers() {
  const unsigned count =
      std::clamp(std::thread::hardware_concurrency(), 4u, 32u);
  for (unsigned i = 0; i < count; ++i)
    m_threads.emplace_back([this] { Serve(); });
}

CStageCompileWorkers::~CStageCompileWorkers() {
  {
    const std::lock_guard<std::mutex> hold(m_lock);
    m_bStopping = true;
  }
  m_wake.notify_all();
  for (std::thread &thread : m_threads)
    thread.join();
}

void CStageCompileWorkers::Serve() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock<std::mutex> hold(m_lock);
      m_wake.wait(hold, [this] { return m_bStopping || !m_queue.empty(); });
      if (m_queue.empty())
        return;
      work = std::move(m_queue.front());
      m_queue.pop_front();
      // Counted in the same locked step that shortens the queue; otherwise WaitUntilIdle could see
      // an empty queue and a zero count with this work still to run.
      ++m_nRunning;
    }
    work();
    {
      const std::lock_guard<std::mutex> hold(m_lock);
      --m_nRunning;
    }
    m_idle.notify_all();
  }
}

void CStageCompileWorkers::WaitUntilIdle() {
  std::unique_lock<std::mutex> hold(m_lock);
  m_idle.wait(hold, [this] { return m_queue.empty() && m_nRunning == 0; });
}
