// Descriptor field access and the configuration helpers of the USB support library.
#include "platform/usbstack/usbd_configuration.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/usbstack/usb_descriptors.h"

namespace tvb::usbstack {
namespace {

// Interface 1 (alternate settings 0 and 1, one isochronous endpoint each), a class-specific
// descriptor, interface 2 (class 0xFF/0x01/0x02, two bulk endpoints).
const std::vector<std::uint8_t> kConfiguration = {
    9, 2,    66,   0,    2,    1,    0, 0x80, 250,  // configuration, wTotalLength 66
    9, 4,    1,    0,    1,    0xFF, 0, 0,    0,    // offset 9: interface 1 alt 0
    7, 5,    0x82, 0x05, 0x00, 0x00, 1,             // offset 18: endpoint 0x82, 0 bytes
    9, 4,    1,    1,    1,    0xFF, 0, 0,    0,    // offset 25: interface 1 alt 1
    7, 5,    0x82, 0x05, 0x00, 0x14, 1,             // offset 34: endpoint 0x82, 3 x 1024
    3, 0x24, 0,                                     // offset 41: class-specific
    9, 4,    2,    0,    2,    0xFF, 1, 2,    0,    // offset 44: interface 2 alt 0
    7, 5,    0x81, 0x02, 0x00, 0x02, 0,             // offset 53: bulk IN 512
    6, 5,    0x01, 0x02, 0x00, 0x02,                // offset 60: (6 bytes: ends the total)
    9, 4,    3,    0,    0,    0xFF, 0, 0,    0,    // beyond wTotalLength: never found
};

// One lookup: the offset to start searching from, the interface number, alternate setting, class,
// subclass and protocol to match (kAnyValue matches anything), and the expected offset of the
// interface descriptor, or nullopt for no match.
struct ParseCase {
  std::size_t start;
  int number;
  int alternate;
  int klass;
  int sub_class;
  int protocol;
  std::optional<std::size_t> expected;
};

TEST(UsbdConfigurationTest, ParseFindsTheFirstMatchingInterfaceFromTheStart) {
  constexpr int kAny = kAnyValue;
  // Starting at the endpoint at 18 skips alternate 0 and reaches alternate 1 at 25; the protocol 3
  // case fails because interface 2 has protocol 2; interface 3 starts at offset 66, where the
  // 66-byte total ends, so the walk stops before it.
  const ParseCase cases[] = {
      {0, 1, 0, kAny, kAny, kAny, 9},
      {0, 1, 1, kAny, kAny, kAny, 25},
      {0, 1, kAny, kAny, kAny, kAny, 9},
      {18, 1, kAny, kAny, kAny, kAny, 25},  // starts after the first interface
      {0, kAny, kAny, 0xFF, 1, 2, 44},
      {0, 2, 0, 0xFF, 1, 3, std::nullopt},
      {0, 1, 2, kAny, kAny, kAny, std::nullopt},
      {0, 3, kAny, kAny, kAny, kAny, std::nullopt},  // lies beyond wTotalLength
      {45, kAny, kAny, kAny, kAny, kAny, std::nullopt},
      {500, kAny, kAny, kAny, kAny, kAny, std::nullopt},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(ParseConfigurationDescriptorEx(kConfiguration, c.start, c.number, c.alternate,
                                             c.klass, c.sub_class, c.protocol),
              c.expected)
        << "start " << c.start << " interface " << c.number << " alt " << c.alternate;
  }
}

TEST(UsbdConfigurationTest, ParseStopsAtAZeroLengthDescriptor) {
  std::vector<std::uint8_t> broken = kConfiguration;
  // Byte 41 is the length of the class-specific descriptor; a length of 0 ends the walk there, so
  // interface 1 alternate 1 at offset 25 is still found but interface 2 at 44 is not.
  broken[41] = 0;  // the class-specific descriptor claims no length
  EXPECT_EQ(ParseConfigurationDescriptorEx(broken, 0, 1, 1, kAnyValue, kAnyValue, kAnyValue), 25u);
  EXPECT_EQ(ParseConfigurationDescriptorEx(broken, 0, 2, 0, kAnyValue, kAnyValue, kAnyValue),
            std::nullopt);
}

TEST(UsbdConfigurationTest, ParseRejectsSomethingThatIsNoConfiguration) {
  // Eighteen zero bytes carry descriptor type 0 at byte 1 rather than the configuration type 2.
  const std::vector<std::uint8_t> device(18, 0);
  EXPECT_EQ(ParseConfigurationDescriptorEx(device, 0, kAnyValue, kAnyValue, kAnyValue, kAnyValue,
                                           kAnyValue),
            std::nullopt);
}

TEST(UsbdConfigurationTest, CreateBuildsOneBlockPerInterfaceWithItsPipes) {
  const std::size_t offsets[] = {9, 44};
  Pool::Ptr<Urb> urb = CreateConfigurationRequestEx(kConfiguration, offsets);
  ASSERT_TRUE(urb);
  EXPECT_EQ(urb->header.function, UrbFunction::kSelectConfiguration);
  // A 40-byte header plus, for each interface, 24 bytes and 24 more per endpoint: interface 1
  // alternate 0 has one endpoint (48), interface 2 has two (72), 160 in all.
  EXPECT_EQ(urb->header.length, 40 + (24 + 24) + (24 + 48));
  // The request points at the caller's descriptor buffer, so that buffer must outlive the URB.
  EXPECT_EQ(urb->configuration_descriptor, kConfiguration.data());
  ASSERT_EQ(urb->interfaces.size(), 2u);
  EXPECT_EQ(urb->interfaces[0].length, 48);
  EXPECT_EQ(urb->interfaces[0].interface_number, 1);
  EXPECT_EQ(urb->interfaces[0].alternate_setting, 0);
  ASSERT_EQ(urb->interfaces[1].pipes.size(), 2u);
  EXPECT_EQ(urb->interfaces[1].length, 72);
  EXPECT_EQ(urb->interfaces[1].pipes[1].maximum_transfer_size, kDefaultMaximumTransferSize);
  // Each pipe starts with the default maximum transfer size and a zero handle.
  EXPECT_EQ(urb->interfaces[1].pipes[1].pipe_handle, 0u);
}

TEST(UsbdConfigurationTest, CreateRefusesAnOffsetWithoutAnInterface) {
  // Offset 18 holds an endpoint descriptor, and one bad offset refuses the whole request.
  const std::size_t offsets[] = {9, 18};
  EXPECT_FALSE(CreateConfigurationRequestEx(kConfiguration, offsets));
}

TEST(UsbdConfigurationTest, CreateFailsWhenThePoolDoes) {
  const std::size_t offsets[] = {9};
  Pool::ResetFaults();
  // The first pool allocation fails; resetting faults before and after keeps the injected failure
  // to this call, and nothing with the USBD pool tag may stay allocated.
  Pool::FailNth(1);
  EXPECT_FALSE(CreateConfigurationRequestEx(kConfiguration, offsets));
  Pool::ResetFaults();
  EXPECT_EQ(Pool::Outstanding(kUsbdPoolTag), 0u);
}

TEST(UsbDescriptorsTest, FieldsOfEachDescriptorKind) {
  // Two-byte fields are little-endian: bytes 0x75, 0x5E give vendor 0x5E75, and 0x04, 0x01 give
  // device release 0x0104.
  const std::vector<std::uint8_t> device = {18,   1,    0x00, 0x02, 0,    0, 0, 64, 0x75,
                                            0x5E, 0x01, 0xA7, 0x04, 0x01, 1, 2, 3,  1};
  const auto d = DeviceDescriptor::Parse(device);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->bcd_usb, 0x0200);
  EXPECT_EQ(d->vendor_id, 0x5E75);
  EXPECT_EQ(d->product_id, 0xA701);
  EXPECT_EQ(d->bcd_device, 0x0104);
  EXPECT_EQ(d->serial_number_index, 3);
  EXPECT_EQ(d->num_configurations, 1);
  // A 17-byte device descriptor is one byte short.
  EXPECT_FALSE(DeviceDescriptor::Parse(std::span(device).first(17)));

