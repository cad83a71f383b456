// The per-device settings of the hardware MPEG encoder that the capture side changes: the frame
// size the encoder is told to code and its frame-rate code. The encoder's frame-size command
// takes the size through an index into a fixed table of the sizes it can code.
#pragma once

#include <cstdint>
#include <optional>

namespace tvb {

struct FrameSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

struct EncoderSettings {
  // Frame-rate codes of the encoder's frame-rate command.
  static constexpr std::uint32_t kFrameRate30 = 0;  // 525-line sources
  static constexpr std::uint32_t kFrameRate25 = 1;  // 625-line sources

  // The size of a frame-size index; an index outside the table reads as 720 x 480.
  static FrameSize FrameSizeFromIndex(std::uint32_t index);
  // The index of a size in the table; none for any other size.
  static std::optional<std::uint32_t> IndexFromFrameSize(std::uint32_t width, std::uint32_t height);

  std::uint32_t FrameRateCode = kFrameRate30;
  std::uint32_t FrameSizeIndex = 0;  // 720 x 480
};

}  // namespace tvb
