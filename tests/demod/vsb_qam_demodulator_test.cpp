// The type-6 8-VSB/QAM demodulator's chip traffic: the whole Acquire for each modulation and
// tuner IF, the lock wait and the error-figure wait, the SNR estimates and their quality
// marks, the logarithm and Stop's parking of the chip.
#include "demod/vsb_qam_demodulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>

#include "demod/log10_milli.h"
#include "demod/modulation.h"
#include "tests/demod/register_chip_rig.h"

namespace tvb::testing {
namespace {

constexpr std::uint8_t kAddress = 0xB2;
constexpr std::uint32_t kFrequency = 575'000'000;

// "0306=80 r30C=30": writes and reads (answering) of 16-bit register addresses, in order.
Lines Ops(const std::string& text) {
  Lines lines;
  std::istringstream items(text);
  std::string item;
  while (items >> item) {
    if (item.rfind("sleep", 0) == 0) {
      lines.push_back("sleep " + item.substr(5) + "ms");
    } else if (item[0] == 'r') {
      lines.push_back("R B2 0" + item.substr(1, 1) + " " + item.substr(2, 2) + " -> " +
                      item.substr(5, 2));
    } else {
      lines.push_back("W B2 0" + item.substr(0, 1) + " " + item.substr(1, 2) + " " +
                      item.substr(4, 2));
    }
  }
  return lines;
}

Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const Lines kInitialization =
    Ops("000=03 001=B0 002=01 007=6F 00A=03 012=32 013=C4 106=00 107=00 108=00 109=00 126=79 "
        "300=32 301=C4 302=0D 303=30 306=80 307=00 308=80 309=00 30C=30 314=E1 34F=AA 504=FF "
        "50E=1B");
const Lines kSoftReset = Ops("r002=01 002=00 sleep20 r002=00 002=01");

class VsbQamDemodulatorTest : public RegisterChipRig {
 protected:
  void SetUp() override {
    RegisterChipRig::SetUp();
    chip_ = &AttachChip(kAddress, RegisterChipStub::Addressing::kWide);
  }

