#pragma once
// One section of a past run computed again on a thread of its own, so that
// the windows keep responding while it lasts; it can be stopped, and shows
// how far it has come.

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>

#include <QObject>

#include "engine/constants/field_text_table.h"
#include "engine/run/section_computation.h"
#include "engine/run/section_recording.h"
#include "ui/run_work_estimate.h"

class SectionRecordingTask : public QObject {
  Q_OBJECT

 public:
  // A run whose section is recorded: the texts it read, the mode counter at
  // its start and its decimal separator.
  struct PastRun {
    furnace::FieldTextTable texts;
    std::int32_t mode_index = 0;
    char decimal_separator = '.';
  };

  // Records section `section` of `run`, as RecordSection does, once Start()
  // is called; then the same section of `previous`, when given.
  SectionRecordingTask(PastRun run, int section, std::optional<PastRun> previous = std::nullopt);
  // Stops the computation and waits for its thread.
  ~SectionRecordingTask() override;

  void Start();
  // Asks the computation to end at its next step; Finished() follows.
  void Stop() { stop_.store(true); }
  bool StopRequested() const { return stop_.load(); }

  int Section() const { return section_; }
  // The share of the work done, 0..1 (the sections before it count, as
  // they are computed too).
  double Share() const;

  // After Finished(): the recording, unless the computation was stopped;
  // and the previous run's, when asked for and it could be made.
  const std::optional<furnace::SectionRecording>& Result() const { return result_; }
  const std::optional<furnace::SectionRecording>& PreviousResult() const { return previous_result_; }

 signals:
  void Finished();

 private:
  void Run();

  const PastRun run_;
  const int section_;
  const std::optional<PastRun> previous_;
  const RunWorkEstimate estimate_;
  furnace::RunProgress progress_;
  std::atomic<bool> stop_{false};
  std::optional<furnace::SectionRecording> result_;
  std::optional<furnace::SectionRecording> previous_result_;
  std::thread thread_;
};
