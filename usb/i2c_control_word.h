// The wValue of the bridge's I2C vendor requests: device address, speed, sub-address length
// and the chaining options, laid out differently by revision-0 parts.
#pragma once

#include <cstdint>

#include "usb/revision_word.h"

namespace tvb {

struct I2cControlWord {
  std::uint8_t address = 0;             // 7-bit device address
  std::uint8_t sub_address_length = 0;  // 0..2
  std::uint8_t speed = 0;               // speed code 0..3
  bool no_stop = false;                 // leave the bus held after this transfer
  bool continuation = false;            // this transfer continues the previous one
  bool read = false;

  // Bits 15..9 address, 5..4 speed, 3..2 sub-address length, 0 always set. Later parts carry
  // Continuation in bit 6 and NoStop in bit 1; revision-0 parts know no options and instead
  // clear bit 1 only for a write with a one-byte sub-address.
  constexpr std::uint16_t Encode(RevisionWord revision) const {
    std::uint32_t word = (static_cast<std::uint32_t>(address & 0x7F) << 9) |
                         (static_cast<std::uint32_t>(speed & 0x3) << 4) |
                         (static_cast<std::uint32_t>(sub_address_length & 0x3) << 2) | 0x1;
    if (revision.IsRevision0()) {
      if (read || sub_address_length != 1) word |= 0x2;
    } else {
      if (continuation) word |= 0x40;
      if (no_stop) word |= 0x2;
    }
    return static_cast<std::uint16_t>(word);
  }
};

}  // namespace tvb
