// A test tone per stereo channel, 16-bit at 48 kHz: a sine of a whole number of hertz on
// each channel (1 kHz left and 1.5 kHz right unless chosen otherwise), so that a listener or
// a test tells the channels apart. Sample n is the one due n / 48000 seconds after the start
// of virtual time; one period of each channel is computed at construction.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/sound_source.h"

namespace tvb::sim {

class ToneGenerator : public SoundSource {
 public:
  static constexpr std::uint32_t kLeftHz = 1000;
  static constexpr std::uint32_t kRightHz = 1500;
  static constexpr std::int16_t kAmplitude = 8192;  // -12 dB of full scale

  explicit ToneGenerator(std::uint32_t left_hz = kLeftHz, std::uint32_t right_hz = kRightHz,
                         std::int16_t amplitude = kAmplitude);

  // round(amplitude x sin(2 pi f n / 48000)) of the channel (0 left, 1 right).
  std::int16_t Sample(unsigned channel, std::uint64_t n) const override {
    const std::vector<std::int16_t>& period = table_[channel & 1u];
    return period[n % period.size()];
  }

 private:
  std::vector<std::int16_t> table_[2];
};

}  // namespace tvb::sim
