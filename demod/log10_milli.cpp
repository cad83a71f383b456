// The table-driven logarithm of the demodulators' signal-to-noise figures.
#include "demod/log10_milli.h"

#include <array>

namespace tvb {

namespace {

// 6,553,600 x log2(1 + i / 32), rounded: log2 in units of 1/6,553,600.
constexpr std::array<std::uint32_t, 33> kLog2Table = {
    0,       290941,  573196,  847269,  1113620, 1372674, 1624818, 1870412, 2109788,
    2343253, 2571091, 2793569, 3010931, 3223408, 3431216, 3634553, 3833610, 4028562,
    4219576, 4406807, 4590402, 4770499, 4947231, 5120719, 5291081, 5458428, 5622864,
    5784489, 5943398, 6099680, 6253421, 6404702, 6553600};
constexpr std::uint32_t kLog2One = 6'553'600;
// log2 units per 1/10,000 of a decade: 6,553,600 / (10,000 x log10(2)).
constexpr std::uint32_t kUnitsPerMilli = 2177;

}  // namespace

std::uint32_t Log10Milli(std::uint32_t x) {
  if (x == 0) return 0;
  // Normalize x to 16 bits with its leading one at bit 15; n is then floor(log2 x).
  std::uint32_t n = 15;
  if ((x & 0xFFFF0000u) != 0) {
    while ((x & 0xFFFF0000u) != 0 && n < 31) {
      x >>= 1;
      ++n;
    }
  } else {
    while ((x & 0x8000u) == 0 && n > 0) {
      x <<= 1;
      --n;
    }
  }
  const std::uint32_t mantissa = x & 0x7FFF;
  const std::uint32_t i = mantissa >> 10;
  const std::uint32_t f = mantissa & 0x3FF;
  const std::uint32_t log2 =
      n * kLog2One + kLog2Table[i] + (((kLog2Table[i + 1] - kLog2Table[i]) * f) >> 10);
  return log2 / kUnitsPerMilli;
}

}  // namespace tvb
