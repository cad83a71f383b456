// The USB personality of the transport unit tests.
#include "tests/usb/fake_bridge_layout.h"

namespace tvb::testing {

using usbstack::PipeType;

// Builds `configurations` identical copies of one six-entry interface list. The serial string goes
// at index 3, the DeviceLayout default serial_index, so the device descriptor's serial index
// resolves.
DeviceLayout BridgeLayout(std::uint16_t bcd_device, std::size_t configurations) {
  // Interface numbers start at first. A bcd_device of 0 gives interfaces 0 to 3, and any other
  // value (for example 0x0100) gives 1 to 4.
  const std::uint8_t first = bcd_device == 0 ? 0 : 1;
  const std::vector<InterfaceSpec> interfaces = {
      {first,
       0,
       {{0x81, PipeType::kBulk, 512},
        {0x82, PipeType::kBulk, 512},
        {0x83, PipeType::kIsochronous, 1024}}},
      {static_cast<std::uint8_t>(first + 1), 0, {{0x84, PipeType::kIsochronous, 0}}},
      {static_cast<std::uint8_t>(first + 1), 1, {{0x84, PipeType::kIsochronous, 1024}}},
      {static_cast<std::uint8_t>(first + 1), 2, {{0x84, PipeType::kIsochronous, 3072}}},
      {static_cast<std::uint8_t>(first + 2), 0, {{0x85, PipeType::kBulk, 512}}},
      {static_cast<std::uint8_t>(first + 3), 0, {{0x06, PipeType::kControl, 64}}},
  };
  DeviceLayout layout;
  layout.bcd_device = bcd_device;
  layout.configurations.assign(configurations, interfaces);
  layout.strings[3] = StringDescriptorBytes("KB0123456789");
  return layout;
}

}  // namespace tvb::testing
