#include "engine/run/threaded_run.h"

// How the threaded run keeps the run in order's results:
//
// 1. Read ahead: every text is read and parsed on the calling thread before
//    any section is computed, in the run's order, up to the first one that
//    fails (or the section after which the options end the run). A text's
//    error is reported when the commit reaches its section, after the lines
//    of every earlier section.
// 2. Ordered commit: only the calling thread appends to the sink, section by
//    section in ascending order, each whole before the next; the observer's
//    SectionStarted comes from it too.
// 3. Workers: each section is computed once, by whoever claims it first: a
//    worker (larger sections first, so the last to finish is a small one) or
//    the commit itself when it reaches a section nobody has claimed. So the
//    commit never waits for a section nobody computes, and an error of an
//    early section is met at once.
// 4. Bounded lines: the section being committed hands its lines on as they
//    come; later sections hold theirs within the byte budget (HeldLines) and
//    then wait until they are the one being committed.
// 5. Prompt errors: once a section fails, every later one is cancelled and
//    stops at its next step, or at its next line that has to wait; its lines
//    and error are never shown. Earlier sections run on and are committed,
//    then the error.
// 6. ModeIndex: every section starts from the run's starting value, and the
//    run leaves the value of the last committed section whose mode loops ran
//    (a step of a section with points and modes), else the starting value.
//    Every complete mode loop leaves K + 1, so this is what the run in order
//    leaves, also at an error inside a loop.
// 7. Stop: the commit looks at options.stop before each section, every
//    20 ms while it waits and every 256 lines it appends. Once set, every section is cancelled; the one
//    being committed still hands on the lines of the steps it finished, and
//    the run ends with the stopped error.
// 8. Nothing escapes a thread: every exception becomes the error of its
//    section (ErrorOf), or of the run when the commit itself meets it; the
//    calling thread cancels every section, closes the held lines and joins
//    every worker before it returns.
// 9. Memory: a worker that runs out of memory drops its section's lines, and
//    the commit computes that section again itself, passing over the lines
//    it already appended. So a run that fits in memory on one thread fits
//    here too (a section's observer then sees its first steps twice).
// 10. Idle threads: a worker that finds no section left lends itself to the
//    heavy steps of the sections still computing (PointWork) until the run
//    closes it; those steps commit their detection, events and lines on the
//    section's own thread in the literal order. Where no section that may
//    share its points is left to compute, the worker is done at once (its
//    thread goes back to the pool instead of being woken at the run's end).
// 11. Threads as the work asks: the run starts one worker per section with
//    points, up to the thread count (none when no section has points: the
//    commit computes them all); the threads left over are offered to the
//    heavy steps and started only when a first such step asks for them. A
//    worker makes its workspace when it first claims a section, so a thread
//    that only helps holds none. The threads are the computation's pool's
//    (WorkerPool): a run hands them their work and waits until every one is
//    done; they stay, idle, for the next run.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <system_error>

#include "engine/fast/fast_section_steps.h"
#include "engine/fast/point_work.h"
#include "engine/model/section_run.h"
#include "engine/numbers/x87_operations.h"
#include "engine/run/constants_from_texts.h"
#include "engine/run/error_of_exception.h"
#include "engine/run/held_lines.h"
#include "engine/run/section_work.h"
#include "engine/run/worker_pool.h"

namespace furnace {
namespace {

constexpr std::chrono::milliseconds kStopPoll{20};
// Lines appended between two looks at the stop request.
constexpr std::size_t kStopCheckLines = 256;

// What the run knows of one section. `claimed` and `cancel` are shared; the
// outcome is written by the thread that computed the section before it
// finishes the section's lines (or, for the commit, before it reads it).
struct SectionSlot {
  std::atomic<bool> claimed{false};
  std::atomic<bool> cancel{false};
  std::optional<RunError> error;
  bool cancelled = false;
  int cancelled_after_step = 0;  // the last step completed before the cancel
  bool out_of_memory = false;  // on a worker: the commit computes it again
  std::int32_t mode_index = 0;
  bool mode_loops_ran = false;  // then mode_index is what the section left
  std::atomic<bool> computed{false};  // once: counted off sharing_left_
};

// The sink of a section the commit computes again: the lines it appended
// before are passed over.
class SkippingSink : public ResultSink {
 public:
  SkippingSink(ResultSink& results, std::size_t skip) : results_(results), skip_(skip) {}
  bool AppendLine(std::string line) override {
    if (skip_ > 0) {
      --skip_;
      return true;
    }
    return results_.AppendLine(std::move(line));
  }

