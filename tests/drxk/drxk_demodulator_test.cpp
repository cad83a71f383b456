// DrxkDemodulator on the virtual DRX-K: the register traces of Acquire (opening the library,
// DVB-T per bandwidth, DVB-C per constellation and symbol rate, the lock wait), the lock and
// signal reads, Stop, and a damaged microcode image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "demod/drxk_microcode_image.h"
#include "drx/microcode_image.h"
#include "sim/drxk_microcode.h"
#include "tests/drxj/drx_rig.h"
#include "tests/regsetup/case_name.h"

namespace tvb::testing {
namespace {

constexpr std::uint32_t kFrequency = 514'000'000;  // 514000 kHz = 0x0007D7D0
constexpr std::uint32_t kNotSet = 0xFFFFFFFF;      // the filter's -1: DVB-T
constexpr std::uint32_t kQam64 = 3;
constexpr std::uint32_t kQam128 = 7;
constexpr std::uint32_t kQam256 = 11;

// The library's open up to the upload, and after it (the program lines are left out).
const Lines kOpen = {"w 000003 = 0000", "w 000002 = 000F", "r 000000 x2", "w 400000 = 0001",
                     "w 800000 = 0000", "w 800000 = 0001", "r 400001 x1", "w 1040000 = 0000"};
// The output at every Acquire: enabled, serial, 188-byte packets, 32 Mbit/s (0x01E84800).
const Lines kOutput = {"r 400001 x1", "w 1040000 = 0001 4800 01E8"};

// The sequencer's and both cores' program memories.
Lines WithoutProgram(const Lines& lines) {
  Lines kept;
  for (const std::string& line : lines) {
    if (line.starts_with("w 82") || line.starts_with("w 83") || line.starts_with("w 382") ||
        line.starts_with("w 383") || line.starts_with("w 3C2") || line.starts_with("w 3C3")) {
      continue;
    }
    kept.push_back(line);
  }
  return kept;
}

// Standard, channel words from the frequency on, start.
Lines Programming(const char* standard, const std::string& channel) {
  return {"r 400001 x1", std::string("w 1020000 = ") + standard,
          "r 400001 x1", "w 1020001 = D7D0 0007 0FA0 " + channel,
          "r 400001 x1", "w 102000A = 0001"};
}

struct AcquireCase {
  std::string name;
  std::uint32_t modulation;
  std::uint32_t symbol_rate;
  std::uint32_t bandwidth;  // Acquire's
  std::optional<sim::Multiplex> on_air;
  Lines programming;
  int polls;
  std::uint32_t lock_status;
};

sim::Multiplex DvbT(std::uint32_t mhz) {
  sim::Multiplex multiplex;
  multiplex.name = "terrestrial";
  multiplex.frequency = kFrequency;
  multiplex.delivery = sim::Delivery::kDvbT;
  multiplex.bandwidth_mhz = mhz;
  multiplex.level = 60;
  multiplex.snr = 30;
  return multiplex;
}

sim::Multiplex DvbC(std::uint32_t constellation, std::uint32_t symbol_rate) {
  sim::Multiplex multiplex = DvbT(8);
  multiplex.name = "cable";
  multiplex.delivery = sim::Delivery::kDvbC;
  multiplex.constellation = constellation;
  multiplex.symbol_rate = symbol_rate;
  return multiplex;
}

// DVB-T: mirror automatic (2), bandwidth in MHz, high priority. DVB-C: mirror 1, the
// constellation's points, the symbol rate in two words.
const AcquireCase kAcquires[] = {
    {"DvbT8Mhz", kNotSet, 0, 8, DvbT(8), Programming("0000", "0002 0008 0000 0000 0000 0001"), 1,
     11},
    {"DvbT7Mhz", kNotSet, 0, 7, DvbT(7), Programming("0000", "0002 0007 0000 0000 0000 0001"), 1,
     11},
    {"DvbT6Mhz", kNotSet, 0, 6, DvbT(6), Programming("0000", "0002 0006 0000 0000 0000 0001"), 1,
     11},
    // The demodulator set for 7 MHz does not lock on an 8 MHz multiplex: its AGC settles only.
    {"DvbTWrongBandwidthNeverLocks", kNotSet, 0, 7, DvbT(8),
     Programming("0000", "0002 0007 0000 0000 0000 0001"), 30, 2},
    // A bandwidth outside 6, 7 and 8 keeps the last code: the zero-filled record's 8 MHz.
    {"DvbTOtherBandwidthKeepsTheLast", kNotSet, 0, 5, DvbT(8),
     Programming("0000", "0002 0008 0000 0000 0000 0001"), 1, 11},
    // 6,900,000 = 0x00694920.
    {"DvbC64Qam", kQam64, 6'900'000, 8, DvbC(64, 6'900'000),
     Programming("0008", "0001 0000 0040 4920 0069 0000"), 1, 11},
    // 6,875,000 = 0x0068E778.
    {"DvbC256Qam", kQam256, 6'875'000, 8, DvbC(256, 6'875'000),
     Programming("0008", "0001 0000 0100 E778 0068 0000"), 1, 11},
    {"DvbC128Qam", kQam128, 6'875'000, 8, DvbC(128, 6'875'000),
     Programming("0008", "0001 0000 0080 E778 0068 0000"), 1, 11},
    // An unnamed cable modulation asks for 64-QAM.
    {"DvbCUnnamedIs64Qam", 0, 6'900'000, 8, DvbC(64, 6'900'000),
     Programming("0008", "0001 0000 0040 4920 0069 0000"), 1, 11},
    {"DvbCWrongSymbolRateNeverLocks", kQam64, 6'875'000, 8, DvbC(64, 6'900'000),
     Programming("0008", "0001 0000 0040 E778 0068 0000"), 30, 2},
    {"DvbCWrongConstellationNeverLocks", kQam256, 6'900'000, 8, DvbC(64, 6'900'000),
     Programming("0008", "0001 0000 0100 4920 0069 0000"), 30, 2},
    // A terrestrial multiplex is no cable one, and the other way round.
    {"DvbCOnATerrestrialMultiplexNeverLocks", kQam64, 6'900'000, 8, DvbT(8),
     Programming("0008", "0001 0000 0040 4920 0069 0000"), 30, 2},
    // Nothing on the channel: the chip reports never-lock after 60 ms, which ends the wait.
    {"NothingOnTheChannelEndsTheWait", kNotSet, 0, 8, std::nullopt,
     Programming("0000", "0002 0008 0000 0000 0000 0001"), 3, 0},
};

class DrxkAcquireTest : public DrxkRig, public ::testing::WithParamInterface<AcquireCase> {};

TEST_P(DrxkAcquireTest, OpensProgramsAndWaitsForLock) {
  const AcquireCase& test = GetParam();
  on_air_ = test.on_air;
  chip_->SetLockTime(0);
  DrxkDemodulator& demodulator = MakeDemodulator();
  log_->Clear();
  EXPECT_EQ(demodulator.SetModulation(test.modulation, test.symbol_rate), 1u);
  EXPECT_EQ(demodulator.Acquire(kFrequency, test.bandwidth), 1u);
  EXPECT_EQ(WithoutProgram(log_->Merged()),
            Join({kOpen, kOutput, test.programming, Polls(test.polls)}));
  EXPECT_EQ(demodulator.LockStatus(), test.lock_status);
  EXPECT_EQ(demodulator.IsLocked(), test.lock_status == 11 ? 1u : 0u);
  EXPECT_EQ(chip_->OutputMultiplex().has_value(), test.lock_status == 11);

  // Opened now: the next Acquire configures and programs again, without an upload.
  log_->Clear();
  EXPECT_EQ(demodulator.Acquire(kFrequency, test.bandwidth), 1u);
  EXPECT_EQ(log_->Merged(), Join({kOutput, test.programming, Polls(test.polls)}));
  EXPECT_EQ(chip_->ProgramsStarted(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Channels, DrxkAcquireTest, ::testing::ValuesIn(kAcquires),
                         regsetup::CaseName());

class DrxkDemodulatorTest : public DrxkRig {};

// The open uploads the image's 21,174 words between stopping and running the sequencer, which
// finds its program memories intact.
TEST_F(DrxkDemodulatorTest, OpenUploadsTheWholeImageWhileTheSequencerStands) {
  on_air_ = DvbT(8);
  DrxkDemodulator& demodulator = MakeDemodulator();
  log_->Clear();
  demodulator.SetModulation(kNotSet, 0);
  demodulator.Acquire(kFrequency, 8);
  const Lines lines = log_->Lines();
  const auto stop = std::find(lines.begin(), lines.end(), "w 800000 = 0000");
  const auto run = std::find(lines.begin(), lines.end(), "w 800000 = 0001");
  ASSERT_LT(stop, run);
  std::size_t words = 0;
  for (auto it = stop + 1; it != run; ++it) {
    const std::size_t times = it->find(" x");
    words += times != std::string::npos ? std::stoul(it->substr(times + 2))
                                        : (it->size() - it->find('=') - 1) / 5;
  }
  EXPECT_EQ(words, 21'174u);
  EXPECT_TRUE(chip_->Running());
}

// DVB-C after DVB-T and back: the modulation selects the standard, and the fields the other
// standard set stay in the record.
TEST_F(DrxkDemodulatorTest, ModulationSwitchesBetweenCableAndTerrestrial) {
  DrxkDemodulator& demodulator = MakeDemodulator();
  demodulator.SetModulation(kQam128, 6'875'000);
  demodulator.Acquire(kFrequency, 8);
  EXPECT_EQ(demodulator.Standard(), 8u);
  EXPECT_EQ(demodulator.Channel().constellation, 6u);
  EXPECT_EQ(demodulator.Channel().mirror, 1u);
  EXPECT_EQ(demodulator.Channel().symbol_rate, 6'875'000u);

  demodulator.SetModulation(kNotSet, 6'875'000);
  demodulator.Acquire(kFrequency, 6);
  const drx::ChannelRecord& channel = demodulator.Channel();
  EXPECT_EQ(demodulator.Standard(), 0u);
  EXPECT_EQ(channel.bandwidth, 2u);
  EXPECT_EQ(channel.priority, 1u);
  for (const std::uint32_t automatic :
       {channel.mirror, channel.constellation, channel.hierarchy, channel.code_rate,
        channel.guard_interval, channel.fft_mode, channel.classification}) {
    EXPECT_EQ(automatic, 255u);
  }
  EXPECT_EQ(channel.symbol_rate, 6'875'000u);
}

struct SignalCase {
  std::string name;
  std::int32_t level;
  std::optional<std::int32_t> snr;
  std::uint32_t quality;   // the strength: 2 per dB above 20 dBuV
  std::uint32_t strength;  // the quality indicator: the MER's margin, 100 at 20 dB above
};

class DrxkSignalTest : public DrxkRig, public ::testing::WithParamInterface<SignalCase> {};

// Locked on 64-QAM DVB-T: slot 3 reports the strength, slot 4 the indicator (the library
// counts the margin above 18 dB).
TEST_P(DrxkSignalTest, SignalReadsFollowLevelAndNoise) {
  sim::Multiplex multiplex = DvbT(8);
  multiplex.level = GetParam().level;
  multiplex.snr = GetParam().snr;
  on_air_ = multiplex;
  chip_->SetLockTime(0);
  DrxkDemodulator& demodulator = MakeDemodulator();
  demodulator.SetModulation(kNotSet, 0);
  demodulator.Acquire(kFrequency, 8);
  ASSERT_EQ(demodulator.IsLocked(), 1u);
  EXPECT_EQ(demodulator.GetSignalQuality(), GetParam().quality);
  EXPECT_EQ(demodulator.GetSignalStrength(), GetParam().strength);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, DrxkSignalTest,
    ::testing::Values(SignalCase{"Strong", 75, 38, 100, 100}, SignalCase{"Good", 60, 30, 80, 60},
                      // The receiver's own noise 10 dB below the level bounds the MER.
                      SignalCase{"Weak", 32, std::nullopt, 24, 20},
                      SignalCase{"JustLocked", 40, 20, 40, 10}),
    regsetup::CaseName());

TEST_F(DrxkDemodulatorTest, NothingIsReadBeforeTheFirstAcquireNorAfterStop) {
  on_air_ = DvbT(8);
  chip_->SetLockTime(0);
  DrxkDemodulator& demodulator = MakeDemodulator();
  log_->Clear();
  EXPECT_EQ(demodulator.Open(), 1u);
  EXPECT_EQ(demodulator.Stop(), 1u);  // before any Acquire: nothing
  EXPECT_EQ(demodulator.IsLocked(), 0u);
  EXPECT_EQ(demodulator.GetSignalQuality(), 0u);
  EXPECT_EQ(demodulator.GetSignalStrength(), 0u);
  EXPECT_EQ(demodulator.Acquire(0, 8), 0u);
  EXPECT_TRUE(log_->Lines().empty());
  EXPECT_TRUE(I2c().empty());

  demodulator.SetModulation(kNotSet, 0);
  demodulator.Acquire(kFrequency, 8);
  ASSERT_EQ(demodulator.IsLocked(), 1u);
  bridge_.trace().Clear();
  log_->Clear();
  EXPECT_EQ(demodulator.Stop(), 1u);
  // Powered down, then reset line B (pin 25) held low.
  EXPECT_EQ(log_->Lines(), (Lines{"w 000003 = 00FF"}));
  EXPECT_EQ(bridge_.trace().LinesStartingWith("gpio.w").size(), 2u);
  EXPECT_FALSE(chip_->OutputMultiplex().has_value());
  log_->Clear();
  EXPECT_EQ(demodulator.IsLocked(), 0u);
  EXPECT_EQ(demodulator.GetSignalQuality(), 0u);
  EXPECT_EQ(demodulator.GetSignalStrength(), 0u);
  EXPECT_TRUE(log_->Lines().empty());

  // The next Acquire uploads the microcode again.
  demodulator.Acquire(kFrequency, 8);
  EXPECT_EQ(chip_->ProgramsStarted(), 2u);
  EXPECT_EQ(demodulator.IsLocked(), 1u);
}

struct DamageCase {
  std::string name;
  std::size_t offset;  // of the byte changed
  std::uint8_t value;
};

class DrxkDamagedImageTest : public DrxkRig, public ::testing::WithParamInterface<DamageCase> {};

// A damaged image is refused before any of it is written: the instance stays closed, the
// reads answer 0 without touching the chip, and the next Acquire tries the open again.
TEST_P(DrxkDamagedImageTest, RefusedBeforeAnyOfItIsWritten) {
  std::vector<std::uint8_t> image(DrxkMicrocodeImage().begin(), DrxkMicrocodeImage().end());
  image[GetParam().offset] = GetParam().value;
  on_air_ = DvbT(8);
  DrxkDemodulator& demodulator = MakeDemodulator(image);
  log_->Clear();
  demodulator.SetModulation(kNotSet, 0);
  EXPECT_EQ(demodulator.Acquire(kFrequency, 8), 1u);
  const Lines refused = {"w 000003 = 0000", "w 000002 = 000F", "r 000000 x2",
                         "w 400000 = 0001", "w 800000 = 0000", "sleep 30ms"};
  EXPECT_EQ(log_->Lines(), refused);
  EXPECT_FALSE(demodulator.Opened());
  EXPECT_EQ(demodulator.IsLocked(), 0u);
  EXPECT_EQ(demodulator.GetSignalQuality(), 0u);
  log_->Clear();
  demodulator.Acquire(kFrequency, 8);
  EXPECT_EQ(log_->Lines(), refused);
  EXPECT_FALSE(chip_->Running());
}

INSTANTIATE_TEST_SUITE_P(Damage, DrxkDamagedImageTest,
                         ::testing::Values(DamageCase{"Magic", 0, 0x00},
                                           DamageCase{"NoBlocks", 3, 0x00},
                                           DamageCase{"OversizedBlock", 8, 0x80},
                                           DamageCase{"DataWord", 20'000, 0x5A}),
                         regsetup::CaseName());

// The driver's image: 34 CRC-protected blocks at the chip addresses of the three program
// memories, 42,348 data bytes, no version record.
TEST(DrxkMicrocodeImageTest, TheDriversImageHoldsTheThreePrograms) {
  const std::span<const std::uint8_t> image = DrxkMicrocodeImage();
  EXPECT_EQ(image.size(), 42'692u);
  const std::optional<drx::MicrocodeImage> parsed = drx::MicrocodeImage::Parse(image);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->block_count(), 34);
  EXPECT_FALSE(parsed->version());
  std::vector<std::uint32_t> addresses;
  std::size_t bytes = 0;
  parsed->ForEachDataBlock([&](const drx::MicrocodeImage::Block& block) {
    addresses.push_back(block.address);
    bytes += block.data.size();
  });
  EXPECT_EQ(bytes, 42'348u);
  ASSERT_EQ(addresses.size(), 34u);
  EXPECT_EQ(
      std::vector<std::uint32_t>(addresses.begin(), addresses.begin() + 5),
      (std::vector<std::uint32_t>{0x03C30000, 0x03C20000, 0x03830000, 0x03820000, 0x00820000}));
  EXPECT_EQ(addresses[22], 0x00821FD0u);
  EXPECT_EQ(addresses[23], 0x00830000u);
  EXPECT_EQ(addresses[32], 0x00831358u);
  EXPECT_EQ(addresses[33], 0x00831FFEu);
}

}  // namespace
}  // namespace tvb::testing
