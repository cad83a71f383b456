// The request blocks as the USB stack receives them: sizes in its layout, flags and fields.
#include "usb/urb_builder.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace tvb {
namespace {

using usbstack::IsoPacketDescriptor;
using usbstack::PipeInformation;
using usbstack::PipeType;
using usbstack::Urb;
using usbstack::UrbFunction;

// Builds a pipe with the fixed handle 0x4242, which the bulk test checks reaches the URB.
PipeInformation Pipe(PipeType type, std::uint8_t address, std::uint16_t packet) {
  PipeInformation pipe;
  pipe.pipe_type = type;
  pipe.endpoint_address = address;
  pipe.maximum_packet_size = packet;
  pipe.pipe_handle = 0x4242;
  return pipe;
}

// The VendorRequest fields map to request, value, index, length and direction. Only an IN request
// sets kTransferDirectionIn, and the reserved bits stay zero.
TEST(UrbBuilderTest, VendorRequestIs136BytesWithTheBlockFields) {
  std::array<std::uint8_t, 4> data{};
  Urb urb;
  BuildVendorRequest(urb, VendorRequest{13, 0x000F, 0x0074, 4, true, data.data()});
  EXPECT_EQ(urb.header.length, 136);
  EXPECT_EQ(urb.header.function, UrbFunction::kVendorDevice);
  EXPECT_EQ(urb.transfer_flags, usbstack::kTransferDirectionIn);
  EXPECT_EQ(urb.transfer_buffer_length, 4u);
  EXPECT_EQ(urb.transfer_buffer, data.data());
  EXPECT_EQ(urb.request, 13);
  EXPECT_EQ(urb.value, 0x000F);
  EXPECT_EQ(urb.index, 0x0074);
  EXPECT_EQ(urb.reserved_bits, 0);

  BuildVendorRequest(urb, VendorRequest{12, 0x1, 0x18, 1, false, data.data()});
  EXPECT_EQ(urb.transfer_flags, 0u);
}

// Flags are 3 for IN endpoint 0x82 and 2 for OUT endpoint 0x02. The endpoint address's top bit
// alone decides the direction bit, while the bit 2 is set for both.
TEST(UrbBuilderTest, BulkTransferIs128BytesShortOkAndDirectionFromTheEndpoint) {
  std::vector<std::uint8_t> buffer(4096);
  Urb urb;
  BuildBulkTransfer(urb, Pipe(PipeType::kBulk, 0x82, 512), buffer);
  EXPECT_EQ(urb.header.length, 128);
  EXPECT_EQ(urb.header.function, UrbFunction::kBulkOrInterruptTransfer);
  EXPECT_EQ(urb.pipe_handle, 0x4242u);
  EXPECT_EQ(urb.transfer_flags, 3u);
  EXPECT_EQ(urb.transfer_buffer_length, 4096u);

  BuildBulkTransfer(urb, Pipe(PipeType::kBulk, 0x02, 512), buffer);
  EXPECT_EQ(urb.transfer_flags, 2u);
}

// The descriptors start as 9, 9, -1 so the test shows the builder overwrites offset, length and
// status. Here 80 packets of 3072 give 245760 bytes, at offsets 0, 3072, 6144 and so on.
TEST(UrbBuilderTest, IsochTransferLaysPacketsBackToBack) {
  std::vector<std::uint8_t> buffer(80 * 3072);
  std::vector<IsoPacketDescriptor> packets(80, IsoPacketDescriptor{9, 9, -1});
  Urb urb;
  BuildIsochTransfer(urb, Pipe(PipeType::kIsochronous, 0x84, 3072), buffer.data(), packets);
  EXPECT_EQ(urb.header.length, 1112);
  EXPECT_EQ(urb.header.function, UrbFunction::kIsochTransfer);
  EXPECT_EQ(urb.header.status, 0);
  EXPECT_EQ(urb.transfer_flags, 7u);
  EXPECT_EQ(urb.transfer_buffer_length, 245760u);
  EXPECT_EQ(urb.start_frame, 0u);
  ASSERT_EQ(urb.iso_packets.size(), 80u);
  EXPECT_EQ(urb.iso_packets.data(), packets.data());
  for (std::uint32_t k = 0; k < 80; ++k) {
    EXPECT_EQ(packets[k].offset, k * 3072);
    EXPECT_EQ(packets[k].length, 3072u);
    EXPECT_EQ(packets[k].status, 0);
  }
}

// The header grows by 24 bytes per endpoint. For example, 3 endpoints give 56 + 72 = 128 bytes,
// with an interface block of 24 + 72 = 96. The handles and transfer sizes the stack fills in start
// at zero.
TEST(UrbBuilderTest, SelectInterfaceCarriesRoomForEveryEndpoint) {
  for (const std::uint8_t endpoints : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{3}}) {
    Urb urb;
    BuildSelectInterface(urb, 0xC0001, 2, 1, endpoints);
    EXPECT_EQ(urb.header.length, 56 + 24 * endpoints);
    EXPECT_EQ(urb.header.function, UrbFunction::kSelectInterface);
    EXPECT_EQ(urb.configuration_handle, 0xC0001u);
    ASSERT_EQ(urb.interfaces.size(), 1u);
    EXPECT_EQ(urb.interfaces[0].length, 24 + 24 * endpoints);
    EXPECT_EQ(urb.interfaces[0].interface_number, 2);
    EXPECT_EQ(urb.interfaces[0].alternate_setting, 1);
    EXPECT_EQ(urb.interfaces[0].interface_handle, 0u);
    ASSERT_EQ(urb.interfaces[0].pipes.size(), endpoints);
    for (const usbstack::PipeInformation& pipe : urb.interfaces[0].pipes) {
      EXPECT_EQ(pipe.pipe_handle, 0u);
      EXPECT_EQ(pipe.maximum_transfer_size, 0u);
    }
  }
}

// The status request puts the endpoint address in index and uses a 2-byte buffer. A pipe request
// is 40 bytes and carries only the handle.
TEST(UrbBuilderTest, EndpointStatusNamesTheEndpointAndPipeRequestsTheHandle) {
  std::array<std::uint8_t, 2> word{};
  Urb urb;
  BuildEndpointStatusRequest(urb, 0x82, word);
  EXPECT_EQ(urb.header.length, 136);
  EXPECT_EQ(urb.header.function, UrbFunction::kGetStatusFromEndpoint);
  EXPECT_EQ(urb.index, 0x82);
  EXPECT_EQ(urb.transfer_buffer_length, 2u);

  BuildPipeRequest(urb, UrbFunction::kAbortPipe, 0x77);
  EXPECT_EQ(urb.header.length, 40);
  EXPECT_EQ(urb.pipe_handle, 0x77u);
}

}  // namespace
}  // namespace tvb
