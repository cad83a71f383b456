// The USB personality the transport unit tests run against: a bridge-like device whose
// streaming interfaces start at interface 0 on revision-0 parts and at 1 on later ones.
#pragma once

#include <cstdint>

#include "tests/usb/fake_usb_device.h"
#include "usb/interface_entry.h"

namespace tvb::testing {

// Interface entries of the test personality.
inline constexpr std::uint32_t kEntryBulkPair = 0;   // pipes: bulk IN, bulk IN, isochronous IN
inline constexpr std::uint32_t kEntryVideo = 1;      // alternate settings 0 (no bandwidth), 1, 2
inline constexpr std::uint32_t kEntryTransport = 2;  // one bulk IN pipe, no alternate setting 1
inline constexpr std::uint32_t kEntryControl = 3;    // one pipe of control type
inline constexpr InterfaceEntry kBulkPair{kEntryBulkPair};
inline constexpr InterfaceEntry kVideo{kEntryVideo};
inline constexpr InterfaceEntry kTransport{kEntryTransport};
inline constexpr InterfaceEntry kControl{kEntryControl};

// One configuration (or `configurations` copies of it).
DeviceLayout BridgeLayout(std::uint16_t bcd_device, std::size_t configurations = 1);

}  // namespace tvb::testing
