// USB descriptor constants and the interface/pipe information blocks of the USB stack.
#pragma once

#include <cstdint>
#include <vector>

namespace tvb::usbstack {

inline constexpr std::uint8_t kDescriptorDevice = 1;
inline constexpr std::uint8_t kDescriptorConfiguration = 2;
inline constexpr std::uint8_t kDescriptorString = 3;
inline constexpr std::uint8_t kDescriptorInterface = 4;
inline constexpr std::uint8_t kDescriptorEndpoint = 5;
inline constexpr std::size_t kDeviceDescriptorLength = 18;

// USBD_PIPE_TYPE.
enum class PipeType : std::uint8_t { kControl = 0, kIsochronous = 1, kBulk = 2, kInterrupt = 3 };

// Opaque handles the stack hands out; 0 is "none".
using PipeHandle = std::uintptr_t;
using InterfaceHandle = std::uintptr_t;
using ConfigurationHandle = std::uintptr_t;

// USBD_PIPE_INFORMATION.
struct PipeInformation {
  std::uint16_t maximum_packet_size = 0;
  std::uint8_t endpoint_address = 0;  // bit 7 set: IN
  std::uint8_t interval = 0;
  PipeType pipe_type = PipeType::kControl;
  PipeHandle pipe_handle = 0;
  std::uint32_t maximum_transfer_size = 0;
  std::uint32_t pipe_flags = 0;

  bool IsIn() const { return (endpoint_address & 0x80) != 0; }
};

// USBD_INTERFACE_INFORMATION. `length` is the block's size in the stack's layout: 24 bytes of
// header plus 24 bytes per pipe (hence 24 + 24 x bNumEndpoints for a select-interface block).
struct InterfaceInformation {
  std::uint16_t length = 0;
  std::uint8_t interface_number = 0;
  std::uint8_t alternate_setting = 0;
  std::uint8_t klass = 0;
  std::uint8_t sub_class = 0;
  std::uint8_t protocol = 0;
  InterfaceHandle interface_handle = 0;
  std::vector<PipeInformation> pipes;  // NumberOfPipes = pipes.size()

  static std::uint16_t LengthFor(std::size_t pipe_count) {
    return static_cast<std::uint16_t>(24 + 24 * pipe_count);
  }
};

// Port status bits of IOCTL_INTERNAL_USB_GET_PORT_STATUS.
inline constexpr std::uint32_t kUsbdPortEnabled = 0x1;
inline constexpr std::uint32_t kUsbdPortConnected = 0x2;

// USBD_STATUS codes used in isochronous packet results.
inline constexpr std::int32_t kUsbdStatusSuccess = 0;
inline constexpr std::int32_t kUsbdStatusDataUnderrun = static_cast<std::int32_t>(0xC0000011);
inline constexpr std::int32_t kUsbdStatusIsoNotAccessedByHw = static_cast<std::int32_t>(0xC0020000);
inline constexpr std::int32_t kUsbdStatusStallPid = static_cast<std::int32_t>(0xC0000004);
inline constexpr std::int32_t kUsbdStatusCrc = static_cast<std::int32_t>(0xC0000001);
inline constexpr std::int32_t kUsbdStatusDevNotResponding = static_cast<std::int32_t>(0xC0000005);
inline constexpr std::int32_t kUsbdStatusCanceled = static_cast<std::int32_t>(0xC0010000);

// USBD_STATUS codes of whole requests that the stack refuses or that fail on the bus.
inline constexpr std::int32_t kUsbdStatusEndpointHalted = static_cast<std::int32_t>(0xC0000030);
inline constexpr std::int32_t kUsbdStatusInvalidUrbFunction = static_cast<std::int32_t>(0x80000200);
inline constexpr std::int32_t kUsbdStatusInvalidParameter = static_cast<std::int32_t>(0x80000300);
inline constexpr std::int32_t kUsbdStatusInvalidPipeHandle = static_cast<std::int32_t>(0x80000600);
inline constexpr std::int32_t kUsbdStatusIsochRequestFailed = static_cast<std::int32_t>(0xC0000B00);
inline constexpr std::int32_t kUsbdStatusDeviceGone = static_cast<std::int32_t>(0xC0007000);

}  // namespace tvb::usbstack
