// 10,000 x log10(x) in integer arithmetic, as the demodulators report signal-to-noise ratios
// in thousandths of a decibel: a power ratio x gives 10 x log10(x) dB.
#pragma once

#include <cstdint>

namespace tvb {

// About 10,000 x log10(x); 0 for x of 0 or 1. The fraction below the leading bit comes from a
// 33-point table of log2(1 + i / 32), interpolated linearly.
std::uint32_t Log10Milli(std::uint32_t x);

}  // namespace tvb
