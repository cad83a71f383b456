// The bit-banged I2C bus against a bit-level slave on the virtual bridge's GPIO pins: bytes
// arrive intact and in order, the data line moves only when a bit changes, the master
// acknowledges all but the last byte read, and clock stretching and refused acknowledges do
// not reach the caller.
#include "bridge/gpio_i2c_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/bridge/i2c_test_rig.h"

namespace tvb {
namespace {

using testing::Lines;
using Bytes = std::vector<std::uint8_t>;

// One GPIO request of the trace.
struct GpioRequest {
  bool read = false;
  std::uint32_t directions = 0;
  std::uint32_t levels = 0;
};

std::vector<GpioRequest> Decode(const Lines& lines) {
  std::vector<GpioRequest> requests;
  for (const std::string& line : lines) {
    GpioRequest request;
    request.read = line.starts_with("gpio.r");
    if (!request.read) {
      EXPECT_EQ(std::sscanf(line.c_str(), "gpio.w dir=0x%X val=0x%X", &request.directions,
                            &request.levels),
                2)
          << line;
    }
    requests.push_back(request);
  }
  return requests;
}

class GpioI2cBusTest : public testing::I2cRig {
 protected:
  static constexpr std::uint32_t kClock = 1u << kClockPin;
  static constexpr std::uint32_t kData = 1u << kDataPin;
  static constexpr std::uint8_t kAddress = 0xC2;  // 7-bit 0x61

  void SetUp() override {
    I2cRig::SetUp();
    slave_ = &AttachGpioSlave(0x61, std::make_unique<testing::LockWitness>(fabric_.I2cLock));
  }

  testing::LockWitness& memory() { return static_cast<testing::LockWitness&>(slave_->device()); }
  long Count(const std::string& line) {
    const Lines lines = bridge_.trace().Lines();
    return std::count(lines.begin(), lines.end(), line);
  }