  DemodDriver& MakeFor(std::uint32_t modulation) {
    DemodDriver& demod = MakeOnFreshChip(6);
    demod.SetModulation(modulation, 0);
    return demod;
  }
};

// The whole programming for each modulation and tuner IF (the stub answers what was
// written): table, soft reset, modulation, AGC, IF carrier word and range, spectrum,
// equalizer, output, soft reset; then the settling sleep and a chip that locks at once.
TEST_F(VsbQamDemodulatorTest, AcquireProgramsModulationAgcAndIfCarrier) {
  struct Case {
    const char* name;
    std::uint32_t modulation;
    std::uint32_t tuner_kind;
    const char* select;   // modulation and AGC
    const char* carrier;  // IF carrier word and range, spectrum, equalizer
    const char* wait;     // lock test and error figure
  };
  const Case kCases[] = {
      {"8-VSB, 6 MHz", modulation::kVsb8, 6,
       "r000=03 000=03 012=32 013=C4 314=E1 r30C=30 30C=30 308=80 309=00",
       "r007=6F 007=6F 106=7E 107=9C 108=08 109=E2 r00D=00 00D=00 126=F9 r43F=00 43F=00",
       "r003=00 r415=00 r413=00 r414=00 r415=00"},
      {"64-QAM, 6 MHz", modulation::kQam64, 2,
       "r000=03 000=00 012=2A 013=00 314=E3 r30C=30 30C=34 308=88 309=88",
       "r007=6F 007=6F 106=4F 107=5C 108=28 109=F5 r00D=00 00D=00 504=FD r43F=00 43F=04",
       "r003=00 r50A=0D r11C=00 r11B=00 r11C=00"},
      {"256-QAM, 3.25 MHz", modulation::kQam256, 5,
       "r000=03 000=01 012=2A 013=80 314=E3 r30C=30 30C=34 308=88 309=88",
       "r007=6F 007=6F 106=48 107=51 108=EB 109=85 r00D=00 00D=C0 504=FD r43F=00 43F=04",
       "r003=00 r50A=0D r11C=00 r11B=00 r11C=00"},
      {"8-VSB, 3.25 MHz", modulation::kVsb8, 5,
       "r000=03 000=03 012=32 013=C4 314=E1 r30C=30 30C=30 308=80 309=00",
       "r007=6F 007=6F 106=7F 107=0C 108=AC 109=B9 r00D=00 00D=C0 126=F9 r43F=00 43F=00",
       "r003=00 r415=00 r413=00 r414=00 r415=00"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    board_.TunerKind = c.tuner_kind;
    DemodDriver& demod = MakeFor(c.modulation);
    chip_->SetScript(0, 0x003, [](int) { return std::uint8_t{0x00}; });
    chip_->SetScript(0, 0x50A, [](int) { return std::uint8_t{0x0D}; });
    chip_->SetScript(0, 0x415, [](int) { return std::uint8_t{0x00}; });
    chip_->SetScript(0, 0x11C, [](int) { return std::uint8_t{0x00}; });
    chip_->SetScript(0, 0x11B, [](int) { return std::uint8_t{0x00}; });
    EXPECT_EQ(demod.Acquire(kFrequency, 6), 1u);
    EXPECT_EQ(Bus(), Join({kInitialization, kSoftReset, Ops(c.select), Ops(c.carrier),
                           Ops("r50E=1B 50E=3B r50E=3B 50E=3B"), kSoftReset, Ops("sleep200"),
                           Ops(c.wait)}));
  }
}

// Up to 30 lock tests 20 ms apart; once locked, up to 50 error-figure reads 10 ms apart until
// the first register read is no longer 0xFF. A modulation the filter never sends is
// programmed as 8-VSB and never locks.
TEST_F(VsbQamDemodulatorTest, AcquireWaitsForLockThenForTheErrorFigure) {
  struct Case {
    const char* name;
    std::uint32_t modulation;
    int lock_at;    // 0: never
    int figure_at;  // 0: never valid
    int lock_tests, figure_reads;
    bool locked;
  };
  constexpr Case kCases[] = {
      {"8-VSB at once", modulation::kVsb8, 1, 1, 1, 1, true},
      {"8-VSB later", modulation::kVsb8, 5, 3, 5, 3, true},
      {"8-VSB figure never", modulation::kVsb8, 2, 0, 2, 50, true},
      {"8-VSB never", modulation::kVsb8, 0, 1, 30, 0, false},
      {"64-QAM later", modulation::kQam64, 3, 2, 3, 2, true},
      {"256-QAM never", modulation::kQam256, 0, 1, 30, 0, false},
      {"unknown", 5, 1, 1, 30, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DemodDriver& demod = MakeFor(c.modulation);
    const int lock_at = c.lock_at;
    const int figure_at = c.figure_at;
    const auto locked_from = [lock_at](std::uint8_t locked, std::uint8_t not_locked) {
      return [=](int read) { return lock_at != 0 && read >= lock_at ? locked : not_locked; };
    };
    chip_->SetScript(0, 0x003, locked_from(0x00, 0x08));
    chip_->SetScript(0, 0x50A, locked_from(0x0D, 0x05));
    const bool qam = c.modulation == modulation::kQam64 || c.modulation == modulation::kQam256;
    // Each round reads the tested register twice: 0x415 first and last (after 0x413 and
    // 0x414), QAM's low byte for the test and again for the estimate.
    const int per_round = 2;
    chip_->SetScript(0, qam ? 0x11C : 0x415, [=](int read) {
      const int round = (read + per_round - 1) / per_round;
      return static_cast<std::uint8_t>(figure_at != 0 && round >= figure_at ? 0x40 : 0xFF);
    });
    EXPECT_EQ(demod.Acquire(kFrequency, 6), 1u);
    const Lines bus = Bus();
    EXPECT_EQ(Starting(bus, "R B2 00 03").size(), static_cast<std::size_t>(c.lock_tests));
    EXPECT_EQ(std::count(bus.begin(), bus.end(), "sleep 20ms"),
              2 + (c.locked ? c.lock_tests - 1 : 30));
    const std::string figure_read = qam ? "R B2 01 1B" : "R B2 04 13";
    EXPECT_EQ(Starting(bus, figure_read).size(), static_cast<std::size_t>(c.figure_reads));
    const int figure_sleeps =
        c.figure_at != 0 && c.figure_reads > 0 ? c.figure_reads - 1 : c.figure_reads;
    EXPECT_EQ(std::count(bus.begin(), bus.end(), "sleep 10ms"), figure_sleeps);
    EXPECT_EQ(demod.IsLocked(), c.locked ? 1u : 0u);
  }
}

// SNR from the error figures, in thousandths of a dB, and the quality marks of each
// modulation (50 at the lower mark, 100 above the upper one, 0 from 2 marks' distance below).
TEST_F(VsbQamDemodulatorTest, QualityComesFromTheSnrEstimate) {
  struct Case {
    const char* name;
    std::uint32_t modulation;
    std::uint32_t figure;  // m
    std::uint32_t snr;
    std::uint32_t quality;
  };
  constexpr Case kCases[] = {
      {"8-VSB m 25", modulation::kVsb8, 25, 30'103, 100},
      {"8-VSB m 160", modulation::kVsb8, 160, 22'041, 87},
      {"8-VSB m 0", modulation::kVsb8, 0, 0, 0},
      {"8-VSB m 0xFFFFF", modulation::kVsb8, 0xFFFFF, 0, 0},
      {"64-QAM m 0xC8", modulation::kQam64, 0xC8, 35'367, 100},
      {"64-QAM m 0xFFFF", modulation::kQam64, 0xFFFF, 0, 0},
      {"64-QAM m 0x1000", modulation::kQam64, 0x1000, 22'253, 76},
      {"256-QAM m 0x1000", modulation::kQam256, 0x1000, 22'304, 64},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto& demod = static_cast<VsbQamDemodulator&>(MakeFor(c.modulation));
    chip_->SetScript(0, 0x003, [](int) { return std::uint8_t{0x00}; });
    chip_->SetScript(0, 0x50A, [](int) { return std::uint8_t{0x0D}; });
    EXPECT_EQ(demod.GetSignalQuality(), 0u);  // nothing acquired yet
    demod.Acquire(kFrequency, 6);
    chip_->SetScript(0, 0x11C, nullptr);
    chip_->SetScript(0, 0x415, nullptr);
    chip_->Set(0, 0x417, static_cast<std::uint8_t>(c.figure >> 16));
    chip_->Set(0, 0x418, static_cast<std::uint8_t>(c.figure >> 8));
    chip_->Set(0, 0x419, static_cast<std::uint8_t>(c.figure));
    chip_->Set(0, 0x11B, static_cast<std::uint8_t>(c.figure >> 8));
    chip_->Set(0, 0x11C, static_cast<std::uint8_t>(c.figure));
    EXPECT_EQ(demod.SignalToNoise(), c.snr);
    EXPECT_EQ(demod.GetSignalQuality(), c.quality);
    EXPECT_EQ(demod.GetSignalStrength(), c.quality);
  }
}

TEST(VsbQamQualityTest, MarksOfEachModulation) {
  struct Case {
    std::uint32_t modulation;
    std::uint32_t snr;
    std::uint32_t quality;
  };
  constexpr Case kCases[] = {
      {modulation::kVsb8, 24'001, 100},   {modulation::kVsb8, 24'000, 100},
      {modulation::kVsb8, 16'000, 50},    {modulation::kVsb8, 12'000, 25},
      {modulation::kVsb8, 8'001, 1},      {modulation::kVsb8, 8'000, 0},
      {modulation::kVsb8, 0, 0},          {modulation::kQam64, 26'001, 100},
      {modulation::kQam64, 18'000, 50},   {modulation::kQam64, 10'000, 0},
      {modulation::kQam256, 28'001, 100}, {modulation::kQam256, 20'000, 50},
      {modulation::kQam256, 27'999, 99},  {5, 30'000, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.modulation << " at " << c.snr);
    EXPECT_EQ(VsbQamDemodulator::QualityOf(c.modulation, c.snr), c.quality);
  }
}

TEST(Log10MilliTest, TenThousandTimesTheDecimalLogarithm) {
  struct Case {
    std::uint32_t x;
    std::uint32_t result;
  };
  constexpr Case kCases[] = {{0, 0},          {1, 0},           {2, 3'010},
                             {10, 10'000},    {1'000, 30'000},  {1'024, 30'103},
                             {3'441, 35'367}, {65'536, 48'166}, {0xFFFFFFFF, 96'332}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(Log10Milli(c.x), c.result);
  }
}

// Stop parks the chip: 0x002 bit 0 cleared with bits 1-2 set, 0x00A bits 1-0 cleared.
TEST_F(VsbQamDemodulatorTest, StopParksTheChip) {
  DemodDriver& demod = MakeFor(modulation::kVsb8);
  demod.Acquire(kFrequency, 6);
  chip_->Set(0, 0x002, 0x09);
  chip_->Set(0, 0x00A, 0x0F);
  bridge_.trace().Clear();
  EXPECT_EQ(demod.Stop(), 1u);
  const Lines bus = Bus();
  ASSERT_GE(bus.size(), 4u);
  EXPECT_EQ(Lines(bus.begin(), bus.begin() + 4), Ops("r002=09 r00A=0F 002=0E 00A=0C"));
  EXPECT_EQ(Starting(bus, "R B2").size() + Starting(bus, "W B2").size(), 4u);
  // A modulation the filter never sends: programmed, never locked.
  demod.SetModulation(5, 0);
  demod.Acquire(kFrequency, 6);
  EXPECT_EQ(demod.IsLocked(), 0u);
}

}  // namespace
}  // namespace tvb::testing
