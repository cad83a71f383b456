// Reads the closed-caption byte pair out of a raw line-21 VBI line, as a caption decoder
// does for an application when the capture filter has no caption pin of its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace tvb::cli {

class CaptionSlicer {
 public:
  // 8-bit samples at 27 MHz.
  static constexpr double kSamplingFrequency = 27e6;

  // The two bytes as sent (parity bits included), or nothing when the line carries no
  // caption signal: no clock run-in, or start bits other than 0 0 1.
  static std::optional<std::array<std::uint8_t, 2>> Slice(std::span<const std::uint8_t> line);
};

}  // namespace tvb::cli
