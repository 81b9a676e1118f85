#pragma once
// The threads of a computation's threaded runs, kept from one run to the
// next: a run hands each body it would start a thread for to the pool, and
// waits for them all before it returns.
//
// Contract:
// - Start(body) runs body() on a thread of the pool that has no body, or
//   on a new one (WorkerThread); it throws std::system_error, with body not
//   run, when the system refuses a new thread. A body must not throw.
// - WaitAll() returns once every body started so far has returned; the
//   threads then wait, taking no processor time, for the next Start.
// - The destructor ends and joins every thread; no body may be running.
// Start and WaitAll may be called from any thread.
//
// Why: starting and joining fifteen threads took 0.5-1 ms of a 12 ms run
// (the mappings of new stacks, the thread exits, each of which has every
// other core drop its address translations).
//
// Example: a computation's first run on 15 threads starts 15 threads; its
// later runs start none.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/run/worker_thread.h"

namespace furnace {

class WorkerPool {
 public:
  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  void Start(std::function<void()> body);
  void WaitAll();

 private:
  // Runs `body`, then the bodies handed to the pool, until it closes.
  void Serve(std::function<void()> body);

  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::deque<std::function<void()>> waiting_;  // bodies for the idle threads
  int idle_ = 0;     // threads waiting for a body
  int running_ = 0;  // bodies started and not yet returned
  bool closing_ = false;
  std::vector<WorkerThread> threads_;  // last: joined before the rest goes
};

}  // namespace furnace
