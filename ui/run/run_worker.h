#pragma once
// One run of the computation on a thread of its own, so that the windows
// keep repainting while it lasts. The texts, the lines' sink and the
// computation must outlive the worker; the worker's destructor waits for
// the thread.

#include <atomic>
#include <optional>
#include <thread>

#include <QObject>

#include "engine/numbers/run_error.h"
#include "engine/run/section_computation.h"

class RunWorker : public QObject, private furnace::RunObserver {
  Q_OBJECT

 public:
  // `options.stop` and `options.observer` are the worker's own.
  RunWorker(furnace::SectionComputation& computation, const furnace::FieldTexts& texts,
            furnace::ResultSink& results, furnace::RunOptions options);
  ~RunWorker() override;

  // Starts the run; Finished() follows on this object's thread when it ends.
  void Start();
  // Asks the run to end before its next step (safe to call at any time).
  void Stop() { stop_.store(true); }
  bool StopRequested() const { return stop_.load(); }

  // The section whose lines are being appended (0 before the first).
  int Section() const { return section_.load(std::memory_order_relaxed); }
  // After Finished(): the error that ended the run, if any (a stop is one
  // with `stopped` set).
  const std::optional<furnace::RunError>& Result() const { return result_; }

 signals:
  void Finished();

 private:
  void SectionStarted(int section) override { section_.store(section, std::memory_order_relaxed); }
  void Run();

  furnace::SectionComputation& computation_;
  const furnace::FieldTexts& texts_;
  furnace::ResultSink& results_;
  furnace::RunOptions options_;
  std::atomic<bool> stop_{false};
  std::atomic<int> section_{0};
  std::optional<furnace::RunError> result_;
  std::thread thread_;
};
