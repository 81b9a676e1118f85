#pragma once
// Single x87 instructions on 80-bit values, each in two forms:
//
// - the checked form (`Mul`, `Div`, ...) runs the instruction and reads the
//   status word in the same asm statement, then raises RunFailure with the
//   condition's message when the instruction flagged invalid operation,
//   division by zero or overflow. Because every checked instruction is its
//   own volatile asm statement, the compiler keeps them in program order, so
//   the first faulting operation in the written order is the one reported and
//   nothing after it runs. The error flags must be clear on entry (the run
//   clears them at its start and after every error).
// - the quiet form (`QuietMul`, ...) runs the same instruction without a look
//   at the status word; its conditions stay as sticky flags for a later
//   x87::ErrorFlagged().
//
// Only the instruction's own operands live on the register stack, so none of
// them needs a free stack slot.

#include <cstdint>

#include "engine/numbers/run_error.h"
#include "engine/numbers/x87.h"

namespace furnace {

// Raises the condition flagged in `status` (which must hold one of the error
// flags) after clearing the flags.
[[noreturn]] void RaiseFlaggedCondition(std::uint16_t status);

inline void RaiseOnError(std::uint16_t status) {
  if (status & x87::kErrorFlags) [[unlikely]]
    RaiseFlaggedCondition(status);
}

#define FURNACE_X87_BINARY(Name, Instruction)                                        \
  inline Extended Quiet##Name(Extended a, Extended b) {                              \
    Extended r;                                                                      \
    asm(Instruction : "=t"(r) : "0"(a), "u"(b));                                     \
    return r;                                                                        \
  }                                                                                  \
  inline Extended Name(Extended a, Extended b) {                                     \
    Extended r;                                                                      \
    std::uint16_t status;                                                            \
    asm volatile(Instruction "\n\tfnstsw %1" : "=t"(r), "=a"(status) : "0"(a), "u"(b)); \
    RaiseOnError(status);                                                            \
    return r;                                                                        \
  }

// a + b, a - b, a * b, a / b, each rounded once to 80 bits.
FURNACE_X87_BINARY(Add, "fadd %%st(1), %%st")
FURNACE_X87_BINARY(Sub, "fsub %%st(1), %%st")
FURNACE_X87_BINARY(Mul, "fmul %%st(1), %%st")
FURNACE_X87_BINARY(Div, "fdiv %%st(1), %%st")
// a * 2^trunc(n) (fscale); n is an integer value here.
FURNACE_X87_BINARY(Scale, "fscale")
#undef FURNACE_X87_BINARY

#define FURNACE_X87_UNARY(Name, Instruction)                               \
  inline Extended Quiet##Name(Extended x) {                                \
    Extended r;                                                            \
    asm(Instruction : "=t"(r) : "0"(x));                                   \
    return r;                                                              \
  }                                                                        \
  inline Extended Name(Extended x) {                                       \
    Extended r;                                                            \
    std::uint16_t status;                                                  \
    asm volatile(Instruction "\n\tfnstsw %1" : "=t"(r), "=a"(status) : "0"(x)); \
    RaiseOnError(status);                                                  \
    return r;                                                              \
  }

// x rounded to an integer by the rounding mode (to nearest, ties to even).
FURNACE_X87_UNARY(RoundToInteger, "frndint")
// 2^x - 1 for |x| <= 1 (f2xm1).
FURNACE_X87_UNARY(TwoToXMinusOne, "f2xm1")
// sine of x radians (fsin); an argument of magnitude 2^63 or more comes back
// unchanged.
FURNACE_X87_UNARY(Sine, "fsin")
// square root (fsqrt); invalid operation for x < 0.
FURNACE_X87_UNARY(SquareRoot, "fsqrt")
#undef FURNACE_X87_UNARY

#define FURNACE_X87_POPPING(Name, Instruction)                                       \
  inline Extended Quiet##Name(Extended a, Extended b) {                              \
    Extended r;                                                                      \
    asm(Instruction : "=t"(r) : "0"(a), "u"(b) : "st(1)");                           \
    return r;                                                                        \
  }                                                                                  \
  inline Extended Name(Extended a, Extended b) {                                     \
    Extended r;                                                                      \
    std::uint16_t status;                                                            \
    asm volatile(Instruction "\n\tfnstsw %1" : "=t"(r), "=a"(status) : "0"(a), "u"(b) \
                 : "st(1)");                                                         \
    RaiseOnError(status);                                                            \
    return r;                                                                        \
  }

// b * log2(a) (fyl2x): division by zero for a = 0, invalid for a < 0.
FURNACE_X87_POPPING(YLog2X, "fyl2x")
// arctan(b / a) in the quadrant of (a, b) (fpatan).
FURNACE_X87_POPPING(PartialArctan, "fpatan")
#undef FURNACE_X87_POPPING

// The processor's constants, rounded to nearest with a 64-bit significand.
inline Extended Log2OfE() {
  Extended r;
  asm("fldl2e" : "=t"(r));
  return r;
}
inline Extended LnOf2() {
  Extended r;
  asm("fldln2" : "=t"(r));
  return r;
}

// Converts an 80-bit value to double, rounding to nearest (ties to even).
// Raises "Floating point overflow" when the rounded magnitude exceeds the
// largest double; a magnitude below the double range becomes a denormal or
// zero without error. This is the only conversion from 80 bits to double.
inline double StoreToDouble(Extended x) {
  double d;
  std::uint16_t status;
  asm volatile("fstl %0\n\tfnstsw %1" : "=m"(d), "=a"(status) : "t"(x));
  RaiseOnError(status);
  return d;
}

}  // namespace furnace
