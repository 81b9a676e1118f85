#include "engine/run/section_computation.h"

#include <algorithm>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "engine/fast/fast_section_steps.h"
#include "engine/fast/point_work.h"
#include "engine/numbers/number_text.h"
#include "engine/model/section_constants.h"
#include "engine/model/section_setup.h"
#include "engine/model/section_state.h"
#include "engine/model/section_steps.h"
#include "engine/numbers/x87_operations.h"

namespace furnace {

// The state and the fast evaluation's tables of one thread; kept for the life
// of the computation so that nothing is allocated again per run.
struct SectionWorkspace {
  SectionState state;
  FastSectionSteps fast;
};

namespace {

void ResetSectionScalars(SectionState& s) {
  s.SwitchCount = 0;
  s.RampStartFraction = 0.0;
  s.RampEndFraction = 0.0;
}

// Runs `parse` and marks an error it raises with the field it read.
template <class Parse>
auto AtField(FieldLocation where, Parse&& parse) {
  try {
    return parse();
  } catch (const RunFailure& failure) {
    RunError error = failure.error();
    error.field = where;
    throw RunFailure(std::move(error));
  }
}

double ParseFloatField(const std::string& text, char separator) {
  return StoreToDouble(ParseFloatText(text, separator));
}

GlobalConstants ParseGlobalConstants(const FieldTexts& texts, char separator) {
  auto at = [](GlobalField f) { return FieldLocation{0, static_cast<int>(f)}; };
  GlobalConstants g;
  g.Conductivity = AtField(at(GlobalField::Conductivity), [&] {
    return ParseFloatField(texts.GlobalText(GlobalField::Conductivity), separator);
  });
  g.ModeCount = AtField(at(GlobalField::ModeCount),
                        [&] { return ParseIntegerText(texts.GlobalText(GlobalField::ModeCount)); });
  g.TimeStep = AtField(at(GlobalField::TimeStep),
                       [&] { return ParseIntegerText(texts.GlobalText(GlobalField::TimeStep)); });
  return g;
}

// Section n's D, L and T, parsed in that order, and refused when the section
// does not fit the state.
SectionConstants ParseSectionConstants(const FieldTexts& texts, int n, char separator) {
  auto at = [n](SectionField f) { return FieldLocation{n, static_cast<int>(f)}; };
  SectionConstants c;
  c.PointCount = AtField(at(SectionField::PointCount), [&] {
    return ParseIntegerText(texts.SectionText(n, SectionField::PointCount));
  });
  c.SegmentLength = AtField(at(SectionField::SegmentLength), [&] {
    return ParseFloatField(texts.SectionText(n, SectionField::SegmentLength), separator);
  });
  c.SetTemperature = AtField(at(SectionField::SetTemperature), [&] {
    return ParseFloatField(texts.SectionText(n, SectionField::SetTemperature), separator);
  });
  if (c.PointCount > kMaxPoints)
    throw RunFailure(RunError{"Section " + std::to_string(n) + " has more than " +
                              std::to_string(kMaxPoints) + " heating points"});
  return c;
}

// Sets the section up and runs its steps. `steps_started` becomes true once
// the set-up has succeeded: from then on, with D >= 1 and K >= 1, the section's
// mode loops own ModeIndex.
void ComputeSection(SectionWorkspace& w, const SectionRun& run, EngineKind engine,
                    bool& steps_started) {
  SetUpSection(w.state, run.section);
  steps_started = true;
  if (engine == EngineKind::Literal)
    RunSectionSteps(w.state, run);
  else
    w.fast.Run(w.state, run);
  ResetSectionScalars(w.state);
}

// The observer of section n's steps, if the options ask for one.
SectionObserver* ObserverOf(const RunOptions& options, int n) {
  return options.observed_section == n ? options.section_observer : nullptr;
}

bool EndsAfter(const RunOptions& options, int n) {
  return options.end_after_observed_section && options.section_observer != nullptr &&
         options.observed_section == n;
}

RunError Stopped() { return RunError{kRunStopped, std::nullopt, true}; }

// What a section computed on a worker thread leaves for the commit. `lines`
// and `done` are guarded by the run's mutex; the rest is written before
// `done` is set.
struct SectionOutcome {
  std::vector<std::string> lines;
  std::optional<RunError> error;
  std::int32_t mode_index = 0;
  bool mode_loops_ran = false;  // then mode_index is what the section left
  bool done = false;
};

// Where a worker puts a section's lines: they wait in the outcome until the
// commit takes them. The section being committed is taken line by line as it
// is computed, so its lines are not all held at once.
class SectionLines : public ResultSink {
 public:
  SectionLines(SectionOutcome& outcome, int index, std::mutex& mutex,
               std::condition_variable& changed, const std::atomic<int>& committing)
      : outcome_(outcome), index_(index), mutex_(mutex), changed_(changed), committing_(committing) {}

