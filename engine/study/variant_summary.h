#pragma once
// What a parameter study keeps of one variant's run: per section the number
// of report lines, the first line's source and switch-on time, the earliest
// and latest switch-on time, and a digest of all its lines; and the error
// that ended the run, if any. Taken from the lines as the run appends them,
// so the figures are the report's own texts.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/numbers/run_error.h"
#include "engine/model/field_texts.h"
#include "engine/model/result_sink.h"
#include "engine/run/section_computation.h"

namespace furnace {

struct StudySectionSummary {
  enum class Status {
    Computed,    // the section ran its 1000 steps
    Failed,      // the run's error came from this section (its texts or its steps)
    NotReached,  // the run ended before this section
  };
  Status status = Status::NotReached;
  std::size_t lines = 0;
  // The numbers as the lines write them (with the run's decimal separator);
  // empty for a section without lines.
  std::string first_source;
  std::string first_time;
  std::string earliest_time;
  std::string latest_time;
  // FNV-1a, 64 bits, over the section's lines, each followed by "\n": two
  // runs whose sections agree here have the same lines, in all likelihood.
  std::uint64_t digest = 0xcbf29ce484222325u;
};

struct VariantSummary {
  std::array<StudySectionSummary, kSectionCount> sections;
  std::size_t lines = 0;  // of every section
  std::optional<RunError> error;
};

// Collects a VariantSummary from one run: pass it as the run's ResultSink
// and as its RunObserver (the run must append in section order, as every
// run does). Call Finish with the run's result once the run has ended.
class VariantSummarySink : public ResultSink, public RunObserver {
 public:
  explicit VariantSummarySink(char decimal_separator);
  bool AppendLine(std::string line) override;
  void SectionStarted(int section) override;
  // Marks the sections by how the run ended and hands the summary over.
  VariantSummary Finish(const std::optional<RunError>& error);

 private:
  char separator_;
  int section_ = 0;  // the section whose lines come now, 0 before the first
  VariantSummary summary_;
  std::optional<double> earliest_, latest_;
};

// The digest's 16 lowercase hexadecimal digits.
std::string DigestText(std::uint64_t digest);

}  // namespace furnace
