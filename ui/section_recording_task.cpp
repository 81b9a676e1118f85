/*
 * Runs RecordSection on a worker thread, first for the run and then for the earlier one, both
 * watching the same stop flag. The recordings return in a queued call, so the result members are
 * written only on this object's thread, just before Finished; that thread therefore needs a
 * running event loop.
 */
#include "ui/section_recording_task.h"

#include <QMetaObject>

#include <new>

SectionRecordingTask::SectionRecordingTask(PastRun run, int section, std::optional<PastRun> previous)
    : run_(std::move(run)), section_(section), previous_(std::move(previous)), estimate_(run_.texts) {}

SectionRecordingTask::~SectionRecordingTask() {
  if (thread_.joinable()) {
    // Set before the join, or destruction would wait for the whole computation.
    stop_.store(true);
    thread_.join();
  }
}

void SectionRecordingTask::Start() { thread_ = std::thread([this] { Run(); }); }

double SectionRecordingTask::Share() const { return estimate_.Share(progress_, section_); }

void SectionRecordingTask::Run() {
  std::optional<furnace::SectionRecording> result;
  std::optional<furnace::SectionRecording> previous;
  try {
    furnace::RunOptions options;
    options.decimal_separator = run_.decimal_separator;
    options.progress = &progress_;
    result = furnace::RecordSection(run_.texts, section_, run_.mode_index, options, &stop_);
  } catch (const std::bad_alloc&) {
    // A section too large to hold in memory: said as a run error would be.
    result.emplace();
    result->section = section_;
    result->reached = true;
    result->error = furnace::RunError{"Out of memory"};
  }
  if (previous_ && !stop_.load()) {
    furnace::RunOptions options;
    // The progress pointer is not set here, so Share() follows the first run only.
    options.decimal_separator = previous_->decimal_separator;
    try {
      previous = furnace::RecordSection(previous_->texts, section_, previous_->mode_index, options,
                                        &stop_);
    } catch (const std::bad_alloc&) {
    }
  }
  // A late stop discards even a completed recording; Finished still follows, with both results
  // empty.
  if (stop_.load()) {
    result.reset();
    previous.reset();
  }
  // Handed over on this object's thread, which reads them only after Finished.
  QMetaObject::invokeMethod(
      this,
      [this, result = std::move(result), previous = std::move(previous)]() mutable {
        if (thread_.joinable()) thread_.join();
        result_ = std::move(result);
        previous_result_ = std::move(previous);
        emit Finished();
      },
      Qt::QueuedConnection);
}
