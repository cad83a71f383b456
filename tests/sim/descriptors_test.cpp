// The default board's USB personality, read back through the stack's descriptor parsers.
#include <gtest/gtest.h>

#include <string>

#include "platform/usbstack/usb_descriptors.h"
#include "platform/usbstack/usbd_configuration.h"
#include "sim/board_layouts.h"
#include "sim/descriptor_set.h"

namespace tvb::sim {
namespace {

using usbstack::ConfigurationDescriptor;
using usbstack::DeviceDescriptor;
using usbstack::EndpointDescriptor;
using usbstack::InterfaceDescriptor;
using usbstack::kAnyValue;
using usbstack::PipeType;

// The endpoint of an interface's setting, found as the driver's stack finds it.
std::optional<EndpointDescriptor> EndpointOf(std::span<const std::uint8_t> configuration,
                                             int interface, int setting) {
  // Searches the configuration from offset 0 for the interface descriptor with this interface
  // number and alternate setting, with the class, subclass and protocol left open; an empty result
  // means that pair is absent.
  const auto offset = usbstack::ParseConfigurationDescriptorEx(configuration, 0, interface, setting,
                                                               kAnyValue, kAnyValue, kAnyValue);
  if (!offset) return std::nullopt;
  // Only the first endpoint descriptor after the interface descriptor is found, so for a setting
  // with several endpoints the later ones are never checked here.
  const auto endpoint =
      usbstack::FindDescriptor(configuration, *offset, usbstack::kDescriptorEndpoint);
  if (!endpoint) return std::nullopt;
  return EndpointDescriptor::Parse(configuration.subspan(*endpoint));
}

TEST(DescriptorsTest, DeviceDescriptorCarriesTheBoardIdentity) {
  const BoardDescription board = DefaultBoard();
  const DescriptorSet descriptors(board);
  const auto device = DeviceDescriptor::Parse(descriptors.Device());
  ASSERT_TRUE(device);
  // A standard USB device descriptor is 18 bytes, so a longer or shorter buffer would break hosts
  // that copy exactly that length.
  EXPECT_EQ(descriptors.Device().size(), 18u);
  // The USB version is in BCD, so 0x0200 reads as 2.00.
  EXPECT_EQ(device->bcd_usb, 0x0200);
  // High-speed devices must use 64 bytes for endpoint 0, and this board's strap selects high
  // speed.
  EXPECT_EQ(device->max_packet_size0, 64);
  EXPECT_EQ(device->vendor_id, board.identity.vendor_id);
  EXPECT_EQ(device->product_id, board.identity.product_id);
  EXPECT_NE(device->bcd_device, 0);  // a bridge of a non-zero revision
  EXPECT_EQ(device->num_configurations, 1);
  // In USB, string index 0 means "no string", so a non-zero index promises that String() returns a
  // serial for it.
  EXPECT_NE(device->serial_number_index, 0);
}

TEST(DescriptorsTest, StringsAreUtf16WithAnEnglishLanguageList) {
  const BoardDescription board = DefaultBoard();
  const DescriptorSet descriptors(board);
  // String 0 is the language list: bLength, bDescriptorType, then 16-bit language IDs. Four bytes
  // therefore means exactly one language.
  const auto languages = descriptors.String(0);
  ASSERT_EQ(languages.size(), 4u);
  EXPECT_EQ(languages[1], usbstack::kDescriptorString);
  // The language ID is little-endian, so byte 2 is the low byte and byte 3 the high byte.
  EXPECT_EQ(languages[2] | languages[3] << 8, DescriptorSet::kLanguageId);

  const auto serial = descriptors.String(descriptors.serial_number_index());
  ASSERT_GE(serial.size(), 2u);
  // bLength must cover the whole string descriptor, including its 2-byte header.
  EXPECT_EQ(serial[0], serial.size());
  std::string text;
  // Reads UTF-16LE code units from offset 2. Each high byte must be zero, so the serial must be
  // plain ASCII, and `i + 1 < size` stops before an odd trailing byte.
  for (std::size_t i = 2; i + 1 < serial.size(); i += 2) {
    EXPECT_EQ(serial[i + 1], 0);
    text += static_cast<char>(serial[i]);
  }
  EXPECT_EQ(text, board.identity.serial_number);
  // An index with no string yields an empty span rather than a descriptor.
  EXPECT_TRUE(descriptors.String(99).empty());
}

// The ATSC hybrid board is strap record 3 of a non-zero revision: interface entry k is USB
// interface k + 1; entries 0 interrupt, 1 TS1, 2 audio, 3 video, 4 VBI, 5 ancillary.
TEST(DescriptorsTest, ConfigurationFollowsTheStrapRecordOfTheAtscHybridBoard) {
  const BoardDescription board = AtscHybridBoard();
  EXPECT_EQ(board.strap & 0xC6, 0x84u);  // record 3 on a non-zero revision
  EXPECT_EQ(board.strap & 0x1, 1u);      // high speed
  const DescriptorSet descriptors(board);
  const auto configuration = descriptors.Configuration(0);
  const auto header = ConfigurationDescriptor::Parse(configuration);
  ASSERT_TRUE(header);
  // total_length must equal the bytes handed out, or a host reading wTotalLength would read past
  // the buffer or stop short of it.
  EXPECT_EQ(header->total_length, configuration.size());
  EXPECT_EQ(header->num_interfaces, 6);
  EXPECT_EQ(header->configuration_value, 1);
  // On this board the interfaces are numbered from 1, so interface 0 has no descriptor at all.
  EXPECT_EQ(usbstack::ParseConfigurationDescriptorEx(configuration, 0, 0, kAnyValue, kAnyValue,
                                                     kAnyValue, kAnyValue),
            std::nullopt);

  struct Case {
    int interface;
    int setting;
    std::uint8_t endpoint;
    PipeType type;
    std::uint16_t bytes_per_interval;
  };
  // Setting 0 of each isochronous interface reserves no bandwidth. For the video settings,
  // BytesPerInterval counts the extra transactions per microframe too: a max-packet field of
  // 0x1400 holds 1024 bytes plus two more transactions, giving 3 × 1024 = 3072.
  const Case cases[] = {
      {1, 0, 0x81, PipeType::kInterrupt, 4},    // interrupt
      {2, 0, 0x86, PipeType::kIsochronous, 0},  // TS1, no bandwidth
      {2, 4, 0x86, PipeType::kIsochronous, 940},  {3, 0, 0x83, PipeType::kIsochronous, 0},  // audio
      {3, 1, 0x83, PipeType::kIsochronous, 256},  {4, 0, 0x82, PipeType::kIsochronous, 0},  // video
      {4, 1, 0x82, PipeType::kIsochronous, 1024}, {4, 2, 0x82, PipeType::kIsochronous, 2048},
      {4, 3, 0x82, PipeType::kIsochronous, 3072}, {5, 0, 0x84, PipeType::kBulk, 512},  // VBI
      {6, 0, 0x85, PipeType::kBulk, 512},                                              // ancillary
      {6, 1, 0x85, PipeType::kBulk, 512},
  };
  for (const Case& c : cases) {
    const auto endpoint = EndpointOf(configuration, c.interface, c.setting);
    ASSERT_TRUE(endpoint) << "interface " << c.interface << " setting " << c.setting;
    EXPECT_EQ(endpoint->endpoint_address, c.endpoint) << "interface " << c.interface;
    EXPECT_EQ(endpoint->Type(), c.type) << "interface " << c.interface;
    EXPECT_EQ(endpoint->BytesPerInterval(), c.bytes_per_interval)
        << "interface " << c.interface << " setting " << c.setting;
  }
  // High-bandwidth video: three 1024-byte transactions per microframe.
  EXPECT_EQ(EndpointOf(configuration, 4, 3)->max_packet_field, 0x1400);
  // VBI has no setting 1, so selecting setting 0 there needs no request.
  EXPECT_EQ(usbstack::ParseConfigurationDescriptorEx(configuration, 0, 5, 1, kAnyValue, kAnyValue,
                                                     kAnyValue),
            std::nullopt);
}

TEST(DescriptorsTest, RevisionZeroLayoutsNumberInterfacesFromZero) {
  constexpr InterfaceRole kRoles[] = {InterfaceRole::kIr, InterfaceRole::kInterrupt,
                                      InterfaceRole::kVideo};
  // Builds a layout directly from three roles at full speed. No descriptor bytes are involved, so
  // the numbering rule is checked on the layout itself.
  const ConfigurationLayout layout = MakeConfiguration(1, kRoles, 0, BusSpeed::kFull);
  ASSERT_EQ(layout.interfaces.size(), 3u);
  // Unlike the hybrid board's "entry k is interface k + 1", a revision-0 layout gives entry k the
  // number k.
  EXPECT_EQ(layout.interfaces[0].number, 0);
  EXPECT_EQ(layout.interfaces[2].number, 2);
  // Full speed: an isochronous packet is at most 1023 bytes, once per frame.
  const auto* video = layout.interfaces[2].Setting(1);
  ASSERT_NE(video, nullptr);
  // At full speed there is one 1 ms frame per interval, so bytes per interval equals the single
  // packet's size, which is capped at 1023.
  EXPECT_EQ(video->endpoints[0].BytesPerInterval(), 1023);
}

}  // namespace
}  // namespace tvb::sim