 private:
  ResultSink& results_;
  std::size_t skip_;
};

// The sink of a section computed ahead: its lines wait in HeldLines. A line
// that is no longer wanted ends the section as a cancel.
class HoldingSink : public ResultSink {
 public:
  HoldingSink(HeldLines& held, int index, const std::atomic<bool>& cancel)
      : held_(held), index_(index), cancel_(cancel) {}
  bool AppendLine(std::string line) override {
    if (!held_.Hold(index_, line, cancel_)) throw SectionCancelled{};
    return true;
  }

 private:
  HeldLines& held_;
  const int index_;
  const std::atomic<bool>& cancel_;
};

class ThreadedRun {
 public:
  ThreadedRun(const GlobalConstants& globals, const FieldTexts& texts, ResultSink& results,
              const RunOptions& options, std::int32_t mode_index, CacheBudget* budget, FactorStore* store,
              WorkerPool& pool)
      : globals_(globals),
        texts_(texts),
        results_(results),
        options_(options),
        held_(kSectionCount, options.line_budget),
        mode_index_at_start_(mode_index),
        mode_index_(mode_index),
        budget_(budget),
        store_(store),
        pool_(pool) {}

  std::optional<RunError> Run(std::vector<std::unique_ptr<SectionWorkspace>>& workspaces, int workers);
  std::int32_t ModeIndex() const { return mode_index_; }
  std::size_t PeakHeldBytes() const { return held_.Peak(); }

 private:
  void ReadAhead();
  void Work(std::unique_ptr<SectionWorkspace>& w) noexcept;
  // Starts `count` threads running `body`, kept in pool_ (fewer when the
  // system has no more); none once the run has closed its pool. Never
  // throws.
  void StartThreads(int count, const std::function<void()>& body);
  void Compute(SectionWorkspace& w, int index, ResultSink& sink, const std::atomic<bool>* cancel);
  std::optional<RunError> Commit(SectionWorkspace& own);
  std::optional<RunError> CommitSection(int index, SectionWorkspace& own);
  std::optional<RunError> AppendTaken(const HeldLines::Batch& batch, std::size_t& appended);
  bool StopRequested();
  void CancelFrom(int index);

  const GlobalConstants& globals_;
  const FieldTexts& texts_;
  ResultSink& results_;
  const RunOptions& options_;

  // Read ahead.
  SectionTable table_;
  int end_ = kSectionCount;  // the sections this run covers
  int read_ = 0;             // sections whose texts parsed
  std::optional<RunError> read_error_;  // of section read_ + 1, when read_ < end_

  // Workers.
  std::vector<int> order_;  // the sections to compute, larger first
  std::atomic<std::size_t> next_{0};
  // The sections that may share their points (MaySharePoints) and have not
  // been computed yet: while there are any, an idle worker helps.
  std::atomic<int> sharing_left_{0};
  std::array<SectionSlot, kSectionCount> slots_;
  HeldLines held_;
  // The idle workers lent to the heavy steps of the sections still computing.
  PointWork point_work_;

  // Commit.
  const std::int32_t mode_index_at_start_;
  std::int32_t mode_index_;
  bool stopped_ = false;

