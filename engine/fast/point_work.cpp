#include "engine/fast/point_work.h"

#include <algorithm>
#include <exception>
#include <thread>

#include <immintrin.h>

#include "engine/numbers/x87.h"

namespace furnace {

bool PointWork::Claim(Job& job, int i) {
  if (job.taken[i].load(std::memory_order_relaxed) || job.taken[i].exchange(true)) return false;
  job.claimed.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void PointWork::TakeChunks(Job& job, int home, bool clear_flags) {
  const auto run = [&](int i) {
    if (clear_flags) x87::ClearFlags();
    (*job.task)(i);
    job.finished.fetch_add(1, std::memory_order_release);
  };
  const int threads = helpers_.load(std::memory_order_relaxed) + 1;
  for (int i = home; i < job.count; i += threads)
    if (Claim(job, i)) run(i);
  for (int i = 0; i < job.count && job.claimed.load(std::memory_order_relaxed) < job.count; ++i)
    if (Claim(job, i)) run(i);
}

PointWork::Job* PointWork::OpenJob() {
  // Of the jobs with chunks left, the one the fewest helpers are in.
  Job* open = nullptr;
  for (Job* job : jobs_) {
    if (job->claimed.load(std::memory_order_relaxed) >= job->count) continue;
    if (open == nullptr || job->users.load(std::memory_order_relaxed) < open->users.load(std::memory_order_relaxed))
      open = job;
  }
  return open;
}

// Pauses (about 28 ns each here) the caller of Run spins for the chunks of
// others before it yields.
constexpr int kSpinsBeforeYield = 1 << 14;

void PointWork::Run(int count, const std::function<void(int)>& task) {
  // Before any helper came (the run's threads still compute sections), the
  // chunks run here without posting a job.
  if (!HasHelpers()) {
    for (int i = 0; i < count; ++i) task(i);
    return;
  }
  Job job;
  Post(job, count, task);
  TakeChunks(job, 0, false);
  Finish(job);
}

void PointWork::RunAlongside(int count, const std::function<void(int)>& task, const std::function<void()>& own) {
  Job job;
  Post(job, count, task);
  std::exception_ptr thrown;
  try {
    own();
  } catch (...) {
    thrown = std::current_exception();
  }
  TakeChunks(job, 0, false);
  Finish(job);
  if (thrown) std::rethrow_exception(thrown);
}

void PointWork::Post(Job& job, int count, const std::function<void(int)>& task) {
  job.task = &task;
  job.count = count;
  job.taken.reset(new std::atomic<bool>[static_cast<std::size_t>(count)]());
  int wake = 0;
  bool every = false;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(&job);
    // The caller takes a chunk itself: as many sleeping helpers as there
    // are chunks besides, not every one (those would wake to find nothing).
    wake = std::min(sleeping_, count - 1);
    every = wake == sleeping_;
  }
  if (every) {
    posted_.notify_all();
  } else {
    for (int i = 0; i < wake; ++i) posted_.notify_one();
  }
  if (recruits_.load(std::memory_order_relaxed) > 0) Recruit();
}

void PointWork::OfferRecruits(int count, std::function<void(int)> start) {
  std::lock_guard lock(mutex_);
  start_recruits_ = std::move(start);
  recruits_.store(std::max(count, 0), std::memory_order_relaxed);
}

void PointWork::Recruit() {
  std::function<void(int)> start;
  int count = 0;
  {
    std::lock_guard lock(mutex_);
    count = recruits_.exchange(0, std::memory_order_relaxed);
    if (count == 0 || closed_) return;
    start = std::move(start_recruits_);
  }
  start(count);
}

void PointWork::Finish(Job& job) {
  {
    // No helper enters the job after this; the ones inside finish their
    // chunk and leave.
    std::lock_guard lock(mutex_);
    jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
  }
  // The chunks still running are short: spin, and give the core away only
  // when a helper seems not to be running (more threads than cores).
  for (int spin = 0; job.finished.load(std::memory_order_acquire) != job.count ||
                     job.users.load(std::memory_order_acquire) != 0;
       ++spin) {
    if (spin < kSpinsBeforeYield)
      _mm_pause();
    else
      std::this_thread::yield();
  }
}

void PointWork::Help() {
  const int home = helpers_.fetch_add(1) + 1;
  std::unique_lock lock(mutex_);
  for (;;) {
    // The chunks are taken without the lock, so the job found is kept:
    // looking again could find its last chunk gone.
    Job* job = nullptr;
    ++sleeping_;
    posted_.wait(lock, [&] { return closed_ || (job = OpenJob()) != nullptr; });
    --sleeping_;
    if (closed_) return;
    job->users.fetch_add(1, std::memory_order_relaxed);
    lock.unlock();
    TakeChunks(*job, home, true);
    job->users.fetch_sub(1, std::memory_order_release);
    lock.lock();
  }
}

void PointWork::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  posted_.notify_all();
}

}  // namespace furnace
