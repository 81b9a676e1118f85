// furnace-unchecked-literal: the reference of the whole-process benchmark
// rows. One section evaluated literally, every term afresh as the literal
// evaluation forms it, but with the x87 instructions' conditions left
// unchecked (the quiet instruction set), so its time is the literal formulas'
// own cost. Prints the section's report lines.
//
//   furnace-unchecked-literal S K A D L T [N]
//
// N (default 1) is the section number of the lines. Numbers are written with
// "." here; the lines use ",".

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/model/base_field_phase.h"
#include "engine/model/model_formulas.h"
#include "engine/model/section_run.h"
#include "engine/model/section_setup.h"
#include "engine/model/section_state.h"
#include "engine/model/switched_source_phase.h"
#include "engine/numbers/x87.h"

namespace furnace {
namespace {

using I = detail::QuietInstructions;

class PrintedLines : public ResultSink {
 public:
  bool AppendLine(std::string line) override {
    line += '\n';
    return std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
  }
};

void BaseField(SectionState& s, const SectionRun& run, int t) {
  const std::int32_t D = run.section.PointCount;
  const double A = run.globals.Conductivity, L = run.section.SegmentLength;
  for (int j = 1; j <= D; ++j) {
    s.BaseField[j] = 0.0;
    for (int i = 1; i <= D; ++i) {
      ForEachMode(s, run.globals.ModeCount, [&](std::int32_t mode) {
        const Extended k = mode;
        const Extended g = BaseGrowth<I>(ModeDecay<I>(k, A, L), s.StepTime);
        const Extended p = BasePointFactor<I>(ModeSine<I>(k, s.PointPos[j], L), g);
        s.SeriesTerm = BaseTerm<I>(ModeSine<I>(k, s.SourcePos[i], L), p, L);
        s.BaseField[j] = AddTerm<I>(s.BaseField[j], s.SeriesTerm);
      });
    }
    DetectSwitchOn(s, run, j, t);
    s.History(j, t) = s.BaseField[j];
  }
}

void SwitchedSources(SectionState& s, const SectionRun& run, int t) {
  const std::int32_t D = run.section.PointCount;
  const double A = run.globals.Conductivity, L = run.section.SegmentLength;
  for (int j = 1; j <= D; ++j) {
    s.SwitchField[j] = 0.0;
    for (int e = 1; e <= s.SwitchCount; ++e) {
      const double source = s.SourcePos[s.SwitchPoint[e]];
      ForEachMode(s, run.globals.ModeCount, [&](std::int32_t mode) {
        const Extended k = mode;
        const Extended elapsed = ElapsedTime<I>(s.StepTime, s.SwitchTime[e]);
        const Extended c = SwitchedFactor<I>(ModeDecay<I>(k, A, L), elapsed, TwoOverL<I>(L));
        const Extended c2 = SwitchedPointFactor<I>(ModeSine<I>(k, s.PointPos[j], L), c);
        s.SeriesTerm = SwitchedTerm<I>(ModeSine<I>(k, source, L), c2);
        s.SwitchField[j] = AddTerm<I>(s.SwitchField[j], s.SeriesTerm);
      });
      if (s.History(j, t) >= run.section.SetTemperature) {
        // The report is formed with checks, which need the flags clear.
        x87::ClearFlags();
        ReportSwitchOn(s, run, j, e);
      }
    }
    s.History(j, t) = AddTerm<I>(s.BaseField[j], s.SwitchField[j]);
  }
}

}  // namespace
}  // namespace furnace

int main(int argc, char** argv) {
  using namespace furnace;
  if (argc != 7 && argc != 8) {
    std::fprintf(stderr, "usage: furnace-unchecked-literal S K A D L T [N]\n");
    return 2;
  }
  const GlobalConstants g{std::atoi(argv[1]), std::atoi(argv[2]), std::strtod(argv[3], nullptr)};
  const SectionConstants c{std::atoi(argv[4]), std::strtod(argv[5], nullptr),
                           std::strtod(argv[6], nullptr)};
  PrintedLines lines;
  const SectionRun run{g, c, argc == 8 ? std::atoi(argv[7]) : 1, lines, ','};
  auto state = std::make_unique<SectionState>();
  x87::UseEngineSettings();
  x87::ClearFlags();
  try {
    SetUpSection(*state, c);
    for (int t = 1; t <= kStepCount; ++t) {
      state->CurrentStep = t;
      state->StepTime = StepTimeOf(t, g.TimeStep);
      if (c.PointCount >= 1) BaseField(*state, run, t);
      if (state->SwitchCount > 0) SwitchedSources(*state, run, t);
    }
  } catch (const RunFailure& failure) {
    std::fprintf(stderr, "%s\n", failure.error().message.c_str());
    return 1;
  }
  return 0;
}
