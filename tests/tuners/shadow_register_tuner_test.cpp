// The kind-5 shadow-register tuner: its traffic with the virtual kind-5 chip for a whole Tune,
// the registers the standard map leaves per reception case, the calibration that completes and
// the one that never does, the recalibration of revision 0x10 and the gain loop.
#include "tuners/shadow_register_tuner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include "decoders/analog_video_standard.h"
#include "platform/kernel/clock.h"
#include "sim/shadow_register_tuner_chip.h"
#include "tests/tuners/tuner_rig.h"
#include "tuners/tuner_kind.h"
#include "tuners/tuner_mode.h"

namespace tvb::testing {
namespace {

namespace mode = tuner_mode;
namespace standard = analog_video;

// The tuner with its internal steps reachable.
class OpenTuner : public ShadowRegisterTuner {
 public:
  using ShadowRegisterTuner::AgcAdjust;
  using ShadowRegisterTuner::Calibrate;
  using ShadowRegisterTuner::ShadowRegisterTuner;
};

// The traffic in short: "w16 00 DE A8" a register write, "r08 AC" a one-register read, "read
// all" the 68 reads of registers 0x00 to 0x43, "dif"/"afe" a run of accesses to the IF
// demodulator or the analog front end, GPIO lines as the rig shows them, every sleep; a line
// repeated in a row is shown once with " xN".
class ShadowRegisterTunerTest : public TunerRig {
 protected:
  void SetUp() override {
    TunerRig::SetUp();
    FitChip(sim::ShadowRegisterTunerChip::kRevision);
  }

  void FitChip(std::uint8_t revision) {
    chip5_ = &bridge_.i2c(2).Attach(
        0x60, std::make_unique<sim::ShadowRegisterTunerChip>(revision, &bridge_.faults()));
  }

  OpenTuner& MakeOpenTuner() {
    AssignDemodResetPins(tuner_kind::kShadowRegister, board_, wiring_);
    tuner_ = Pool::Make<OpenTuner>(kDriverPoolTag, Parts());
    bridge_.trace().Clear();
    return static_cast<OpenTuner&>(*tuner_);
  }

  Lines Traffic() {
    Lines raw;
    std::string last_block;
    for (const std::string& line : bridge_.trace().Lines()) {
      if (line.starts_with("i2c.") && line.find(" port=0 ") != std::string::npos) {
        const std::string block = line.find("addr=0x44") != std::string::npos ? "dif" : "afe";
        if (block != last_block) raw.push_back(block);
        last_block = block;
        continue;
      }
      if (line.starts_with("sleep ")) {
        // The decoders' own settle times stay inside their run.
        if (last_block.empty()) raw.push_back(line);
        continue;
      }
      last_block.clear();
      if (line.starts_with("i2c.w port=2 ")) {
        raw.push_back("w" + Between(line, "sub=[", "]") + " " + Between(line, "] [", "]"));
      } else if (line.starts_with("i2c.r port=2 ")) {
        raw.push_back("r" + Between(line, "sub=[", "]") + " " + Between(line, "-> [", "]"));
      } else if (line.starts_with("gpio.w ")) {
        raw.push_back(GpioLine(line));
      }
    }
    return Compress(CollapseReadAll(raw));
  }

  static std::string Between(const std::string& line, const std::string& open,
                             const std::string& close) {
    const std::size_t from = line.find(open) + open.size();
    return line.substr(from, line.find(close, from) - from);
  }

  // 68 reads of registers 0x00 to 0x43 in order are one "read all".
  static Lines CollapseReadAll(const Lines& lines) {
    Lines out;
    for (std::size_t i = 0; i < lines.size();) {
      bool all = i + 68 <= lines.size();
      for (std::size_t r = 0; all && r < 68; ++r) {
        char name[8];
        std::snprintf(name, sizeof name, "r%02zX ", r);
        all = lines[i + r].starts_with(name);
      }
      if (all) {
        out.push_back("read all");
        i += 68;
      } else {
        out.push_back(lines[i++]);
      }
    }
    return out;
  }

  static Lines Compress(const Lines& lines) {
    Lines out;
    for (std::size_t i = 0; i < lines.size();) {
      std::size_t run = 1;
      while (i + run < lines.size() && lines[i + run] == lines[i]) ++run;
      out.push_back(run == 1 ? lines[i] : lines[i] + " x" + std::to_string(run));
      i += run;
    }
    return out;
  }

