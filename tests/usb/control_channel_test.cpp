// ControlChannel on the scripted fake device: the vendor requests for host registers, GPIO
// and I2C as they reach the stack, parameter checks, options, speed and removal.
#include "usb/control_channel.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/pool.h"
#include "tests/usb/transport_fixture.h"

namespace tvb::testing {
namespace {

using usbstack::UrbFunction;
using Bytes = std::vector<std::uint8_t>;
using Trace = std::vector<std::string>;

class ControlChannelTest : public TransportFixture {
 protected:
  // Starts the fake device with `bcd_device` as its revision (0x0100 unless a test picks another),
  // then builds the channel on that started transport.
  void Open(std::uint16_t bcd_device = 0x0100) {
    Started(bcd_device);
    channel_ = std::make_unique<ControlChannel>(*transport_);
  }
  // The only request sent, checked to be a vendor request.
  FakeUsbDevice::Request Single() const {
    // A snapshot of every request the fake device has seen since its last clear.
    const std::vector<FakeUsbDevice::Request> requests = device_->Requests();
    EXPECT_EQ(requests.size(), 1u);
    // Returns an empty request when nothing was sent, so index 0 is never read on an empty list.
    if (requests.empty()) return {};
    EXPECT_EQ(requests[0].urb.header.function, UrbFunction::kVendorDevice);
    return requests[0];
  }

