// The type-1 demodulator's chip traffic: the programming lists of Acquire for each modulation,
// the lock wait against chips that lock at once, later or never, the status and quality
// reads with their bucket edges, Stop, and a board without a demodulator I2C device.
#include "demod/word_register_demodulator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

#include "demod/modulation.h"
#include "tests/demod/demod_rig.h"

namespace tvb::testing {
namespace {

// The chip's programming lists as its documentation gives them, "register=value" in order.
constexpr const char* kMainBankList =
    "f3=0000 f4=0000 00=0071 08=0047 1c=0400 1e=0370 1f=342a 24=0231 25=1011 26=0f07 27=0f04 "
    "28=070f 29=2820 2a=102e 2b=0220 2e=0d0e 2f=1013 31=171b 32=0e0f 33=0f10 34=170e 35=4b10 "
    "36=0f17 3c=1577 3d=081a 3e=77ee 40=1e09 41=0f0c 42=1f10 4d=0509 4e=0a00 50=0000 5b=0000 "
    "5c=0008 57=1101 65=007c 68=0512 69=0258 70=0004 71=0007 76=00a9 78=3141 7a=3141 b3=8003 "
    "b5=afbb b5=a6bb b6=0609 b7=2f06 b8=003f b9=2700 ba=fac8 be=1003 bf=103f ce=2000 cf=0800 "
    "d0=0800 d1=0400 d2=0800 d3=2000 d4=3000 db=4a9b dc=1000 de=0001 df=0000 e3=0101";
constexpr const char* kProgrammingBankList =
    "f3=0000 f3=0001 08=0600 18=4201 21=1030 0c=5679 0d=579b 24=0102 31=7488 32=0a08 3d=8689 "
    "49=0048 57=2012 04=0400 58=00c0 5b=0100";
constexpr const char* kQamSelect = "00=0171 f6=0001 16=1101 cd=00f0";
constexpr const char* kVsbSelect = "f6=0000 cd=00f1";
constexpr const char* kSoftReset = "bd=1101 f7=0000 f7=0001";

// The lines of `list` written to `bank`.
Lines Writes(int bank, const char* list) {
  Lines lines;
  std::istringstream pairs(list);
  std::string pair;
  while (pairs >> pair) {
    lines.push_back(WordWrite(bank, std::stoi(pair.substr(0, 2), nullptr, 16),
                              std::stoi(pair.substr(3), nullptr, 16)));
  }
  return lines;
}

Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

constexpr std::uint16_t kLocked = 0x8000;

// The lock wait: the settling sleep, then `polls` polls of the status register, the last one
// reading `last_status`.
Lines LockWait(int polls, std::uint16_t last_status) {
  Lines lines = {"sleep 200ms"};
  for (int poll = 1; poll <= polls; ++poll) {
    lines.push_back("sleep 20ms");
    lines.push_back(WordRead(0xF2, poll == polls ? last_status : 0));
  }
  return lines;
}

class WordRegisterDemodulatorTest : public DemodRig {};

struct AcquireCase {
  const char* name;
  std::optional<std::uint32_t> modulation;  // none: SetModulation never called
  const char* select;
  int lock_at_poll;  // 0: never
  int polls;
};

class WordRegisterAcquireTest : public WordRegisterDemodulatorTest,
                                public ::testing::WithParamInterface<AcquireCase> {};

// The whole chip is programmed for the stored modulation, soft-reset, and polled until the
// status bit comes or 30 polls have passed; frequency and bandwidth change nothing.
TEST_P(WordRegisterAcquireTest, ProgramsTheChipAndWaitsForLock) {
  const AcquireCase& c = GetParam();
  DemodDriver& demod = MakeDemod(1);
  if (c.modulation) {
    EXPECT_EQ(demod.SetModulation(*c.modulation, 5'360'537), 1u);
  }
  if (c.lock_at_poll > 0) {
    main_->SetScript(0xF2, [&c](int read) { return read >= c.lock_at_poll ? kLocked : 0; });
  }
  EXPECT_EQ(demod.Acquire(c.name[0] == 'Q' ? 653'000'000 : 183'000'000, 6), 1u);
  EXPECT_THAT(Chip(), ::testing::ElementsAreArray(
                          Join({Writes(0x32, kMainBankList), Writes(0x34, kProgrammingBankList),
                                Writes(0x32, c.select), Writes(0x32, kSoftReset),
                                LockWait(c.polls, c.lock_at_poll > 0 ? kLocked : 0)})));
  EXPECT_EQ(demod.IsLocked(), c.lock_at_poll > 0 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Modulations, WordRegisterAcquireTest,
    ::testing::Values(
        AcquireCase{"Vsb8LocksAtTheFirstPoll", modulation::kVsb8, kVsbSelect, 1, 1},
        AcquireCase{"Vsb8LocksAfterSeveralPolls", modulation::kVsb8, kVsbSelect, 7, 7},
        AcquireCase{"Vsb8NeverLocks", modulation::kVsb8, kVsbSelect, 0, 30},
        AcquireCase{"Qam64LocksAtTheLastPoll", modulation::kQam64, kQamSelect, 30, 30},
        AcquireCase{"Qam256LocksAfterSeveralPolls", modulation::kQam256, kQamSelect, 4, 4},
        AcquireCase{"Qam256NeverLocks", modulation::kQam256, kQamSelect, 0, 30},
        AcquireCase{"NothingSetProgramsVsb", std::nullopt, kVsbSelect, 1, 1},
        AcquireCase{"ModulationZeroProgramsVsb", 0u, kVsbSelect, 2, 2},
        AcquireCase{"OtherModulationProgramsVsb", 20u, kVsbSelect, 2, 2}),
    [](const ::testing::TestParamInfo<AcquireCase>& param) { return param.param.name; });

// IsLocked reads the status register every time and looks only at bit 15.
TEST_F(WordRegisterDemodulatorTest, IsLockedReadsTheStatusBitEachTime) {
  static constexpr std::uint16_t kStatuses[] = {0x8000, 0x7FFF, 0xFFFF, 0x0000, 0x83A0};
  DemodDriver& demod = MakeDemod(1);
  main_->SetScript(0xF2, [](int read) { return kStatuses[read - 1]; });
  Lines expected;
  for (const std::uint16_t status : kStatuses) {
    SCOPED_TRACE(status);
    EXPECT_EQ(demod.IsLocked(), (status & 0x8000) != 0 ? 1u : 0u);
    expected.push_back(WordRead(0xF2, status));
  }
  EXPECT_EQ(Chip(), expected);
}

struct QualityCase {
  std::uint16_t qam_mode;       // register F6
  std::uint16_t constellation;  // register F0
  std::uint16_t figure;         // F1 in QAM mode, F2 (with the lock bit) otherwise
  std::uint32_t quality;
};

// The error figure's buckets at and around each edge, for 8-VSB (the lock bit and bits above
// the 10-bit figure do not count), 64-QAM and 256-QAM (bit 0 of F0 alone decides).
TEST_F(WordRegisterDemodulatorTest, QualityBucketsTheErrorFigure) {
  constexpr QualityCase kCases[] = {
      {0, 0, 1023, 100},         {0, 0, 920, 100},        {0, 0, 919, 80},        {0, 0, 894, 80},
      {0, 0, 893, 60},           {0, 0, 852, 60},         {0, 0, 851, 40},        {0, 0, 785, 40},
      {0, 0, 784, 20},           {0, 0, 728, 20},         {0, 0, 727, 0},         {0, 0, 0, 0},
      {0, 0, 0x8000 | 920, 100}, {0, 0, 0xFC00 | 727, 0}, {1, 0, 0, 100},         {1, 0, 3455, 100},
      {1, 0, 3456, 80},          {1, 0, 5300, 80},        {1, 0, 5301, 60},       {1, 0, 8271, 60},
      {1, 0, 8272, 40},          {1, 0, 13055, 40},       {1, 0, 13056, 20},      {1, 0, 18943, 20},
      {1, 0, 18944, 0},          {1, 0xFFFE, 3455, 100},  {0x8000, 1, 2703, 100}, {1, 1, 2704, 80},
      {1, 1, 3471, 80},          {1, 1, 3472, 60},        {1, 1, 4671, 60},       {1, 1, 4672, 40},
      {1, 1, 6831, 40},          {1, 1, 6832, 20},        {1, 1, 10143, 20},      {1, 1, 10144, 0},
      {1, 3, 65535, 0},
  };
  DemodDriver& demod = MakeDemod(1);
  for (const QualityCase& c : kCases) {
    SCOPED_TRACE(::testing::Message()
                 << "F6=" << c.qam_mode << " F0=" << c.constellation << " figure=" << c.figure);
    main_->SetAnswer(0xF6, c.qam_mode);
    main_->SetAnswer(0xF0, c.constellation);
    main_->SetAnswer(c.qam_mode != 0 ? 0xF1 : 0xF2, c.figure);
    bridge_.trace().Clear();
    EXPECT_EQ(demod.GetSignalQuality(), c.quality);
    const Lines reads = c.qam_mode != 0
                            ? Lines{WordRead(0xF6, c.qam_mode), WordRead(0xF0, c.constellation),
                                    WordRead(0xF1, c.figure)}
                            : Lines{WordRead(0xF6, 0), WordRead(0xF2, c.figure)};
    EXPECT_EQ(Chip(), reads);
    EXPECT_EQ(demod.GetSignalStrength(), c.quality);
  }
}

// Stop soft-resets the chip and leaves it in standby; the other slots touch nothing.
TEST_F(WordRegisterDemodulatorTest, StopAndTheQuietSlots) {
  DemodDriver& demod = MakeDemod(1);
  EXPECT_EQ(demod.Open(), 1u);
  EXPECT_EQ(demod.FilterStateChanged(), 1u);
  EXPECT_EQ(demod.Reserved(), 1u);
  EXPECT_EQ(demod.SetModulation(modulation::kQam64, 0), 1u);
  EXPECT_EQ(Chip(), Lines{});
  EXPECT_EQ(demod.Stop(), 1u);
  EXPECT_EQ(Chip(), Writes(0x32, "f7=0000 f7=0001 f4=0001"));
  EXPECT_EQ(demod.Option(), 1u);
}

// Without an I2C device the writes are left out and the reads give 0: never locked, quality 0.
TEST_F(WordRegisterDemodulatorTest, WithoutAnI2cDeviceNothingIsSent) {
  WordRegisterDemodulator demod(Parts(nullptr));
  main_->SetAnswer(0xF2, 0xFFFF);
  EXPECT_EQ(demod.SetModulation(modulation::kVsb8, 0), 1u);
  EXPECT_EQ(demod.Acquire(183'000'000, 6), 1u);
  EXPECT_EQ(demod.IsLocked(), 0u);
  EXPECT_EQ(demod.GetSignalQuality(), 0u);
  EXPECT_EQ(demod.Stop(), 1u);
  Lines sleeps = {"sleep 200ms"};
  for (int poll = 0; poll < 30; ++poll) sleeps.push_back("sleep 20ms");
  EXPECT_EQ(Chip(), sleeps);
}

}  // namespace
}  // namespace tvb::testing
