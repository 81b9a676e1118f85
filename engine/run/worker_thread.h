#pragma once
// A thread of a computation's pool (worker_pool.h): std::jthread's start and
// join, with a stack of kStackBytes instead of the process's default (8 MB).
//
// Why: the C library keeps the stacks of finished threads for later ones,
// up to 40 MB in all. Fifteen threads of 8 MB fill that five times over, so
// the threads of a computation made after another ended mapped ten new
// stacks, and a new mapping waits for the page faults of the threads
// already computing (1-5 ms for one thread in a run of 12 ms). With 2 MB
// stacks they come from the kept ones. The run's threads need a few
// kilobytes of stack: the section's state and tables are on the heap.
//
// Contract: WorkerThread(body) starts body() on a new thread or throws
// std::system_error (no thread, nothing run); the destructor joins it. As
// with std::thread, an exception leaving body() ends the program: the
// run's bodies catch everything.

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace furnace {

class WorkerThread {
 public:
  static constexpr std::size_t kStackBytes = std::size_t{2} << 20;

  explicit WorkerThread(std::function<void()> body);
  WorkerThread(WorkerThread&& other) noexcept : thread_(other.thread_), joinable_(other.joinable_) {
    other.joinable_ = false;
  }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  WorkerThread& operator=(WorkerThread&&) = delete;
  ~WorkerThread();

 private:
  pthread_t thread_{};
  bool joinable_ = false;
};

}  // namespace furnace
