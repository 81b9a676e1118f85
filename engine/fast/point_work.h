#pragma once
// Work shared out inside a section's step: the per-point sums of one step
// are independent, so a section with many points splits them into chunks
// that the section's own thread and any idle helper threads take in turn.
//
// Contract:
// - Run(count, task) runs task(0..count-1), each exactly once, on the calling
//   thread and on helpers that are free, and returns when every one has
//   finished. The calling thread takes chunks too, so Run never waits for a
//   helper to become free: with no helper it runs them all itself.
// - Help() lends the calling thread to the jobs posted by Run until Close().
//   Before each chunk it clears that thread's x87 flags, so a task can tell
//   its own conditions with x87::ErrorFlagged() when it ends. A helper with
//   no job sleeps (it does not spin), so idle helpers take no processor
//   time from the threads that compute.
// - OfferRecruits(n, start): up to n more helpers can be had on demand. The
//   first job posted after the offer calls start(n) once, on the posting
//   thread, which starts threads that call Help(); until then they count
//   as helpers for HasHelpers(), so that work is offered. A run that never
//   posts a job never starts them.
// - Chunk i of every job is first offered to the same thread: the caller of
//   Run takes chunks 0, P, 2P, ..., the n-th helper to arrive chunks n,
//   n + P, ... (P the helpers so far plus one); a thread that is done with
//   its own takes whatever is left. So a section's chunk of points stays on
//   one core from step to step, with its rows in that core's cache. A
//   helper looking for work joins, of the jobs with chunks left, the one
//   the fewest helpers are in.
// - A task must not throw. Run, Help and Close may be called from any
//   threads; Close wakes every helper and makes later Help calls return.
//
// Example: the run's worker threads that find no section left to compute call
// Help(); a heavy section's step calls Run(13, sums of points 8i+1..8i+8),
// or runs its remaining steps in RunAlongside while the helpers take the
// work those steps post.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace furnace {

class PointWork {
 public:
  void Run(int count, const std::function<void(int)>& task);
  // Offers task(0..count-1) to the helpers that are free and runs own() on
  // the calling thread meanwhile; then runs the chunks no helper took and
  // returns when every chunk has finished, with what own() threw, if
  // anything. own() must make the tasks return (they may run as long as it
  // does, waiting for its work).
  void RunAlongside(int count, const std::function<void(int)>& task, const std::function<void()>& own);
  // Whether any helper has come or can be started: before that, Run does
  // all the work itself.
  bool HasHelpers() const { return Helpers() > 0 || recruits_.load(std::memory_order_relaxed) > 0; }
  int Helpers() const { return helpers_.load(std::memory_order_relaxed); }
  void Help();
  void Close();
  // `start` must not throw: a helper it cannot start never comes, and the
  // jobs are done by those that came.
  void OfferRecruits(int count, std::function<void(int)> start);

 private:
  struct Job {
    const std::function<void(int)>* task = nullptr;
    int count = 0;
    std::unique_ptr<std::atomic<bool>[]> taken;  // [i]: chunk i claimed
    std::atomic<int> claimed{0};
    std::atomic<int> finished{0};
    std::atomic<int> users{0};  // helpers inside the job (guarded entry)
  };
  // Runs the chunks of `job` that are left, those of thread `home` first; a
  // helper (clear_flags) starts each with clear x87 flags.
  void TakeChunks(Job& job, int home, bool clear_flags);
  bool Claim(Job& job, int i);
  // Offers the job's chunks to the helpers; after the caller took its
  // share, waits until every chunk has finished and takes the job back.
  void Post(Job& job, int count, const std::function<void(int)>& task);
  void Finish(Job& job);
  Job* OpenJob();  // a posted job with chunks left, or null; needs mutex_
  void Recruit();  // starts the offered helpers, once

  std::mutex mutex_;
  std::condition_variable posted_;
  std::vector<Job*> jobs_;
  bool closed_ = false;
  int sleeping_ = 0;  // helpers waiting for a job
  std::atomic<int> helpers_{0};  // helpers that came so far
  std::atomic<int> recruits_{0};  // helpers offered, not started yet
  std::function<void(int)> start_recruits_;
};

}  // namespace furnace