  bool AppendLine(std::string line) override {
    try {
      std::lock_guard lock(mutex_);
      outcome_.lines.push_back(std::move(line));
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (committing_.load() == index_) changed_.notify_all();
    return true;
  }

 private:
  SectionOutcome& outcome_;
  const int index_;
  std::mutex& mutex_;
  std::condition_variable& changed_;
  const std::atomic<int>& committing_;
};

RunError ErrorOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const RunFailure& f) {
    return f.error();
  } catch (const std::bad_alloc&) {
    return RunError{"Out of memory"};
  } catch (const SectionCancelled&) {
    return Stopped();
  } catch (const std::exception& e) {
    return RunError{std::string("Internal error: ") + e.what()};
  } catch (...) {
    return RunError{"Internal error"};
  }
}

}  // namespace

SectionComputation::SectionComputation() { workspaces_.push_back(std::make_unique<SectionWorkspace>()); }
SectionComputation::~SectionComputation() = default;

std::int32_t SectionComputation::ModeIndex() const { return workspaces_[0]->state.ModeIndex; }

std::optional<RunError> SectionComputation::RunAllSections(const FieldTexts& texts,
                                                           ResultSink& results,
                                                           const RunOptions& options) {
  x87::UseEngineSettings();
  x87::ClearFlags();
  ResetSectionScalars(workspaces_[0]->state);
  int threads = options.threads > 0 ? options.threads
                                    : static_cast<int>(std::thread::hardware_concurrency());
  threads = std::clamp(threads, 1, kSectionCount);
  std::optional<RunError> error;
  try {
    const GlobalConstants globals = ParseGlobalConstants(texts, options.decimal_separator);
    if (options.engine == EngineKind::Literal || threads == 1)
      RunInOrder(globals, texts, results, options);
    else
      error = RunOnThreads(globals, texts, results, options, threads);
  } catch (...) {
    error = ErrorOf(std::current_exception());
  }
  x87::ClearFlags();
  return error;
}

void SectionComputation::RunInOrder(const GlobalConstants& globals, const FieldTexts& texts,
                                    ResultSink& results, const RunOptions& options) {
  SectionWorkspace& w = *workspaces_[0];
  SectionTable table;
  for (int n = 1; n <= kSectionCount; ++n) {
    if (options.observer != nullptr) options.observer->SectionStarted(n);
    table[n - 1] = ParseSectionConstants(texts, n, options.decimal_separator);
    const SectionRun run{globals, table[n - 1], n, results, options.decimal_separator,
                         options.stop, ObserverOf(options, n)};
    bool steps_started = false;
    ComputeSection(w, run, options.engine, steps_started);
    if (EndsAfter(options, n)) return;
  }
}