  // The threads, started by Run and, for the heavy steps, by PointWork, on
  // the pool's threads; none is started once the run closes its pool.
  CacheBudget* const budget_;
  FactorStore* const store_;
  std::mutex pool_mutex_;
  WorkerPool& pool_;
  bool pool_closed_ = false;
};

void ThreadedRun::ReadAhead() {
  const int observed = options_.observed_section;
  if (observed >= 1 && observed <= kSectionCount && EndsAfter(options_, observed)) end_ = observed;
  for (int n = 1; n <= end_; ++n) {
    try {
      table_[n - 1] = ParseSectionConstants(texts_, n, options_.decimal_separator);
    } catch (...) {
      read_error_ = ErrorOf(std::current_exception());
      return;  // later sections are never reached
    }
    read_ = n;
  }
}

void ThreadedRun::Compute(SectionWorkspace& w, int index, ResultSink& sink,
                          const std::atomic<bool>* cancel) {
  SectionSlot& slot = slots_[index];
  slot.error.reset();
  slot.cancelled = slot.out_of_memory = false;
  SectionState& state = w.state;
  state.ModeIndex = mode_index_at_start_;
  state.CurrentStep = 0;
  ResetSectionScalars(state);
  x87::ClearFlags();
  try {
    ComputeSection(w,
                   SectionRunOf(globals_, table_[index], index + 1, sink, options_, cancel,
                                &point_work_),
                   options_);
  } catch (const SectionCancelled& cancelled) {
    slot.cancelled = true;
    slot.cancelled_after_step = cancelled.step;
  } catch (const std::bad_alloc&) {
    slot.out_of_memory = true;
    slot.error = ErrorOf(std::current_exception());
  } catch (...) {
    slot.error = ErrorOf(std::current_exception());
  }
  x87::ClearFlags();
  if (FastSectionSteps::MaySharePoints(table_[index].PointCount) && !slot.computed.exchange(true))
    sharing_left_.fetch_sub(1);
  slot.mode_index = state.ModeIndex;
  slot.mode_loops_ran =
      state.CurrentStep >= 1 && globals_.ModeCount >= 1 && table_[index].PointCount >= 1;
}

void ThreadedRun::Work(std::unique_ptr<SectionWorkspace>& w) noexcept {
  x87::UseEngineSettings();
  x87::ClearFlags();
  for (;;) {
    const std::size_t position = next_.fetch_add(1);
    // With no section left, the worker helps the heavy steps of the
    // sections still computing until the run closes the shared work, if
    // any of them may ask for help.
    if (position >= order_.size()) {
      if (sharing_left_.load() > 0) point_work_.Help();
      return;
    }
    const int index = order_[position];
    SectionSlot& slot = slots_[index];
    if (slot.claimed.load()) continue;  // the commit took it
    if (w == nullptr) {
      // Without the memory for a workspace the worker only helps; the
      // commit computes the sections nobody claims.
      try {
        w = std::make_unique<SectionWorkspace>(budget_, store_);
      } catch (const std::bad_alloc&) {
        return point_work_.Help();
      }
    }
    if (slot.claimed.exchange(true)) continue;
    if (!slot.cancel.load()) {
      HoldingSink sink(held_, index, slot.cancel);
      Compute(*w, index, sink, &slot.cancel);
      // The run ends here: later sections are not needed.
      if (slot.error && !slot.out_of_memory) CancelFrom(index + 1);
    }
    // A cancelled section after the one being committed is never committed;
    // one that ran out of memory is computed again by the commit.
    if ((slot.cancel.load() && index > held_.Appending()) || slot.out_of_memory)
      held_.Discard(index);
    else
      held_.Finish(index);
  }
}

void ThreadedRun::CancelFrom(int index) {
  for (int i = index; i < end_; ++i) {
    slots_[i].cancel.store(true);
    held_.Wake(i);
  }
}

bool ThreadedRun::StopRequested() {
  if (!stopped_ && options_.stop != nullptr && options_.stop->load()) {
    stopped_ = true;
    CancelFrom(0);
  }
  return stopped_;
}

std::optional<RunError> ThreadedRun::AppendTaken(const HeldLines::Batch& batch,
                                                 std::size_t& appended) {
  for (std::size_t i = 0; i < batch.size(); ++i, ++appended) {
    // A batch can hold the lines of many steps: a stop asked for meanwhile
    // cancels the section's worker at once, not only after the batch.
    if (i % kStopCheckLines == 0) StopRequested();
    std::optional<RunError> refused;
    try {
      if (!results_.AppendLine(std::string(batch.Line(i)))) refused = RunError{kUnableToInsertLine};
      if (refused) refused->section = held_.Appending() + 1;
    } catch (...) {
      refused = ErrorOf(std::current_exception());
    }
    if (refused) {
      // The line was formed right after a mode loop (a line needs K >= 1):
      // the run in order ends there with ModeIndex K + 1.
      if (globals_.ModeCount >= 1)
        mode_index_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(globals_.ModeCount) + 1u);
      return refused;
    }
  }
  return std::nullopt;
}

std::optional<RunError> ThreadedRun::CommitSection(int index, SectionWorkspace& own) {
  SectionSlot& slot = slots_[index];
  if (!slot.claimed.exchange(true)) {
    // Nobody computes it yet: the commit does, its lines straight to the sink.
    Compute(own, index, results_, options_.stop);
  } else {
    std::size_t appended = 0;
    {
      HeldLines::Batch batch;
      for (bool finished = false; !finished;) {
        finished = held_.Take(index, batch, kStopPoll);
        if (std::optional<RunError> refused = AppendTaken(batch, appended)) return refused;
        if (!finished) StopRequested();
      }
    }
    if (slot.out_of_memory) {
      SkippingSink rest(results_, appended);
      Compute(own, index, rest, options_.stop);
    }
  }
  if (slot.mode_loops_ran) mode_index_ = slot.mode_index;
  if (slot.error) return slot.error;
  if (slot.cancelled) return StoppedError(index + 1, slot.cancelled_after_step);
  return std::nullopt;
}

std::optional<RunError> ThreadedRun::Commit(SectionWorkspace& own) {
  for (int index = 0; index < end_; ++index) {
    held_.BeginAppending(index);
    if (options_.observer != nullptr) options_.observer->SectionStarted(index + 1);
    if (index == read_) return read_error_;
    if (StopRequested()) return StoppedError(index + 1, 0);
    if (std::optional<RunError> error = CommitSection(index, own)) return error;
    if (StopRequested()) return StoppedError(index + 1, kStepCount);
  }
  return std::nullopt;
}

std::optional<RunError> ThreadedRun::Run(std::vector<std::unique_ptr<SectionWorkspace>>& workspaces,
                                         int workers) {
  ReadAhead();
  for (int i = 0; i < read_; ++i) order_.push_back(i);
  sharing_left_ = static_cast<int>(std::count_if(order_.begin(), order_.end(), [&](int i) {
    return FastSectionSteps::MaySharePoints(table_[i].PointCount);
  }));
  std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
    return table_[a].PointCount > table_[b].PointCount;
  });

  // One worker per section with points; the other threads wait for a
  // heavy step that asks for them.
  const int with_points = static_cast<int>(std::count_if(
      order_.begin(), order_.end(), [&](int i) { return table_[i].PointCount >= 1; }));
  const int started = std::min(workers, with_points);
  std::optional<RunError> error;
  try {
    if (started >= 1 && workers > started)
      point_work_.OfferRecruits(workers - started, [this](int count) {
        StartThreads(count, [this] {
          x87::UseEngineSettings();
          point_work_.Help();
        });
      });
    {
      std::lock_guard lock(pool_mutex_);
      for (int i = 1; i <= started; ++i) {
        try {
          pool_.Start([this, &w = workspaces[i]] { Work(w); });
        } catch (const std::system_error&) {
          break;  // fewer threads: the commit computes what nobody claims
        }
      }
    }
    error = Commit(*workspaces[0]);
  } catch (...) {
    error = ErrorOf(std::current_exception());
  }
  CancelFrom(0);
  held_.Close();
  point_work_.Close();  // ends the helpers' wait
  {
    std::lock_guard lock(pool_mutex_);
    pool_closed_ = true;
  }
  pool_.WaitAll();  // every thread's body has returned
  return error;
}