  sim::ShadowRegisterTunerChip* chip5_ = nullptr;
};

// The image calibration takes 300 ms, polled every 50 ms until its done bit shows.
const Lines kCalibrationPoll = {
    "w19 3B 01",  "r08 20", "sleep 50ms", "r08 20", "sleep 50ms", "r08 20", "sleep 50ms", "r08 20",
    "sleep 50ms", "r08 20", "sleep 50ms", "r08 20", "sleep 50ms", "r08 BF", "w1D 0A"};

// The calibration up to its start on a fresh chip: the power-on calibration is done at once,
// then the image's bit operations, each written.
// clang-format off
const Lines kCalibration = {
    "r08 20",  // power-on calibration done
    "read all",
    "w36 00", "w24 40", "w2E 40", "w0E C0", "w11 40", "w30 4D", "w25 60", "w0E E0", "w22 1C",
    "w1E C0",
    "w1E F8 x2",  // register 30 again: register 31's bit 7 goes with the next write of 31
    "w1F 00", "w22 3C", "w37 40", "w2C 00", "w58 65", "w0A 9F",
    "read all",
    "w06 00", "w14 40"};
// clang-format on

// A first Tune to NTSC-M 55.25 MHz: the re-initialization (power up, calibration, power mode
// 2), the IF path, the standard map's entry 8 and the LO at 57,000 kHz.
TEST_F(ShadowRegisterTunerTest, FirstTuneReinitializesCalibratesAndSetsTheChannel) {
  TunerDriver& tuner = MakeTuner(tuner_kind::kShadowRegister);
  tuner.SetMode(mode::kTv);
  tuner.SetStandard(standard::kNtscM);
  ASSERT_TRUE(tuner.Tune(55'250'000, standard::kNtscM, 0));
  const Lines reinit_start = {"gpio out=12 high=- x2", "gpio out=12,13 high=- x2", "read all",
                              "w06 00", "w14 40"};
  // Register 12 bit 7 cleared, written again with 27's change in the image, bit 6 cleared.
  const Lines reinit_end = {"r02 20", "w0C 00 x3",
                            // power mode 2
                            "read all", "w14 00", "w0E E2", "w06 0C"};
  const Lines channel = {
      "afe", "dif",
      // entry 8: fields 2 to 9, then the band's 10 (below 291 MHz), 12 and 13
      "w13 00 x2", "w12 05", "w13 00", "w23 00", "w13 C0", "w23 00", "w0C 00", "w0D 0F", "w0F 01",
      "w10 01", "w11 41",
      // fields 15, 16, 17, 14, 18 and 19
      "w0F 81 x3", "w11 51", "w0E E1 x2", "w1B 00",
      // IF (5.4 - 1.75 MHz) in 50 kHz steps: 73
      "w15 49",
      // the LO: 57,000 kHz
      "w0A 9F", "read all", "w06 00", "w14 40", "w16 00 DE A8", "w19 41 01", "r08 20", "sleep 5ms",
      "r08 20", "sleep 5ms", "r08 AC",
      // below 72 MHz register 20 bit 6 is set; the gain loop is off for this entry
      "w14 40", "w24 40", "sleep 200ms"};
  Lines expected = reinit_start;
  expected.insert(expected.end(), kCalibration.begin(), kCalibration.end());
  expected.insert(expected.end(), kCalibrationPoll.begin(), kCalibrationPoll.end());
  expected.insert(expected.end(), reinit_end.begin(), reinit_end.end());
  expected.insert(expected.end(), channel.begin(), channel.end());
  EXPECT_EQ(Traffic(), expected);
  EXPECT_EQ(chip5_->State().frequency, 57'000'000u);
}

// A second Tune with the same settings writes only the channel again.
TEST_F(ShadowRegisterTunerTest, RetuneWritesOnlyTheChannel) {
  TunerDriver& tuner = MakeTuner(tuner_kind::kShadowRegister);
  tuner.SetMode(mode::kTv);
  tuner.SetStandard(standard::kPalG);
  tuner.Tune(471'250'000, standard::kPalG, 0);
  bridge_.trace().Clear();
  tuner.Tune(543'250'000, standard::kPalG, 0);
  const Lines traffic = Traffic();
  EXPECT_EQ(std::count(traffic.begin(), traffic.end(), "w19 3B 01"), 0);
  EXPECT_EQ(std::count(traffic.begin(), traffic.end(), "dif"), 0);
  EXPECT_EQ(chip5_->State().frequency, 546'000'000u);
}

struct ChannelCase {
  const char* name;
  std::uint32_t mode;
  std::uint32_t standard;  // analog standard bit or bandwidth
  std::uint32_t front_end_type;
  std::uint32_t frequency;
  std::uint32_t entry;
  std::uint32_t lo_khz;
  std::uint8_t reg19;  // filter, trap and fields 3, 5, 6
  std::uint8_t reg21;  // IF in 50 kHz steps
  std::uint8_t reg15;  // fields 10/11, 15, 16, 17
  std::uint8_t reg35;  // fields 6 and 7
};

std::ostream& operator<<(std::ostream& out, const ChannelCase& c) {
  return out << c.name;
}

class ShadowRegisterChannelTest : public ShadowRegisterTunerTest,
                                  public ::testing::WithParamInterface<ChannelCase> {};

// What the standard map leaves in the chip per reception case: the entry, the LO (with the
// entry's RF offset, the radio's 600 kHz and the 1.75 MHz of front-end types 4 and 6) and the
// registers its fields fill.
TEST_P(ShadowRegisterChannelTest, StandardMapEntrySetsTheChip) {
  const ChannelCase& c = GetParam();
  board_.DigitalFrontEndType = c.front_end_type;
  TunerDriver& tuner = MakeTuner(tuner_kind::kShadowRegister);
  tuner.SetMode(c.mode);
  tuner.SetStandard(c.standard);
  ASSERT_TRUE(tuner.Tune(c.frequency, c.standard, 0));
  EXPECT_EQ(static_cast<ShadowRegisterTuner&>(tuner).StandardIndex(), c.entry);
  EXPECT_EQ(chip5_->State().frequency, c.lo_khz * 1000);
  EXPECT_EQ(chip5_->Register(19), c.reg19);
  EXPECT_EQ(chip5_->Register(21), c.reg21);
  EXPECT_EQ(chip5_->Register(15), c.reg15);
  EXPECT_EQ(chip5_->Register(35), c.reg35);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShadowRegisterChannelTest,
    ::testing::Values(ChannelCase{"NtscM", mode::kTv, standard::kNtscM, 5, 55'250'000, 8, 57'000,
                                  0xC0, 73, 0x81, 0x00},
                      ChannelCase{"PalB", mode::kTv, standard::kPalB, 5, 48'250'000, 9, 50'500,
                                  0xC1, 83, 0x81, 0x00},
                      ChannelCase{"PalG", mode::kTv, standard::kPalG, 5, 471'250'000, 10, 474'000,
                                  0xC2, 80, 0x81, 0x00},
                      ChannelCase{"PalI", mode::kTv, standard::kPalI, 5, 471'250'000, 11, 474'000,
                                  0xC2, 90, 0x81, 0x00},
                      ChannelCase{"PalD", mode::kTv, standard::kPalD, 5, 471'250'000, 12, 474'000,
                                  0xE2, 82, 0x81, 0x00},
                      ChannelCase{"SecamL", mode::kTv, standard::kSecamL, 5, 471'250'000, 13,
                                  474'000, 0xE2, 80, 0x81, 0x00},
                      ChannelCase{"SecamL1", mode::kTv, standard::kSecamL1, 5, 471'250'000, 14,
                                  468'500, 0xC2, 80, 0x81, 0x00},
                      // PAL-60 has no entry: the chip keeps entry 1 from the re-initialization.
                      ChannelCase{"Pal60", mode::kTv, standard::kPal60, 5, 471'250'000, 1, 471'250,
                                  0xF1, 70, 0x4C, 0x01},
                      ChannelCase{"FmRadio", mode::kFmRadio, 0, 5, 88'800'000, 15, 89'400, 0x44, 25,
                                  0x81, 0x03},
                      ChannelCase{"Digital8Mhz", mode::kDigital, 8, 5, 514'000'000, 2, 514'000,
                                  0xE2, 80, 0x4C, 0x01},
                      ChannelCase{"Digital7Mhz", mode::kDigital, 7, 5, 177'500'000, 1, 177'500,
                                  0xF1, 70, 0x4B, 0x01},
                      ChannelCase{"Digital6Mhz", mode::kDigital, 6, 5, 473'000'000, 0, 473'000,
                                  0x20, 65, 0x4C, 0x03},
                      ChannelCase{"DigitalType4", mode::kDigital, 6, 4, 473'000'000, 6, 474'750,
                                  0x20, 65, 0x6D, 0x03}),
    [](const ::testing::TestParamInfo<ChannelCase>& param) { return param.param.name; });

struct BandCase {
  std::uint32_t frequency;
  bool bit6;
};

class ShadowRegisterBandTest : public ShadowRegisterTunerTest,
                               public ::testing::WithParamInterface<BandCase> {};

// Register 20 bit 6 follows the band, and above 120 MHz the 16 MHz raster point nearest the
// channel (the lower one on a tie) being even.
TEST_P(ShadowRegisterBandTest, Register20Bit6FollowsTheBand) {
  board_.DigitalFrontEndType = 5;
  TunerDriver& tuner = MakeTuner(tuner_kind::kShadowRegister);
  tuner.SetMode(mode::kDigital);
  tuner.Tune(GetParam().frequency, 8, 0);
  EXPECT_EQ((chip5_->Register(20) & 0x40) != 0, GetParam().bit6) << GetParam().frequency;
}

INSTANTIATE_TEST_SUITE_P(Frequencies, ShadowRegisterBandTest,
                         ::testing::Values(BandCase{60'000'000, true}, BandCase{80'000'000, false},
                                           BandCase{110'000'000, true}, BandCase{128'000'000, true},
                                           BandCase{136'000'000, true},
                                           BandCase{145'000'000, false},
                                           BandCase{152'000'000, false}));

// After a first Tune has enabled the polls: a chip whose calibrations finish gives 1 with
// the polls above; one whose calibrations never finish is given up on within the bounds
// (19 status reads 5 ms apart, then 29 polls 50 ms apart) with the result 0.
TEST_F(ShadowRegisterTunerTest, CalibrationEndsWithinItsBounds) {
  OpenTuner& tuner = MakeOpenTuner();
  tuner.SetMode(mode::kTv);
  tuner.Tune(55'250'000, standard::kNtscM, 0);

  bridge_.trace().Clear();
  EXPECT_EQ(tuner.Calibrate(), 1u);
  Lines traffic = Traffic();
  ASSERT_GE(traffic.size(), kCalibrationPoll.size() + 2);
  // The status still shows the synthesizer's lock done.
  EXPECT_EQ(Lines(traffic.begin(), traffic.begin() + 2), (Lines{"r08 AC", "read all"}));
  EXPECT_EQ(
      Lines(traffic.end() - static_cast<std::ptrdiff_t>(kCalibrationPoll.size()), traffic.end()),
      kCalibrationPoll);

  // The power-on bit and the calibration's done bit never come.
  bridge_.faults().StallTunerCalibration();
  bridge_.trace().Clear();
  const std::int64_t start = Clock::Now();
  EXPECT_EQ(tuner.Calibrate(), 0u);
  const std::int64_t elapsed_ms = (Clock::Now() - start) / 10'000;
  traffic = Traffic();
  ASSERT_GE(traffic.size(), 3u);
  EXPECT_EQ(Lines(traffic.begin(), traffic.begin() + 3), (Lines{"r08 00", "sleep 5ms", "r08 00"}));
  EXPECT_EQ(std::count(traffic.begin(), traffic.end(), "sleep 5ms"), 18);
  EXPECT_EQ(std::count(traffic.begin(), traffic.end(), "r08 00"), 19 + 29);
  EXPECT_EQ(std::count(traffic.begin(), traffic.end(), "sleep 50ms"), 29);
  EXPECT_EQ(traffic.back(), "w1D 0A");
  EXPECT_EQ(elapsed_ms, 18 * 5 + 29 * 50);
}

struct RevisionCase {
  const char* name;
  std::uint8_t revision;
  std::size_t calibrations;  // image calibrations per first Tune
  std::size_t restarts;      // restarts of the calibration engine
  std::size_t lo_writes;
};

std::ostream& operator<<(std::ostream& out, const RevisionCase& c) {
  return out << c.name;
}

class ShadowRegisterRevisionTest : public ShadowRegisterTunerTest,
                                   public ::testing::WithParamInterface<RevisionCase> {};

// Revision 0x10 loses its calibration when it tunes: every channel set-up restarts the
// calibration engine, calibrates again and sets the LO once more.
TEST_P(ShadowRegisterRevisionTest, Revision0x10RecalibratesInEveryChannelSetUp) {
  FitChip(GetParam().revision);
  board_.DigitalFrontEndType = 5;
  TunerDriver& tuner = MakeTuner(tuner_kind::kShadowRegister);
  tuner.SetMode(mode::kDigital);
  tuner.Tune(514'000'000, 8, 0);
  const Lines first = Traffic();
  EXPECT_EQ(static_cast<std::size_t>(std::count(first.begin(), first.end(), "w19 3B 01")),
            GetParam().calibrations);
  EXPECT_EQ(static_cast<std::size_t>(std::count(first.begin(), first.end(), "w60 02")),
            GetParam().restarts);
  EXPECT_EQ(static_cast<std::size_t>(std::count(first.begin(), first.end(), "w16 07 D7 D0")),
            GetParam().lo_writes);

  bridge_.trace().Clear();
  tuner.Tune(514'000'000, 8, 0);
  const Lines again = Traffic();
  EXPECT_EQ(static_cast<std::size_t>(std::count(again.begin(), again.end(), "w19 3B 01")),
            GetParam().calibrations - 1);
}

INSTANTIATE_TEST_SUITE_P(Revisions, ShadowRegisterRevisionTest,
                         ::testing::Values(RevisionCase{"Revision20", 0x20, 1, 0, 1},
                                           RevisionCase{"Revision10", 0x10, 2, 1, 2}),
                         [](const ::testing::TestParamInfo<RevisionCase>& param) {
                           return param.param.name;
                         });

// Standby powers every section down (power mode 4) and the next Tune re-initializes.
TEST_F(ShadowRegisterTunerTest, StandbyPowersDownAndForcesAReinitialization) {
  TunerDriver& tuner = MakeTuner(tuner_kind::kShadowRegister);
  tuner.SetMode(mode::kTv);
  tuner.Tune(471'250'000, standard::kPalG, 0);
  bridge_.trace().Clear();
  tuner.Standby();
  EXPECT_EQ(Traffic(), (Lines{"read all", "w14 00", "w0E E2", "w06 0F"}));
  EXPECT_FALSE(chip5_->State().powered);
  bridge_.trace().Clear();
  tuner.Tune(471'250'000, standard::kPalG, 0);
  const Lines traffic = Traffic();
  EXPECT_EQ(std::count(traffic.begin(), traffic.end(), "w19 3B 01"), 1);
  EXPECT_TRUE(chip5_->State().powered);
}

struct AgcCase {
  const char* name;
  std::uint8_t report;  // register 49
  std::uint8_t reg12;   // bit 6: the low-gain range (4 passes, floor 6)
  std::uint8_t gain;    // register 36 before
  Lines writes;         // of register 36
  std::size_t passes;
};

std::ostream& operator<<(std::ostream& out, const AgcCase& c) {
  return out << c.name;
}

class ShadowRegisterAgcTest : public TunerRig, public ::testing::WithParamInterface<AgcCase> {};

// The gain loop against a chip stub whose register 49 reports a fixed level: each pass reads
// it 40 times 10 ms apart, then steps the gain nibble of register 36 (wrapping within it).
TEST_P(ShadowRegisterAgcTest, GainLoopStepsRegister36) {
  const AgcCase& c = GetParam();
  chip_->SetAnswer(49, c.report);
  chip_->SetAnswer(12, c.reg12);
  chip_->SetAnswer(36, c.gain);
  tuner_ = Pool::Make<OpenTuner>(kDriverPoolTag, Parts());
  auto& tuner = static_cast<OpenTuner&>(*tuner_);
  tuner.SetMode(mode::kTv);
  tuner.Tune(55'250'000, standard::kNtscM, 0);
  bridge_.trace().Clear();
  tuner.AgcAdjust();
  Lines writes;
  std::size_t reads = 0;
  std::size_t sleeps = 0;
  for (const std::string& line : bridge_.trace().Lines()) {
    if (line.starts_with("i2c.w port=2 addr=0x60 sub=[24] ")) writes.push_back(line.substr(32));
    if (line.starts_with("i2c.r port=2 addr=0x60 sub=[31] ")) ++reads;
    if (line == "sleep 10ms") ++sleeps;
  }
  EXPECT_EQ(writes, c.writes);
  EXPECT_EQ(reads, 40 * c.passes);
  EXPECT_EQ(sleeps, 40 * c.passes);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, ShadowRegisterAgcTest,
    ::testing::Values(
        // Strong enough: up to gain 9, where the missing hits end it.
        AgcCase{"Up", 0x02, 0x00, 0x05, {"[06]", "[07]", "[08]", "[09]"}, 5},
        // Too weak with hits: down to the floor 0.
        AgcCase{"DownToFloor", 0x01, 0x00, 0x05, {"[04]", "[03]", "[02]", "[01]", "[00]"}, 6},
        // The low-gain range: 4 passes at most, wrapping below 0 with the upper bits kept.
        AgcCase{"LowRangeWraps", 0x01, 0x40, 0x30, {"[3F]", "[3E]", "[3D]", "[3C]"}, 4},
        // Both bits: up to 9, then it hunts around 9 until the 10 passes are used.
        AgcCase{"HuntsAtNine",
                0x03,
                0x00,
                0x05,
                {"[06]", "[07]", "[08]", "[09]", "[08]", "[09]", "[08]", "[09]", "[08]", "[09]"},
                10}),
    [](const ::testing::TestParamInfo<AgcCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tvb::testing
