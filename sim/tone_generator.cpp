// The test tone.
#include "sim/tone_generator.h"

#include <cmath>
#include <numbers>
#include <numeric>

namespace tvb::sim {

ToneGenerator::ToneGenerator(std::uint32_t left_hz, std::uint32_t right_hz,
                             std::int16_t amplitude) {
  const std::uint32_t frequencies[2] = {left_hz, right_hz};
  for (unsigned channel = 0; channel < 2; ++channel) {
    // Whole hertz: the samples repeat after 48000 / gcd(f, 48000) of them.
    const std::uint32_t period = kSampleRate / std::gcd(frequencies[channel], kSampleRate);
    // The table holds exactly one period: 1000 Hz gives gcd 1000 and 48 samples, 1500 Hz gives gcd
    // 1500 and 32.
    table_[channel].resize(period);
    const double step = 2.0 * std::numbers::pi * frequencies[channel] / kSampleRate;
    for (std::uint32_t n = 0; n < period; ++n) {
      // Because the table spans whole cycles, Sample's n modulo the table size continues the wave
      // with no jump at the wrap.
      table_[channel][n] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(step * n)));
    }
  }
}

}  // namespace tvb::sim
