// The test tone.
#include "sim/tone_generator.h"

#include <cmath>
#include <numbers>

namespace tvb::sim {

ToneGenerator::ToneGenerator(std::uint32_t left_hz, std::uint32_t right_hz,
                             std::int16_t amplitude) {
  const std::uint32_t frequencies[2] = {left_hz, right_hz};
  for (unsigned channel = 0; channel < 2; ++channel) {
    table_[channel].resize(kSampleRate);
    // Whole hertz: one second holds whole periods, so the table repeats seamlessly.
    const double step = 2.0 * std::numbers::pi * frequencies[channel] / kSampleRate;
    for (std::uint32_t n = 0; n < kSampleRate; ++n) {
      table_[channel][n] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(step * n)));
    }
  }
}

}  // namespace tvb::sim
