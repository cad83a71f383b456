// The per-device settings of the hardware MPEG encoder: rate control and bit rates, GOP
// structure, audio, stream type, frame size and rate, and the encoder's pre-filters. They live
// for the device's lifetime and go to the firmware at every capture start; only the bit rate
// and the filters reach a running encoder at once. The encoder's frame-size command takes the
// size through an index into a fixed table of the sizes it can code.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tvb {

struct FrameSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

// The encoder's pre-filter record, 20 bytes little-endian as applications read and write it.
// Flags A and B pick the filter modes; the other fields are the filter parameters and levels
// as the filter commands take them.
struct EncoderFilters {
  static constexpr std::size_t kSize = 20;

  static EncoderFilters FromBytes(std::span<const std::uint8_t, kSize> bytes);
  void ToBytes(std::span<std::uint8_t, kSize> bytes) const;
  // The first argument of the filter-mode command: 2 when flag A is clear, 1 when flag B is.
  std::uint32_t ModeBits() const;

  std::uint32_t Mode = 0;        // offset 0
  std::uint8_t FlagA = 1;        // 4
  std::uint8_t FlagB = 0;        // 5
  std::uint16_t ParameterB = 8;  // 6
  std::uint16_t ParameterA = 0;  // 8
  std::uint16_t LevelB = 0xFF;   // 10
  std::uint16_t LevelA = 0;      // 12
  std::uint16_t LevelD = 0xFF;   // 14
  std::uint16_t LevelC = 0;      // 16
  std::uint16_t Spare = 0;       // 18, kept as written
};

struct EncoderSettings {
  // Frame-rate codes of the encoder's frame-rate command.
  static constexpr std::uint32_t kFrameRate30 = 0;  // 525-line sources
  static constexpr std::uint32_t kFrameRate25 = 1;  // 625-line sources
  static constexpr std::uint32_t kConstantBitRate = 1;
  static constexpr std::uint32_t kVariableBitRate = 0;
  // Bit rates applications may ask for, in bit/s.
  static constexpr std::uint32_t kMinBitRate = 1'000'000;
  static constexpr std::uint32_t kMaxBitRate = 15'000'000;
  // Up to this average the peak may reach 3/2 of it, above only 11/10.
  static constexpr std::uint32_t kWidePeakLimit = 6'000'000;

  // The size of a frame-size index; an index outside the table reads as 720 x 480.
  static FrameSize FrameSizeFromIndex(std::uint32_t index);
  // The index of a size in the table; none for any other size.
  static std::optional<std::uint32_t> IndexFromFrameSize(std::uint32_t width, std::uint32_t height);
  // The highest peak the encoder takes for `average`: 3/2 of it up to 6 Mbit/s, 11/10 above.
  static std::uint32_t PeakFor(std::uint32_t average);

  std::uint32_t RateControl = kConstantBitRate;
  std::uint32_t AverageBitRate = 5'000'000;
  std::uint32_t PeakBitRate = 7'000'000;
  std::uint8_t GopSize = 15;
  std::uint32_t GopAnchorDistance = 3;  // frames from one I or P picture to the next
  std::uint8_t ClosedGop = 0;
  std::uint8_t FlagB1 = 0;
  std::uint32_t AudioProperties = 0xE9;
  std::uint32_t StreamType = 14;
  std::uint32_t FrameRateCode = kFrameRate30;
  std::uint32_t FrameSizeIndex = 0;  // 720 x 480
  EncoderFilters Filters;
  // The last mode set through the encoder API's bit-rate mode (0 constant, 1 or 2 variable).
  std::uint32_t BitRateMode = 0;
};

}  // namespace tvb