  std::unique_ptr<ControlChannel> channel_;
};

// I2C descriptors as the I2C layer builds them.
Bytes WriteDescriptor(std::uint8_t port, std::uint8_t address, Bytes sub, Bytes data) {
  // Layout: port, address, sub-address length, sub-address bytes, data length, data bytes. For
  // example, WriteDescriptor(2, 0x60, {}, {0x0B}) gives {2, 0x60, 0, 1, 0x0B}.
  Bytes descriptor = {port, address, static_cast<std::uint8_t>(sub.size())};
  descriptor.insert(descriptor.end(), sub.begin(), sub.end());
  descriptor.push_back(static_cast<std::uint8_t>(data.size()));
  descriptor.insert(descriptor.end(), data.begin(), data.end());
  return descriptor;
}

// Same layout, with `length` zero bytes as the data. The read's reply is written into those bytes.
Bytes ReadDescriptor(std::uint8_t port, std::uint8_t address, Bytes sub, std::uint8_t length) {
  return WriteDescriptor(port, address, std::move(sub), Bytes(length, 0));
}

// ---------------------------------------------------------------------------------------------
// Host registers and GPIO

TEST_F(ControlChannelTest, HostRegisterWritesCarryByteEnablesAndAPrivateCopy) {
  Open();
  // Byte enables with one low bit per byte sent: size 1 gives 0x1, size 3 gives 0x7, size 4 gives
  // 0xF.
  constexpr std::uint16_t kMasks[] = {0x1, 0x3, 0x7, 0xF};
  for (std::size_t size = 1; size <= 4; ++size) {
    // Cleared each round so Single sees only this size's request.
    device_->ClearRequests();
    const Bytes bytes = {0x68, 0x01, 0x02, 0x03};
    ASSERT_EQ(channel_->WriteHostRegister(0x074, std::span(bytes).first(size)), STATUS_SUCCESS);
    const FakeUsbDevice::Request request = Single();
    EXPECT_EQ(request.urb.request, 12);
    EXPECT_EQ(request.urb.value, kMasks[size - 1]);
    EXPECT_EQ(request.urb.index, 0x074);
    EXPECT_EQ(request.urb.transfer_flags, 0u);
    EXPECT_EQ(request.out_data, Bytes(bytes.begin(), bytes.begin() + size));
    // The transfer buffer is not the caller's array, so the channel sends a copy of its own.
    EXPECT_NE(request.urb.transfer_buffer, bytes.data());
  }
}

TEST_F(ControlChannelTest, HostRegisterReadFillsTheCallersBuffer) {
  Open();
  // What the fake device answers to the next IN vendor request.
  device_->vendor_in_data = {0x85, 0x00, 0x10, 0x00};
  std::array<std::uint8_t, 4> value{};
  ASSERT_EQ(channel_->ReadHostRegister(0x000, value), STATUS_SUCCESS);
  // The Describe fields are request, value, index and length. The read uses request 13, all four
  // byte enables (0x000f), and the register in the index.
  EXPECT_EQ(FakeUsbDevice::Describe(Single()), "vendor 13 0x000f 0x0000 4");
  EXPECT_EQ(Single().urb.transfer_flags, usbstack::kTransferDirectionIn);
  EXPECT_EQ(value, (std::array<std::uint8_t, 4>{0x85, 0x00, 0x10, 0x00}));
}

TEST_F(ControlChannelTest, HostRegisterSizeOutsideOneToFourIsRefused) {
  Open();
  // Both five bytes and zero bytes are refused, for reads and writes alike, before any request
  // reaches the device.
  std::array<std::uint8_t, 5> bytes{};
  EXPECT_EQ(channel_->ReadHostRegister(0x074, bytes), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(channel_->WriteHostRegister(0x074, bytes), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(channel_->ReadHostRegister(0x074, std::span(bytes).first(0)), STATUS_INVALID_PARAMETER);
  EXPECT_TRUE(device_->Trace().empty());
}

// `write` picks WriteGpio or ReadGpio, `bank` is passed through, and `line` is the expected
// Describe text.
struct GpioCase {
  bool write;
  bool bank;
  std::string line;
};

class ControlChannelGpioTest : public ControlChannelTest,
                               public ::testing::WithParamInterface<GpioCase> {};

TEST_P(ControlChannelGpioTest, CarriesTheDirectionMask) {
  Open();
  std::array<std::uint8_t, 4> levels = {0x05, 0x00, 0x00, 0x80};
  // The mask 0x12345678 splits into value 0x1234 and index 0x5678. Writes use requests 8 and 10,
  // reads 9 and 11, and `bank` picks the second of each pair.
  const NTSTATUS status = GetParam().write
                              ? channel_->WriteGpio(0x12345678, levels, GetParam().bank)
                              : channel_->ReadGpio(0x12345678, levels, GetParam().bank);
  ASSERT_EQ(status, STATUS_SUCCESS);
  EXPECT_EQ(FakeUsbDevice::Describe(Single()), GetParam().line);
  // Only writes carry the levels out to the device.
  if (GetParam().write) {
    EXPECT_EQ(Single().out_data, Bytes(levels.begin(), levels.end()));
  }
}

// The read request carries only bits 23..16 and 7..0 of the mask.
INSTANTIATE_TEST_SUITE_P(Requests, ControlChannelGpioTest,
                         ::testing::Values(GpioCase{true, false, "vendor 8 0x1234 0x5678 4"},
                                           GpioCase{true, true, "vendor 10 0x1234 0x5678 4"},
                                           GpioCase{false, false, "vendor 9 0x0034 0x0078 4"},
                                           GpioCase{false, true, "vendor 11 0x0034 0x0078 4"}));

// ---------------------------------------------------------------------------------------------
// I2C

struct I2cWordCase {
  // One case: the device revision, the sub-address bytes, read or write side, and the expected
  // value, index and request code.
  const char* name;
  std::uint16_t bcd;
  Bytes sub;
  bool read;
  std::uint16_t value;
  std::uint16_t index;
  std::uint8_t request;
};

class ControlChannelI2cWordTest : public ControlChannelTest,
                                  public ::testing::WithParamInterface<I2cWordCase> {};

TEST_P(ControlChannelI2cWordTest, BuildsTheControlWordForTheRevision) {
  const I2cWordCase& c = GetParam();
  Open(c.bcd);
  // Port 0, address 0x44 and four data bytes. The same descriptor is sent on the read side or the
  // write side as the case says.
  Bytes descriptor = WriteDescriptor(0, 0x44, c.sub, {0, 0, 0, 0});
  const NTSTATUS status =
      c.read ? channel_->I2cTransfer({}, descriptor) : channel_->I2cTransfer(descriptor, {});
  ASSERT_EQ(status, STATUS_SUCCESS);
  const FakeUsbDevice::Request request = Single();
  EXPECT_EQ(request.urb.request, c.request);
  EXPECT_EQ(request.urb.value, c.value);
  EXPECT_EQ(request.urb.index, c.index);
  // The length counts only the four data bytes, not the descriptor header.
  EXPECT_EQ(request.urb.transfer_buffer_length, 4u);
}

// The high byte of the value is the address shifted left one (0x44 gives 0x88). The sub-address
// sits little-endian in the index ({0x00, 0x08} gives 0x0800). On port 0 a write is request 0 and
// a read request 4.
INSTANTIATE_TEST_SUITE_P(
    Words, ControlChannelI2cWordTest,
    ::testing::Values(
        I2cWordCase{"LaterPartTwoByteSubAddress", 0x0100, {0x00, 0x08}, false, 0x8819, 0x0800, 0},
        I2cWordCase{
            "RevisionZeroTwoByteSubAddress", 0x0000, {0x00, 0x08}, false, 0x881B, 0x0800, 0},
        I2cWordCase{"RevisionZeroWriteOneByteSubAddress", 0x0000, {0x10}, false, 0x8815, 0x0010, 0},
        I2cWordCase{"RevisionZeroReadOneByteSubAddress", 0x0000, {0x10}, true, 0x8817, 0x0010, 4},
        I2cWordCase{"LaterPartReadWithoutSubAddress", 0x0100, {}, true, 0x8811, 0x0000, 4}),
    [](const ::testing::TestParamInfo<I2cWordCase>& param) { return param.param.name; });

// With both descriptors given, the write goes out first as its own request.
TEST_F(ControlChannelTest, WriteThenReadAreTwoRequestsAndTheReadLandsInTheDescriptor) {
  Open();
  device_->vendor_in_data = {0x12, 0x34};
  Bytes write = WriteDescriptor(2, 0x60, {}, {0x0B});
  Bytes read = ReadDescriptor(2, 0x60, {}, 2);
  ASSERT_EQ(channel_->I2cTransfer(write, read), STATUS_SUCCESS);
  // On port 2 the write is request 2 with one byte out and the read request 6 with two bytes in.
  // Both carry value 0xc011, whose high byte is 0x60 shifted left one.
  EXPECT_EQ(device_->Trace(), (Trace{"vendor 2 0xc011 0x0000 1", "vendor 6 0xc011 0x0000 2"}));
  EXPECT_EQ(device_->Requests()[0].out_data, Bytes{0x0B});
  // The reply follows the read descriptor's header, in place of its two zero data bytes.
  EXPECT_EQ(read, (Bytes{2, 0x60, 0, 2, 0x12, 0x34}));
}

TEST_F(ControlChannelTest, FailedWriteIsNotFollowedByTheRead) {
  Open(0x0100);
  // Every vendor request to the fake device now fails with this status.
  Fail(UrbFunction::kVendorDevice, STATUS_UNSUCCESSFUL);
  Bytes write = WriteDescriptor(1, 0x60, {0x01}, {0x0B});
  Bytes read = ReadDescriptor(1, 0x60, {}, 2);
  EXPECT_EQ(channel_->I2cTransfer(write, read), STATUS_UNSUCCESSFUL);
  // Four attempts of the write, none of the read.
  EXPECT_EQ(device_->Trace(), Trace(4, "vendor 1 0xc015 0x0001 1"));
}

// Each descriptor is refused on either side, and so is a call with both sides empty, and nothing
// at all reaches the device.
TEST_F(ControlChannelTest, MalformedDescriptorsSendNothing) {
  Open();
  const std::vector<Bytes> malformed = {
      {3, 0x60, 0, 1, 0xAA},           // port 3
      {0, 0x60, 3, 1, 2, 3, 1, 0xAA},  // three sub-address bytes
      {0, 0x60, 1, 0x10, 4, 0xAA},     // four data bytes announced, one there
      {0, 0x60, 2, 0x10},              // cut inside the sub-address
      {0, 0x60},                       // no sub-address length
  };
  // Copied per round because the read side is written into (see the reply landing in `read`
  // above).
  for (Bytes descriptor : malformed) {
    EXPECT_EQ(channel_->I2cTransfer(descriptor, {}), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(channel_->I2cTransfer({}, descriptor), STATUS_INVALID_PARAMETER);
  }
  EXPECT_EQ(channel_->I2cTransfer({}, {}), STATUS_INVALID_PARAMETER);
  EXPECT_TRUE(device_->Trace().empty());
}

// The two values passed to SetI2cOptions and the value word expected on the next transfer.
struct OptionCase {
  std::uint8_t x;
  std::uint8_t y;
  std::uint16_t value;
};

class ControlChannelOptionTest : public ControlChannelTest,
                                 public ::testing::WithParamInterface<OptionCase> {};

TEST_P(ControlChannelOptionTest, SetsNoStopAndContinuation) {
  Open(0x0100);
  // The options take effect on the following transfer.
  ASSERT_EQ(channel_->SetI2cOptions(GetParam().x, GetParam().y), STATUS_SUCCESS);
  Bytes write = WriteDescriptor(2, 0x60, {}, {0x00});
  ASSERT_EQ(channel_->I2cTransfer(write, {}), STATUS_SUCCESS);
  EXPECT_EQ(Single().urb.value, GetParam().value);
}

// In these cases x 0 adds 0x40 and y 0 adds 0x02 to 0xC011. A pair outside 0 and 1, such as 2 and
// 0, adds neither.
INSTANTIATE_TEST_SUITE_P(Pairs, ControlChannelOptionTest,
                         ::testing::Values(OptionCase{1, 0, 0xC013},    // NoStop
                                           OptionCase{0, 0, 0xC053},    // both
                                           OptionCase{0, 1, 0xC051},    // Continuation
                                           OptionCase{1, 1, 0xC011},    // neither
                                           OptionCase{2, 0, 0xC011}));  // any other pair

TEST_F(ControlChannelTest, RevisionZeroIgnoresTheOptions) {
  Open(0x0000);
  ASSERT_EQ(channel_->SetI2cOptions(0, 0), STATUS_SUCCESS);
  Bytes write = WriteDescriptor(2, 0x60, {}, {0x00});
  ASSERT_EQ(channel_->I2cTransfer(write, {}), STATUS_SUCCESS);
  // On revision 0x0100 the same options would give 0xC053.
  EXPECT_EQ(Single().urb.value, 0xC013);
}

// The revision, the speed asked for, and the speed the channel keeps and sends.
struct SpeedCase {
  std::uint16_t bcd;
  std::uint8_t requested;
  std::uint8_t applied;
};

class ControlChannelSpeedTest : public ControlChannelTest,
                                public ::testing::WithParamInterface<SpeedCase> {};

// On revision zero a requested 3 becomes 0, while other codes and any code on 0x0100 are kept. The
// kept code shows in bits 4 and 5 of the next value word.
TEST_P(ControlChannelSpeedTest, RevisionZeroHasNoSpeedThree) {
  Open(GetParam().bcd);
  EXPECT_EQ(channel_->I2cSpeed(), ControlChannel::kDefaultI2cSpeed);
  channel_->SetI2cSpeed(GetParam().requested);
  EXPECT_EQ(channel_->I2cSpeed(), GetParam().applied);
  Bytes write = WriteDescriptor(2, 0x60, {}, {0x00});
  ASSERT_EQ(channel_->I2cTransfer(write, {}), STATUS_SUCCESS);
  EXPECT_EQ((Single().urb.value >> 4) & 0x3, GetParam().applied);
}

INSTANTIATE_TEST_SUITE_P(Codes, ControlChannelSpeedTest,
                         ::testing::Values(SpeedCase{0x0000, 3, 0}, SpeedCase{0x0000, 2, 2},
                                           SpeedCase{0x0100, 3, 3}, SpeedCase{0x0100, 0, 0}));

// ---------------------------------------------------------------------------------------------
// Removal, allocation failure, alternate settings

using ChannelOperation = std::function<NTSTATUS(ControlChannel&)>;

// One call of each request kind, each of which succeeds on a working device. The allocation test
// below relies on that success once no fault is hit.
std::vector<ChannelOperation> EveryRequestKind() {
  return {
      [](ControlChannel& c) {
        const std::array<std::uint8_t, 4> bytes{};
        return c.WriteHostRegister(0x74, bytes);
      },
      [](ControlChannel& c) {
        std::array<std::uint8_t, 4> bytes{};
        return c.ReadHostRegister(0x74, bytes);
      },
      [](ControlChannel& c) {
        const std::array<std::uint8_t, 4> bytes{};
        return c.WriteGpio(0x1, bytes, false);
      },
      [](ControlChannel& c) {
        std::array<std::uint8_t, 4> bytes{};
        return c.ReadGpio(0x1, bytes, false);
      },
      [](ControlChannel& c) {
        Bytes write = WriteDescriptor(2, 0x60, {}, {0x00});
        return c.I2cTransfer(write, {});
      },
      [](ControlChannel& c) {
        Bytes read = ReadDescriptor(2, 0x60, {}, 1);
        return c.I2cTransfer({}, read);
      },
  };
}

// After MarkGone every kind fails as not connected and none of them sends a request.
TEST_F(ControlChannelTest, AfterRemovalEveryRequestFailsWithoutTraffic) {
  Open();
  transport_->MarkGone();
  for (const ChannelOperation& operation : EveryRequestKind()) {
    EXPECT_EQ(operation(*channel_), STATUS_DEVICE_NOT_CONNECTED);
  }
  EXPECT_TRUE(device_->Trace().empty());
}

// For each kind, fails allocation n for n = 1, 2 and so on. An operation making two allocations
// fails for n = 1 and 2, then succeeds at n = 3, which ends its loop.
TEST_F(ControlChannelTest, AllocationFailuresSendNothingAndLeakNothing) {
  Open();
  const std::size_t outstanding = Pool::Outstanding();
  for (const ChannelOperation& operation : EveryRequestKind()) {
    for (std::uint64_t n = 1;; ++n) {
      device_->ClearRequests();
      // Reset before arming the fault, so Attempts counts only this call's allocations.
      Pool::ResetFaults();
      Pool::FailNth(n);
      const NTSTATUS status = operation(*channel_);
      const std::uint64_t attempts = Pool::Attempts();
      // Reset again so the armed fault cannot reach the checks or the next operation.
      Pool::ResetFaults();
      // Every run, failed or not, must leave the outstanding allocation count where it started.
      EXPECT_EQ(Pool::Outstanding(), outstanding);
      // The failure was never reached, so the call ran untouched and must have succeeded.
      if (n > attempts) {
        EXPECT_EQ(status, STATUS_SUCCESS);
        break;
      }
      EXPECT_EQ(status, STATUS_INSUFFICIENT_RESOURCES) << "allocation " << n;
      EXPECT_TRUE(device_->Trace().empty()) << "allocation " << n;
    }
  }
}

TEST_F(ControlChannelTest, ForwardsAlternateSettings) {
  Open();
  // The setting is passed straight to the stack, showing in the trace as one select-interface.
  EXPECT_EQ(channel_->SelectAlternateSetting(InterfaceEntry{kEntryVideo}, 1), STATUS_SUCCESS);
  EXPECT_EQ(device_->Trace(), (Trace{"select-interface 2/1"}));
}

}  // namespace
}  // namespace tvb::testing
