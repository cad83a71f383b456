// The virtual kind-5 tuner chip on its own: the register protocol, the read-only registers, the
// LO in kilohertz, the two operations and their timing, the stuck-calibration fault and what its
// set-up registers tell reception.
#include "sim/shadow_register_tuner_chip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"

namespace tvb::sim {
namespace {

void Send(I2cSlave& chip, std::initializer_list<std::uint8_t> bytes) {
  const std::vector<std::uint8_t> message(bytes);
  chip.Start(false);
  chip.Write(message);
  chip.Stop();
}

// Virtual time moves on while the test thread sleeps.
void Wait(std::int64_t ms) {
  Clock::Delay(Timeout::RelativeMs(ms));
}

std::vector<std::uint8_t> ReadFrom(I2cSlave& chip, std::uint8_t reg, std::size_t count) {
  Send(chip, {reg});
  std::vector<std::uint8_t> bytes(count);
  chip.Start(true);
  chip.Read(bytes);
  chip.Stop();
  return bytes;
}

TEST(ShadowRegisterTunerChipTest, RunsOfRegistersAreWrittenAndReadBack) {
  ShadowRegisterTunerChip chip;
  Send(chip, {0x22, 0x11, 0x22, 0x33});
  EXPECT_EQ(ReadFrom(chip, 0x22, 3), (std::vector<std::uint8_t>{0x11, 0x22, 0x33}));
  // Identity, revision and status do not take writes; beyond 0x43 nothing is kept.
  Send(chip, {0x00, 0x01, 0x02, 0x03});
  Send(chip, {0x42, 0x77, 0x88, 0x99});
  EXPECT_EQ(ReadFrom(chip, 0x00, 3), (std::vector<std::uint8_t>{0x5A, 0xC3, 0x20}));
  EXPECT_EQ(ReadFrom(chip, 0x42, 3), (std::vector<std::uint8_t>{0x77, 0x88, 0x00}));
  ShadowRegisterTunerChip revision10(0x10);
  EXPECT_EQ(ReadFrom(revision10, 0x02, 1), (std::vector<std::uint8_t>{0x10}));
}

TEST(ShadowRegisterTunerChipTest, OperationsFinishAfterTheirTimeUnlessStalled) {
  FaultPlan faults;
  ShadowRegisterTunerChip chip(ShadowRegisterTunerChip::kRevision, &faults);
  EXPECT_EQ(chip.Register(8), 0x20);  // power-on calibration done, nothing started
  Send(chip, {0x19, 0x3B, 0x01});
  EXPECT_EQ(chip.CalibrationsStarted(), 1u);
  Wait(299);
  EXPECT_EQ(chip.Register(8), 0x20);
  Wait(1);
  EXPECT_EQ(chip.Register(8), 0xBF);  // done, progress 31

  Send(chip, {0x16, 0x07, 0xD7, 0xD0, 0x41, 0x01});  // LO 514,000 kHz, then the lock
  EXPECT_FALSE(chip.State().tuned);
  Wait(10);
  EXPECT_EQ(chip.Register(8), 0xAC);  // done, progress 12
  EXPECT_TRUE(chip.State().tuned);
  EXPECT_EQ(chip.State().frequency, 514'000'000u);

  faults.StallTunerCalibration();
  EXPECT_EQ(chip.Register(8), 0x8C);  // the lock stays done, the power-on bit is gone
  Send(chip, {0x19, 0x3B, 0x01});
  Wait(5'000);
  EXPECT_EQ(chip.Register(8), 0x00);
}

struct SetUpCase {
  std::string name;
  std::uint8_t path;    // register 0x12
  std::uint8_t filter;  // register 0x13
  std::uint8_t if_steps;
  ReceivingTuner::Path expected_path;
  std::uint32_t bandwidth_mhz;
  ReceivingTuner::Group group;
  bool radio;
};

class ShadowRegisterSetUpTest : public ::testing::TestWithParam<SetUpCase> {};

// Path, filter and trap as the standard map's entries leave them.
TEST_P(ShadowRegisterSetUpTest, RegistersTellPathFilterAndTrap) {
  const SetUpCase& c = GetParam();
  ShadowRegisterTunerChip chip;
  Send(chip, {0x06, 0x00});
  Send(chip, {0x12, c.path, c.filter});
  Send(chip, {0x15, c.if_steps});
  Send(chip, {0x16, 0x00, 0xDE, 0xA8, 0x41, 0x01});
  Wait(10);
  const ReceivingTuner::Tuning tuning = chip.State();
  EXPECT_TRUE(tuning.powered);
  EXPECT_TRUE(tuning.tuned);
  EXPECT_EQ(tuning.frequency, 57'000'000u);
  EXPECT_EQ(tuning.path, c.expected_path);
  EXPECT_EQ(tuning.bandwidth_mhz, c.bandwidth_mhz);
  EXPECT_EQ(tuning.group, c.group);
  EXPECT_EQ(tuning.radio, c.radio);
  EXPECT_EQ(tuning.digital_filter, c.expected_path == ReceivingTuner::Path::kDigital);
  EXPECT_EQ(tuning.output_if, c.if_steps * 50'000u);
}

using Path = ReceivingTuner::Path;
using Group = ReceivingTuner::Group;
INSTANTIATE_TEST_SUITE_P(
    Entries, ShadowRegisterSetUpTest,
    ::testing::Values(
        SetUpCase{"Digital8Mhz", 0x06, 0xE2, 80, Path::kDigital, 8, Group::kUnknown, false},
        SetUpCase{"Digital6Mhz", 0x06, 0x20, 65, Path::kDigital, 6, Group::kUnknown, false},
        SetUpCase{"SystemM", 0x05, 0xC0, 73, Path::kAnalog, 6, Group::kM, false},
        SetUpCase{"SystemB", 0x05, 0xC1, 83, Path::kAnalog, 7, Group::kBg, false},
        SetUpCase{"SystemG", 0x05, 0xC2, 80, Path::kAnalog, 8, Group::kBg, false},
        SetUpCase{"SystemI", 0x05, 0xC2, 90, Path::kAnalog, 8, Group::kI, false},
        SetUpCase{"SystemDk", 0x05, 0xE2, 82, Path::kAnalog, 8, Group::kDkl, false},
        SetUpCase{"FmRadio", 0x05, 0x44, 25, Path::kAnalog, 0, Group::kUnknown, true},
        SetUpCase{"Unknown", 0x02, 0x20, 80, Path::kUnknown, 6, Group::kUnknown, false}),
    [](const ::testing::TestParamInfo<SetUpCase>& param) { return param.param.name; });

TEST(ShadowRegisterTunerChipTest, PoweredOnlyWithEverySectionUp) {
  ShadowRegisterTunerChip chip;
  EXPECT_FALSE(chip.State().powered);
  Send(chip, {0x06, 0x00});
  EXPECT_TRUE(chip.State().powered);
  Send(chip, {0x06, 0x0C});
  EXPECT_FALSE(chip.State().powered);
}

}  // namespace
}  // namespace tvb::sim
