#include "engine/run/section_recording.h"

#include "engine/model/section_state.h"
#include "engine/numbers/number_text.h"
#include "engine/numbers/x87.h"
#include "engine/numbers/x87_operations.h"

namespace furnace {

namespace {

class DiscardedLines : public ResultSink {
 public:
  bool AppendLine(std::string) override { return true; }
};

// Keeps the section whose lines are being appended, to tell where an error
// came from, and passes it on to the caller's observer.
class CurrentSection : public RunObserver {
 public:
  explicit CurrentSection(RunObserver* also) : also_(also) {}
  void SectionStarted(int section) override {
    current = section;
    if (also_ != nullptr) also_->SectionStarted(section);
  }
  int current = 0;

 private:
  RunObserver* also_;
};

// Records the observed section's steps and passes them on to the caller's
// observer.
class RecordingObserver : public SectionObserver {
 public:
  RecordingObserver(SectionHistory& history, SectionObserver* also) : history_(history), also_(also) {}
  void StepCompleted(const SectionState& state, int t) override {
    history_.StepCompleted(state, t);
    if (also_ != nullptr) also_->StepCompleted(state, t);
  }

 private:
  SectionHistory& history_;
  SectionObserver* also_;
};

// Section N's D as the run will read it; a text that does not parse ends the
// run before the section, so its D is never needed.
int PointCountOf(const FieldTexts& texts, int section) {
  try {
    return ParseIntegerText(texts.SectionText(section, SectionField::PointCount));
  } catch (const RunFailure&) {
    return 0;
  }
}

}  // namespace

SectionRecording RecordSection(const FieldTexts& texts, int section,
                               std::int32_t mode_index_at_start, RunOptions options,
                               const std::atomic<bool>* stop) {
  SectionRecording recording;
  recording.section = section;
  if (section < 1 || section > kSectionCount) return recording;
  const int point_count = PointCountOf(texts, section);
  recording.history = SectionHistory(point_count);

  SectionComputation computation;
  computation.SetModeIndex(mode_index_at_start);
  DiscardedLines discarded;
  CurrentSection current(options.observer);
  RecordingObserver steps(recording.history, options.section_observer);
  options.stop = stop;
  options.observer = &current;
  options.observed_section = section;
  options.section_observer = &steps;
  options.end_after_observed_section = true;
  recording.error = computation.RunAllSections(texts, discarded, options);
  recording.error_section = recording.error ? current.current : 0;
  // A text of section N that does not parse, or a D beyond the capacity, ends
  // the run before the section is set up.
  const bool failed_before =
      recording.error && (recording.error_section < section || recording.error->field.has_value() ||
                          point_count > kMaxPoints);
  recording.reached = !failed_before;
  if (!recording.reached) recording.history = SectionHistory();
  if (recording.reached) {
    // Both texts parsed in the run, so they parse again to the same values.
    try {
      recording.time_step = ParseIntegerText(texts.GlobalText(GlobalField::TimeStep));
      recording.set_temperature = StoreToDouble(ParseFloatText(
          texts.SectionText(section, SectionField::SetTemperature), options.decimal_separator));
    } catch (const RunFailure&) {
    }
    x87::ClearFlags();
  }
  return recording;
}

}  // namespace furnace
