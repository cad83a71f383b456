// GpioPins on the virtual bridge: every change sends both shadows, inputs become outputs
// before their level changes, pins beyond 31 are ignored, and the encoder's parallel bus.
#include "bridge/gpio_pins.h"

#include <gtest/gtest.h>

#include "tests/bridge/i2c_test_rig.h"

namespace tvb {
namespace {

using testing::Lines;

class GpioPinsTest : public testing::I2cRig {};

// Pin 5 starts as an input. It is first made an output at its old level 0, then driven to 1, and
// 1<<5 is 0x20. Once it is an output, a later level change needs only one request.
TEST_F(GpioPinsTest, SetLevelOnAnInputDrivesTheOldLevelFirst) {
  EXPECT_EQ(pins_.SetLevel(5, true), STATUS_SUCCESS);
  EXPECT_EQ(Gpio(), (Lines{"gpio.w dir=0x00000020 val=0x00000000",
                           "gpio.w dir=0x00000020 val=0x00000020"}));
  bridge_.trace().Clear();
  EXPECT_EQ(pins_.SetLevel(5, false), STATUS_SUCCESS);
  EXPECT_EQ(Gpio(), Lines{"gpio.w dir=0x00000020 val=0x00000000"});
}

TEST_F(GpioPinsTest, SetDirectionSendsBothShadows) {
  pins_.SetLevel(1, true);
  bridge_.trace().Clear();
  // Every change sends the direction shadow together with the level shadow: pin 3 plus the earlier
  // pin 1 gives dir 0x0A. Dropping pin 1 leaves 0x08, while level bit 0x02 stays in the level
  // shadow.
  pins_.SetDirection(3, true);
  // IsOutput answers with the pin's mask bit rather than a bool: 1<<3 is 0x8.
  EXPECT_EQ(pins_.IsOutput(3), 0x8u);
  EXPECT_EQ(pins_.IsOutput(4), 0u);
  pins_.SetDirection(1, false);
  EXPECT_EQ(pins_.IsOutput(1), 0u);
  EXPECT_EQ(Gpio(), (Lines{"gpio.w dir=0x0000000A val=0x00000002",
                           "gpio.w dir=0x00000008 val=0x00000002"}));
}

TEST_F(GpioPinsTest, PinsBeyond31AreIgnored) {
  // Pins 32 and above, including kNoPin, succeed without traffic, and IsOutput reports all bits
  // set for them.
  EXPECT_EQ(pins_.SetDirection(40, true), STATUS_SUCCESS);
  EXPECT_EQ(pins_.SetLevel(32, true), STATUS_SUCCESS);
  EXPECT_EQ(pins_.SetLevel(GpioPins::kNoPin, false), STATUS_SUCCESS);
  EXPECT_EQ(pins_.IsOutput(32), 0xFFFFFFFFu);
  EXPECT_EQ(pins_.IsOutput(GpioPins::kNoPin), 0xFFFFFFFFu);
  EXPECT_EQ(Requests(), Lines{});
}

// Pins 10 to 25 take the given directions; the given levels go out as they are and the level
// shadow keeps its own.
TEST_F(GpioPinsTest, WriteParallelReplacesTheBusDirections) {
  pins_.SetLevel(0, true);
  pins_.SetLevel(30, true);
  pins_.SetDirection(12, true);
  bridge_.trace().Clear();

  // Bits 10..25 of the direction shadow are replaced with those of 0x00FF0000, which clears pin
  // 12, while pins 0 and 30 keep theirs: 0x40FF0001. The later SetLevel sends the level shadow
  // 0x40000000, not 0x12345678.
  EXPECT_EQ(pins_.WriteParallel(0x00FF0000, 0x12345678), STATUS_SUCCESS);
  pins_.SetLevel(0, false);
  EXPECT_EQ(Gpio(), (Lines{"gpio.w dir=0x40FF0001 val=0x12345678",
                           "gpio.w dir=0x40FF0001 val=0x40000000"}));
}

TEST_F(GpioPinsTest, ReadParallelReadsThePinsWithTheNewDirections) {
  bridge_.gpio().SetInputLevels(0xFFFFFFFF, 0x0000ABCD);
  pins_.SetDirection(30, true);
  pins_.SetDirection(20, true);
  bridge_.trace().Clear();
  std::uint32_t levels = 0;

  // Before the read the directions are pins 30 and 20. Bus bits 10..25 take those of 0x00020C01,
  // giving 0x40020C01, and pin 31 then adds 0x80000000. The levels come back exactly as the read
  // returned them.
  EXPECT_EQ(pins_.ReadParallel(0x00020C01, levels), STATUS_SUCCESS);
  EXPECT_EQ(levels, 0x0000ABCDu);
  pins_.SetDirection(31, true);
  // The read request carries only bits 23..16 and 7..0 of the direction mask.
  EXPECT_EQ(Gpio(),
            (Lines{"gpio.r dir=0x00020001 -> 0x0000ABCD", "gpio.w dir=0xC0020C01 val=0x00000000"}));
}

TEST_F(GpioPinsTest, FailedReadLeavesTheLevelsAlone) {
  // Stalling vendor request 9 makes the read fail, and the output value is written only on
  // success.
  bridge_.faults().Stall(sim::match::Vendor(9), sim::FaultPlan::kForever);
  std::uint32_t levels = 0x5A5A5A5A;
  EXPECT_NE(pins_.ReadParallel(0, levels), STATUS_SUCCESS);
  EXPECT_EQ(levels, 0x5A5A5A5Au);
}

TEST_F(GpioPinsTest, PinQueriesAnswerTheBoardProfile) {
  // Pins not named in PinNumbers answer kNoPin. SetIfSelectPin changes both IfSelectPin and
  // IfSelectPinAgain.
  GpioPins pins(channel_,
                GpioPins::PinNumbers{
                    .demod_reset = 7, .tuner_i2c_enable = 8, .if_select = 9, .snapshot = 21});
  EXPECT_EQ(pins.DemodResetPin(), 7);
  EXPECT_EQ(pins.TunerI2cEnablePin(), 8);
  EXPECT_EQ(pins.IfSelectPin(), 9);
  EXPECT_EQ(pins.FurtherPinA(), GpioPins::kNoPin);
  EXPECT_EQ(pins.FurtherPinB(), GpioPins::kNoPin);
  EXPECT_EQ(pins.SnapshotPin(), 21);
  pins.SetIfSelectPin(11);
  EXPECT_EQ(pins.IfSelectPin(), 11);
  EXPECT_EQ(pins.IfSelectPinAgain(), 11);
}

}  // namespace
}  // namespace tvb
