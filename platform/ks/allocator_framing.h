// Allocator framing (KSALLOCATOR_FRAMING_EX with its one framing item): how many buffers of
// what size a pin wants. Applications read it to size the buffers they queue on the pin.
#pragma once

#include <cstdint>

#include "platform/ks/guid.h"

namespace tvb::ks {

inline constexpr std::uint32_t KSALLOCATOR_REQUIREMENTF_SYSTEM_MEMORY = 0x00000002;
inline constexpr std::uint32_t KSALLOCATOR_REQUIREMENTF_PREFERENCES_ONLY = 0x80000000;
inline constexpr Guid KSMEMORY_TYPE_KERNEL_NONPAGED{"{4A6D5FC4-7895-11D1-B069-00A0C9062802}"};

// A frame size range (KS_FRAMING_RANGE): MinFrameSize, MaxFrameSize, Stepping.
struct FramingRange {
  std::uint32_t min_frame_size = 0;
  std::uint32_t max_frame_size = 0;
  std::uint32_t stepping = 0;
};

struct AllocatorFraming {
  std::uint32_t pin_flags = 0;
  // Output compression: RatioNumerator, RatioDenominator, RatioConstantMargin.
  std::uint32_t ratio_numerator = 1;
  std::uint32_t ratio_denominator = 1;
  std::uint32_t ratio_constant_margin = 0;
  std::uint32_t pin_weight = 0;
  // The framing item.
  Guid memory_type{};
  Guid bus_type{};
  std::uint32_t memory_flags = 0;
  std::uint32_t bus_flags = 0;
  std::uint32_t flags = 0;
  std::uint32_t frames = 0;
  std::uint32_t file_alignment = 0;
  std::uint32_t memory_type_weight = 0;
  FramingRange physical_range{};
  FramingRange framing_range{};
  std::uint32_t in_place_weight = 0;
  std::uint32_t not_in_place_weight = 0;
};

}  // namespace tvb::ks
