/*
 * Adds up the field of the switched-on sources point by point, and reports on points whose stored
 * history has reached the set temperature. Each point runs through all events, each event through
 * all modes, and the growing sum is what a report reads. The combined history value is written
 * only when a point's events are done.
 */
#include "engine/model/switched_source_phase.h"

#include "engine/model/model_formulas.h"
#include "engine/model/report_line.h"

namespace furnace {

void ReportSwitchOn(SectionState& s, const SectionRun& run, int j, int e) {
  const double A = run.globals.Conductivity;
  const double L = run.section.SegmentLength;
  // After a full mode loop ModeIndex is one past the last mode, so with K = 50 the report uses k =
  // 51; with K < 1 it is whatever an earlier loop left.
  const Extended k = s.ModeIndex;
  const double source = s.SourcePos[s.SwitchPoint[e]];

  using I = detail::CheckedInstructions;
  const Extended decay = ModeDecay<I>(k, A, L);
  const Extended elapsed = ElapsedTime<I>(s.StepTime, s.SwitchTime[e]);
  const Extended c = SwitchedFactor<I>(decay, elapsed, TwoOverL<I>(L));
  s.ReportSource = ReportSourceOf<I>(k, ModeSine<I>(k, source, L), c, s.SwitchField[j], L);
  s.ReportTime = ReportTimeOf<I>(source, s.PointPos[j], s.SwitchField[j], L, A);

  if (!run.results.AppendLine(
          FormatReportLine(run.number, s.ReportSource, s.ReportTime, run.decimal_separator)))
    throw RunFailure(RunError{kUnableToInsertLine});
  // Reached only when the line was accepted; after a refusal both fields keep the reported values.
  s.ReportSource = 0.0;
  s.ReportTime = 0.0;
}

void SwitchedSourcePhase(SectionState& s, const SectionRun& run, int t) {
  if (s.SwitchCount <= 0) return;
  const std::int32_t D = run.section.PointCount;
  const std::int32_t K = run.globals.ModeCount;
  const double A = run.globals.Conductivity;
  const double L = run.section.SegmentLength;
  const double T = run.section.SetTemperature;
  for (int j = 1; j <= D; ++j) {
    s.SwitchField[j] = 0.0;
    s.ReportSource = 0.0;
    s.ReportTime = 0.0;
    for (int e = 1; e <= s.SwitchCount; ++e) {
      const double source = s.SourcePos[s.SwitchPoint[e]];
      ForEachMode(s, K, [&](std::int32_t mode) {
        using I = detail::CheckedInstructions;
        const Extended k = mode;
        const Extended decay = ModeDecay<I>(k, A, L);
        const Extended elapsed = ElapsedTime<I>(s.StepTime, s.SwitchTime[e]);
        const Extended c = SwitchedFactor<I>(decay, elapsed, TwoOverL<I>(L));
        const Extended c2 = SwitchedPointFactor<I>(ModeSine<I>(k, s.PointPos[j], L), c);
        s.SeriesTerm = SwitchedTerm<I>(ModeSine<I>(k, source, L), c2);
        s.SwitchField[j] = AddTerm<I>(s.SwitchField[j], s.SeriesTerm);
      });
      // This reads the value stored before this phase, as the new one is written after the event
      // loop. The test therefore comes out alike for every event of point j, while the reports
      // differ because SwitchField[j] then holds events 1..e only.
      if (s.History(j, t) >= T) ReportSwitchOn(s, run, j, e);
    }
    s.History(j, t) = AddTerm<detail::CheckedInstructions>(s.BaseField[j], s.SwitchField[j]);
  }
}

}  // namespace furnace
