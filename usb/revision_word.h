// The bridge's revision word: bcdDevice of the device descriptor, 255 until it has been read.
// Revision-0 parts number their interfaces from 0 and follow older rules for I2C and straps.
#pragma once

#include <cstdint>

#include "usb/interface_entry.h"

namespace tvb {

class RevisionWord {
 public:
  // The value before the device descriptor has been read.
  static constexpr std::uint16_t kUnknown = 255;

  constexpr RevisionWord() = default;
  constexpr explicit RevisionWord(std::uint16_t bcd_device) : value_(bcd_device) {}

  constexpr std::uint16_t value() const { return value_; }
  constexpr bool IsRevision0() const { return value_ == 0; }

  // The USB interface number of an interface entry: revision-0 parts have no interface in
  // front of the streaming ones, later parts start them at interface 1.
  constexpr std::uint32_t InterfaceNumberOf(InterfaceEntry entry) const {
    return IsRevision0() ? entry.index : entry.index + 1;
  }

  friend constexpr bool operator==(RevisionWord, RevisionWord) = default;

 private:
  std::uint16_t value_ = kUnknown;
};

}  // namespace tvb