void ThreadedRun::StartThreads(int count, const std::function<void()>& body) {
  std::lock_guard lock(pool_mutex_);
  try {
    for (int i = 0; i < count && !pool_closed_; ++i) pool_.Start(body);
  } catch (const std::exception&) {
    // Fewer helpers (no thread, or no memory for one): the heavy steps are
    // shared among those that came.
  }
}

}  // namespace

std::optional<RunError> RunOnThreads(const GlobalConstants& globals, const FieldTexts& texts,
                                     ResultSink& results, const RunOptions& options, int workers,
                                     std::vector<std::unique_ptr<SectionWorkspace>>& workspaces,
                                     CacheBudget* budget, ThreadedRunFigures& figures,
                                     FactorStore* store, WorkerPool* pool) noexcept {
  try {
    SectionState& own = workspaces[0]->state;
    std::optional<WorkerPool> own_pool;
    ThreadedRun run(globals, texts, results, options, own.ModeIndex, budget, store,
                    pool != nullptr ? *pool : own_pool.emplace());
    std::optional<RunError> error = run.Run(workspaces, workers);
    own.ModeIndex = run.ModeIndex();
    figures.peak_held_bytes = run.PeakHeldBytes();
    return error;
  } catch (...) {
    return ErrorOf(std::current_exception());
  }
}

}  // namespace furnace
