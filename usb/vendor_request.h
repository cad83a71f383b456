// One vendor control request to the bridge (type vendor, recipient device, default pipe).
#pragma once

#include <cstdint>

namespace tvb {

struct VendorRequest {
  std::uint8_t request = 0;        // bRequest
  std::uint16_t value = 0;         // wValue
  std::uint16_t index = 0;         // wIndex
  std::uint16_t length = 0;        // wLength: bytes to transfer
  bool direction_in = false;       // device to host
  std::uint8_t* buffer = nullptr;  // data to send, or room for the data received
};

}  // namespace tvb
