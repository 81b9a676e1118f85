#include "engine/fast/point_work.h"

#include <algorithm>
#include <thread>

#include <immintrin.h>

#include "engine/numbers/x87.h"

namespace furnace {

// Runs chunks of `job` until none is left; on a helper each starts with
// clear x87 flags.
void PointWork::TakeChunks(Job& job, bool clear_flags) {
  for (;;) {
    const int i = job.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= job.count) return;
    chunks_left_.fetch_sub(1, std::memory_order_relaxed);
    if (clear_flags) x87::ClearFlags();
    (*job.task)(i);
    job.finished.fetch_add(1, std::memory_order_release);
  }
}

PointWork::Job* PointWork::OpenJob() {
  for (Job* job : jobs_)
    if (job->next.load(std::memory_order_relaxed) < job->count) return job;
  return nullptr;
}

void PointWork::Run(int count, const std::function<void(int)>& task) {
  Job job;
  job.task = &task;
  job.count = count;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(&job);
    chunks_left_.fetch_add(count, std::memory_order_release);
  }
  posted_.notify_all();
  TakeChunks(job, false);
  {
    // No helper enters the job after this; the ones inside finish their
    // chunk and leave.
    std::lock_guard lock(mutex_);
    jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
  }
  while (job.finished.load(std::memory_order_acquire) != count ||
         job.users.load(std::memory_order_acquire) != 0)
    std::this_thread::yield();
}

// Pauses a helper spins for a job before it sleeps: about as long as the
// serial part of a heavy step, so that helpers stay awake from one step of a
// heavy section to the next instead of paying a wake-up each step.
constexpr int kSpinsBeforeSleep = 1 << 11;

void PointWork::Help() {
  for (;;) {
    Job* job = nullptr;
    for (int spin = 0; spin < kSpinsBeforeSleep && job == nullptr; ++spin) {
      if (chunks_left_.load(std::memory_order_acquire) > 0 || closed_flag_.load(std::memory_order_acquire)) {
        // A spinning helper never queues on the lock: when another holds
        // it, it spins on.
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (lock.owns_lock()) {
          if (closed_) return;
          job = OpenJob();
          if (job != nullptr) job->users.fetch_add(1, std::memory_order_relaxed);
        }
      }
      _mm_pause();
    }
    if (job == nullptr) {
      std::unique_lock lock(mutex_);
      // The chunks are taken without the lock, so the job found is kept:
      // looking again could find its last chunk gone.
      posted_.wait(lock, [&] { return closed_ || (job = OpenJob()) != nullptr; });
      if (closed_) return;
      job->users.fetch_add(1, std::memory_order_relaxed);
    }
    TakeChunks(*job, true);
    job->users.fetch_sub(1, std::memory_order_release);
  }
}

void PointWork::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    closed_flag_.store(true, std::memory_order_release);
  }
  posted_.notify_all();
}

}  // namespace furnace
