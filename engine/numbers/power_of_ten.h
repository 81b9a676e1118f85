#pragma once
// Scaling an 80-bit value by a power of ten, as the floating text parse
// applies the net power of its exponent and fraction digits.

#include <cstdint>

#include "engine/numbers/x87.h"

namespace furnace {

// value * 10^power for power >= 0, value / 10^-power for power < 0, with the
// power taken as up to three factors from three tables of correctly rounded
// 80-bit powers (10^0..10^31, 10^(32k) for k = 1..15, 10^(512k) for
// k = 1..9): the 10^0..10^31 factor first, then 10^(32k), then 10^(512k),
// one multiplication or division per factor, each rounded to 80 bits. A
// power beyond the tables (only reachable through a text with thousands of
// fraction digits) first applies 10^4608 as often as needed; once the value
// has become zero (or infinite) no further factor can change it, so the work
// stays small for any power, even one from more than 2^31 digits.
// Runs on the current x87 settings and raises no error itself: an overflow
// gives infinity, an underflow a denormal or zero, and the caller reads or
// clears the flags.
// Examples: (3, -1) -> 0.3 (the 80-bit value nearest, one division);
// (1, 400) -> 1e400; (1, -3000000000) -> 0.
Extended ScaleByPowerOfTen(Extended value, std::int64_t power);

}  // namespace furnace
