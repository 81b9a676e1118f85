#include "engine/numbers/power_of_ten.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

namespace furnace {
namespace {

// Powers of ten rounded to nearest 80-bit values: 10^0..10^31, 10^(32k) for
// k = 1..15 and 10^(512k) for k = 1..9. strtold rounds correctly.
struct PowerTables {
  std::array<Extended, 32> small;
  std::array<Extended, 16> medium;
  std::array<Extended, 10> large;

  PowerTables() {
    for (int i = 0; i < 32; ++i) small[i] = Power(i);
    for (int k = 0; k < 16; ++k) medium[k] = Power(32 * k);
    for (int k = 0; k < 10; ++k) large[k] = Power(512 * k);
    x87::ClearFlags();
  }
  static Extended Power(int n) { return std::strtold(("1e" + std::to_string(n)).c_str(), nullptr); }
};

const PowerTables& Powers() {
  static const PowerTables tables;
  return tables;
}

constexpr std::int64_t kLargestTablePower = 31 + 32 * 15 + 512 * 9;

}  // namespace

Extended ScaleByPowerOfTen(Extended value, std::int64_t power) {
  const PowerTables& p = Powers();
  const bool divide = power < 0;
  // The magnitude of the most negative power still fits an unsigned count.
  std::uint64_t magnitude = divide ? 0u - static_cast<std::uint64_t>(power) : static_cast<std::uint64_t>(power);
  auto apply = [&](Extended factor) { value = divide ? value / factor : value * factor; };
  while (magnitude > static_cast<std::uint64_t>(kLargestTablePower)) {
    // Zero and infinity are fixed points of every further factor.
    if (value == 0 || std::isinf(value)) return value;
    apply(p.large[9]);
    magnitude -= 512 * 9;
  }
  if (magnitude % 32 != 0) apply(p.small[magnitude % 32]);
  if ((magnitude / 32) % 16 != 0) apply(p.medium[(magnitude / 32) % 16]);
  if (magnitude / 512 != 0) apply(p.large[magnitude / 512]);
  return value;
}

}  // namespace furnace
