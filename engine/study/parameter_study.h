#pragma once
// A parameter study: one constant over a list of values, each value a whole
// run of the 42 sections, the runs spread over the cores.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/constants/field_text_table.h"
#include "engine/run/section_computation.h"
#include "engine/study/study_parameter.h"
#include "engine/study/variant_summary.h"

namespace furnace {

struct StudyOptions {
  char decimal_separator = '.';
  EngineKind engine = EngineKind::Fast;
  // Runs at once, each on one thread: 0 for every core.
  int threads = 0;
  // The mode counter every variant's run starts from, as a session whose
  // earlier runs left it (it matters only for a K of 0 or less).
  std::int32_t mode_index = 0;
  // Only the variants v (1-based) with (v - 1) % parts == part - 1 are
  // computed: part I of N takes every N-th variant from the I-th.
  std::size_t part = 1;
  std::size_t parts = 1;
  // When set and it becomes true, the study ends: runs under way stop at
  // their next step and are not reported, and no new one starts.
  const std::atomic<bool>* stop = nullptr;
};

struct StudyVariant {
  std::size_t number = 0;  // 1-based, in the order of the values
  std::string value;       // the text the studied field(s) held
  VariantSummary summary;
};

// Computes each variant of `values` that the options' part takes: the texts
// of `base` with `parameter` set to the value, run as RunAllSections runs
// them from options.mode_index. Each run's lines and error are those of
// furnace-cli over the same texts from the same mode counter; a run that
// ends in an error is a variant like any other. `done` is called on the
// calling thread once per computed variant, in ascending order of number.
// Returns false when the study was stopped before every variant was done.
// Whatever `done` throws ends the study and passes on, once the runs under
// way have stopped.
bool RunParameterStudy(const FieldTextTable& base, const StudyParameter& parameter,
                       const std::vector<std::string>& values, const StudyOptions& options,
                       const std::function<void(const StudyVariant&)>& done);

// The number of variants the options' part computes out of `count`.
std::size_t VariantsInPart(std::size_t count, const StudyOptions& options);

}  // namespace furnace
