// What every tuner kind shares: the capability slots, the stored settings and when they
// re-initialize the chip, Standby, frequency 0, chip errors, and RF frequencies the chips
// cannot represent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "decoders/analog_video_standard.h"
#include "tests/tuners/expected_trace.h"
#include "tests/tuners/tuner_rig.h"
#include "tuners/tuner_driver.h"
#include "tuners/tuner_kind.h"
#include "tuners/tuner_mode.h"

namespace tvb::testing {
namespace {

namespace kind = tuner_kind;
namespace mode = tuner_mode;

constexpr std::uint32_t kPairTableKinds[] = {kind::kFirstGeneration, kind::kVariantB,
                                             kind::kVariantC, kind::kVariantD};

// Per kind: the first write of its RF table, a register only its RF table writes, and its
// power-down writes.
struct KindFacts {
  std::uint32_t kind;
  std::string first_rf_write;
  int rf_only_register;
  Lines power_down;
};
const KindFacts kKinds[] = {
    {kind::kFirstGeneration, Write(0x10, 0x00), 0x0D, {Write(0x01, 0x00), Write(0x10, 0x00)}},
    {kind::kVariantB, Write(0x28, 0x43), 0x28, {Write(0x01, 0x00), Write(0x12, 0x00)}},
    {kind::kVariantC, Write(0x12, 0x00), 0x0F, {Write(0x01, 0x00), Write(0x12, 0x00)}},
    {kind::kVariantD, Write(0x13, 0x00), 0x3B, {Write(0x01, 0x00), Write(0x13, 0x00)}},
};

const KindFacts& FactsOf(std::uint32_t tuner_kind) {
  return *std::find_if(std::begin(kKinds), std::end(kKinds),
                       [&](const KindFacts& facts) { return facts.kind == tuner_kind; });
}

bool HasLine(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Whether the trace writes register `reg` of the tuner.
bool WritesRegister(const Lines& lines, int reg) {
  const std::string prefix = Write(reg, 0).substr(0, Write(reg, 0).find("] ") + 2);
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.starts_with(prefix); });
}

class TunerInterfaceTest : public TunerRig {
 protected:
  // An NTSC-M tune on a fresh tuner; returns its trace.
  Lines TuneTv(TunerDriver& tuner, std::uint32_t frequency = 100'000'000) {
    tuner.SetStandard(analog_video::kNtscM);
    bridge_.trace().Clear();
    EXPECT_TRUE(tuner.Tune(frequency, analog_video::kNtscM, 0));
    return Tuner();
  }
};

TEST_F(TunerInterfaceTest, CapabilitiesAreTheSameForEveryKind) {
  for (const std::uint32_t k : kPairTableKinds) {
    TunerDriver& tuner = MakeTuner(k);
    for (const std::uint32_t m : {mode::kTv, mode::kFmRadio, mode::kDigital}) {
      EXPECT_EQ(tuner.GetSupportedStandards(m), 0x1FF7F3u) << k;
      EXPECT_EQ(tuner.GetInputCount(m), 1u);
    }
    EXPECT_EQ(tuner.GetMinFrequency(mode::kFmRadio), 75'900'000u);
    EXPECT_EQ(tuner.GetMaxFrequency(mode::kFmRadio), 108'500'000u);
    for (const std::uint32_t m : {mode::kTv, mode::kDigital, 0u}) {
      EXPECT_EQ(tuner.GetMinFrequency(m), 42'000'000u);
      EXPECT_EQ(tuner.GetMaxFrequency(m), 864'000'000u);
    }
    EXPECT_EQ(tuner.GetTuningStatus(), 1);
    EXPECT_EQ(tuner.Spare(), 0u);
    EXPECT_TRUE(tuner.IsReady());
    EXPECT_TRUE(I2c().empty());
  }
}

TEST_F(TunerInterfaceTest, FmRadioIsMissingOnFrontEndTypes1And3) {
  const std::uint32_t expected[] = {3, 1, 3, 1, 3, 3};
  for (std::uint32_t type = 0; type < 6; ++type) {
    board_.AnalogFrontEndType = type;
    EXPECT_EQ(MakeTuner(kind::kVariantC).GetSupportedModes(), expected[type]) << type;
  }
}

TEST_F(TunerInterfaceTest, SettersOnlyStore) {
  TunerDriver& tuner = MakeTuner(kind::kFirstGeneration);
  EXPECT_EQ(tuner.Mode(), mode::kTv);
  EXPECT_TRUE(tuner.SetMode(mode::kDigital));
  EXPECT_TRUE(tuner.SetStandard(analog_video::kPalI));
  EXPECT_TRUE(tuner.SetCountry(44));
  EXPECT_EQ(tuner.Mode(), mode::kDigital);
  EXPECT_EQ(tuner.Standard(), analog_video::kPalI);
  EXPECT_EQ(tuner.Country(), 44u);
  EXPECT_TRUE(bridge_.trace().Lines().empty());
}

// Unchanged settings program only the RF table: the same lines as the end of the first tune.
TEST_F(TunerInterfaceTest, SameSettingsTwiceWriteOnlyTheRfTable) {
  for (const KindFacts& facts : kKinds) {
    TunerDriver& tuner = MakeTuner(facts.kind);
    const Lines first = TuneTv(tuner);
    const Lines second = TuneTv(tuner);
    const auto rf = std::find(second.begin(), second.end(), facts.first_rf_write);
    ASSERT_NE(rf, second.end()) << facts.kind;
    // Only the IF path pin comes before the RF table.
    for (auto line = second.begin(); line != rf; ++line) EXPECT_TRUE(line->starts_with("gpio "));
    const Lines rf_part(rf, second.end());
    ASSERT_LT(rf_part.size(), first.size());
    EXPECT_EQ(rf_part,
              Lines(first.end() - static_cast<std::ptrdiff_t>(rf_part.size()), first.end()))
        << facts.kind;
    EXPECT_FALSE(HasLine(second, "dif")) << facts.kind;
  }
}

TEST_F(TunerInterfaceTest, StandbyPowersDownAndTheNextTuneInitializesAgain) {
  for (const KindFacts& facts : kKinds) {
    TunerDriver& tuner = MakeTuner(facts.kind);
    const Lines first = TuneTv(tuner);
    bridge_.trace().Clear();
    EXPECT_TRUE(tuner.Standby());
    EXPECT_EQ(Tuner(), facts.power_down) << facts.kind;
    EXPECT_EQ(TuneTv(tuner), first) << facts.kind;
  }
}

TEST_F(TunerInterfaceTest, ChangedCountryInitializesAgain) {
  TunerDriver& tuner = MakeTuner(kind::kVariantB);
  const Lines first = TuneTv(tuner);
  tuner.SetCountry(1);
  EXPECT_EQ(TuneTv(tuner), first);
}

// Frequency 0 is refused before anything is sent, the IF path pin included, and does not
// count as applied.
TEST_F(TunerInterfaceTest, FrequencyZeroTouchesNothing) {
  for (const std::uint32_t k : kPairTableKinds) {
    TunerDriver& tuner = MakeTuner(k);
    tuner.SetMode(mode::kDigital);
    const std::uint32_t zero = 0;
    EXPECT_FALSE(tuner.Tune(0, 6, 0));
    EXPECT_FALSE(tuner.TuneIndirect(&zero, 6, 0));
    EXPECT_FALSE(tuner.TuneIndirect(nullptr, 6, 0));
    EXPECT_TRUE(bridge_.trace().Lines().empty()) << k;
    tuner.SetMode(mode::kTv);
    EXPECT_TRUE(HasLine(TuneTv(tuner), "dif")) << k;
  }
}

TEST_F(TunerInterfaceTest, TuneIndirectTunesThePointedFrequency) {
  TunerDriver& direct = MakeTuner(kind::kVariantD);
  const Lines expected = TuneTv(direct, 500'000'000);
  TunerDriver& indirect = MakeTuner(kind::kVariantD);
  indirect.SetStandard(analog_video::kNtscM);
  bridge_.trace().Clear();
  const std::uint32_t frequency = 500'000'000;
  EXPECT_TRUE(indirect.TuneIndirect(&frequency, analog_video::kNtscM, 0));
  EXPECT_EQ(Tuner(), expected);
}

// Variants B and D keep the bandwidth as their standard: a new bandwidth re-initializes them.
// The first generation and variant C keep the stored standard and only re-tune.
TEST_F(TunerInterfaceTest, BandwidthChangeReinitializesVariantsBAndD) {
  board_.DigitalFrontEndType = 2;
  for (const std::uint32_t k : kPairTableKinds) {
    TunerDriver& tuner = MakeTuner(k);
    tuner.SetMode(mode::kDigital);
    EXPECT_TRUE(tuner.Tune(500'000'000, 8, 0));
    bridge_.trace().Clear();
    EXPECT_TRUE(tuner.Tune(500'000'000, 7, 0));
    // Every init table writes the output IF register 0x02; no RF table does.
    const bool reinitialized = WritesRegister(Tuner(), 0x02);
    const bool keeps_bandwidth = k == kind::kVariantB || k == kind::kVariantD;
    EXPECT_EQ(reinitialized, keeps_bandwidth) << k;
    EXPECT_EQ(tuner.Standard(), keeps_bandwidth ? 7u : 0u) << k;
  }
}

// A mode outside TV, FM radio and digital programs no channel; the tune still succeeds.
TEST_F(TunerInterfaceTest, UnknownModeProgramsNoChannel) {
  TunerDriver& tuner = MakeTuner(kind::kVariantB);
  tuner.SetMode(4);
  EXPECT_TRUE(tuner.Tune(100'000'000, analog_video::kNtscM, 0));
  EXPECT_EQ(Tuner(), Lines{"sleep 100ms"});
}

// A refused write ends an init table (after the bridge's retries); the RF table follows.
TEST_F(TunerInterfaceTest, FailedWriteEndsTheInitTable) {
  TunerDriver& tuner = MakeTuner(kind::kVariantB);
  chip_->Refuse(0x20);
  const Lines trace = TuneTv(tuner);
  const auto last_refused = std::find_if(trace.rbegin(), trace.rend(), [](const std::string& l) {
                              return l.find(" nak ") != std::string::npos;
                            }).base();
  ASSERT_NE(last_refused, trace.begin());
  EXPECT_EQ((last_refused - 1)->substr(0, 36), Write(0x20, 0xA8).substr(0, 36));
  ASSERT_NE(last_refused, trace.end());
  EXPECT_EQ(*last_refused, "dif");
  EXPECT_EQ(*(last_refused + 1), Write(0x28, 0x43));
}

// The first generation's RF table goes on past a refused write, read-back included.
TEST_F(TunerInterfaceTest, FailedWriteDoesNotStopTheFirstGenerationsRfTable) {
  TunerDriver& tuner = MakeTuner(kind::kFirstGeneration);
  chip_->Refuse(0x0D);
  const Lines trace = TuneTv(tuner);
  const auto last_refused = std::find_if(trace.rbegin(), trace.rend(), [](const std::string& l) {
                              return l.find(" nak ") != std::string::npos;
                            }).base();
  const Lines rest(last_refused, trace.end());
  EXPECT_EQ(rest, Join({{ReadBack(0x0D), Write(0x0E, Low(101'600'000)), ReadBack(0x0E),
                         Write(0x0F, High(101'600'000)), ReadBack(0x0F), Write(0xAA, 0x70),
                         ReadBack(0xAA), Write(0x90, 0x40), ReadBack(0x90), Write(0x10, 0x01),
                         ReadBack(0x10), "sleep 100ms"}}));
}

// The chips count the RF frequency in 16 bits of 1/64 MHz (up to 1,023,984,375 Hz). A
// frequency beyond, or one that an offset takes below 0, programs no RF table instead of a
// wrapped-around code.
struct RangeCase {
  std::uint32_t kind;
  std::uint32_t front_end_type;
  std::uint32_t frequency;
  bool programmed;
};

TEST_F(TunerInterfaceTest, RfFrequenciesOutsideTheCodeRangeAreNotProgrammed) {
  const RangeCase cases[] = {
      {kind::kVariantC, 3, 1'023'984'375, true},   // code 0xFFFF
      {kind::kVariantC, 3, 1'023'992'188, false},  // rounds to 0x10000
      {kind::kVariantD, 3, 4'294'967'295, false},  // the largest frequency
      {kind::kFirstGeneration, 1, 4'294'000'000, false},
      {kind::kVariantB, 5, 100'000, false},  // 200 kHz below the channel
      {kind::kVariantB, 5, 200'000, true},
      {kind::kFirstGeneration, 3, 400'000, false},  // 500 kHz below the channel
  };
  for (const RangeCase& c : cases) {
    board_.DigitalFrontEndType = c.front_end_type;
    TunerDriver& tuner = MakeTuner(c.kind);
    tuner.SetMode(mode::kDigital);
    EXPECT_TRUE(tuner.Tune(c.frequency, 8, 0));
    const bool programmed = WritesRegister(Tuner(), FactsOf(c.kind).rf_only_register);
    EXPECT_EQ(programmed, c.programmed) << c.kind << " " << c.frequency;
  }
}

TEST_F(TunerInterfaceTest, HighestCodeIsSentWhole) {
  board_.DigitalFrontEndType = 3;
  TunerDriver& tuner = MakeTuner(kind::kVariantC);
  tuner.SetMode(mode::kDigital);
  tuner.Tune(1'023'984'375, 8, 0);
  EXPECT_TRUE(HasLine(Tuner(), Write(0x10, 0xFF)));
  EXPECT_TRUE(HasLine(Tuner(), Write(0x11, 0xFF)));
}

// Every standard bit reaches its group: variant B's IF demodulator carrier, its init mode's
// registers 0x09 and 0x0A, and the RF offset tell the groups apart.
struct GroupSignature {
  std::uint32_t dif_hz;
  int reg09;
  int reg0a;
  std::uint32_t rf_offset_hz;
};
constexpr GroupSignature kGroupM = {8'000'000, 0x15, 0x01, 1'750'000};
constexpr GroupSignature kGroupBG = {4'900'000, 0x15, 0x21, 2'750'000};
constexpr GroupSignature kGroupH = {4'300'000, 0x06, 0x41, 2'750'000};
constexpr GroupSignature kGroupI = {4'300'000, 0x15, 0x31, 2'850'000};
constexpr GroupSignature kGroupDK = {4'300'000, 0x15, 0x41, 2'550'000};
constexpr GroupSignature kGroupL = {4'300'000, 0x06, 0x41, 2'550'000};

TEST_F(TunerInterfaceTest, EveryStandardBitReachesItsGroup) {
  namespace av = analog_video;
  const std::pair<std::uint32_t, GroupSignature> groups[] = {
      {av::kNtscM, kGroupM},    {av::kNtscMJ, kGroupM},  {av::kNtsc433, kGroupM},
      {av::kPalM, kGroupM},     {av::kPalN, kGroupM},    {av::kPalNCombination, kGroupM},
      {av::kPalB, kGroupBG},    {av::kPalG, kGroupBG},   {av::kSecamB, kGroupBG},
      {av::kPalH, kGroupH},     {av::kSecamH, kGroupH},  {av::kPalI, kGroupI},
      {av::kPalD, kGroupDK},    {av::kSecamD, kGroupDK}, {av::kSecamK, kGroupDK},
      {av::kSecamK1, kGroupDK}, {av::kSecamL, kGroupL},  {av::kSecamL1, kGroupL},
  };
  constexpr std::uint32_t kFrequency = 400'000'000;
  for (const auto& [bit, group] : groups) {
    TunerDriver& tuner = MakeTuner(kind::kVariantB);
    tuner.SetStandard(bit);
    EXPECT_TRUE(tuner.Tune(kFrequency, bit, 0));
    const Lines trace = Tuner();
    const std::uint64_t rf_hz = kFrequency + group.rf_offset_hz;
    EXPECT_EQ(dif_->FrequencyHz(), group.dif_hz) << bit;
    EXPECT_EQ(dif_->Standard(), bit);
    EXPECT_TRUE(HasLine(trace, Write(0x09, group.reg09))) << bit;
    EXPECT_TRUE(HasLine(trace, Write(0x0A, group.reg0a))) << bit;
    EXPECT_TRUE(HasLine(trace, Write(0x10, Low(rf_hz)))) << bit;
    EXPECT_TRUE(HasLine(trace, Write(0x11, High(rf_hz)))) << bit;
  }
  // SECAM-G, PAL-60, no bit and two bits belong to no group: only the front end is set.
  for (const std::uint32_t other : {av::kSecamG, av::kPal60, 0u, av::kPalB | av::kPalG}) {
    TunerDriver& tuner = MakeTuner(kind::kVariantB);
    tuner.SetStandard(other);
    EXPECT_TRUE(tuner.Tune(kFrequency, other, 0));
    EXPECT_EQ(Tuner(), (Lines{"afe", "dif", "sleep 100ms"})) << other;
  }
}

// What the first generation gives the bridge's IF demodulator and front end.
TEST_F(TunerInterfaceTest, FirstGenerationSetsTheIfDemodulator) {
  struct DifCase {
    std::uint32_t mode;
    std::uint32_t standard;
    std::uint32_t dif_standard;
    std::uint32_t dif_hz;
    std::uint32_t inverted;
  };
  const DifCase cases[] = {
      {mode::kTv, analog_video::kNtscM, analog_video::kNtscM, 11'400'000, 1},
      {mode::kTv, analog_video::kSecamB, analog_video::kSecamB, 10'400'000, 1},
      {mode::kTv, analog_video::kPalI, analog_video::kPalI, 9'700'000, 1},
      {mode::kFmRadio, 0, 1, 7'000'000, 0},
  };
  for (const DifCase& c : cases) {
    front_end_->SetMode(3);
    TunerDriver& tuner = MakeTuner(kind::kFirstGeneration);
    tuner.SetMode(c.mode);
    tuner.SetStandard(c.standard);
    EXPECT_TRUE(tuner.Tune(100'000'000, c.standard, 0));
    EXPECT_EQ(dif_->Standard(), c.dif_standard);
    EXPECT_EQ(dif_->FrequencyHz(), c.dif_hz);
    EXPECT_EQ(dif_->Inverted(), c.inverted);
    EXPECT_EQ(dif_->TunerMode(), c.mode);
    EXPECT_EQ(front_end_->Mode(), 0u);
  }
}

}  // namespace
}  // namespace tvb::testing
