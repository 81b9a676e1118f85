#pragma once
// Every formula of the section model, written once. Each is a template over
// an instruction set I: detail::CheckedInstructions (every operation raises
// its floating-point error at once; the literal evaluation and the reports)
// or detail::QuietInstructions (the same instructions, conditions left as
// sticky flags; the fast evaluation, which looks at the flags afterwards).
// Both sets run the same x87 instructions in the same order and grouping, so
// a formula gives the same bits whichever set evaluates it.
//
// Grouping is as written, each operation rounded to 80 bits; a value becomes
// a double only through I::Store. Where a formula is split into factors
// (the fast evaluation keeps factors that depend on fewer indices), each
// factor is its own function and the callers combine them in the order given
// in its comment.
//
// Example (K = 4, A = 0,2, L = 10, S = 100): ModeDecay(1, 0.2, 10) is about
// -0.000394784; SwitchedFactor of it over an elapsed time of 100 is
// exp(-0.0394784) * 0.2.

#include <cstdint>

#include "engine/numbers/elementary_functions.h"

namespace furnace {

// ((k * -pi) * A) / L times ((k * pi) * A) / L: the exponent rate of mode k,
// shared by the base field and the switched sources. The left factor is
// formed first.
template <class I>
Extended ModeDecay(Extended k, double A, double L) {
  const Extended x = I::Div(I::Mul(I::Mul(k, -kPi), A), L);
  const Extended y = I::Div(I::Mul(I::Mul(k, kPi), A), L);
  return I::Mul(x, y);
}

// sin(((k * pi) * position) / L): the sine of mode k at a point or source.
template <class I>
Extended ModeSine(Extended k, double position, double L) {
  return I::Sine(I::Div(I::Mul(I::Mul(k, kPi), position), L));
}

// Base field. A term of mode k, source i and point j is
//   g = BaseGrowth(decay, StepTime); p = BasePointFactor(s_j, g);
//   SeriesTerm = BaseTerm(s_i, p, L)
// with s_j, s_i the mode sines of point j and source i, in that order.
template <class I>
Extended BaseGrowth(Extended decay, double step_time) {
  return I::Mul(detail::ExpBy<I>(I::Mul(decay, step_time)), 2.0L);
}
template <class I>
Extended BasePointFactor(Extended point_sine, Extended growth) {
  return I::Mul(point_sine, growth);
}
template <class I>
double BaseTerm(Extended source_sine, Extended point_factor, double L) {
  return I::Store(I::Div(I::Mul(source_sine, point_factor), L));
}

// Switched sources. A term of mode k, event e and point j is
//   c = SwitchedFactor(decay, ElapsedTime(StepTime, SwitchTime[e]), TwoOverL(L))
//   c2 = SwitchedPointFactor(s_j, c); SeriesTerm = SwitchedTerm(s_p, c2)
// with s_j the mode sine of point j and s_p that of the event's source.
template <class I>
Extended ElapsedTime(double step_time, double switch_time) {
  return I::Sub(step_time, switch_time);
}
template <class I>
Extended TwoOverL(double L) {
  return I::Div(2.0L, L);
}
template <class I>
Extended SwitchedFactor(Extended decay, Extended elapsed, Extended two_over_L) {
  return I::Mul(detail::ExpBy<I>(I::Mul(decay, elapsed)), two_over_L);
}
template <class I>
Extended SwitchedPointFactor(Extended point_sine, Extended factor) {
  return I::Mul(point_sine, factor);
}
template <class I>
double SwitchedTerm(Extended source_sine, Extended point_factor) {
  return I::Store(I::Mul(source_sine, point_factor));
}

// One step of a series sum: the exact 80-bit add of two doubles, stored.
template <class I>
double AddTerm(double sum, double term) {
  return I::Store(I::Add(sum, term));
}

// The report of a point and an event, with k = ModeIndex, the event's
// switched factor c' (SwitchedFactor above) and the partial sum `field`:
//   q = (s_p * c') / field;  ReportSource = ((arcsin(q) * L) / pi) * k
// with s_p = ModeSine(k, source, L), formed before c' is used.
template <class I>
double ReportSourceOf(Extended k, Extended source_sine, Extended factor, double field, double L) {
  const Extended q = I::Div(I::Mul(source_sine, factor), field);
  return I::Store(I::Mul(I::Div(I::Mul(detail::ArcSinBy<I>(q), L), kPi), k));
}

//   s = sin((pi / L) * source);  w = ((s * ((pi / L) * point)) / L) * field
//   h = (L / pi) * A;  ReportTime = ln(sin(w) * 2) * (h * h)
template <class I>
double ReportTimeOf(double source, double point, double field, double L, double A) {
  const Extended s = I::Sine(I::Mul(I::Div(kPi, L), source));
  const Extended w = I::Mul(I::Div(I::Mul(s, I::Mul(I::Div(kPi, L), point)), L), field);
  const Extended h = I::Mul(I::Div(L, kPi), A);
  const Extended h2 = I::Mul(h, h);
  return I::Store(I::Mul(detail::LnBy<I>(I::Mul(I::Sine(w), 2.0L)), h2));
}

// Set-up. PointPos[i] = (L / D) * i, the quotient kept in 80 bits.
template <class I>
double PointPosition(double L, std::int32_t D, int i) {
  return I::Store(I::Mul(I::Div(L, static_cast<Extended>(D)), static_cast<Extended>(i)));
}

// RampStart = RampStartFraction * L, and likewise RampEnd.
template <class I>
double RampBound(double fraction, double L) {
  return I::Store(I::Mul(fraction, L));
}

// The threshold at x: below RampStart (T * x) / RampStart, above RampEnd
// ((x - L) * T) / (RampEnd - L), else T.
template <class I>
double ProfileAt(double x, double ramp_start, double ramp_end, double L, double T) {
  if (x < ramp_start) return I::Store(I::Div(I::Mul(T, x), ramp_start));
  if (x > ramp_end) {
    const Extended rising = I::Mul(I::Sub(x, L), T);
    return I::Store(I::Div(rising, I::Sub(ramp_end, L)));
  }
  return T;
}

// StepTime - S: the time of an event recorded at this step.
template <class I>
double SwitchTimeOf(double step_time, std::int32_t S) {
  return I::Store(I::Sub(step_time, S));
}

}  // namespace furnace
