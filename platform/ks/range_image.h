// A data range's or format's byte image, filled field by field at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/ks/guid.h"

namespace tvb::ks {

// A little-endian byte image filled at compile time; fields not written stay 0.
template <std::size_t N>
struct RangeImage {
  std::array<std::uint8_t, N> bytes{};

  constexpr void Put32(std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
      bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  constexpr void Put16(std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  constexpr void Put64(std::size_t offset, std::uint64_t value) {
    Put32(offset, static_cast<std::uint32_t>(value));
    Put32(offset + 4, static_cast<std::uint32_t>(value >> 32));
  }
  constexpr void PutGuid(std::size_t offset, const ks::Guid& guid) {
    for (std::size_t i = 0; i < 16; ++i) bytes[offset + i] = guid.bytes[i];
  }
  constexpr void PutSize(std::size_t offset, std::uint32_t cx, std::uint32_t cy) {
    Put32(offset, cx);
    Put32(offset + 4, cy);
  }
  // The KSDATARANGE head: FormatSize, Flags 0, SampleSize, Reserved 0 and the three GUIDs.
  constexpr void PutHead(std::uint32_t sample_size, const ks::Guid& major, const ks::Guid& sub,
                         const ks::Guid& specifier) {
    Put32(0, static_cast<std::uint32_t>(N));
    Put32(8, sample_size);
    PutGuid(16, major);
    PutGuid(32, sub);
    PutGuid(48, specifier);
  }
};

}  // namespace tvb::ks
