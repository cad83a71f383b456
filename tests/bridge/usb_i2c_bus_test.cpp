// I2C ports on the bridge's USB I2C bus: the request each transfer becomes, the descriptor
// limits, the device-wide lock, the options and the reference count shared by the ports.
#include "bridge/usb_i2c_bus.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "sim/memory_i2c_slave.h"
#include "tests/bridge/i2c_test_rig.h"

namespace tvb {
namespace {

using testing::Lines;

class UsbI2cBusTest : public testing::I2cRig {};

// LockWitness records, at each start condition, whether the test thread held the I2C lock, so
// every message of both transfers is checked.
TEST_F(UsbI2cBusTest, PortTransfersReachTheSlaveUnderTheI2cLock) {
  auto& slave =
      bridge_.i2c(2).Attach(0x30, std::make_unique<testing::LockWitness>(fabric_.I2cLock));
  const std::uint8_t sub[] = {0x10};
  const std::uint8_t data[] = {0xA1, 0xA2, 0xA3};
  std::uint8_t back[3] = {};

  EXPECT_TRUE(port(2).Write(0x30, 1, sub, 3, data));
  EXPECT_TRUE(port(2).Read(0x30, 1, sub, 3, back));

  EXPECT_EQ(I2c(), (Lines{"i2c.w port=2 addr=0x30 sub=[10] [A1 A2 A3]",
                          "i2c.r port=2 addr=0x30 sub=[10] len=3 -> [A1 A2 A3]"}));
  // The bytes read back must match the slave's memory at sub-address 0x10, where the write put
  // them.
  EXPECT_EQ(std::vector<std::uint8_t>(back, back + 3), slave.Bytes(0x10, 3));
  // The read's sub-address is written in a message of its own, then the data read.
  EXPECT_EQ(slave.held(), (std::vector<bool>{true, true, true}));
}

// A zero-length transfer succeeds without making any request; Requests() leaves out only sleep
// lines, so any bus traffic would show.
TEST_F(UsbI2cBusTest, EmptyTransfersSendNothing) {
  const std::uint8_t sub[] = {0x10};
  std::uint8_t buffer[1] = {};
  EXPECT_TRUE(port(1).Write(0x30, 1, sub, 0, buffer));
  EXPECT_TRUE(port(1).Read(0x30, 1, sub, 0, buffer));
  EXPECT_EQ(Requests(), Lines{});
}

// Nothing is attached at 0x31 on port 1, so no slave acknowledges and both directions return
// false.
TEST_F(UsbI2cBusTest, UnacknowledgedTransferFails) {
  const std::uint8_t data[] = {1};
  std::uint8_t buffer[1] = {};
  EXPECT_FALSE(port(1).Write(0x31, 0, nullptr, 1, data));
  EXPECT_FALSE(port(1).Read(0x31, 0, nullptr, 1, buffer));
}

// Whether a transfer of this sub-address length and data length is expected to go out; sent cases
// give one write line and one read line, refused ones none.
struct LimitCase {
  std::uint8_t sub_address_length;
  std::uint32_t length;
  bool sent;
};

class UsbI2cBusLimitTest : public testing::I2cRig,
                           public ::testing::WithParamInterface<LimitCase> {};

// The descriptor (4 bytes besides sub-address and data) must fit 256 bytes, and the data
// length one byte; anything larger fails before a request is made.
TEST_P(UsbI2cBusLimitTest, DescriptorMustFitItsArea) {
  const LimitCase& limit = GetParam();
  bridge_.i2c(0).Attach(0x50, std::make_unique<sim::MemoryI2cSlave>(limit.sub_address_length));
  const std::uint8_t sub[3] = {0, 0, 0};
  std::vector<std::uint8_t> data(limit.length, 0x5A);

  EXPECT_EQ(port(0).Write(0x50, limit.sub_address_length, sub, limit.length, data.data()),
            limit.sent);
  EXPECT_EQ(port(0).Read(0x50, limit.sub_address_length, sub, limit.length, data.data()),
            limit.sent);
  EXPECT_EQ(I2c().size(), limit.sent ? 2u : 0u);
}

// 4 + 0 + 252 is exactly 256 and fits, while 253 makes 257; with 2 sub-address bytes, 250 fills
// the area and 251 overflows; 4 + 1 + 255 is 260.
INSTANTIATE_TEST_SUITE_P(Limits, UsbI2cBusLimitTest,
                         ::testing::Values(LimitCase{0, 252, true}, LimitCase{0, 253, false},
                                           LimitCase{2, 250, true}, LimitCase{2, 251, false},
                                           LimitCase{1, 255, false}, LimitCase{0, 256, false},
                                           LimitCase{3, 1, false}));

// Outstanding() unchanged after a write shows the descriptor area was freed; FailNth(1) then fails
// the next allocation, so the second write returns false and only the first write's line appears.
TEST_F(UsbI2cBusTest, DescriptorAreaIsFreedAndItsAllocationFailureSendsNothing) {
  bridge_.i2c(1).Attach(0x30, std::make_unique<sim::MemoryI2cSlave>(0));
  const std::uint8_t data[] = {7};
  const std::size_t outstanding = Pool::Outstanding();
  EXPECT_TRUE(port(1).Write(0x30, 0, nullptr, 1, data));
  EXPECT_EQ(Pool::Outstanding(), outstanding);

  Pool::ResetFaults();
  Pool::FailNth(1);
  EXPECT_FALSE(port(1).Write(0x30, 0, nullptr, 1, data));
  Pool::ResetFaults();
  EXPECT_EQ(I2c().size(), 1u);
}

struct OptionCase {
  std::uint8_t x;
  std::uint8_t y;
  const char* flags;
};

class I2cPortOptionTest : public testing::I2cRig,
                          public ::testing::WithParamInterface<OptionCase> {};

// A zero x adds cont and a zero y adds nostop, except the pair (2, 0), which adds neither flag.
TEST_P(I2cPortOptionTest, OptionsReachTheNextRequest) {
  bridge_.i2c(1).Attach(0x30, std::make_unique<sim::MemoryI2cSlave>(0));
  const std::uint8_t data[] = {7};
  EXPECT_EQ(port(1).SetTransferOptions(GetParam().x, GetParam().y), STATUS_SUCCESS);
  port(1).Write(0x30, 0, nullptr, 1, data);
  EXPECT_EQ(I2c(), Lines{std::string("i2c.w port=1 addr=0x30 sub=[] [07]") + GetParam().flags});
  // Sets back the pair (1, 1), which adds no flags.
  port(1).SetTransferOptions(1, 1);
}

INSTANTIATE_TEST_SUITE_P(Pairs, I2cPortOptionTest,
                         ::testing::Values(OptionCase{1, 0, " nostop"},
                                           OptionCase{0, 0, " nostop cont"},
                                           OptionCase{0, 1, " cont"}, OptionCase{1, 1, ""},
                                           OptionCase{2, 0, ""}));

// These device-only calls on a port return true, leave the buffer's 0xEE untouched and send no
// request.
TEST_F(UsbI2cBusTest, DeviceOnlySlotsOfAPortDoNothing) {
  std::uint8_t buffer[2] = {0xEE, 0xEE};
  EXPECT_TRUE(port(1).DeviceRead(0x60, 2, buffer));
  EXPECT_TRUE(port(1).DeviceWrite(0x60, 2, buffer));
  EXPECT_TRUE(port(1).DeviceReadRegister(0x60, 1, buffer, 1, buffer));
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_EQ(Requests(), Lines{});
}

// The bus lives as long as anything holds a reference: the creator, a port or a device (a
// device's reference goes through its port to the bus).
TEST(UsbI2cBusReferenceTest, BusIsFreedByTheLastRelease) {
  // Makes this thread take part in virtual time before the bridge's bus thread waits without a
  // time-out.
  testing::JoinVirtualTime();
  sim::VirtualBridge bridge;
  UsbTransport transport(bridge, 0);
  ControlChannel channel(transport);
  I2cFabric fabric;
  BoardFacts board;
  GpioPins pins(channel, {});
  GpioI2cBus gpio_bus(pins, fabric.I2cLock);
  const std::size_t outstanding = Pool::Outstanding();

  UsbI2cBus* bus = UsbI2cBus::Create(channel);
  ASSERT_NE(bus, nullptr);
  // Create makes exactly one pool allocation, the bus itself.
  EXPECT_EQ(Pool::Outstanding(), outstanding + 1);
  auto port = std::make_unique<I2cPort>(*bus, 2, fabric.I2cLock);
  auto device = std::make_unique<I2cDevice>(*port, channel, gpio_bus, fabric.I2cLock, board,
                                            fabric.DemodAltRoute, transport.RevisionWord(), 4);
  // Three references: the creator's, the port's and the device's; AddRef and Release on the device
  // or port move the bus's count.
  EXPECT_EQ(bus->ReferenceCount(), 3u);
  EXPECT_EQ(device->AddRef(), 4u);
  EXPECT_EQ(device->Release(), 3u);
  EXPECT_EQ(port->AddRef(), 4u);
  EXPECT_EQ(port->Release(), 3u);

  // After the creator's release and the device's destruction the port's reference keeps the bus
  // allocated; destroying the port frees it.
  EXPECT_EQ(bus->Release(), 2u);  // the creator's
  device.reset();
  EXPECT_EQ(bus->ReferenceCount(), 1u);
  EXPECT_EQ(Pool::Outstanding(), outstanding + 1);
  port.reset();
  EXPECT_EQ(Pool::Outstanding(), outstanding);
}

TEST(UsbI2cBusReferenceTest, CreationFailsWhenThePoolDoes) {
  testing::JoinVirtualTime();
  sim::VirtualBridge bridge;
  UsbTransport transport(bridge, 0);
  ControlChannel channel(transport);
  Pool::ResetFaults();
  // The first allocation, the bus itself, fails, so Create returns nullptr.
  Pool::FailNth(1);
  EXPECT_EQ(UsbI2cBus::Create(channel), nullptr);
  Pool::ResetFaults();
}

}  // namespace
}  // namespace tvb
