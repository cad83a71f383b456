// The virtual pair-table tuner chips: probe answers, the frequency and filter they take from
// the driver's RF tables over each kind's bands, and what their set-up registers tell.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "sim/pair_table_tuner_chip.h"
#include "tests/sim/tuner_bus.h"

namespace tvb::sim::testing {
namespace {

using Path = PairTableTunerChip::Path;
using Group = PairTableTunerChip::Group;

// The letters and digits of a case's description, as a test name.
std::string Identifier(const char* what) {
  // Tests PairTableTunerChip through the driver-side helpers of tuner_bus. They cover which kinds
  // Make builds and what ProbedKind reads from each, and a sweep that tunes every kind across FM,
  // analog TV and digital bands with the driver's offsets. Table-driven init writes are checked
  // against State's output IF, inversion, path, group and radio fields, and kind 3's latch,
  // standby and soft reset are exercised in order. Each test builds a fresh chip, so no register
  // state carries from one case to the next.
  std::string name;
  for (const char* p = what; *p != '\0'; ++p) {
    // The cast keeps bytes above 0x7F from reaching isalnum as negative values. "8-VSB (type 1)"
    // becomes "8VSBtype1".
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  }
  return name;
}

// --- Probe -----------------------------------------------------------------------------------

struct ProbeCase {
  int chip;
  int named;  // the kind the product id names
  int probed;
};

class TunerProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(TunerProbeTest, TheChipAnswersWithItsKind) {
  const auto chip = PairTableTunerChip::Make(GetParam().chip);
  ASSERT_TRUE(chip);
  // For example, a kind 3 chip behind a product id naming kind 2 must still probe as 3.
  EXPECT_EQ(ProbedKind(*chip, GetParam().named), GetParam().probed);
  // The identity cannot be overwritten, and survives a soft reset.
  const std::uint8_t identity = chip->Register(0x16);
  WritePair(*chip, {0x16, 0x00});
  SoftReset(*chip);
  EXPECT_EQ(chip->Register(0x16), identity);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TunerProbeTest,
                         ::testing::Values(ProbeCase{2, 2, 2}, ProbeCase{3, 2, 3},
                                           ProbeCase{6, 2, 6}, ProbeCase{4, 4, 4},
                                           ProbeCase{6, 4, 6}));

TEST(TunerChipTest, OnlyThePairTableKindsAreMade) {
  // Only kinds 2, 3, 4 and 6 are built, and other numbers give an empty result.
  for (const int kind : {0, 1, 5, 7}) EXPECT_FALSE(PairTableTunerChip::Make(kind)) << kind;
}

// --- Frequency sweep -------------------------------------------------------------------------

// How the driver tunes a kind for a case: the offset it adds to the frequency, the bandwidth
// and the tune code; for kind 2 the code 0x20 adds another 300 kHz.
struct Programming {
  const char* what;
  // Signed, because several DVB cases tune 200 or 500 kHz below the channel frequency.
  std::int32_t offset;
  std::uint32_t bandwidth_mhz;
  std::uint8_t tune_code;
  // first and last bound the sweep, stepping from first while not above last.
  std::uint32_t first;  // the band swept, Hz
  std::uint32_t last;
  std::uint32_t step;
};

struct KindProgramming {
  int kind;
  std::vector<Programming> cases;
};

// TV runs from 55.25 MHz in 37 MHz steps, 22 points, the last at 832.25 MHz.
constexpr std::uint32_t kTvFirst = 55'250'000;
constexpr std::uint32_t kTvLast = 855'250'000;
constexpr std::uint32_t kTvStep = 37'000'000;
// FM gives 8 points, from 87.5 to 106.4 MHz.
constexpr std::uint32_t kFmFirst = 87'500'000;
constexpr std::uint32_t kFmLast = 108'000'000;
constexpr std::uint32_t kFmStep = 2'700'000;
// Digital gives 20 points, from 57 to 836 MHz.
constexpr std::uint32_t kDigitalFirst = 57'000'000;
constexpr std::uint32_t kDigitalLast = 861'000'000;
constexpr std::uint32_t kDigitalStep = 41'000'000;

#define TV(what, offset, mhz, code) \
  { what, offset, mhz, code, kTvFirst, kTvLast, kTvStep }
#define FM(offset, code) \
  { "FM", offset, 6, code, kFmFirst, kFmLast, kFmStep }
#define DIGITAL(what, offset, mhz, code) \
  { what, offset, mhz, code, kDigitalFirst, kDigitalLast, kDigitalStep }

// Kind 4 uses code 0x10 in every case, so all its cases take the analog filters and expect no
// digital filter.
const std::vector<KindProgramming> kProgrammings = {
    {2,
     {FM(1'850'000, 0x20), TV("M", 1'300'000, 6, 0x20), TV("BG", 2'625'000, 8, 0x26),
      DIGITAL("8-VSB (type 1)", 1'600'000, 6, 2), DIGITAL("DVB-T 7 MHz (type 2)", -500'000, 7, 1),
      DIGITAL("DVB-T (type 3)", -500'000, 8, 1), DIGITAL("QAM (type 4)", 1'650'000, 6, 2),
      DIGITAL("DVB-C (type 5)", -500'000, 8, 1)}},
    {3,
     {FM(2'150'000, 0x20), TV("M", 1'750'000, 6, 0x20), TV("BG", 2'750'000, 8, 0x21),
      TV("I", 2'850'000, 8, 0x22), TV("DK", 2'550'000, 8, 0x23), TV("H", 2'750'000, 8, 0x25),
      DIGITAL("8-VSB (type 1)", 1'850'000, 6, 2), DIGITAL("DVB-T 6 MHz (type 2)", -200'000, 6, 1),
      DIGITAL("DVB-T (type 3)", 0, 8, 1), DIGITAL("QAM (type 4)", 1'650'000, 6, 2),
      DIGITAL("DVB-C (type 5)", -200'000, 8, 1)}},
    {4,
     {FM(2'150'000, 0x10), TV("M", 1'750'000, 6, 0x10), TV("BG", 2'750'000, 8, 0x10),
      TV("DK", 2'550'000, 8, 0x10), DIGITAL("8-VSB (type 1)", 1'850'000, 6, 0x10),
      DIGITAL("DVB-T 7 MHz (type 2)", 0, 7, 0x10), DIGITAL("DVB-T (type 3)", 0, 8, 0x10),
      DIGITAL("QAM (type 4)", 1'650'000, 6, 0x10), DIGITAL("DVB-C (type 5)", 0, 8, 0x10)}},
    {6,
     {FM(2'150'000, 0x20), TV("M", 1'750'000, 6, 0x20), TV("BG", 2'750'000, 8, 0x21),
      TV("I", 2'850'000, 8, 0x22), TV("L", 2'550'000, 8, 0x24),
      DIGITAL("8-VSB (type 1)", 1'850'000, 6, 2), DIGITAL("DVB-T 8 MHz (type 2)", 0, 8, 1),
      DIGITAL("DVB-C (type 5)", 0, 8, 1), DIGITAL("QAM (type 4)", 1'650'000, 6, 2),
      DIGITAL("8-VSB (type 6)", 1'750'000, 6, 2)}},
};

#undef TV
#undef FM
#undef DIGITAL

struct SweepCase {
  int kind;
  Programming programming;
  std::uint32_t frequency;
};

// One case per kind, programming and frequency point.
std::vector<SweepCase> SweepCases() {
  std::vector<SweepCase> cases;
  for (const KindProgramming& kind : kProgrammings) {
    for (const Programming& programming : kind.cases) {
      for (std::uint32_t f = programming.first; f <= programming.last; f += programming.step) {
        cases.push_back({kind.kind, programming, f});
      }
    }
  }
  return cases;
}

class TunerSweepTest : public ::testing::TestWithParam<SweepCase> {};

TEST_P(TunerSweepTest, TheChipTakesTheProgrammedFrequencyAndFilter) {
  const SweepCase& c = GetParam();
  const auto chip = PairTableTunerChip::Make(c.kind);
  ASSERT_TRUE(chip);
  SoftReset(*chip);
  // Register 0x01 set to 1 powers the chip up; the standby test clears it to power down.
  WritePair(*chip, {0x01, 0x01});
  std::uint32_t rf =
      static_cast<std::uint32_t>(static_cast<std::int64_t>(c.frequency) + c.programming.offset);
  // Kind 2 FM at 87.5 MHz is therefore programmed at 87.5 + 1.85 + 0.3 = 89.65 MHz.
  if (c.kind == 2 && c.programming.tune_code == 0x20) rf += 300'000;
  ProgramRf(*chip, rf, c.programming.bandwidth_mhz, c.programming.tune_code);

  const PairTableTunerChip::Tuning tuning = chip->State();
  EXPECT_TRUE(tuning.powered);
  EXPECT_TRUE(tuning.tuned);
  // The programmed frequency, to the chip's step of 1/64 MHz.
  EXPECT_EQ(tuning.frequency, std::uint32_t{FrequencyCode(rf)} * 15'625);
  // Rounding to the nearest step leaves at most half of 15,625 Hz, rounded up to 7,813.
  EXPECT_LE(tuning.frequency > rf ? tuning.frequency - rf : rf - tuning.frequency, 7'813u);
  EXPECT_EQ(tuning.bandwidth_mhz, c.programming.bandwidth_mhz);
  // Only codes below 0x10, that is 1 and 2, select the digital filter.
  EXPECT_EQ(tuning.digital_filter, c.programming.tune_code < 0x10);
}

std::string SweepName(const ::testing::TestParamInfo<SweepCase>& sweep) {
  // Names look like Kind2_FM_87500000.
  return "Kind" + std::to_string(sweep.param.kind) + "_" +
         Identifier(sweep.param.programming.what) + "_" + std::to_string(sweep.param.frequency);
}

INSTANTIATE_TEST_SUITE_P(Bands, TunerSweepTest, ::testing::ValuesIn(SweepCases()), SweepName);

// --- Set-up registers ------------------------------------------------------------------------

struct SetupCase {
  const char* what;
  int kind;
  std::vector<Pair> init;  // after the soft reset: the registers of the kind's init table
  // In Hz.
  std::uint32_t output_if;
  bool inverted;
  Path path;
  Group group;
  bool radio;
};

const SetupCase kSetups[] = {
    {"kind 2 TV",
     2,
     {{0x02, 0x14}, {0x07, 0x14}, {0x01, 0x01}},
     5'000'000,
     true,
     Path::kAnalog,
     Group::kUnknown,
     false},
    {"kind 2 FM",
     2,
     {{0x02, 0x01}, {0x07, 0x14}, {0x01, 0x01}},
     4'000'000,
     false,
     Path::kAnalog,
     Group::kUnknown,
     true},
    {"kind 2 8-VSB",
     2,
     {{0x02, 0x05}, {0x07, 0x12}, {0xA1, 0x00}, {0x01, 0x01}},
     5'380'000,
     false,
     Path::kDigital,
     Group::kUnknown,
     false},
    {"kind 2 DRX-J",
     2,
     {{0x02, 0x11}, {0x07, 0x12}, {0x01, 0x01}},
     4'000'000,
     true,
     Path::kDigital,
     Group::kUnknown,
     false},
    {"kind 3 TV M",
     3,
     {{0x00, 0x03}, {0x02, 0x14}, {0x09, 0x15}, {0x0A, 0x01}, {0x01, 0x01}},
     5'000'000,
     false,
     Path::kAnalog,
     Group::kM,
     false},
    {"kind 3 TV I",
     3,
     {{0x00, 0x03}, {0x02, 0x14}, {0x09, 0x15}, {0x0A, 0x31}, {0x01, 0x01}},
     5'000'000,
     false,
     Path::kAnalog,
     Group::kI,
     false},
    {"kind 3 TV L",
     3,
     {{0x00, 0x03}, {0x02, 0x14}, {0x09, 0x06}, {0x0A, 0x41}, {0x01, 0x01}},
     5'000'000,
     false,
     Path::kAnalog,
     Group::kDkl,
     false},
    {"kind 3 FM",
     3,
     {{0x00, 0x03}, {0x02, 0x11}, {0x0A, 0x01}, {0x01, 0x01}},
     4'000'000,
     false,
     Path::kAnalog,
     Group::kM,
     true},
    {"kind 3 DVB-T",
     3,
     {{0x00, 0x10}, {0x02, 0x23}, {0x09, 0x01}, {0x0A, 0x00}, {0x01, 0x01}},
     4'570'000,
     false,
     Path::kDigital,
     Group::kUnknown,
     false},
    {"kind 3 DRX-J",
     3,
     {{0x00, 0x10}, {0x02, 0x31}, {0x09, 0x02}, {0x01, 0x01}},
     4'000'000,
     true,
     Path::kDigital,
     Group::kUnknown,
     false},
    {"kind 4 TV",
     4,
     {{0x02, 0x24}, {0x01, 0x01}},
     5'000'000,
     false,
     Path::kUnknown,
     Group::kUnknown,
     false},
    {"kind 4 DRX-J",
     4,
     {{0x02, 0x31}, {0x01, 0x01}},
     4'000'000,
     true,
     Path::kUnknown,
     Group::kUnknown,
     false},
    {"kind 6 TV BG",
     6,
     {{0x00, 0x02}, {0x02, 0x14}, {0x0A, 0x1B}, {0x01, 0x01}},
     5'000'000,
     false,
     Path::kAnalog,
     Group::kBg,
     false},
    {"kind 6 TV DK",
     6,
     {{0x00, 0x02}, {0x02, 0x14}, {0x0A, 0x4B}, {0x01, 0x01}},
     5'000'000,
     false,
     Path::kAnalog,
     Group::kDkl,
     false},
    {"kind 6 type 6",
     6,
     {{0x00, 0x11}, {0x02, 0x36}, {0x09, 0x02}, {0x01, 0x01}},
     6'000'000,
     true,
     Path::kDigital,
     Group::kUnknown,
     false},
};

class TunerSetupTest : public ::testing::TestWithParam<SetupCase> {};

TEST_P(TunerSetupTest, TheRegistersTellOutputPathAndGroup) {
  const SetupCase& c = GetParam();
  const auto chip = PairTableTunerChip::Make(c.kind);
  // Make's result is not checked here, so each row must name a kind Make builds.
  SoftReset(*chip);
  for (const Pair& pair : c.init) {
    WritePair(*chip, pair);
    // Kind 2 reads each register back; the read-back must not store anything.
    if (c.kind == 2) {
      // Each register is read back right after its write, as the driver does for kind 2.
      EXPECT_EQ(ReadBack(*chip, pair.reg), pair.value);
    }
  }
  const PairTableTunerChip::Tuning tuning = chip->State();
  EXPECT_TRUE(tuning.powered);
  EXPECT_EQ(tuning.output_if, c.output_if);
  EXPECT_EQ(tuning.inverted, c.inverted);
  EXPECT_EQ(tuning.path, c.path);
  EXPECT_EQ(tuning.group, c.group);
  EXPECT_EQ(tuning.radio, c.radio);
}

std::string SetupName(const ::testing::TestParamInfo<SetupCase>& setup) {
  return Identifier(setup.param.what);
}

INSTANTIATE_TEST_SUITE_P(Cases, TunerSetupTest, ::testing::ValuesIn(kSetups), SetupName);

// --- Latch, standby and reset ----------------------------------------------------------------

TEST(TunerChipTest, TheFrequencyIsTakenOnlyWhenTheLatchRises) {
  const auto chip = PairTableTunerChip::Make(3);
  WritePair(*chip, {0x01, 0x01});
  // 69 MHz is exactly 4,416 steps, so the frequency must match with no rounding.
  ProgramRf(*chip, 69'000'000, 6, 0x20);
  ASSERT_EQ(chip->State().frequency, 69'000'000u);

  // New code bytes without the latch: the chip stays where it was.
  const std::uint16_t n = FrequencyCode(75'000'000);
  // 75 MHz is exactly 4,800 steps.
  WritePairs(*chip, {{0x10, static_cast<std::uint8_t>(n & 0xFF)},
                     {0x11, static_cast<std::uint8_t>(n >> 8)}});
  EXPECT_EQ(chip->State().frequency, 69'000'000u);
  EXPECT_TRUE(chip->State().tuned);
  // Latch low: nothing is tuned until it rises again, and then the new code counts.
  WritePair(*chip, {0x12, 0x00});
  // Clearing 0x12 drops the latch, so tuned goes false even though the code bytes remain.
  EXPECT_FALSE(chip->State().tuned);
  WritePair(*chip, {0x12, 0x01});
  EXPECT_EQ(chip->State().frequency, 75'000'000u);

  // Standby (kinds 3 and 4: 0x01 and 0x12 cleared) powers the chip down and drops the latch.
  WritePairs(*chip, {{0x01, 0x00}, {0x12, 0x00}});
  EXPECT_FALSE(chip->State().powered);
  EXPECT_FALSE(chip->State().tuned);
  // A soft reset forgets the frequency.
  SoftReset(*chip);
  EXPECT_FALSE(chip->State().tuned);
  // After the reset the frequency reads 0 and tuned stays false until the chip is programmed
  // again.
  EXPECT_EQ(chip->State().frequency, 0u);
}

}  // namespace
}  // namespace tvb::sim::testing