  sim::GpioI2cSlave* slave_ = nullptr;
};

TEST_F(GpioI2cBusTest, WriteReachesTheSlaveInOrderUnderTheI2cLock) {
  const std::uint8_t message[] = {0x05, 0xAA, 0xBB};
  EXPECT_TRUE(gpio_bus_.Write(kAddress, 3, message));
  EXPECT_EQ(slave_->Events(), (Lines{"start", "addr 0x61 w ack", "write 0x05 ack", "write 0xAA ack",
                                     "write 0xBB ack", "stop"}));
  EXPECT_EQ(memory().Bytes(5, 2), (Bytes{0xAA, 0xBB}));
  EXPECT_EQ(memory().held(), std::vector<bool>{true});
  // One acknowledge clock per byte, each polled once after a millisecond.
  EXPECT_EQ(Count("sleep 1ms"), 4);
}

TEST_F(GpioI2cBusTest, ReadAcknowledgesAllButTheLastByte) {
  memory().Set(5, Bytes{0xAA, 0xBB});
  const std::uint8_t sub = 0x05;
  ASSERT_TRUE(gpio_bus_.Write(kAddress, 1, &sub));
  slave_->ClearEvents();
  std::uint8_t buffer[2] = {};

  EXPECT_TRUE(gpio_bus_.Read(kAddress, 2, buffer));
  EXPECT_EQ(Bytes(buffer, buffer + 2), (Bytes{0xAA, 0xBB}));
  EXPECT_EQ(slave_->Events(),
            (Lines{"start", "addr 0x61 r ack", "read 0xAA ack", "read 0xBB nak", "stop"}));
}

TEST_F(GpioI2cBusTest, EmptyTransfersSendNothing) {
  std::uint8_t buffer[1] = {};
  EXPECT_TRUE(gpio_bus_.Write(kAddress, 0, buffer));
  EXPECT_TRUE(gpio_bus_.Read(kAddress, 0, buffer));
  EXPECT_EQ(Requests(), Lines{});
}

// After the address byte's acknowledge, 0xFF sets the data line once and then only toggles
// the clock: 17 writes until the lines are released for the next acknowledge.
TEST_F(GpioI2cBusTest, DataLineMovesOnlyWhenTheBitChanges) {
  const std::uint8_t all_ones = 0xFF;
  ASSERT_TRUE(gpio_bus_.Write(kAddress, 1, &all_ones));
  const std::vector<GpioRequest> requests = Decode(Gpio());
  std::vector<std::size_t> reads;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (requests[i].read) reads.push_back(i);
  }
  ASSERT_EQ(reads.size(), 2u);
  // Between the write after the first poll and the release before the second one.
  const std::vector<GpioRequest> byte(requests.begin() + reads[0] + 2,
                                      requests.begin() + reads[1] - 1);
  ASSERT_EQ(byte.size(), 17u);
  for (std::size_t i = 0; i < byte.size(); ++i) {
    EXPECT_EQ(byte[i].directions & (kClock | kData), kClock | kData) << i;
    EXPECT_EQ(byte[i].levels & kData, kData) << i;
    // Data with the clock low, then clock high and low again for each bit.
    EXPECT_EQ(byte[i].levels & kClock, i % 2 == 1 ? kClock : 0u) << i;
  }
  EXPECT_EQ(requests[reads[0] - 1].directions & (kClock | kData), 0u);
  EXPECT_EQ(requests[reads[0] + 1].directions & (kClock | kData), kClock);
}

struct StretchCase {
  bool write;
  std::int64_t stretch_ticks;
  Lines events;
  int polls;
};

class GpioI2cBusStretchTest : public GpioI2cBusTest,
                              public ::testing::WithParamInterface<StretchCase> {};

// The clock must come back within nine polls a millisecond apart. A slave that holds it longer
// ends the transaction at that acknowledge without a stop condition; the caller sees success.
TEST_P(GpioI2cBusStretchTest, ClockStretchedPastNineMillisecondsEndsTheTransaction) {
  const StretchCase& test = GetParam();
  memory().Set(0, Bytes{0xAA});
  slave_->StretchClock(test.stretch_ticks);
  std::uint8_t byte = 0x05;

  EXPECT_TRUE(test.write ? gpio_bus_.Write(kAddress, 1, &byte)
                         : gpio_bus_.Read(kAddress, 1, &byte));
  EXPECT_EQ(slave_->Events(), test.events);
  EXPECT_EQ(Count("sleep 1ms"), test.polls);
  const bool stopped =
      std::find(test.events.begin(), test.events.end(), "stop") != test.events.end();
  // Without a stop the last request is the final poll of the clock.
  EXPECT_EQ(Decode(Gpio()).back().read, !stopped);
}

INSTANTIATE_TEST_SUITE_P(
    Stretches, GpioI2cBusStretchTest,
    ::testing::Values(
        StretchCase{
            false, 8 * kTicksPerMs, {"start", "addr 0x61 r ack", "read 0xAA nak", "stop"}, 8},
        StretchCase{
            false, 9 * kTicksPerMs, {"start", "addr 0x61 r ack", "read 0xAA nak", "stop"}, 9},
        StretchCase{false, 9 * kTicksPerMs + 1, {"start", "addr 0x61 r ack"}, 10},
        // A write goes on after its address byte whatever the acknowledge; the data byte's
        // acknowledge ends it.
        StretchCase{true, 30 * kTicksPerMs, {"start", "addr 0x61 w ack"}, 20}));

// The acknowledge bit is not evaluated: a slave that refuses it sees the whole transaction and
// the caller sees success (a read gets the idle bus's 0xFF).
TEST_F(GpioI2cBusTest, RefusedAcknowledgeIsNotReported) {
  slave_->RefuseAcknowledge(true);
  const std::uint8_t message[] = {0x05, 0xAA};
  std::uint8_t buffer[2] = {};

  EXPECT_TRUE(gpio_bus_.Write(kAddress, 2, message));
  EXPECT_TRUE(gpio_bus_.Read(kAddress, 2, buffer));

  EXPECT_EQ(slave_->Events(),
            (Lines{"start", "addr 0x61 w nak", "stop", "start", "addr 0x61 r nak", "stop"}));
  EXPECT_EQ(Bytes(buffer, buffer + 2), (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(memory().Bytes(5, 1), Bytes{0x00});
}

}  // namespace
}  // namespace tvb
