// Field access to the standard USB descriptors (device, configuration, interface, endpoint)
// as the bytes arrive from the device, little-endian, in the USB 2.0 layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/usbstack/usb_types.h"

namespace tvb::usbstack {

inline constexpr std::size_t kConfigurationDescriptorLength = 9;
inline constexpr std::size_t kInterfaceDescriptorLength = 9;
inline constexpr std::size_t kEndpointDescriptorLength = 7;

// Each Parse returns nothing when the bytes are too short or carry another descriptor type.
struct DeviceDescriptor {
  std::uint16_t bcd_usb = 0;
  std::uint8_t device_class = 0;
  std::uint8_t device_sub_class = 0;
  std::uint8_t device_protocol = 0;
  std::uint8_t max_packet_size0 = 0;
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::uint16_t bcd_device = 0;
  std::uint8_t manufacturer_index = 0;
  std::uint8_t product_index = 0;
  std::uint8_t serial_number_index = 0;
  std::uint8_t num_configurations = 0;

  static std::optional<DeviceDescriptor> Parse(std::span<const std::uint8_t> bytes);
};

// The 9-byte header of a configuration descriptor.
struct ConfigurationDescriptor {
  std::uint16_t total_length = 0;
  std::uint8_t num_interfaces = 0;
  std::uint8_t configuration_value = 0;
  std::uint8_t configuration_index = 0;  // iConfiguration
  std::uint8_t attributes = 0;
  std::uint8_t max_power = 0;  // units of 2 mA

  static std::optional<ConfigurationDescriptor> Parse(std::span<const std::uint8_t> bytes);
};

struct InterfaceDescriptor {
  std::uint8_t interface_number = 0;
  std::uint8_t alternate_setting = 0;
  std::uint8_t num_endpoints = 0;
  std::uint8_t interface_class = 0;
  std::uint8_t interface_sub_class = 0;
  std::uint8_t interface_protocol = 0;
  std::uint8_t interface_index = 0;  // iInterface

  static std::optional<InterfaceDescriptor> Parse(std::span<const std::uint8_t> bytes);
};

struct EndpointDescriptor {
  std::uint8_t endpoint_address = 0;
  std::uint8_t attributes = 0;
  // wMaxPacketSize as sent: bits 10..0 the packet size, bits 12..11 the additional
  // transactions per microframe of a high-bandwidth endpoint.
  std::uint16_t max_packet_field = 0;
  std::uint8_t interval = 0;

  PipeType Type() const { return static_cast<PipeType>(attributes & 0x3); }
  std::uint16_t PacketSize() const { return max_packet_field & 0x7FF; }
  std::uint8_t TransactionsPerMicroframe() const {
    return static_cast<std::uint8_t>(((max_packet_field >> 11) & 0x3) + 1);
  }
  // What the stack reports as the pipe's MaximumPacketSize: the bytes per (micro)frame.
  std::uint16_t BytesPerInterval() const {
    return static_cast<std::uint16_t>(PacketSize() * TransactionsPerMicroframe());
  }

  static std::optional<EndpointDescriptor> Parse(std::span<const std::uint8_t> bytes);
};

// The descriptors of a whole configuration (wTotalLength bytes) one after the other: the
// offset of the next descriptor of `type` at or after `offset`, or nothing. A descriptor
// with a length of 0 or running past the end stops the walk.
std::optional<std::size_t> FindDescriptor(std::span<const std::uint8_t> configuration,
                                          std::size_t offset, std::uint8_t type);

}  // namespace tvb::usbstack
