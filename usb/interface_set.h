// One group of a strap record: the configuration it belongs to and the interface entry of
// each stream in that configuration (255 where the configuration has no such interface).
#pragma once

#include <cstdint>

namespace tvb {

struct InterfaceSet {
  // An entry (or configuration index) the bridge does not provide.
  static constexpr std::uint8_t kNone = 255;

  std::uint8_t configuration_index = kNone;
  std::uint8_t interrupt = kNone;
  std::uint8_t ts1 = kNone;
  std::uint8_t ts2 = kNone;
  std::uint8_t audio = kNone;
  std::uint8_t video = kNone;
  std::uint8_t vbi = kNone;
  std::uint8_t hanc = kNone;  // ancillary packets: sliced captions and embedded audio
  std::uint8_t ir = kNone;

  friend constexpr bool operator==(const InterfaceSet&, const InterfaceSet&) = default;
};

// The record copy the device keeps is a byte image: the set must stay 9 packed bytes.
static_assert(sizeof(InterfaceSet) == 9);

}  // namespace tvb
