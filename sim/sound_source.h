// Where the virtual board's sound comes from: 16-bit stereo samples at 48 kHz, sample n being
// the one due n / 48000 seconds after the start of virtual time. The embedded audio of the
// ancillary interface and the PCM audio interface read the same source.
#pragma once

#include <cstdint>

namespace tvb::sim {

class SoundSource {
 public:
  static constexpr std::uint32_t kSampleRate = 48000;

  virtual ~SoundSource() = default;

  // Sample n of the channel (0 left, 1 right).
  virtual std::int16_t Sample(unsigned channel, std::uint64_t n) const = 0;
};

}  // namespace tvb::sim
