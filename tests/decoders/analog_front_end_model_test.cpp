// The virtual front end's PLL: divider and lock detector as software sees them.
#include "sim/analog_front_end_model.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/decoders/front_end_rig.h"

namespace tvb {
namespace {

// PollLock writes 0x1B to register 0x08 and reads it back. The tests expect 0x1B while the PLL is
// locked and 0x03 while it is not.
class AnalogFrontEndModelTest : public testing::FrontEndRig {
 protected:
  // Uses EXPECT rather than ASSERT because the helper returns a value.
  std::uint8_t PollLock() {
    AfeRegisters& registers = front_end_->Registers();
    EXPECT_EQ(registers.WriteByte(0x08, 0x1B), STATUS_SUCCESS);
    std::uint8_t value = 0;
    EXPECT_EQ(registers.ReadByte(0x08, value), STATUS_SUCCESS);
    return value;
  }
};

TEST_F(AnalogFrontEndModelTest, OffPllIsNotLocked) {
  EXPECT_FALSE(pll_.Locked());
  EXPECT_EQ(PollLock(), 0x03);
}

// The divider takes its low byte from register 0x01 and its high bits from register 0x00. For
// example, 0x42 & 0x03 = 2 and 0x3C give 0x23C.
TEST_F(AnalogFrontEndModelTest, EnabledPllLocksAndKeepsItsDivider) {
  AfeRegisters& registers = front_end_->Registers();
  EXPECT_EQ(registers.WriteByte(0x01, 0x3C), STATUS_SUCCESS);
  EXPECT_EQ(registers.WriteByte(0x00, 0x42), STATUS_SUCCESS);
  EXPECT_EQ(pll_.Divider(), 0x23Cu);
  EXPECT_TRUE(pll_.Locked());
  EXPECT_EQ(PollLock(), 0x1B);
}

// HoldUnlocked(2) makes the next two polls fail before the lock returns. With no argument the PLL
// stays unlocked across any number of polls, and 0 releases it.
TEST_F(AnalogFrontEndModelTest, HeldUnlockedForSomePollsOrForGood) {
  afe().Poke(0x00, 0x40);
  pll_.HoldUnlocked(2);
  EXPECT_FALSE(pll_.Locked());
  EXPECT_EQ(PollLock(), 0x03);
  EXPECT_EQ(PollLock(), 0x03);
  EXPECT_EQ(PollLock(), 0x1B);
  EXPECT_TRUE(pll_.Locked());
  pll_.HoldUnlocked();
  for (int poll = 0; poll < 100; ++poll) EXPECT_EQ(PollLock(), 0x03);
  pll_.HoldUnlocked(0);
  EXPECT_EQ(PollLock(), 0x1B);
}

}  // namespace
}  // namespace tvb
