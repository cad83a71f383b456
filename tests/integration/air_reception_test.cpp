// Reception on the shipped boards through the driver's tuner alone: tuned to a transmitter of
// the board's air, the board receives it (and the video decoder locks to a TV station); one
// channel off, or with the IF set up for another standard, nothing comes through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "decoders/video_decoder.h"
#include "sim/air.h"
#include "sim/analog_standard.h"
#include "tests/integration/shipped_tuner_board.h"
#include "tuners/tuner_mode.h"

namespace tvb::testing {
namespace {

// KS analog video standard bits.
constexpr std::uint32_t kNtscM = 0x1;
constexpr std::uint32_t kPalB = 0x10;
constexpr std::uint32_t kPalI = 0x100;

// The KS bit a TV application selects for a station of `standard`; 0 for the standards the
// shipped airs do not use.
std::uint32_t KsStandardOf(sim::AnalogStandard standard) {
  switch (standard) {
    case sim::AnalogStandard::kNtscM:
      return kNtscM;
    case sim::AnalogStandard::kPalBg:
      return kPalB;
    default:
      return 0;
  }
}

constexpr std::uint32_t kChannelStep = 6'000'000;

struct BoardCase {
  std::string name;
  std::string board;
  // A standard of another group than the air's stations.
  std::uint32_t wrong_standard;
  // The multiplexes the board's demodulator takes, and whether its second receiver does.
  std::vector<sim::Delivery> deliveries;
  bool second_receiver;
  // The digital TV filter tunes ATSC front ends to the channel's analog picture carrier, 1.75
  // MHz below the centre, without a bandwidth; the DVB-T receiver to the centre with its
  // bandwidth.
  bool atsc;
};

constexpr std::uint32_t kAtscCarrierBelowCentre = 1'750'000;

void PrintTo(const BoardCase& test, std::ostream* out) {
  *out << test.name;
}

const std::vector<sim::Delivery> kAtscAndCable = {sim::Delivery::kVsb8, sim::Delivery::kQam64,
                                                  sim::Delivery::kQam256};

const BoardCase kBoards[] = {
    {"AtscHybridKind2", "atsc-hybrid", kPalI, kAtscAndCable, false, true},
    {"QamHybridKind3", "qam-hybrid", kPalI, kAtscAndCable, false, true},
    {"DualDvbtKind4", "dual-dvbt", kNtscM, {sim::Delivery::kDvbT}, true, false},
    {"Rev0HybridKind6", "rev0-hybrid", kPalI, kAtscAndCable, false, true},
};

class AirReceptionTest : public ShippedTunerBoardTest,
                         public ::testing::WithParamInterface<BoardCase> {
 protected:
  std::optional<sim::AnalogStation> Received() { return bridge().reception().ReceivedStation(); }
  bool DecoderLocked() { return context().Analog.VideoDecoder->IsLocked(); }
};

TEST_P(AirReceptionTest, TvStationsComeThroughTheirChannelAndStandardOnly) {
  const BoardCase& test = GetParam();
  ASSERT_NO_FATAL_FAILURE(PlugShipped(test.board));
  ASSERT_FALSE(air().analog.empty());
  // The decoder takes the tuner input, as the crossbar routes it for TV.
  context().Analog.VideoDecoder->SelectInput(VideoDecoder::kInputTuner, 1);
  for (const sim::AnalogStation& station : air().analog) {
    SCOPED_TRACE(station.name);
    const std::uint32_t standard = KsStandardOf(station.standard);
    ASSERT_NE(standard, 0u);
    ASSERT_NE(standard, test.wrong_standard);

    Tune(tuner_mode::kTv, station.frequency, standard);
    EXPECT_EQ(Received().value_or(sim::AnalogStation{}).name, station.name);
    EXPECT_TRUE(DecoderLocked());

    ASSERT_EQ(air().AnalogStationNear(station.frequency + kChannelStep, kChannelStep / 2), nullptr);
    Tune(tuner_mode::kTv, station.frequency + kChannelStep, standard);
    EXPECT_FALSE(Received());
    EXPECT_FALSE(DecoderLocked());

    Tune(tuner_mode::kTv, station.frequency, test.wrong_standard);
    EXPECT_FALSE(Received());
    EXPECT_FALSE(DecoderLocked());
  }
}

TEST_P(AirReceptionTest, FmStationsComeThroughRadioMode) {
  const BoardCase& test = GetParam();
  ASSERT_NO_FATAL_FAILURE(PlugShipped(test.board));
  ASSERT_FALSE(air().fm.empty());
  for (const sim::FmStation& station : air().fm) {
    SCOPED_TRACE(station.name);
    Tune(tuner_mode::kFmRadio, station.frequency, 0);
    EXPECT_EQ(bridge().reception().ReceivedFmStation().value_or(sim::FmStation{}).name,
              station.name);
    // The same frequency as a TV channel is no radio reception.
    Tune(tuner_mode::kTv, station.frequency, KsStandardOf(air().analog.front().standard));
    EXPECT_FALSE(bridge().reception().ReceivedFmStation());
  }
}

TEST_P(AirReceptionTest, MultiplexesReachTheDemodulatorOnTheirChannel) {
  const BoardCase& test = GetParam();
  ASSERT_NO_FATAL_FAILURE(PlugShipped(test.board));
  second_receiver_active_ = test.second_receiver ? 1 : 0;
  const sim::Reception& reception = bridge().reception();
  int received = 0;
  for (const sim::Multiplex& multiplex : air().multiplexes) {
    SCOPED_TRACE(multiplex.name);
    if (std::find(test.deliveries.begin(), test.deliveries.end(), multiplex.delivery) ==
        test.deliveries.end()) {
      continue;
    }
    const std::uint32_t frequency =
        test.atsc ? multiplex.frequency - kAtscCarrierBelowCentre : multiplex.frequency;
    const std::uint32_t bandwidth = test.atsc ? 0 : multiplex.bandwidth_mhz;
    Tune(tuner_mode::kDigital, frequency, bandwidth);
    EXPECT_EQ(reception.ReceivedMultiplex(multiplex.delivery).value_or(sim::Multiplex{}).name,
              multiplex.name);
    Tune(tuner_mode::kDigital, frequency + kChannelStep, bandwidth);
    EXPECT_FALSE(reception.ReceivedMultiplex(multiplex.delivery));
    ++received;
  }
  EXPECT_GT(received, 0);
}

INSTANTIATE_TEST_SUITE_P(ShippedBoards, AirReceptionTest, ::testing::ValuesIn(kBoards), CaseName());

}  // namespace
}  // namespace tvb::testing
