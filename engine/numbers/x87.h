#pragma once
// Platform arithmetic of the engine, in one place.
//
// - `long double` is the x87 80-bit extended format (64-bit significand);
//   GCC on x86-64 compiles + - * / on it to x87 instructions.
// - The unit runs with its default control word: 64-bit precision, round to
//   nearest (ties to even), every exception masked. Conditions therefore show
//   up as sticky flags in the status word and are tested, never trapped.
// - Rounding to double happens only where a value is stored into a double;
//   an 80-bit add of two doubles followed by that store is double rounding and
//   is not the same operation as an SSE double add.
// - The unit is never reinitialised (fninit would drop values the compiler
//   keeps on the register stack); flags are cleared with fnclex.

#include <cfloat>
#include <cstdint>

#if !defined(__x86_64__) || !defined(__GNUC__)
#error "the engine needs GCC-style inline assembly on x86-64 (x87 extended arithmetic)"
#endif

static_assert(LDBL_MANT_DIG == 64, "long double must be the x87 80-bit extended format");
static_assert(LDBL_MAX_EXP == 16384, "long double must be the x87 80-bit extended format");
static_assert(DBL_MANT_DIG == 53, "double must be IEEE 754 binary64");

namespace furnace {

// An 80-bit working value.
using Extended = long double;

namespace x87 {

// Bits of the x87 status word.
enum StatusFlag : std::uint16_t {
  kInvalidFlag = 0x01,
  kDenormalFlag = 0x02,
  kZeroDivideFlag = 0x04,
  kOverflowFlag = 0x08,
  kUnderflowFlag = 0x10,
  kPrecisionFlag = 0x20,
};

// The conditions that are errors: invalid operation, division by zero and
// overflow. Underflow, denormal operands and inexact results never are.
constexpr std::uint16_t kErrorFlags = kInvalidFlag | kZeroDivideFlag | kOverflowFlag;

// Reads the status word. The memory clobber keeps stores of results that
// were computed before the read from moving after it.
inline std::uint16_t ReadStatus() {
  std::uint16_t status;
  asm volatile("fnstsw %0" : "=a"(status) : : "memory");
  return status;
}

// The control word the engine runs with: 64-bit precision (bits 8-9),
// round to nearest (bits 10-11 clear), every exception masked (bits 0-5), so
// that conditions are tested as flags instead of trapping.
constexpr std::uint16_t kEngineControlWord = 0x037F;

inline std::uint16_t ReadControlWord() {
  std::uint16_t control;
  asm volatile("fnstcw %0" : "=m"(control));
  return control;
}

// Loads the engine's control word on the calling thread. It changes no value
// on the register stack.
inline void UseEngineSettings() {
  const std::uint16_t control = kEngineControlWord;
  asm volatile("fldcw %0" : : "m"(control) : "memory");
}

// Clears the sticky flags; the register stack and control word stay.
inline void ClearFlags() { asm volatile("fnclex" : : : "memory"); }

// True when an error condition has been flagged since the last clear.
inline bool ErrorFlagged() { return (ReadStatus() & kErrorFlags) != 0; }

}  // namespace x87
}  // namespace furnace