std::optional<RunError> SectionComputation::RunOnThreads(const GlobalConstants& globals,
                                                         const FieldTexts& texts,
                                                         ResultSink& results,
                                                         const RunOptions& options, int threads) {
  const char separator = options.decimal_separator;
  // Every text is read and parsed here, on the calling thread; a section's
  // bad text is reported only when the commit reaches that section.
  SectionTable table;
  std::vector<std::optional<RunError>> parse_error(kSectionCount);
  for (int n = 1; n <= kSectionCount; ++n) {
    try {
      table[n - 1] = ParseSectionConstants(texts, n, separator);
    } catch (const RunFailure& f) {
      parse_error[n - 1] = f.error();
      break;  // later sections are never reached
    }
  }

  while (static_cast<int>(workspaces_.size()) < threads)
    workspaces_.push_back(std::make_unique<SectionWorkspace>());
  const std::int32_t mode_index_at_start = workspaces_[0]->state.ModeIndex;

  // Larger sections first, so that the last one to finish is a small one;
  // the commit below keeps the section order whatever the order of work.
  std::vector<int> order(kSectionCount);
  for (int i = 0; i < kSectionCount; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return table[a].PointCount > table[b].PointCount;
  });

  std::vector<SectionOutcome> outcomes(kSectionCount);
  std::atomic<int> next{0};
  std::atomic<bool> cancel{false};
  // The first section known to fail: the sections after it are never
  // committed, so they are not computed.
  std::atomic<int> first_failure{kSectionCount};
  for (int i = 0; i < kSectionCount; ++i)
    if (parse_error[i]) first_failure = i;
  auto note_failure = [&](int index) {
    int known = first_failure.load();
    while (index < known && !first_failure.compare_exchange_weak(known, index)) {
    }
  };
  std::mutex mutex;
  std::condition_variable changed;       // a section got lines or finished
  std::atomic<int> committing{0};        // the section the commit waits for

  // Workers that find no section left lend themselves to the heavy steps of
  // the sections still computing.
  PointWork point_work;
  auto work = [&](SectionWorkspace& w) {
    x87::UseEngineSettings();
    x87::ClearFlags();
    for (;;) {
      const int position = next.fetch_add(1);
      if (position >= kSectionCount || cancel.load()) return point_work.Help();
      const int index = order[position];
      SectionOutcome& outcome = outcomes[index];
      if (parse_error[index]) {
        outcome.error = parse_error[index];
      } else if (index < first_failure.load()) {
        bool steps_started = false;
        try {
          w.state.ModeIndex = mode_index_at_start;
          ResetSectionScalars(w.state);
          SectionLines lines(outcome, index, mutex, changed, committing);
          const SectionRun run{globals, table[index], index + 1, lines,
                               separator,  &cancel, ObserverOf(options, index + 1), &point_work};
          ComputeSection(w, run, options.engine, steps_started);
        } catch (const SectionCancelled&) {
        } catch (...) {
          outcome.error = ErrorOf(std::current_exception());
        }
        x87::ClearFlags();
        outcome.mode_index = w.state.ModeIndex;
        outcome.mode_loops_ran =
            steps_started && globals.ModeCount >= 1 && table[index].PointCount >= 1;
        if (outcome.error) note_failure(index);
      }
      {
        std::lock_guard lock(mutex);
        outcome.done = true;
      }
      changed.notify_all();
    }
  };

  std::optional<RunError> error;
  std::int32_t mode_index = mode_index_at_start;
  {
    std::vector<std::jthread> pool;
    // Ends the helpers' wait before the pool joins them.
    struct CloseWhenDone {
      PointWork& work;
      ~CloseWhenDone() { work.Close(); }
    } close_when_done{point_work};
    for (int i = 0; i < threads; ++i) pool.emplace_back(work, std::ref(*workspaces_[i]));
    bool stopped = false;
    auto stop_requested = [&] {
      if (!stopped && options.stop != nullptr && options.stop->load()) {
        stopped = true;
        cancel.store(true);
      }
      return stopped;
    };
    for (int index = 0; index < kSectionCount && !error; ++index) {
      SectionOutcome& outcome = outcomes[index];
      committing.store(index);
      if (options.observer != nullptr) options.observer->SectionStarted(index + 1);
      bool refused = false;
      bool done = false;
      std::vector<std::string> taken;
      while (!done && !refused) {
        {
          std::unique_lock lock(mutex);
          // A stop is looked for now and then while the section computes; a
          // stopped section still hands over the lines of its finished steps.
          while (!outcome.done && outcome.lines.empty())
            if (!changed.wait_for(lock, std::chrono::milliseconds(20),
                                  [&] { return outcome.done || !outcome.lines.empty(); }))
              stop_requested();
          taken.swap(outcome.lines);
          done = outcome.done;
        }
        for (std::string& line : taken) {
          if (!results.AppendLine(std::move(line))) {
            refused = true;
            break;
          }
        }
        taken.clear();
      }
      if (refused) {
        cancel.store(true);
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return outcome.done; });
      }
      if (outcome.mode_loops_ran) mode_index = outcome.mode_index;
      if (refused) {
        // The run ends at the refused line, right after a mode loop when
        // there are modes: ModeIndex is K + 1 there.
        if (outcome.mode_loops_ran)
          mode_index = static_cast<std::int32_t>(static_cast<std::uint32_t>(globals.ModeCount) + 1u);
        error = RunError{kUnableToInsertLine};
      }
      if (!error) error = outcome.error;
      if (!error && stop_requested()) error = Stopped();
      if (!error && EndsAfter(options, index + 1)) {
        cancel.store(true);
        break;
      }
      if (error) cancel.store(true);
    }
  }
  workspaces_[0]->state.ModeIndex = mode_index;
  return error;
}

}  // namespace furnace
