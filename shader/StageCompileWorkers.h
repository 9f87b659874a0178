// StageCompileWorkers.h: CStageCompileWorkers, the threads on which the back
// ends compile generated shader stages apart from the engine's thread.
#ifndef GV_SHADER_STAGECOMPILEWORKERS_H
#define GV_SHADER_STAGECOMPILEWORKERS_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// As many threads as the compiler runs at once (one a processor, at least
// four); made on first use and kept for the process, since making a thread
// costs as much as a small compile.
class CStageCompileWorkers {
public:
  static CStageCompileWorkers &Get();
  CStageCompileWorkers(const CStageCompileWorkers &) = delete;
  CStageCompileWorkers &operator=(const CStageCompileWorkers &) = delete;
  // What is queued still runs.
  ~CStageCompileWorkers();

  // Runs the work on a worker, in the order posted.
  template <class TResult>
  std::future<TResult> Run(std::function<TResult()> work) {
    auto task =
        std::make_shared<std::packaged_task<TResult()>>(std::move(work));
    std::future<TResult> result = task->get_future();
    {
      const std::lock_guard<std::mutex> hold(m_lock);
      m_queue.emplace_back([task] { (*task)(); });
    }
    m_wake.notify_one();
    return result;
  }

  // Waits until no work is queued or running (not from a worker).
  void WaitUntilIdle();

private:
  CStageCompileWorkers();
  void Serve();

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<std::function<void()>> m_queue;
  unsigned m_nRunning = 0;
  bool m_bStopping = false;
  std::vector<std::thread> m_threads;
};

#endif
