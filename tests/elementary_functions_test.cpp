// The x87 operations, the four elementary functions and their error model.

#include "engine/numbers/elementary_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "engine/numbers/x87.h"

namespace furnace {
namespace {

// Runs `f` and returns the message it raised, or nullopt.
std::optional<std::string> RaisedBy(const std::function<void()>& f) {
  try {
    f();
  } catch (const RunFailure& e) {
    return e.error().message;
  }
  return std::nullopt;
}

constexpr const char* kInvalid = "Invalid floating point operation";
constexpr const char* kZeroDivide = "Floating point division by zero";
constexpr const char* kOverflow = "Floating point overflow";

class X87Test : public ::testing::Test {
 protected:
  void SetUp() override { x87::ClearFlags(); }
  void TearDown() override { EXPECT_FALSE(x87::ErrorFlagged()) << "an error flag was left behind"; }
};

TEST_F(X87Test, OperandOrderOfTheBinaryOperations) {
  EXPECT_EQ(Add(5.0L, 3.0L), 8.0L);
  EXPECT_EQ(Sub(5.0L, 3.0L), 2.0L);
  EXPECT_EQ(Mul(5.0L, 3.0L), 15.0L);
  EXPECT_EQ(Div(6.0L, 3.0L), 2.0L);
  EXPECT_EQ(QuietSub(5.0L, 3.0L), 2.0L);
  EXPECT_EQ(QuietDiv(6.0L, 3.0L), 2.0L);
  EXPECT_EQ(Scale(3.0L, 4.0L), 48.0L);
  EXPECT_EQ(YLog2X(8.0L, 2.0L), 6.0L);
  EXPECT_EQ(PartialArctan(1.0L, 0.0L), 0.0L);  // arctan(0 / 1)
  // pi is fldpi: the nearest 80-bit value, slightly above pi.
  Extended fldpi;
  asm("fldpi" : "=t"(fldpi));
  EXPECT_EQ(kPi, fldpi);
}

TEST_F(X87Test, TheRunSetsItsOwnControlWord) {
  // A caller that left another precision or rounding behind gets the
  // engine's settings back at the start of a run's computation.
  const std::uint16_t single_precision_round_down = 0x047F & ~0x0300;
  asm volatile("fldcw %0" : : "m"(single_precision_round_down));
  x87::UseEngineSettings();
  EXPECT_EQ(x87::ReadControlWord(), 0x037F);
  EXPECT_EQ(Div(1.0L, 3.0L), 1.0L / 3.0L);
}

TEST_F(X87Test, ConditionsOfSingleOperations) {
  const struct {
    const char* name;
    std::function<void()> op;
    const char* message;
  } cases[] = {
      {"1/0", [] { Div(1.0L, 0.0L); }, kZeroDivide},
      {"-1/0", [] { Div(-1.0L, 0.0L); }, kZeroDivide},
      {"0/0", [] { Div(0.0L, 0.0L); }, kInvalid},
      {"max*2", [] { Mul(LDBL_MAX, 2.0L); }, kOverflow},
      {"max+max", [] { Add(LDBL_MAX, LDBL_MAX); }, kOverflow},
      {"store 1e309", [] { StoreToDouble(1e309L); }, kOverflow},
      {"store -1e309", [] { StoreToDouble(-1e309L); }, kOverflow},
      {"sqrt -1", [] { SquareRoot(-1.0L); }, kInvalid},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RaisedBy(c.op), std::optional<std::string>(c.message)) << c.name;
    EXPECT_FALSE(x87::ErrorFlagged()) << c.name;
  }
}

TEST_F(X87Test, UnderflowDenormalsAndInexactAreNoErrors) {
  EXPECT_EQ(RaisedBy([] { Mul(LDBL_MIN, LDBL_MIN); }), std::nullopt);
  EXPECT_EQ(RaisedBy([] { Div(1.0L, 3.0L); }), std::nullopt);
  EXPECT_EQ(StoreToDouble(1e-400L), 0.0);
  EXPECT_EQ(StoreToDouble(4e-320L), 4e-320);  // a denormal double
  EXPECT_EQ(RaisedBy([] { Add(LDBL_TRUE_MIN, 1.0L); }), std::nullopt);
  // The largest double after rounding still fits.
  EXPECT_EQ(StoreToDouble(static_cast<Extended>(DBL_MAX)), DBL_MAX);
}

TEST_F(X87Test, Exp) {
  EXPECT_EQ(Exp(0.0L), 1.0L);
  EXPECT_EQ(Exp(1.0L), 2.718281828459045235360287471352662498L);
  EXPECT_NEAR(static_cast<double>(Exp(-1.0L)), 0.36787944117144233, 1e-16);
  EXPECT_NEAR(static_cast<double>(Exp(10.0L)), 22026.465794806718, 1e-10);
  EXPECT_EQ(RaisedBy([] { Exp(11356.0L); }), std::nullopt);
  EXPECT_EQ(RaisedBy([] { Exp(11357.0L); }), std::optional<std::string>(kOverflow));
  // x * log2 e itself overflows first: still the overflow message.
  EXPECT_EQ(RaisedBy([] { Exp(LDBL_MAX); }), std::optional<std::string>(kOverflow));
  // Far below the range: zero, no error.
  EXPECT_EQ(Exp(-20000.0L), 0.0L);
  EXPECT_EQ(Exp(-1e4000L), 0.0L);
  // x * log2 e beyond the range overflows even for a negative x.
  EXPECT_EQ(RaisedBy([] { Exp(-LDBL_MAX); }), std::optional<std::string>(kOverflow));
}

TEST_F(X87Test, SinLnArcSin) {
  EXPECT_EQ(Sin(0.0L), 0.0L);
  EXPECT_NEAR(static_cast<double>(Sin(kPi / 2)), 1.0, 1e-19);
  EXPECT_EQ(Ln(1.0L), 0.0L);
  EXPECT_NEAR(static_cast<double>(Ln(2.0L)), 0.69314718055994531, 1e-17);
  EXPECT_EQ(ArcSin(1.0L), kPi / 2);
  EXPECT_EQ(ArcSin(-1.0L), -kPi / 2);
  EXPECT_EQ(ArcSin(0.0L), 0.0L);
  EXPECT_NEAR(static_cast<double>(ArcSin(0.5L)), 0.52359877559829887, 2e-16);

  EXPECT_EQ(RaisedBy([] { Ln(0.0L); }), std::optional<std::string>(kZeroDivide));
  EXPECT_EQ(RaisedBy([] { Ln(-0.0L); }), std::optional<std::string>(kZeroDivide));
  EXPECT_EQ(RaisedBy([] { Ln(-1.0L); }), std::optional<std::string>(kInvalid));
  EXPECT_EQ(RaisedBy([] { ArcSin(1.0000000001L); }), std::optional<std::string>(kInvalid));
  EXPECT_EQ(RaisedBy([] { ArcSin(-2.0L); }), std::optional<std::string>(kInvalid));
  // x * x overflows before 1 - x * x goes negative: the overflow decides.
  EXPECT_EQ(RaisedBy([] { ArcSin(1e3000L); }), std::optional<std::string>(kOverflow));
}

TEST_F(X87Test, TheFirstOperationInWrittenOrderDecides) {
  // 1/0 then 0/0: the division by zero comes first and nothing after it runs.
  int reached = 0;
  EXPECT_EQ(RaisedBy([&] {
              Div(1.0L, 0.0L);
              ++reached;
              Div(0.0L, 0.0L);
            }),
            std::optional<std::string>(kZeroDivide));
  EXPECT_EQ(reached, 0);
  EXPECT_EQ(RaisedBy([] {
              const Extended big = Mul(LDBL_MAX, 2.0L);
              Div(big, 0.0L);
            }),
            std::optional<std::string>(kOverflow));
  EXPECT_EQ(RaisedBy([] {
              const Extended q = Div(0.0L, 0.0L);
              Mul(q, LDBL_MAX);
            }),
            std::optional<std::string>(kInvalid));
}

TEST_F(X87Test, QuietFormsLeaveStickyFlags) {
  volatile Extended zero = 0.0L;
  const Extended r = QuietDiv(1.0L, zero);
  EXPECT_TRUE(std::isinf(r));
  EXPECT_TRUE(x87::ErrorFlagged());
  x87::ClearFlags();
  EXPECT_EQ(QuietExp(0.0L), Exp(0.0L));
  EXPECT_EQ(QuietArcSin(0.5L), ArcSin(0.5L));
  EXPECT_EQ(QuietLn(3.0L), Ln(3.0L));
  volatile Extended sink = QuietExp(20000.0L);
  (void)sink;
  EXPECT_TRUE(x87::ErrorFlagged());
  x87::ClearFlags();
}

}  // namespace
}  // namespace furnace
