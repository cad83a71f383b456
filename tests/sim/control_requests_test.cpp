// Standard requests through the virtual bridge: descriptors, configuration and interface
// selection, endpoint status, pipe and port requests, malformed requests.
#include <gtest/gtest.h>

#include "platform/usbstack/usb_descriptors.h"
#include "platform/usbstack/usbd_configuration.h"
#include "tests/sim/bridge_fixture.h"

namespace tvb::sim::testing {
namespace {

using usbstack::kDescriptorConfiguration;
using usbstack::kDescriptorDevice;
using usbstack::kDescriptorString;
using usbstack::UrbFunction;

using ControlRequestsTest = BridgeTest;

// The reply is the requested length or the descriptor's size, whichever is smaller. A 9-byte
// configuration request returns only the header, while 272 returns the whole configuration, so the
// whole configuration is at most 272 bytes. String descriptor 0 is 4 bytes long.
TEST_F(ControlRequestsTest, DescriptorsComeWholeOrAsTheirFirstBytes) {
  const std::size_t total = bridge_.descriptors().Configuration(0).size();
  struct Case {
    std::uint8_t type;
    std::uint8_t index;
    std::uint32_t length;
    std::size_t expected;
  };
  const Case cases[] = {
      {kDescriptorDevice, 0, 18, 18},
      {kDescriptorDevice, 0, 8, 8},
      {kDescriptorConfiguration, 0, 9, 9},
      {kDescriptorConfiguration, 0, 272, total},  // the driver's first read
      {kDescriptorString, 0, 255, 4},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(host_.GetDescriptor(c.type, c.index, 0, c.length, bytes), STATUS_SUCCESS);
    EXPECT_EQ(bytes.size(), c.expected) << "type " << int{c.type} << " length " << c.length;
  }
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(host_.GetDescriptor(kDescriptorConfiguration, 0, 0, 272, bytes), STATUS_SUCCESS);
  EXPECT_TRUE(
      std::equal(bytes.begin(), bytes.end(), bridge_.descriptors().Configuration(0).begin()));
}

// The driver first reads 4 bytes and then asks again with bLength (head[0]) as the length. 0x0409
// is the US English language ID. whole[2] is the first UTF-16 character, which follows the two
// header bytes.
TEST_F(ControlRequestsTest, SerialNumberReadsAsTheDriverReadsIt) {
  const std::uint8_t index = bridge_.descriptors().serial_number_index();
  std::vector<std::uint8_t> head;
  ASSERT_EQ(host_.GetDescriptor(kDescriptorString, index, 0x0409, 4, head), STATUS_SUCCESS);
  ASSERT_EQ(head.size(), 4u);
  std::vector<std::uint8_t> whole;
  ASSERT_EQ(host_.GetDescriptor(kDescriptorString, index, 0x0409, head[0], whole), STATUS_SUCCESS);
  EXPECT_EQ(whole.size(), head[0]);
  EXPECT_EQ(whole[2], 'K');
}

// A missing configuration, string or descriptor type stalls and reaches the host as
// STATUS_UNSUCCESSFUL. The trace records the request with its status name and code.
TEST_F(ControlRequestsTest, MissingDescriptorsStall) {
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(host_.GetDescriptor(kDescriptorConfiguration, 1, 0, 9, bytes), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(host_.GetDescriptor(kDescriptorString, 42, 0x0409, 4, bytes), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(host_.GetDescriptor(6, 0, 0, 10, bytes), STATUS_UNSUCCESSFUL);  // no qualifier
  EXPECT_EQ(bridge_.trace().Lines().back(),
            "get-descriptor type=6 index=0 len=10 -> STATUS_UNSUCCESSFUL (0xC0000001)");
}

// After configuration 0 every one of the six vendor-class interfaces is in setting 0 with one open
// pipe. Video on 0x82 is isochronous with packet size 0 until an alternate setting gives it
// bandwidth; 0x84 is bulk with 512-byte packets.
TEST_F(ControlRequestsTest, SelectConfigurationFillsHandlesAndPipes) {
  Configure();
  EXPECT_NE(host_.configuration_handle(), 0u);
  EXPECT_EQ(bridge_.configuration().CurrentConfiguration(), 0u);
  const auto& interfaces = host_.interfaces();
  ASSERT_EQ(interfaces.size(), 6u);
  for (const auto& interface : interfaces) {
    EXPECT_NE(interface.interface_handle, 0u);
    EXPECT_EQ(interface.klass, 0xFF);
    ASSERT_EQ(interface.pipes.size(), 1u);
    EXPECT_NE(interface.pipes[0].pipe_handle, 0u);
    EXPECT_EQ(bridge_.configuration().AlternateSetting(interface.interface_number), 0);
  }
  const auto video = host_.Pipe(0x82);
  ASSERT_TRUE(video);
  EXPECT_EQ(video->pipe_type, usbstack::PipeType::kIsochronous);
  EXPECT_EQ(video->maximum_packet_size, 0);  // setting 0: no bandwidth
  const auto vbi = host_.Pipe(0x84);
  ASSERT_TRUE(vbi);
  EXPECT_EQ(vbi->pipe_type, usbstack::PipeType::kBulk);
  EXPECT_EQ(vbi->maximum_packet_size, 512);
  EXPECT_EQ(vbi->maximum_transfer_size, usbstack::kDefaultMaximumTransferSize);
  EXPECT_EQ(bridge_.trace().Lines().back(), "select-config 0");
}

// Selecting setting 3 on interface 4 replaces the pipe for 0x82 with a new handle and a 3072-byte
// packet. The old handle is no longer accepted.
TEST_F(ControlRequestsTest, SelectInterfaceOpensTheSettingsPipes) {
  Configure();
  const auto old_pipe = host_.Pipe(0x82)->pipe_handle;
  SelectSetting(4, 3);
  const auto video = host_.Pipe(0x82);
  EXPECT_EQ(video->maximum_packet_size, 3072);
  EXPECT_NE(video->pipe_handle, old_pipe);
  EXPECT_EQ(bridge_.configuration().AlternateSetting(4), 3);
  EXPECT_EQ(bridge_.trace().Lines().back(), "select-interface if=4 alt=3");
  // The old pipe is gone.
  EXPECT_EQ(host_.PipeRequest(UrbFunction::kAbortPipe, old_pipe), STATUS_INVALID_PARAMETER);
}

// Each request is built with lengths for the given number of endpoints. A setting needing one
// endpoint sent with lengths for two, or zero, is refused like an unknown setting or interface. No
// refusal changes interface 4 from setting 0.
TEST_F(ControlRequestsTest, MalformedInterfaceSelectionsAreRefused) {
  Configure();
  struct Case {
    std::uint8_t interface;
    std::uint8_t setting;
    std::size_t endpoints;  // what the request's lengths are built for
  };
  const Case cases[] = {
      {4, 7, 1},  // no such setting
      {9, 0, 1},  // no such interface
      {4, 3, 2},  // lengths for the wrong number of endpoints
      {4, 3, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host_.SelectInterface(c.interface, c.setting, c.endpoints), STATUS_INVALID_PARAMETER)
        << "interface " << int{c.interface} << " setting " << int{c.setting};
  }
  EXPECT_EQ(bridge_.configuration().AlternateSetting(4), 0);
}

// Interface selection needs an existing configuration handle, and each new configuration selection
// replaces that handle.
TEST_F(ControlRequestsTest, SelectInterfaceNeedsTheCurrentConfigurationHandle) {
  EXPECT_EQ(host_.SelectInterface(4, 3, 1), STATUS_INVALID_PARAMETER);  // not configured
  Configure();
  const auto handle = host_.configuration_handle();
  Configure();  // a new selection hands out a new handle
  EXPECT_NE(host_.configuration_handle(), handle);
}

// wIndex is read as an endpoint address: 0x00 is the control endpoint and 0x84 the bulk IN
// endpoint. Addresses 0x01 and 0x02 name OUT endpoints the bridge lacks.
TEST_F(ControlRequestsTest, EndpointStatusTakesAnEndpointAddress) {
  Configure();
  std::uint16_t status = 0xFFFF;
  EXPECT_EQ(host_.EndpointStatus(0x00, status), STATUS_SUCCESS);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(host_.EndpointStatus(0x84, status), STATUS_SUCCESS);
  // The bridge has no OUT endpoint 1 or 2: a pipe index given as wIndex stalls.
  EXPECT_EQ(host_.EndpointStatus(0x01, status), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(host_.EndpointStatus(0x02, status), STATUS_UNSUCCESSFUL);
}

// The trace shows the bits: enabled plus connected reads 0x3, connected alone reads 0x2. A reset
// enables a connected port again but fails when no connection bit is set. Only host requests are
// traced, so bridge_.PortStatus() adds no line.
TEST_F(ControlRequestsTest, PortStatusAndReset) {
  std::uint32_t bits = 0;
  EXPECT_EQ(host_.PortStatus(bits), STATUS_SUCCESS);
  EXPECT_EQ(bits, usbstack::kUsbdPortEnabled | usbstack::kUsbdPortConnected);
  bridge_.SetPortStatus(usbstack::kUsbdPortConnected);
  EXPECT_EQ(host_.PortStatus(bits), STATUS_SUCCESS);
  EXPECT_EQ(bits, usbstack::kUsbdPortConnected);
  EXPECT_EQ(host_.ResetPort(), STATUS_SUCCESS);
  EXPECT_EQ(bridge_.PortStatus(), usbstack::kUsbdPortEnabled | usbstack::kUsbdPortConnected);
  bridge_.SetPortStatus(0);
  EXPECT_EQ(host_.ResetPort(), STATUS_UNSUCCESSFUL);  // nothing connected
  EXPECT_EQ(bridge_.trace().LinesStartingWith("port-"),
            (std::vector<std::string>{"port-status -> 0x3", "port-status -> 0x2", "port-reset",
                                      "port-reset -> STATUS_UNSUCCESSFUL (0xC0000001)"}));
}

// Three refusals are tested: a URB function the bridge does not handle (0x0008 in the trace) with
// its URB status set, an unknown internal ioctl, and an IRP with one stack location. All three
// return STATUS_INVALID_PARAMETER, and the trace holds one line for each, in order.
TEST_F(ControlRequestsTest, RequestsTheBridgeDoesNotKnowAreRefused) {
  auto transfer = host_.NewTransfer();
  transfer->urb.header.function = UrbFunction::kControlTransfer;
  EXPECT_EQ(host_.Send(*transfer), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(transfer->urb.header.status, usbstack::kUsbdStatusInvalidUrbFunction);
  EXPECT_EQ(host_.Send(*transfer, 0x00220099), STATUS_INVALID_PARAMETER);

  // An IRP too shallow for the bridge's stack.
  usbstack::Irp shallow(1);
  shallow.SetNextInternalControl(usbstack::kIoctlInternalUsbSubmitUrb, &transfer->urb, nullptr);
  EXPECT_EQ(bridge_.CallDriver(shallow), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(bridge_.trace().Lines(),
            (std::vector<std::string>{
                "urb function=0x0008 -> STATUS_INVALID_PARAMETER (0xC000000D)",
                "ioctl 0x00220099 -> STATUS_INVALID_PARAMETER (0xC000000D)",
                "bad-irp stack=1 major=0x0F -> STATUS_INVALID_PARAMETER (0xC000000D)"}));
}

// A vendor URB whose header length is not the one the bridge accepts for that function is refused
// before any request is made.
TEST_F(ControlRequestsTest, VendorRequestWithAWrongUrbLengthIsRefused) {
  auto transfer = host_.NewTransfer();
  transfer->urb.header.function = UrbFunction::kVendorDevice;
  transfer->urb.header.length = 128;
  EXPECT_EQ(host_.Send(*transfer), STATUS_INVALID_PARAMETER);
}

}  // namespace
}  // namespace tvb::sim::testing
