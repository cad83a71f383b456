// The line-21 caption waveform.
#include "sim/caption_waveform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tvb::sim {
namespace {

// The start bits and the sixteen data bits make 19 entries in `bits`, which the data loop indexes
// by whole bit periods.
constexpr unsigned kStartBits = 3;
constexpr unsigned kDataBits = 16;
// Edges between data bits rise over half a bit, as the band-limited signal does.
constexpr double kEdge = 0.5;

}  // namespace

void CaptionWaveform::Render(std::uint8_t first, std::uint8_t second,
                             std::span<std::uint8_t> line) {
  // The bits after the run-in: start bits 0 0 1, then both bytes LSB first.
  std::array<bool, kStartBits + kDataBits> bits{false, false, true};
  // `first` fills bits 0-7 and `second` bits 8-15, so shifting `data` right one bit at a time
  // sends `first` LSB first and then `second` LSB first.
  const unsigned data = first | (unsigned{second} << 8);
  for (unsigned i = 0; i < kDataBits; ++i) bits[kStartBits + i] = ((data >> i) & 1u) != 0;

  const double swing = kHighLevel - kBlankLevel;
  // kSamplesPerBit is 53.625, so the data begins at 39.5 + 7 x 53.625 = 414.875 and ends at
  // 414.875 + 19 x 53.625 = 1433.75, before sample 1440, so the bit index stays below 19.
  const double data_start = kRunInStart + kRunInCycles * kSamplesPerBit;
  const double data_end = data_start + bits.size() * kSamplesPerBit;
  // A span shorter than kSamples is filled only as far as it goes.
  const std::size_t count = std::min(line.size(), kSamples);
  for (std::size_t s = 0; s < count; ++s) {
    const auto position = static_cast<double>(s);
    double level = 0;
    if (position >= kRunInStart && position < data_start) {
      const double phase = (position - kRunInStart) / kSamplesPerBit;
      // Raised cosine that starts and ends each run-in cycle at blanking.
      level = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * phase);
    } else if (position >= data_start && position < data_end) {
      const double u = (position - data_start) / kSamplesPerBit;
      const auto bit = static_cast<std::size_t>(u);
      const double fraction = u - static_cast<double>(bit);
      level = bits[bit] ? 1.0 : 0.0;
      const double before = bit == 0 ? 0.0 : (bits[bit - 1] ? 1.0 : 0.0);
      // Only the first half of a bit period ramps, and only on a change: from 0 to 1 at fraction
      // 0.25, blend is 0.5, giving level 0.5.
      if (fraction < kEdge && before != level) {
        const double blend = 0.5 - 0.5 * std::cos(std::numbers::pi * fraction / kEdge);
        level = before + (level - before) * blend;
      }
    }
    // Level 1 gives 16 + 110 = 126 and level 0 gives 16.
    line[s] = static_cast<std::uint8_t>(std::lround(kBlankLevel + swing * level));
  }
}

}  // namespace tvb::sim
