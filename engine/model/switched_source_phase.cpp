#include "engine/model/switched_source_phase.h"

#include "engine/numbers/elementary_functions.h"
#include "engine/model/report_line.h"
#include "engine/run/section_computation.h"

namespace furnace {

void ReportSwitchOn(SectionState& s, const SectionRun& run, int j, int e) {
  const double A = run.globals.Conductivity;
  const double L = run.section.SegmentLength;
  const Extended k = s.ModeIndex;
  const double source = s.SourcePos[s.SwitchPoint[e]];

  const Extended x = Div(Mul(Mul(k, -kPi), A), L);
  const Extended y = Div(Mul(Mul(k, kPi), A), L);
  const Extended g = Exp(Mul(Mul(x, y), Sub(s.StepTime, s.SwitchTime[e])));
  const Extended c = Mul(g, Div(2.0L, L));
  const Extended q = Div(Mul(Sin(Div(Mul(Mul(k, kPi), source), L)), c), s.SwitchField[j]);
  s.ReportSource = StoreToDouble(Mul(Div(Mul(ArcSin(q), L), kPi), k));

  const Extended sine = Sin(Mul(Div(kPi, L), source));
  const Extended w = Mul(Div(Mul(sine, Mul(Div(kPi, L), s.PointPos[j])), L), s.SwitchField[j]);
  const Extended h = Mul(Div(L, kPi), A);
  const Extended h2 = Mul(h, h);
  s.ReportTime = StoreToDouble(Mul(Ln(Mul(Sin(w), 2.0L)), h2));

  if (!run.results.AppendLine(
          FormatReportLine(run.number, s.ReportSource, s.ReportTime, run.decimal_separator)))
    throw RunFailure(RunError{kUnableToInsertLine});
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
        const Extended k = mode;
        const Extended x = Div(Mul(Mul(k, -kPi), A), L);
        const Extended y = Div(Mul(Mul(k, kPi), A), L);
        const Extended g = Exp(Mul(Mul(x, y), Sub(s.StepTime, s.SwitchTime[e])));
        const Extended c = Mul(g, Div(2.0L, L));
        const Extended c2 = Mul(Sin(Div(Mul(Mul(k, kPi), s.PointPos[j]), L)), c);
        s.SeriesTerm = StoreToDouble(Mul(Sin(Div(Mul(Mul(k, kPi), source), L)), c2));
        s.SwitchField[j] = StoreToDouble(Add(s.SwitchField[j], s.SeriesTerm));
      });
      if (s.History(j, t) >= T) ReportSwitchOn(s, run, j, e);
    }
    s.History(j, t) = StoreToDouble(Add(s.BaseField[j], s.SwitchField[j]));
  }
}

}  // namespace furnace
