// What the demodulators of front-end types 2, 3 and 6 have in common around an acquisition:
// before it and after Stop they report no lock and no quality without touching the chip,
// frequency 0 and SetModulation touch nothing, and Stop holds the chip's reset line (B for
// the DVB-T chips, A for the 8-VSB/QAM chip) low.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "demod/modulation.h"
#include "tests/demod/register_chip_rig.h"
#include "tests/support/case_name.h"

namespace tvb::testing {
namespace {

struct RegisterValue {
  std::uint32_t page;
  std::uint32_t reg;
  std::uint8_t value;
};

struct StopCase {
  const char* name;
  std::uint32_t front_end_type;
  std::uint8_t address;
  RegisterChipStub::Addressing addressing;
  bool line_a;  // the reset line Stop holds
  // What makes the stub read as locked.
  std::vector<RegisterValue> locked;
};

const StopCase kCases[] = {
    {"Cofdm", 2, 0x20, RegisterChipStub::Addressing::kPaged, false, {{3, 81, 11 << 3}}},
    {"FixedIfCofdm", 3, 0x3E, RegisterChipStub::Addressing::kPaged, false, {{8, 62, 57}}},
    {"VsbQam", 6, 0xB2, RegisterChipStub::Addressing::kWide, true, {{0, 0x419, 25}}},
};

class StoppedDemodulatorTest : public RegisterChipRig,
                               public ::testing::WithParamInterface<StopCase> {};

TEST_P(StoppedDemodulatorTest, StopHoldsTheResetLineAndTheIdleCallsTouchNothing) {
  const StopCase& c = GetParam();
  AttachChip(c.address, c.addressing);
  // Lines A and B on pins of their own, so that the GPIO trace tells which one is held.
  wiring_.DemodResetPinA = 22;
  wiring_.DemodResetPinB = 23;
  DemodDriver& demod = MakeOnFreshChip(c.front_end_type);
  EXPECT_EQ(demod.IsLocked(), 0u);
  EXPECT_EQ(demod.GetSignalQuality(), 0u);
  EXPECT_EQ(demod.GetSignalStrength(), 0u);
  EXPECT_EQ(demod.Acquire(0, 8), 0u);
  EXPECT_EQ(demod.Open(), 1u);
  EXPECT_EQ(demod.FilterStateChanged(), 1u);
  EXPECT_EQ(demod.Reserved(), 1u);
  EXPECT_TRUE(Bus().empty());

  EXPECT_EQ(demod.SetModulation(modulation::kVsb8, 0), 1u);
  for (const RegisterValue& set : c.locked) chip_->Set(set.page, set.reg, set.value);
  demod.Acquire(474'000'000, 8);
  ASSERT_EQ(demod.IsLocked(), 1u);
  EXPECT_NE(demod.GetSignalQuality(), 0u);
  bridge_.trace().Clear();
  EXPECT_EQ(demod.Stop(), 1u);
  const Lines gpio = Gpio();
  ASSERT_FALSE(gpio.empty());
  const std::string held = c.line_a ? "dir=0x00400000" : "dir=0x00800000";
  EXPECT_NE(gpio.back().find(held), std::string::npos) << gpio.back();

  bridge_.trace().Clear();
  EXPECT_EQ(demod.IsLocked(), 0u);
  EXPECT_EQ(demod.GetSignalQuality(), 0u);
  EXPECT_EQ(demod.GetSignalStrength(), 0u);
  EXPECT_TRUE(Bus().empty());
}

INSTANTIATE_TEST_SUITE_P(Classes, StoppedDemodulatorTest, ::testing::ValuesIn(kCases), CaseName());

}  // namespace
}  // namespace tvb::testing
