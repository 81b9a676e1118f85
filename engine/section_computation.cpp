/*
 * Runs the sections one after another on the calling thread. The globals are parsed first, then
 * each section's texts just before that section is set up and stepped, so a bad text in section 5
 * surfaces only after sections 1 to 4 have run. One SectionState serves every section and every
 * call, which is how ModeIndex carries over. Failures inside the run travel as exceptions and
 * become the returned RunError.
 */
#include "engine/section_computation.h"

#include <new>
#include <string>

#include "engine/number_text.h"
#include "engine/section_constants.h"
#include "engine/section_setup.h"
#include "engine/section_state.h"
#include "engine/section_steps.h"
#include "engine/x87_operations.h"

namespace furnace {
namespace {

// ModeIndex is left out on purpose of the reset: it has to outlive the section and the run.
void ResetSectionScalars(SectionState& s) {
  s.SwitchCount = 0;
  s.RampStartFraction = 0.0;
  s.RampEndFraction = 0.0;
}

double ParseFloatField(const std::string& text, char separator) {
  return StoreToDouble(ParseFloatText(text, separator));
}

}  // namespace

SectionComputation::SectionComputation() : state_(std::make_unique<SectionState>()) {}
SectionComputation::~SectionComputation() = default;

std::int32_t SectionComputation::ModeIndex() const { return state_->ModeIndex; }

std::optional<RunError> SectionComputation::RunAllSections(const FieldTexts& texts,
                                                           ResultSink& results,
                                                           const RunOptions& options) {
  SectionState& s = *state_;
  const char separator = options.decimal_separator;
  x87::ClearFlags();
  try {
    // A run that ended by an exception skipped the reset at the end of the loop, so the scalars
    // are cleared again here.
    ResetSectionScalars(s);
    GlobalConstants globals;
    globals.Conductivity = ParseFloatField(texts.GlobalText(GlobalField::Conductivity), separator);
    globals.ModeCount = ParseIntegerText(texts.GlobalText(GlobalField::ModeCount));
    globals.TimeStep = ParseIntegerText(texts.GlobalText(GlobalField::TimeStep));

    SectionTable table;
    for (int n = 1; n <= kSectionCount; ++n) {
      SectionConstants& section = table[n - 1];
      section.PointCount = ParseIntegerText(texts.SectionText(n, SectionField::PointCount));
      section.SegmentLength =
          ParseFloatField(texts.SectionText(n, SectionField::SegmentLength), separator);
      section.SetTemperature =
          ParseFloatField(texts.SectionText(n, SectionField::SetTemperature), separator);
      // Tested before SetUpSection gets the section; a count of exactly kMaxPoints still passes.
      if (section.PointCount > kMaxPoints)
        throw RunFailure(RunError{"Section " + std::to_string(n) + " has more than " +
                                  std::to_string(kMaxPoints) + " heating points"});
      const SectionRun run{globals, section, n, results, separator};
      SetUpSection(s, section);
      RunSectionSteps(s, run);
      ResetSectionScalars(s);
    }
  } catch (const RunFailure& failure) {
    x87::ClearFlags();
    return failure.error();
  } catch (const std::bad_alloc&) {
    x87::ClearFlags();
    return RunError{"Out of memory"};
  }
  return std::nullopt;
}

}  // namespace furnace
