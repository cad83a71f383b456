// DrxjDemodulator on the virtual DRX-J: the register traces of Acquire (opening the library,
// each modulation, the lock wait), IsLocked, the signal measures and Stop, and how it carries on
// when the library refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "demod/modulation.h"
#include "tests/drxj/drx_rig.h"
#include "tests/regsetup/case_name.h"

namespace tvb::testing {
namespace {

constexpr std::uint32_t kFrequency = 551'000'000;  // 551000 kHz = 0x00086858

// The register lines of the library's open, the output configuration included.
Lines OpenLines() {
  return {"w 000002 = 000F", "r 000000 x2",     "w 400000 = 0001",
          "w 800000 = 0000", "w 800000 = 0001", "w 000003 = 0000",
          "w 430300 x137",   "r 400001 x1",     "w 1040000 = 0001 0000 0000"};
}

// Program lines are left out of the open: the library's own test checks them.
Lines WithoutProgram(const Lines& lines) {
  Lines kept;
  for (const std::string& line : lines) {
    if (line.starts_with("w 82") || line.starts_with("w 83")) continue;
    kept.push_back(line);
  }
  return kept;
}

struct AcquireCase {
  std::string name;
  std::uint32_t modulation;
  std::optional<sim::Delivery> on_air;
  std::optional<std::int64_t> lock_time;
  Lines programming;  // standard and channel
  int polls;
  std::uint32_t lock_status;
};

const Lines kVsb = {"r 400001 x1", "w 1020000 = 0001",
                    "r 400001 x1", "w 1020001 = 6858 0008 0FA0 0002 0000 29E8 004D",
                    "r 400001 x1", "w 1020008 = 0001"};
// Annex B at 5,056,941 symbols per second (0x004D29AD), with the constellation register.
Lines AnnexB(const char* constellation) {
  return {
      "r 400001 x1", "w 1020000 = 0009",
      "r 400001 x1", std::string("w 1020001 = 6858 0008 0FA0 0002 ") + constellation + " 29AD 004D",
      "r 400001 x1", "w 1020008 = 0001"};
}

class DrxjAcquireTest : public DrxjRig, public ::testing::WithParamInterface<AcquireCase> {};

TEST_P(DrxjAcquireTest, OpensProgramsAndWaitsForLock) {
  const AcquireCase& test = GetParam();
  if (test.on_air) on_air_ = OnAir(*test.on_air);
  chip_->SetLockTime(test.lock_time);
  DrxjDemodulator& demodulator = MakeDemodulator();
  log_->Clear();
  EXPECT_EQ(demodulator.SetModulation(test.modulation, 0), 1u);
  EXPECT_EQ(demodulator.Acquire(kFrequency, 6), 1u);
  EXPECT_EQ(WithoutProgram(log_->Merged()),
            Join({OpenLines(), test.programming, Polls(test.polls)}));
  EXPECT_EQ(demodulator.LockStatus(), test.lock_status);
  EXPECT_EQ(demodulator.IsLocked(), test.lock_status == 11 ? 1u : 0u);

  // Opened now: the next Acquire programs the channel and waits again, without an upload.
  log_->Clear();
  EXPECT_EQ(demodulator.Acquire(kFrequency, 6), 1u);
  EXPECT_EQ(log_->Merged(), Join({test.programming, Polls(test.polls)}));
  EXPECT_EQ(chip_->ProgramsStarted(), 1u);
}

const AcquireCase kAcquires[] = {
    {"VsbLockedAtTheFirstPoll", modulation::kVsb8, sim::Delivery::kVsb8, 0, kVsb, 1, 11},
    {"VsbLockedAfterSeveralPolls", modulation::kVsb8, sim::Delivery::kVsb8, 100, kVsb, 5, 11},
    {"Qam256LockedAtTheFirstPoll", modulation::kQam256, sim::Delivery::kQam256, 0, AnnexB("0100"),
     1, 11},
    {"Qam64LockedAfterSeveralPolls", modulation::kQam64, sim::Delivery::kQam64, 160, AnnexB("0040"),
     7, 11},
    // Modulation 0 leaves the constellation to the chip, which finds 256-QAM.
    {"AnyQamFoundByTheChip", modulation::kNotSet, sim::Delivery::kQam256, 0, AnnexB("0000"), 1, 11},
    // A carrier of another delivery settles the AGC but never locks: all 30 polls.
    {"VsbOnAQamMultiplexNeverLocks", modulation::kVsb8, sim::Delivery::kQam64, 0, kVsb, 30, 2},
    {"Qam64OnA256QamMultiplexNeverLocks", modulation::kQam64, sim::Delivery::kQam256, 0,
     AnnexB("0040"), 30, 2},
    // Nothing on the channel: the chip reports never-lock after 60 ms, which ends the wait.
    {"NothingOnTheChannelEndsTheWait", modulation::kVsb8, std::nullopt, std::nullopt, kVsb, 3, 0},
};
INSTANTIATE_TEST_SUITE_P(Modulations, DrxjAcquireTest, ::testing::ValuesIn(kAcquires),
                         regsetup::CaseName());

class DrxjDemodulatorTest : public DrxjRig {
 protected:
  // A demodulator that has acquired a multiplex of `delivery`, locked at the first poll.
  DrxjDemodulator& Locked(sim::Delivery delivery, std::uint32_t modulation, std::int32_t level = 60,
                          std::optional<std::int32_t> snr = 38) {
    on_air_ = OnAir(delivery, level, snr);
    chip_->SetLockTime(0);
    DrxjDemodulator& demodulator = MakeDemodulator();
    demodulator.SetModulation(modulation, 0);
    demodulator.Acquire(kFrequency, 6);
    EXPECT_EQ(demodulator.LockStatus(), 11u);
    return demodulator;
  }
};

TEST_F(DrxjDemodulatorTest, NothingIsReadBeforeTheFirstAcquireNorAfterStop) {
  on_air_ = OnAir(sim::Delivery::kVsb8);
  chip_->SetLockTime(0);
  DrxjDemodulator& demodulator = MakeDemodulator();
  log_->Clear();
  EXPECT_EQ(demodulator.Open(), 1u);
  EXPECT_EQ(demodulator.IsLocked(), 0u);
  EXPECT_EQ(demodulator.GetSignalQuality(), 0u);
  EXPECT_EQ(demodulator.GetSignalStrength(), 0u);
  EXPECT_EQ(demodulator.Acquire(0, 6), 0u);
  EXPECT_TRUE(log_->Lines().empty());
  EXPECT_TRUE(I2c().empty());

  demodulator.SetModulation(modulation::kVsb8, 0);
  demodulator.Acquire(kFrequency, 6);
  ASSERT_EQ(demodulator.IsLocked(), 1u);
  log_->Clear();
  EXPECT_EQ(demodulator.Stop(), 1u);
  EXPECT_EQ(log_->Lines(), (Lines{"w 000003 = 00FF"}));
  EXPECT_EQ(Gpio().back(), "gpio.w dir=0x02000000 val=0x00000000");
  log_->Clear();
  EXPECT_EQ(demodulator.IsLocked(), 0u);
  EXPECT_EQ(demodulator.GetSignalQuality(), 0u);
  EXPECT_EQ(demodulator.GetSignalStrength(), 0u);
  EXPECT_EQ(demodulator.Stop(), 1u);
  EXPECT_TRUE(log_->Lines().empty());
}

TEST_F(DrxjDemodulatorTest, IsLockedAndTheSignalMeasuresReadTheChip) {
  DrxjDemodulator& demodulator = Locked(sim::Delivery::kVsb8, modulation::kVsb8, 55, 25);
  log_->Clear();
  EXPECT_EQ(demodulator.IsLocked(), 1u);
  // Strength: (55 - 20) * 2; quality: 10 dB above the 15 dB 8-VSB needs, 5 points a dB.
  EXPECT_EQ(demodulator.GetSignalQuality(), 70u);
  EXPECT_EQ(demodulator.GetSignalStrength(), 50u);
  EXPECT_EQ(log_->Lines(), (Lines{"r 400001 x1", "r 1030000 x1", "r 400001 x1", "r 1030002 x1",
                                  "r 400001 x1", "r 1030000 x4"}));
}

TEST_F(DrxjDemodulatorTest, StopThenAcquireUploadsTheMicrocodeAgain) {
  DrxjDemodulator& demodulator = Locked(sim::Delivery::kQam256, modulation::kQam256);
  ASSERT_EQ(demodulator.IsLocked(), 1u);
  demodulator.Stop();
  EXPECT_FALSE(chip_->OutputMultiplex());
  log_->Clear();
  demodulator.Acquire(kFrequency, 6);
  EXPECT_EQ(WithoutProgram(log_->Merged()), Join({OpenLines(), AnnexB("0100"), Polls(1)}));
  EXPECT_EQ(chip_->ProgramsStarted(), 2u);
  EXPECT_EQ(demodulator.IsLocked(), 1u);
  ASSERT_TRUE(chip_->OutputMultiplex());
  EXPECT_EQ(chip_->OutputMultiplex()->delivery, sim::Delivery::kQam256);
}

TEST_F(DrxjDemodulatorTest, WithARefusedImageItCarriesOnWithoutLock) {
  on_air_ = OnAir(sim::Delivery::kVsb8);
  chip_->SetLockTime(0);
  std::vector<std::uint8_t> blob(DrxjMicrocodeBlob().begin(), DrxjMicrocodeBlob().end());
  blob[0] = 0x00;
  DrxjDemodulator& demodulator = MakeDemodulator(blob);
  demodulator.SetModulation(modulation::kVsb8, 0);
  log_->Clear();
  // Every call after the failed open answers -1: nothing more reaches the chip, and the lock
  // status keeps its first value, 0 (never lock), which ends the wait after one poll.
  EXPECT_EQ(demodulator.Acquire(kFrequency, 6), 1u);
  EXPECT_EQ(log_->Lines(), (Lines{"w 000002 = 000F", "r 000000 x2", "w 400000 = 0001",
                                  "w 800000 = 0000", "sleep 30ms"}));
  EXPECT_EQ(demodulator.IsLocked(), 0u);
  EXPECT_EQ(demodulator.GetSignalQuality(), 0u);
  EXPECT_EQ(demodulator.GetSignalStrength(), 0u);
  EXPECT_FALSE(chip_->Running());
  EXPECT_FALSE(chip_->OutputMultiplex());
}

TEST_F(DrxjDemodulatorTest, AFailedStatusReadKeepsTheLastStatus) {
  DrxjDemodulator& demodulator = Locked(sim::Delivery::kVsb8, modulation::kVsb8);
  // The host interface stays busy: the library gives up the read (-2) and the last status
  // stands, as does the lock it means.
  bridge_.i2c(kPort).Attach(sim::DrxjChip::kAddress, std::make_unique<BusyHostChip>());
  EXPECT_EQ(demodulator.IsLocked(), 1u);
  EXPECT_EQ(demodulator.LockStatus(), 11u);
  EXPECT_EQ(demodulator.GetSignalQuality(), 0u);
}

}  // namespace
}  // namespace tvb::testing
