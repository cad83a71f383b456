// Bit-field rules shared by every register programming sequence: placing a value in a mask,
// and replacing the bits low..high of a register value.
#pragma once

#include <bit>
#include <cstdint>

namespace tvb {

// Shifts `value` up to the lowest set bit of `mask` (1 in 0x300000 is 0x100000; 3 in 0xC0 is
// 0xC0). The value is not limited to the mask. An empty mask holds no field: 0.
constexpr std::uint32_t PlaceField(std::uint32_t value, std::uint32_t mask) {
  if (mask == 0) return 0;
  return value << std::countr_zero(mask);
}

// The mask of bits low..high inclusive, both below 32 (empty when low is above high).
constexpr std::uint32_t FieldMask(std::uint32_t low, std::uint32_t high) {
  if (low > high) return 0;
  const std::uint64_t width_bits = (std::uint64_t{1} << (high - low + 1)) - 1;
  return static_cast<std::uint32_t>(width_bits << low);
}

// `old` with bits low..high cleared and `value` shifted to `low` ORed in. As the chip
// sequences expect, the value is not masked: a wider value spills into the bits above.
constexpr std::uint32_t MergeField(std::uint32_t old, std::uint32_t low, std::uint32_t high,
                                   std::uint32_t value) {
  return (old & ~FieldMask(low, high)) | (value << low);
}

}  // namespace tvb
