#include "ui/section_recording_task.h"

#include <QMetaObject>

#include <new>

SectionRecordingTask::SectionRecordingTask(const furnace::FieldTextTable& texts, int section,
                                           std::int32_t mode_index, char decimal_separator)
    : texts_(texts),
      section_(section),
      mode_index_(mode_index),
      decimal_separator_(decimal_separator),
      estimate_(texts_) {}

SectionRecordingTask::~SectionRecordingTask() {
  if (thread_.joinable()) {
    stop_.store(true);
    thread_.join();
  }
}

void SectionRecordingTask::Start() { thread_ = std::thread([this] { Run(); }); }

double SectionRecordingTask::Share() const { return estimate_.Share(progress_, section_); }

void SectionRecordingTask::Run() {
  std::optional<furnace::SectionRecording> result;
  try {
    furnace::RunOptions options;
    options.decimal_separator = decimal_separator_;
    options.progress = &progress_;
    result = furnace::RecordSection(texts_, section_, mode_index_, options, &stop_);
  } catch (const std::bad_alloc&) {
    // A section too large to hold in memory: said as a run error would be.
    result.emplace();
    result->section = section_;
    result->reached = true;
    result->error = furnace::RunError{"Out of memory"};
  }
  if (result && result->error && result->error->stopped) result.reset();
  // Handed over on this object's thread, which reads it only after Finished.
  QMetaObject::invokeMethod(
      this,
      [this, result = std::move(result)]() mutable {
        if (thread_.joinable()) thread_.join();
        result_ = std::move(result);
        emit Finished();
      },
      Qt::QueuedConnection);
}
