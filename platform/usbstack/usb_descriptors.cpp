// Field access to the standard USB descriptors.
#include "platform/usbstack/usb_descriptors.h"

namespace tvb::usbstack {
namespace {

// Reads two bytes low first: 0x34 then 0x12 gives 0x1234. The caller must make sure that offset +
// 1 lies inside the span.
std::uint16_t Le16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// bLength may exceed the expected length, but not fall short of it. The size test runs first, so a
// short or empty span is rejected before bytes[0] or bytes[1] is read.
bool Holds(std::span<const std::uint8_t> bytes, std::size_t length, std::uint8_t type) {
  return bytes.size() >= length && bytes[0] >= length && bytes[1] == type;
}

// The length of the descriptor at `offset`, or 0 when it is malformed.
std::size_t DescriptorLength(std::span<const std::uint8_t> bytes, std::size_t offset) {
  if (offset + 2 > bytes.size()) return 0;
  const std::size_t length = bytes[offset];
  // A bLength under 2 would stall the walk or miss the type byte. With bLength 9 at offset 20 in
  // 25 bytes, the end is 29, which is past 25, so the walk stops.
  if (length < 2 || offset + length > bytes.size()) return 0;
  return length;
}

}  // namespace

std::optional<DeviceDescriptor> DeviceDescriptor::Parse(std::span<const std::uint8_t> bytes) {
  if (!Holds(bytes, kDeviceDescriptorLength, kDescriptorDevice)) return std::nullopt;
  DeviceDescriptor d;
  d.bcd_usb = Le16(bytes, 2);
  d.device_class = bytes[4];
  d.device_sub_class = bytes[5];
  d.device_protocol = bytes[6];
  d.max_packet_size0 = bytes[7];
  d.vendor_id = Le16(bytes, 8);
  d.product_id = Le16(bytes, 10);
  d.bcd_device = Le16(bytes, 12);
  d.manufacturer_index = bytes[14];
  d.product_index = bytes[15];
  d.serial_number_index = bytes[16];
  d.num_configurations = bytes[17];
  return d;
}

std::optional<ConfigurationDescriptor> ConfigurationDescriptor::Parse(
    std::span<const std::uint8_t> bytes) {
  if (!Holds(bytes, kConfigurationDescriptorLength, kDescriptorConfiguration)) {
    return std::nullopt;
  }
  ConfigurationDescriptor c;
  c.total_length = Le16(bytes, 2);
  c.num_interfaces = bytes[4];
  c.configuration_value = bytes[5];
  c.configuration_index = bytes[6];
  c.attributes = bytes[7];
  c.max_power = bytes[8];
  return c;
}

std::optional<InterfaceDescriptor> InterfaceDescriptor::Parse(std::span<const std::uint8_t> bytes) {
  if (!Holds(bytes, kInterfaceDescriptorLength, kDescriptorInterface)) return std::nullopt;
  InterfaceDescriptor i;
  i.interface_number = bytes[2];
  i.alternate_setting = bytes[3];
  i.num_endpoints = bytes[4];
  i.interface_class = bytes[5];
  i.interface_sub_class = bytes[6];
  i.interface_protocol = bytes[7];
  i.interface_index = bytes[8];
  return i;
}

std::optional<EndpointDescriptor> EndpointDescriptor::Parse(std::span<const std::uint8_t> bytes) {
  if (!Holds(bytes, kEndpointDescriptorLength, kDescriptorEndpoint)) return std::nullopt;
  EndpointDescriptor e;
  e.endpoint_address = bytes[2];
  e.attributes = bytes[3];
  e.max_packet_field = Le16(bytes, 4);
  e.interval = bytes[6];
  return e;
}

std::optional<std::size_t> FindDescriptor(std::span<const std::uint8_t> configuration,
                                          std::size_t offset, std::uint8_t type) {
  // The descriptor at offset itself is tested first. With a 9-byte configuration header at 0 and
  // an interface descriptor at 9, a search for type 4 from 0 skips 9 bytes and returns 9; the next
  // search must start at 9 plus that descriptor's length.
  while (const std::size_t length = DescriptorLength(configuration, offset)) {
    if (configuration[offset + 1] == type) return offset;
    offset += length;
  }
  return std::nullopt;
}

}  // namespace tvb::usbstack
