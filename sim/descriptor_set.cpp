// Generation of the standard USB descriptors from a board description.
#include "sim/descriptor_set.h"

namespace tvb::sim {
namespace {

// Standard USB descriptor type codes, as sent in each descriptor's second byte.
constexpr std::uint8_t kDeviceDescriptorType = 1;
constexpr std::uint8_t kConfigurationDescriptorType = 2;
constexpr std::uint8_t kStringDescriptorType = 3;
constexpr std::uint8_t kInterfaceDescriptorType = 4;
constexpr std::uint8_t kEndpointDescriptorType = 5;
// bcdUSB 2.00.
constexpr std::uint16_t kUsb20 = 0x0200;
// bMaxPacketSize0 of the control endpoint.
constexpr std::uint8_t kControlPacketSize = 64;
// Isochronous endpoints are asynchronous sources (bits 3..2 = 01).
constexpr std::uint8_t kIsochronousAsynchronous = 0x04;

// Little-endian, as USB descriptors are: 0x0409 goes out as 09 04.
void Put16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutEndpoint(std::vector<std::uint8_t>& bytes, const EndpointLayout& endpoint) {
  std::uint8_t attributes = static_cast<std::uint8_t>(endpoint.type);
  // bmAttributes holds PipeType's value in its low bits, plus asynchronous synchronisation for
  // isochronous endpoints.
  if (endpoint.type == usbstack::PipeType::kIsochronous) attributes |= kIsochronousAsynchronous;
  bytes.insert(bytes.end(), {7, kEndpointDescriptorType, endpoint.address, attributes});
  // Bits 11..12 carry the extra transactions per microframe: 3 transactions of 1024 bytes give
  // 1024 | 2 << 11 = 0x1400.
  Put16(bytes,
        static_cast<std::uint16_t>(endpoint.max_packet_size | (endpoint.transactions - 1) << 11));
  bytes.push_back(endpoint.interval);
}

std::vector<std::uint8_t> MakeConfiguration(const ConfigurationLayout& configuration) {
  // Bytes 2..3 (wTotalLength) are placeholders filled in at the end; byte 6, iConfiguration, is 0,
  // so there is no string. bNumInterfaces counts interfaces, not their alternate settings.
  std::vector<std::uint8_t> bytes = {9,
                                     kConfigurationDescriptorType,
                                     0,
                                     0,
                                     static_cast<std::uint8_t>(configuration.interfaces.size()),
                                     configuration.value,
                                     0,
                                     configuration.attributes,
                                     configuration.max_power};
  for (const InterfaceLayout& interface : configuration.interfaces) {
    for (const AlternateSettingLayout& setting : interface.settings) {
      // Each alternate setting gets its own interface descriptor, followed directly by its
      // endpoints; iInterface is 0.
      bytes.insert(bytes.end(),
                   {9, kInterfaceDescriptorType, interface.number, setting.number,
                    static_cast<std::uint8_t>(setting.endpoints.size()), interface.interface_class,
                    interface.interface_sub_class, interface.interface_protocol, 0});
      for (const EndpointLayout& endpoint : setting.endpoints) PutEndpoint(bytes, endpoint);
    }
  }
  // Covers everything appended: one interface with one setting and two endpoints gives 9 + 9 + 2 *
  // 7 = 32, stored as 20 00.
  const auto total = static_cast<std::uint16_t>(bytes.size());
  bytes[2] = static_cast<std::uint8_t>(total & 0xFF);
  bytes[3] = static_cast<std::uint8_t>(total >> 8);
  return bytes;
}

}  // namespace

DescriptorSet::DescriptorSet(const BoardDescription& board) {
  // String 0 is the language list: bLength 4, type 3, then the language ID.
  strings_.push_back({4, kStringDescriptorType});
  Put16(strings_[0], kLanguageId);
  // Indices follow the order of the calls: with all three strings set they are 1, 2 and 3; an
  // empty string gets 0 (no string) and takes no slot, so the later ones move down.
  const std::uint8_t manufacturer = AddString(board.identity.manufacturer);
  const std::uint8_t product = AddString(board.identity.product);
  serial_number_index_ = AddString(board.identity.serial_number);

  device_ = {18, kDeviceDescriptorType};
  Put16(device_, kUsb20);
  // Class, subclass and protocol 0 leave them to the interfaces.
  device_.insert(device_.end(), {0, 0, 0, kControlPacketSize});
  Put16(device_, board.identity.vendor_id);
  Put16(device_, board.identity.product_id);
  Put16(device_, board.identity.bcd_device);
  // bNumConfigurations comes last; Configuration is indexed by position, not by
  // bConfigurationValue.
  device_.insert(device_.end(), {manufacturer, product, serial_number_index_,
                                 static_cast<std::uint8_t>(board.configurations.size())});

  for (const ConfigurationLayout& configuration : board.configurations) {
    configurations_.push_back(MakeConfiguration(configuration));
  }
}

std::span<const std::uint8_t> DescriptorSet::Configuration(std::size_t index) const {
  if (index >= configurations_.size()) return {};
  return configurations_[index];
}

std::span<const std::uint8_t> DescriptorSet::String(std::uint8_t index) const {
  if (index >= strings_.size()) return {};
  return strings_[index];
}

std::uint8_t DescriptorSet::AddString(const std::string& text) {
  // Index 0 means no string in the descriptors that refer to it.
  if (text.empty()) return 0;
  // UTF-16LE; the board strings are plain ASCII.
  std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(2 + 2 * text.size()),
                                     kStringDescriptorType};
  // Each character becomes a 16-bit unit through uint8_t, so bytes above 0x7F are not
  // sign-extended; "AB" gives 06 03 41 00 42 00.
  for (const char c : text) Put16(bytes, static_cast<std::uint8_t>(c));
  strings_.push_back(std::move(bytes));
  return static_cast<std::uint8_t>(strings_.size() - 1);
}

}  // namespace tvb::sim
