// The line-21 closed-caption signal of 525-line systems as the bridge samples it into a raw
// VBI line (1440 8-bit luma samples at 27 MHz, the first one at the start of the digital
// active line, 9.04 us after the line's sync): seven cycles of clock run-in, the start bits
// 0 0 1 and two caption bytes sent least significant bit first, each with odd parity in bit
// 7, at 32 x the line rate (503.5 kbit/s) between blanking level (0 IRE) and 50 IRE.
#pragma once

#include <cstdint>
#include <span>

namespace tvb::sim {

class CaptionWaveform {
 public:
  static constexpr std::size_t kSamples = 1440;
  static constexpr double kSamplesPerBit = 27e6 / (32 * 4.5e6 / 286);
  // The run-in begins 10.5 us after the sync, 1.46 us into the digital line.
  static constexpr double kRunInStart = 39.5;
  static constexpr unsigned kRunInCycles = 7;
  static constexpr std::uint8_t kBlankLevel = 16;  // 0 IRE
  static constexpr std::uint8_t kHighLevel = 126;  // 50 IRE

  // Writes the line's kSamples samples carrying `first` and `second` (sent as given, parity
  // included).
  static void Render(std::uint8_t first, std::uint8_t second, std::span<std::uint8_t> line);
};

}  // namespace tvb::sim
