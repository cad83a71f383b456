// Line-21 caption slicing.
#include "cli/caption_slicer.h"

#include <algorithm>
#include <cmath>

namespace tvb::cli {

namespace {

// 32 bits per line period of 525-line video (63.556 us).
constexpr double kBitRate = 32 * 4.5e6 / 286;
constexpr double kSamplesPerBit = CaptionSlicer::kSamplingFrequency / kBitRate;
constexpr unsigned kRunInCycles = 7;
constexpr unsigned kStartBits = 3;
constexpr unsigned kDataBits = 16;
// The run-in lies in the first third of the line: search no further for it.
constexpr std::size_t kRunInSearch = 480;
// A caption signal swings 50 IRE (about 110 codes); noise on a blank line stays well below.
constexpr int kMinimumSwing = 40;

}  // namespace

std::optional<std::array<std::uint8_t, 2>> CaptionSlicer::Slice(
    std::span<const std::uint8_t> line) {
  if (line.size() < kRunInSearch) return std::nullopt;
  const auto search = line.first(kRunInSearch);
  const auto [low, high] = std::minmax_element(search.begin(), search.end());
  if (*high - *low < kMinimumSwing) return std::nullopt;
  const int threshold = (*low + *high + 1) / 2;

  // Each run-in cycle rises through the middle a quarter of a bit after it begins; the
  // average of the seven rising crossings places the bit grid.
  double phase_sum = 0;
  unsigned rising = 0;
  for (std::size_t s = 1; s < kRunInSearch && rising < kRunInCycles; ++s) {
    if (line[s - 1] < threshold && line[s] >= threshold) {
      // Where between the two samples the middle is crossed.
      const double fraction =
          static_cast<double>(threshold - line[s - 1]) / static_cast<double>(line[s] - line[s - 1]);
      const double crossing = static_cast<double>(s - 1) + fraction;
      phase_sum += crossing - (rising + 0.25) * kSamplesPerBit;
      ++rising;
    }
  }
  if (rising < kRunInCycles) return std::nullopt;
  const double data_start = phase_sum / kRunInCycles + kRunInCycles * kSamplesPerBit;
  // The last bit's centre must lie on the line.
  if (data_start + (kStartBits + kDataBits - 0.5) * kSamplesPerBit >=
      static_cast<double>(line.size())) {
    return std::nullopt;
  }

  const auto bit = [&](unsigned index) {
    const auto centre =
        static_cast<std::size_t>(std::lround(data_start + (index + 0.5) * kSamplesPerBit));
    return line[centre] >= threshold;
  };
  if (bit(0) || bit(1) || !bit(2)) return std::nullopt;
  std::array<std::uint8_t, 2> bytes{};
  for (unsigned i = 0; i < kDataBits; ++i) {
    if (bit(kStartBits + i)) bytes[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
  }
  return bytes;
}

}  // namespace tvb::cli
