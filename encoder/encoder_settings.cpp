// The encoder's frame-size table, the peak rule and the filter record's layout.
#include "encoder/encoder_settings.h"

#include <array>

#include "platform/ks/le_bytes.h"

namespace tvb {

namespace {

// The sizes the encoder codes, by their index in its frame-size command.
constexpr std::array<FrameSize, 10> kFrameSizes = {{
    {720, 480},
    {640, 480},
    {480, 480},
    {352, 480},
    {720, 576},
    {640, 576},
    {480, 576},
    {352, 576},
    {352, 240},
    {352, 288},
}};

// Assembles two bytes low byte first, so bytes 0x34, 0x12 give 0x1234; the caller keeps offset + 1
// inside the span.
std::uint16_t Le16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// Writes the low byte first, the inverse of Le16, so a value stored here reads back unchanged.
void PutLe16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

FrameSize EncoderSettings::FrameSizeFromIndex(std::uint32_t index) {
  // Any index past the table falls back to entry 0, so a bad stored index never reads out of
  // bounds.
  return index < kFrameSizes.size() ? kFrameSizes[index] : kFrameSizes[0];
}

std::optional<std::uint32_t> EncoderSettings::IndexFromFrameSize(std::uint32_t width,
                                                                 std::uint32_t height) {
  const FrameSize wanted{width, height};
  // The ten sizes are all distinct, so at most one index matches.
  for (std::uint32_t index = 0; index < kFrameSizes.size(); ++index) {
    if (kFrameSizes[index] == wanted) return index;
  }
  return std::nullopt;
}

std::uint32_t EncoderSettings::PeakFor(std::uint32_t average) {
  // 64 bits: the product of a large average must not wrap into a small peak.
  const std::uint64_t wide = average;
  // Integer division truncates: 6,000,000 gives 9,000,000, while 6,000,001 gives only 6,600,001.
  const std::uint64_t peak = average <= kWidePeakLimit ? wide * 3 / 2 : wide * 11 / 10;
  // Only the 11/10 branch can exceed 32 bits; an average of UINT32_MAX comes out near 4.72 billion
  // and is clamped.
  return peak > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(peak);
}

EncoderFilters EncoderFilters::FromBytes(std::span<const std::uint8_t, kSize> bytes) {
  EncoderFilters filters;
  filters.Mode = ks::LoadLe32(bytes, 0);
  filters.FlagA = bytes[4];
  filters.FlagB = bytes[5];
  // The B fields precede A, and D precedes C, in the byte layout; ToBytes uses the same offsets,
  // so a round trip keeps every field, Spare included.
  filters.ParameterB = Le16(bytes, 6);
  filters.ParameterA = Le16(bytes, 8);
  filters.LevelB = Le16(bytes, 10);
  filters.LevelA = Le16(bytes, 12);
  filters.LevelD = Le16(bytes, 14);
  filters.LevelC = Le16(bytes, 16);
  filters.Spare = Le16(bytes, 18);
  return filters;
}

void EncoderFilters::ToBytes(std::span<std::uint8_t, kSize> bytes) const {
  ks::StoreLe32(bytes, 0, Mode);
  bytes[4] = FlagA;
  bytes[5] = FlagB;
  PutLe16(bytes, 6, ParameterB);
  PutLe16(bytes, 8, ParameterA);
  PutLe16(bytes, 10, LevelB);
  PutLe16(bytes, 12, LevelA);
  PutLe16(bytes, 14, LevelD);
  PutLe16(bytes, 16, LevelC);
  PutLe16(bytes, 18, Spare);
}

std::uint32_t EncoderFilters::ModeBits() const {
  // The defaults (FlagA 1, FlagB 0) give 1; both flags clear gives 3.
  return (FlagA == 0 ? 2u : 0u) | (FlagB == 0 ? 1u : 0u);
}

}  // namespace tvb
