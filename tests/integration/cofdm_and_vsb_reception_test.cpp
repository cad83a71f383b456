// The boards with the DVB-T demodulators of front-end types 2 (the second receiver of the
// dual-receiver board) and 3, and the 8-VSB/QAM demodulator of type 6, receiving their air
// as the digital TV filter drives tuner and demodulator: each multiplex the demodulator can
// take locks with a quality from its signal, and its transport-stream input then carries the
// multiplex packet for packet; nothing locks a channel away or with the wrong setting (a
// 7 MHz DVB-T multiplex with the 8 MHz setting of type 2, the wrong modulation of type 6);
// Stop silences the stream until the next tune.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "demod/demod_driver.h"
#include "demod/modulation.h"
#include "tests/integration/generated_stream.h"
#include "tests/integration/shipped_tuner_board.h"
#include "tests/support/case_name.h"
#include "tuners/tuner_mode.h"

namespace tvb::testing {
namespace {

constexpr std::uint32_t kAtscCarrierBelowCentre = 1'750'000;
constexpr std::uint32_t kChannelStep = 8'000'000;

struct BoardCase {
  const char* name;
  const char* board;
  bool second_receiver;  // the demodulator is the second receiver's, on TS2
  bool atsc;             // 8-VSB/QAM: tuned at the pilot, with a modulation
  bool finds_bandwidth;  // DVB-T: the chip is not told the bandwidth
  std::vector<sim::Delivery> deliveries;
  // Quality of each received multiplex, by name.
  std::vector<std::pair<std::string, std::uint32_t>> qualities;
};

void PrintTo(const BoardCase& test, std::ostream* out) {
  *out << test.name;
}

const BoardCase kBoards[] = {
    {"DualDvbtSecondReceiver",
     "dual-dvbt",
     true,
     false,
     false,
     {sim::Delivery::kDvbT},
     {{"Bouquet 26", 85}, {"Bouquet 45", 70}, {"Bouquet 8", 77}}},
    {"DvbtHybridFixedIf",
     "dvbt-hybrid",
     false,
     false,
     true,
     {sim::Delivery::kDvbT},
     {{"Bouquet 26", 64}, {"Bouquet 45", 56}, {"Bouquet 8", 60}}},
    {"VsbHybridSixteenBitAddresses",
     "vsb-hybrid",
     false,
     true,
     false,
     {sim::Delivery::kVsb8, sim::Delivery::kQam64, sim::Delivery::kQam256},
     {{"KVTB-DT", 100}, {"KEST-DT", 100}, {"Cable 80", 100}, {"Cable 100", 100}}},
};

class CofdmAndVsbReceptionTest : public ShippedTunerBoardTest,
                                 public ::testing::WithParamInterface<BoardCase> {
 protected:
  void SetUp() override {
    ShippedTunerBoardTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(PlugShipped(GetParam().board));
    second_receiver_active_ = GetParam().second_receiver ? 1 : 0;
    ASSERT_NE(Demod(), nullptr);
  }

  DemodDriver* Demod() {
    Demodulators& demods = context().Demodulators;
    return (GetParam().second_receiver ? demods.Second : demods.Primary).get();
  }

  // The digital filter's tune of `multiplex`'s channel shifted by `offset`, with `bandwidth`
  // (MHz) and `modulation`: modulation, tuner, acquisition; then the lock.
  bool TuneAndAcquire(const sim::Multiplex& multiplex, std::int64_t offset, std::uint32_t bandwidth,
                      std::uint32_t modulation) {
    const auto centre = static_cast<std::uint32_t>(multiplex.frequency + offset);
    const std::uint32_t tuned = GetParam().atsc ? centre - kAtscCarrierBelowCentre : centre;
    {
      std::lock_guard guard(context().DeviceMutex);
      Demod()->SetModulation(modulation, 0);
    }
    Tune(tuner_mode::kDigital, tuned, bandwidth);
    std::lock_guard guard(context().DeviceMutex);
    Demod()->Acquire(tuned, bandwidth);
    return Demod()->IsLocked() != 0;
  }
  bool TuneAndAcquire(const sim::Multiplex& multiplex, std::int64_t offset = 0) {
    return TuneAndAcquire(multiplex, offset, multiplex.bandwidth_mhz,
                          ModulationOf(multiplex.delivery));
  }

  std::uint32_t Quality() {
    std::lock_guard guard(context().DeviceMutex);
    const std::uint32_t quality = Demod()->GetSignalQuality();
    EXPECT_EQ(Demod()->GetSignalStrength(), quality);
    return quality;
  }

  std::vector<std::uint8_t> ReadStream(int microframes) {
    return ReadTransportStream(GetParam().second_receiver ? 2 : 1, microframes);
  }

  std::vector<sim::Multiplex> Receivable() {
    std::vector<sim::Multiplex> found;
    const auto& deliveries = GetParam().deliveries;
    for (const sim::Multiplex& multiplex : air().multiplexes) {
      if (std::find(deliveries.begin(), deliveries.end(), multiplex.delivery) != deliveries.end()) {
        found.push_back(multiplex);
      }
    }
    return found;
  }
};

// Each multiplex the demodulator takes locks with its quality and its stream flows; a channel
// away (and half a channel away) nothing locks and the quality is 0.
TEST_P(CofdmAndVsbReceptionTest, EachMultiplexLocksAndCarriesItsStream) {
  const BoardCase& test = GetParam();
  const std::vector<sim::Multiplex> multiplexes = Receivable();
  ASSERT_EQ(multiplexes.size(), test.qualities.size());
  for (const sim::Multiplex& multiplex : multiplexes) {
    SCOPED_TRACE(multiplex.name);
    const auto expected =
        std::find_if(test.qualities.begin(), test.qualities.end(),
                     [&](const auto& quality) { return quality.first == multiplex.name; });
    ASSERT_NE(expected, test.qualities.end());
    EXPECT_TRUE(TuneAndAcquire(multiplex));
    EXPECT_EQ(Quality(), expected->second);
    const std::vector<std::uint8_t> stream = ReadStream(2000);
    EXPECT_TRUE(CarriesGeneratedStream(stream, multiplex, 100'000));

    EXPECT_FALSE(TuneAndAcquire(multiplex, kChannelStep));
    EXPECT_EQ(Quality(), 0u);
    EXPECT_TRUE(ReadStream(400).empty());
    EXPECT_FALSE(TuneAndAcquire(multiplex, -static_cast<std::int64_t>(kChannelStep / 2)));
  }
}

// Stop holds the chip in reset: the stream stops and lock and quality read 0. The filter then
// puts the tuner to standby, so the next tune pulses the reset line and the chip locks again.
TEST_P(CofdmAndVsbReceptionTest, StopSilencesTheStreamUntilTheNextTune) {
  const sim::Multiplex multiplex = Receivable().front();
  ASSERT_TRUE(TuneAndAcquire(multiplex));
  EXPECT_FALSE(ReadStream(400).empty());
  {
    std::lock_guard guard(context().DeviceMutex);
    EXPECT_EQ(Demod()->Stop(), 1u);
    EXPECT_EQ(Demod()->IsLocked(), 0u);
  }
  EXPECT_EQ(Quality(), 0u);
  EXPECT_TRUE(ReadStream(400).empty());
  Standby();
  EXPECT_TRUE(TuneAndAcquire(multiplex));
  EXPECT_TRUE(CarriesGeneratedStream(ReadStream(800), multiplex, 100'000));
}

// Only the right setting locks: the type-2 chip takes only its programmed bandwidth, so the
// 7 MHz multiplex of channel E8 is lost with the 8 MHz setting although the tuner's 8 MHz
// filter passes it; the type-3 chip is not told the bandwidth (the tuner always uses 8 MHz)
// and finds it itself; the type-6 chip takes only the modulation it is set for.
TEST_P(CofdmAndVsbReceptionTest, OnlyTheRightSettingLocks) {
  const BoardCase& test = GetParam();
  for (const sim::Multiplex& multiplex : Receivable()) {
    SCOPED_TRACE(multiplex.name);
    if (test.atsc) {
      for (const std::uint32_t modulation :
           {modulation::kVsb8, modulation::kQam64, modulation::kQam256}) {
        SCOPED_TRACE(modulation);
        const bool own = modulation == ModulationOf(multiplex.delivery);
        EXPECT_EQ(TuneAndAcquire(multiplex, 0, 6, modulation), own);
        EXPECT_EQ(ReadStream(400).empty(), !own);
      }
      continue;
    }
    for (const std::uint32_t bandwidth : {6u, 7u, 8u}) {
      SCOPED_TRACE(bandwidth);
      const bool locks = test.finds_bandwidth || bandwidth == multiplex.bandwidth_mhz;
      EXPECT_EQ(TuneAndAcquire(multiplex, 0, bandwidth, modulation::kNotSet), locks);
      EXPECT_EQ(ReadStream(400).empty(), !locks);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ShippedBoards, CofdmAndVsbReceptionTest, ::testing::ValuesIn(kBoards),
                         CaseName());

}  // namespace
}  // namespace tvb::testing
