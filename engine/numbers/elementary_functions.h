#pragma once
// exp, sin, ln and arcsin on 80-bit values, built from the processor's own
// x87 instructions, and the two instruction sets every formula of the model
// is written over (engine/model/model_formulas.h). The checked forms raise
// the condition of the first faulting instruction in the order listed below;
// the quiet forms leave it as a sticky flag.
//
//   Exp(x)    = 2^(y - n) * 2^n with y = x * log2 e and n = y rounded to the
//               nearest integer (f2xm1, then + 1, then fscale). Overflow when
//               the result leaves the 80-bit range (x above about 11356.5);
//               a result below the range becomes denormal or zero.
//               Exp(0) = 1 exactly.
//   Sin(x)    = fsin; no error for finite x.
//   Ln(x)     = ln 2 * log2 x (fyl2x); division by zero for x = 0,
//               invalid operation for x < 0. Ln(1) = 0.
//   ArcSin(x) = arctan of x over sqrt(1 - x*x) (fpatan), x*x and 1 - x*x
//               each rounded to 80 bits; ArcSin(+-1) = +-pi/2, invalid
//               operation for |x| > 1.

#include "engine/numbers/x87_operations.h"

namespace furnace {

namespace detail {

struct CheckedInstructions {
  static Extended Add(Extended a, Extended b) { return furnace::Add(a, b); }
  static Extended Sub(Extended a, Extended b) { return furnace::Sub(a, b); }
  static Extended Mul(Extended a, Extended b) { return furnace::Mul(a, b); }
  static Extended Div(Extended a, Extended b) { return furnace::Div(a, b); }
  // The store to double: overflow raised, underflow to a denormal or zero.
  static double Store(Extended x) { return StoreToDouble(x); }
  static Extended Scale(Extended a, Extended n) { return furnace::Scale(a, n); }
  static Extended RoundToInteger(Extended x) { return furnace::RoundToInteger(x); }
  static Extended TwoToXMinusOne(Extended x) { return furnace::TwoToXMinusOne(x); }
  static Extended Sine(Extended x) { return furnace::Sine(x); }
  static Extended SquareRoot(Extended x) { return furnace::SquareRoot(x); }
  static Extended YLog2X(Extended x, Extended y) { return furnace::YLog2X(x, y); }
  static Extended PartialArctan(Extended a, Extended b) { return furnace::PartialArctan(a, b); }
};

// The four operations and the store are written as plain operators on 80-bit
// values: GCC compiles each to the single x87 instruction of the checked
// form (fadd, fsub, fmul, fdiv, fstp to a double) in the written order and
// grouping (no -ffast-math), and can keep its operands in registers across
// a loop, which the asm forms would not allow.
struct QuietInstructions {
  static Extended Add(Extended a, Extended b) { return a + b; }
  static Extended Sub(Extended a, Extended b) { return a - b; }
  static Extended Mul(Extended a, Extended b) { return a * b; }
  static Extended Div(Extended a, Extended b) { return a / b; }
  static double Store(Extended x) { return static_cast<double>(x); }
  static Extended Scale(Extended a, Extended n) { return QuietScale(a, n); }
  static Extended RoundToInteger(Extended x) { return QuietRoundToInteger(x); }
  static Extended TwoToXMinusOne(Extended x) { return QuietTwoToXMinusOne(x); }
  static Extended Sine(Extended x) { return QuietSine(x); }
  static Extended SquareRoot(Extended x) { return QuietSquareRoot(x); }
  static Extended YLog2X(Extended x, Extended y) { return QuietYLog2X(x, y); }
  static Extended PartialArctan(Extended a, Extended b) { return QuietPartialArctan(a, b); }
};

template <class I>
Extended ExpBy(Extended x) {
  const Extended y = I::Mul(x, Log2OfE());
  const Extended n = I::RoundToInteger(y);
  const Extended fraction = I::Sub(y, n);
  const Extended power = I::Add(I::TwoToXMinusOne(fraction), 1.0L);
  return I::Scale(power, n);
}

template <class I>
Extended LnBy(Extended x) {
  return I::YLog2X(x, LnOf2());
}

template <class I>
Extended ArcSinBy(Extended x) {
  const Extended square = I::Mul(x, x);
  const Extended rest = I::Sub(1.0L, square);
  return I::PartialArctan(I::SquareRoot(rest), x);
}

}  // namespace detail

inline Extended Exp(Extended x) { return detail::ExpBy<detail::CheckedInstructions>(x); }
inline Extended Sin(Extended x) { return Sine(x); }
inline Extended Ln(Extended x) { return detail::LnBy<detail::CheckedInstructions>(x); }
inline Extended ArcSin(Extended x) { return detail::ArcSinBy<detail::CheckedInstructions>(x); }

inline Extended QuietExp(Extended x) { return detail::ExpBy<detail::QuietInstructions>(x); }
inline Extended QuietSin(Extended x) { return QuietSine(x); }
inline Extended QuietLn(Extended x) { return detail::LnBy<detail::QuietInstructions>(x); }
inline Extended QuietArcSin(Extended x) { return detail::ArcSinBy<detail::QuietInstructions>(x); }

// pi rounded to nearest with a 64-bit significand (fldpi), slightly above pi.
inline constexpr Extended kPi = 3.14159265358979323846264338327950288L;

}  // namespace furnace