  const auto c = ConfigurationDescriptor::Parse(kConfiguration);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->total_length, 66);
  EXPECT_EQ(c->num_interfaces, 2);
  EXPECT_EQ(c->configuration_value, 1);
  EXPECT_FALSE(ConfigurationDescriptor::Parse(device));

  const auto i = InterfaceDescriptor::Parse(std::span(kConfiguration).subspan(44));
  ASSERT_TRUE(i);
  EXPECT_EQ(i->num_endpoints, 2);
  EXPECT_EQ(i->interface_sub_class, 1);

  const auto high_bandwidth = EndpointDescriptor::Parse(std::span(kConfiguration).subspan(34));
  ASSERT_TRUE(high_bandwidth);
  EXPECT_EQ(high_bandwidth->Type(), PipeType::kIsochronous);
  // wMaxPacketSize 0x1400: bits 10 to 0 give 1024 bytes, and bits 12 and 11 give 2 extra
  // transactions, so 3 per microframe and 3 x 1024 = 3072 bytes per interval.
  EXPECT_EQ(high_bandwidth->PacketSize(), 1024);
  EXPECT_EQ(high_bandwidth->TransactionsPerMicroframe(), 3);
  EXPECT_EQ(high_bandwidth->BytesPerInterval(), 3072);
  const auto bulk = EndpointDescriptor::Parse(std::span(kConfiguration).subspan(53));
  ASSERT_TRUE(bulk);
  EXPECT_EQ(bulk->Type(), PipeType::kBulk);
  // Bulk wMaxPacketSize 0x0200 carries no extra transactions, so one 512-byte packet per interval.
  EXPECT_EQ(bulk->BytesPerInterval(), 512);
  EXPECT_FALSE(EndpointDescriptor::Parse(std::span(kConfiguration).subspan(60)));  // 6 bytes
}

}  // namespace
}  // namespace tvb::usbstack
