// The description of a virtual board's USB side: identity, bus speed, strap value and the
// configurations with their interfaces, alternate settings and endpoints. The descriptor
// bytes and the stack's answers are generated from it; nothing about the USB side is typed
// twice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/usbstack/usb_types.h"

namespace tvb::sim {

enum class BusSpeed : std::uint8_t { kFull, kHigh };

struct EndpointLayout {
  std::uint8_t address = 0;  // bit 7 set: IN
  usbstack::PipeType type = usbstack::PipeType::kBulk;
  std::uint16_t max_packet_size = 0;  // bytes per transaction (wMaxPacketSize bits 10..0)
  std::uint8_t transactions = 1;      // per microframe, 1..3 (high-bandwidth endpoints)
  std::uint8_t interval = 1;          // bInterval as the descriptor carries it

  bool IsIn() const { return (address & 0x80) != 0; }
  // What the stack reports as the pipe's MaximumPacketSize: the bytes per (micro)frame.
  std::uint16_t BytesPerInterval() const {
    return static_cast<std::uint16_t>(max_packet_size * transactions);
  }
};

struct AlternateSettingLayout {
  std::uint8_t number = 0;
  std::vector<EndpointLayout> endpoints;
};

struct InterfaceLayout {
  std::uint8_t number = 0;
  std::uint8_t interface_class = 0xFF;  // vendor-specific
  std::uint8_t interface_sub_class = 0;
  std::uint8_t interface_protocol = 0;
  std::vector<AlternateSettingLayout> settings;

  const AlternateSettingLayout* Setting(std::uint8_t number) const;
};

struct ConfigurationLayout {
  std::uint8_t value = 1;          // bConfigurationValue
  std::uint8_t attributes = 0x80;  // bus-powered
  std::uint8_t max_power = 250;    // units of 2 mA
  std::vector<InterfaceLayout> interfaces;

  const InterfaceLayout* Interface(std::uint8_t number) const;
};

struct UsbIdentity {
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::uint16_t bcd_device = 0;  // the bridge revision; 0 marks a revision-0 part
  std::string manufacturer;      // an empty string has no string descriptor
  std::string product;
  std::string serial_number;
};

struct BoardDescription {
  std::string name;
  UsbIdentity identity;
  BusSpeed speed = BusSpeed::kHigh;
  std::uint32_t strap = 0;  // host register 0x00
  std::vector<ConfigurationLayout> configurations;

  bool IsRevisionZero() const { return identity.bcd_device == 0; }
};

}  // namespace tvb::sim
