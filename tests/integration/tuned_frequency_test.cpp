// The driver's tuner against the shipped boards' tuner chips: across each band the board
// receives, the frequency the chip takes is the requested one moved by the offset of the
// chip's kind for the mode, the analog standard group or the digital front end, on the filter
// of that case.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "sim/pair_table_tuner_chip.h"
#include "tests/integration/shipped_tuner_board.h"
#include "tuners/tuner_mode.h"

namespace tvb::testing {
namespace {

// KS analog video standard bits.
constexpr std::uint32_t kNtscM = 0x1;
constexpr std::uint32_t kPalB = 0x10;

// What a board tunes: FM radio, analog TV of a standard group, or the digital channel of a
// front-end type.
enum class Band { kFm, kTvM, kTvBg, kDigitalType1, kDigitalType2, kDigitalType4 };

// Where the chip is told to tune, relative to the requested frequency (picture carrier, FM
// carrier or channel centre), and the filter it takes.
struct Offset {
  std::uint32_t kind;
  Band band;
  std::int32_t offset;
  std::uint32_t bandwidth_mhz;
};

constexpr Offset kOffsets[] = {
    // The first generation: the analog IFs sit lower and its analog tune code adds 300 kHz.
    {2, Band::kFm, 2'150'000, 6},
    {2, Band::kTvM, 1'600'000, 6},
    {2, Band::kTvBg, 2'625'000, 8},
    {2, Band::kDigitalType1, 1'600'000, 6},
    {3, Band::kFm, 2'150'000, 6},
    {3, Band::kTvM, 1'750'000, 6},
    {3, Band::kDigitalType1, 1'850'000, 6},
    // The DVB-T receiver takes the bandwidth it is given (8 MHz below).
    {4, Band::kFm, 2'150'000, 6},
    {4, Band::kTvBg, 2'750'000, 8},
    {4, Band::kDigitalType2, 0, 8},
    {6, Band::kFm, 2'150'000, 6},
    {6, Band::kTvM, 1'750'000, 6},
    {6, Band::kDigitalType4, 1'650'000, 6},
};

const Offset* OffsetFor(std::uint32_t kind, Band band) {
  for (const Offset& row : kOffsets) {
    if (row.kind == kind && row.band == band) return &row;
  }
  return nullptr;
}

struct BandSweep {
  Band band;
  std::uint32_t mode;
  // KS standard bit (TV); the channel bandwidth in MHz for the DVB-T receiver and 0 for the
  // ATSC front ends, as the digital TV filter passes them.
  std::uint32_t standard;
  bool second_receiver;
  std::vector<std::uint32_t> frequencies;
};

// Low VHF, high VHF, both sides of the chips' 333 and 444 MHz band switches, high UHF.
const std::vector<std::uint32_t> kTvCarriers = {55'250'000,  175'250'000, 331'250'000,
                                                335'250'000, 519'250'000, 855'250'000};
const std::vector<std::uint32_t> kFmCarriers = {87'500'000, 98'000'000, 108'000'000};
const std::vector<std::uint32_t> kChannelFrequencies = {57'000'000, 183'000'000, 443'000'000,
                                                        551'000'000, 803'000'000};

const BandSweep kFm = {Band::kFm, tuner_mode::kFmRadio, 0, false, kFmCarriers};
const BandSweep kTvM = {Band::kTvM, tuner_mode::kTv, kNtscM, false, kTvCarriers};
const BandSweep kTvBg = {Band::kTvBg, tuner_mode::kTv, kPalB, false, kTvCarriers};
const BandSweep kAtscType1 = {Band::kDigitalType1, tuner_mode::kDigital, 0, false,
                              kChannelFrequencies};
const BandSweep kAtscType4 = {Band::kDigitalType4, tuner_mode::kDigital, 0, false,
                              kChannelFrequencies};
const BandSweep kDvbtSecondReceiver = {Band::kDigitalType2, tuner_mode::kDigital, 8, true,
                                       kChannelFrequencies};

struct BoardCase {
  std::string name;
  std::string board;
  std::vector<BandSweep> sweeps;
};

void PrintTo(const BoardCase& test, std::ostream* out) {
  *out << test.name;
}

const BoardCase kBoards[] = {
    {"AtscHybridKind2", "atsc-hybrid", {kFm, kTvM, kAtscType1}},
    {"QamHybridKind3", "qam-hybrid", {kFm, kTvM, kAtscType1}},
    {"DualDvbtKind4", "dual-dvbt", {kFm, kTvBg, kDvbtSecondReceiver}},
    {"Rev0HybridKind6", "rev0-hybrid", {kFm, kTvM, kAtscType4}},
};

class TunedFrequencyTest : public ShippedTunerBoardTest,
                           public ::testing::WithParamInterface<BoardCase> {};

TEST_P(TunedFrequencyTest, ChipTakesTheRequestedFrequencyMovedByItsKindsOffset) {
  const BoardCase& test = GetParam();
  ASSERT_NO_FATAL_FAILURE(PlugShipped(test.board));
  const auto kind = static_cast<std::uint32_t>(chip().kind());
  for (const BandSweep& sweep : test.sweeps) {
    const Offset* offset = OffsetFor(kind, sweep.band);
    ASSERT_NE(offset, nullptr);
    second_receiver_active_ = sweep.second_receiver ? 1 : 0;
    for (const std::uint32_t frequency : sweep.frequencies) {
      SCOPED_TRACE(::testing::Message()
                   << "band " << static_cast<int>(sweep.band) << " at " << frequency << " Hz");
      Tune(sweep.mode, frequency, sweep.standard);
      const sim::PairTableTunerChip::Tuning tuning = chip().State();
      EXPECT_TRUE(tuning.powered);
      ASSERT_TRUE(tuning.tuned);
      const std::int64_t expected = std::int64_t{frequency} + offset->offset;
      // The chip takes the frequency rounded to its nearest code step.
      EXPECT_LE(std::llabs(std::int64_t{tuning.frequency} - expected),
                sim::PairTableTunerChip::kFrequencyUnit / 2)
          << "took " << tuning.frequency << " Hz, expected " << expected << " Hz";
      EXPECT_EQ(tuning.bandwidth_mhz, offset->bandwidth_mhz);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ShippedBoards, TunedFrequencyTest, ::testing::ValuesIn(kBoards),
                         CaseName());

}  // namespace
}  // namespace tvb::testing
