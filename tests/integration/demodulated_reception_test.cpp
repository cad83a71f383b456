// The ATSC hybrid board receiving its air digitally, with the tuner and the type-1
// demodulator driven as the digital TV filter drives them: each 8-VSB and cable QAM multiplex
// locks with the modulation it is sent with and reports its quality, the quality rises with
// the signal level, nothing locks between channels or with the wrong modulation, and while
// locked the bridge's TS1 input carries the multiplex's transport stream packet for packet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "demod/demod_driver.h"
#include "demod/modulation.h"
#include "tests/integration/generated_stream.h"
#include "tests/integration/shipped_tuner_board.h"
#include "tuners/tuner_mode.h"

namespace tvb::testing {
namespace {

// The tuner takes the frequency of an ATSC channel's pilot, 1.75 MHz below its centre.
constexpr std::uint32_t kAtscCarrierBelowCentre = 1'750'000;
constexpr std::uint32_t kChannelStep = 6'000'000;
constexpr std::uint32_t kBandwidth = 6;
constexpr std::size_t kPacket = sim::TransportStreamSource::kPacketSize;

class DemodulatedReceptionTest : public ShippedTunerBoardTest {
 protected:
  void SetUp() override {
    ShippedTunerBoardTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(PlugShipped("atsc-hybrid"));
    ASSERT_NE(context().Demodulators.Primary, nullptr);
  }

  // The digital filter's tune: modulation, tuner, acquisition; then the lock.
  bool TuneAndAcquire(std::uint32_t centre, std::uint32_t modulation) {
    Tune(tuner_mode::kDigital, centre - kAtscCarrierBelowCentre, kBandwidth);
    std::lock_guard guard(context().DeviceMutex);
    DemodDriver& demod = *context().Demodulators.Primary;
    demod.SetModulation(modulation, 0);
    demod.Acquire(centre, kBandwidth);
    return demod.IsLocked() != 0;
  }

  std::uint32_t Quality() {
    std::lock_guard guard(context().DeviceMutex);
    const std::uint32_t quality = context().Demodulators.Primary->GetSignalQuality();
    EXPECT_EQ(context().Demodulators.Primary->GetSignalStrength(), quality);
    return quality;
  }
};

// Each multiplex locks with its own modulation, with the quality its SNR gives, and neither
// with the other modulations nor a channel away.
TEST_F(DemodulatedReceptionTest, EachMultiplexLocksWithItsModulationOnly) {
  struct Expected {
    const char* name;
    std::uint32_t quality;
  };
  // SNR 28 dB (8-VSB edges at 26 and 29), 25 dB (23, 26), 32 dB (64-QAM: above 29) and 36 dB
  // (256-QAM edges at 35 and 37).
  constexpr Expected kExpected[] = {
      {"KVTB-DT", 80}, {"KEST-DT", 60}, {"Cable 80", 100}, {"Cable 100", 60}};
  constexpr std::uint32_t kModulations[] = {modulation::kVsb8, modulation::kQam64,
                                            modulation::kQam256};
  int locked = 0;
  for (const sim::Multiplex& multiplex : air().multiplexes) {
    SCOPED_TRACE(multiplex.name);
    const auto expected = std::find_if(std::begin(kExpected), std::end(kExpected),
                                       [&](const Expected& e) { return multiplex.name == e.name; });
    ASSERT_NE(expected, std::end(kExpected));
    const std::uint32_t own = ModulationOf(multiplex.delivery);
    for (const std::uint32_t modulation : kModulations) {
      SCOPED_TRACE(modulation);
      // The chip finds 64-QAM and 256-QAM alike.
      const bool qam = own != modulation::kVsb8;
      const bool matches = modulation == own || (qam && modulation != modulation::kVsb8);
      EXPECT_EQ(TuneAndAcquire(multiplex.frequency, modulation), matches);
      EXPECT_EQ(Quality(), matches ? expected->quality : 0u);
    }
    EXPECT_FALSE(TuneAndAcquire(multiplex.frequency + kChannelStep, own));
    EXPECT_FALSE(TuneAndAcquire(multiplex.frequency - kChannelStep / 2, own));
    EXPECT_EQ(Quality(), 0u);
    ++locked;
  }
  EXPECT_EQ(locked, 4);
}

// With a clean signal the noise of the receiver alone sets the SNR: quality and strength rise
// with the level, and too weak a signal does not lock.
TEST_F(DemodulatedReceptionTest, QualityRisesWithTheLevel) {
  struct Step {
    std::int32_t level;
    bool locks;
    std::uint32_t quality;
  };
  constexpr Step kSteps[] = {{22, false, 0}, {26, true, 0},   {30, true, 40}, {34, true, 60},
                             {37, true, 80}, {45, true, 100}, {80, true, 100}};
  const sim::Multiplex original = air().multiplexes.front();
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.level);
    auto changed = std::make_shared<sim::Air>(air());
    changed->multiplexes.front().level = step.level;
    changed->multiplexes.front().snr.reset();
    bridge().reception().SetAir(changed);
    EXPECT_EQ(TuneAndAcquire(original.frequency, ModulationOf(original.delivery)), step.locks);
    EXPECT_EQ(Quality(), step.quality);
  }
}

// While locked, TS1 carries the multiplex's stream (here the generated one: the counting
// payload shows a lost, repeated or reordered packet) at its bit rate; unlocked, nothing.
TEST_F(DemodulatedReceptionTest, Ts1CarriesTheLockedMultiplexPacketForPacket) {
  const sim::Multiplex& multiplex = air().multiplexes.front();
  EXPECT_TRUE(ReadTs1(800).empty());
  ASSERT_TRUE(TuneAndAcquire(multiplex.frequency, ModulationOf(multiplex.delivery)));

  const std::vector<std::uint8_t> stream = ReadTs1(8000);  // one second
  ASSERT_EQ(stream.size() % kPacket, 0u);
  const std::size_t packets = stream.size() / kPacket;
  // 19.39 Mbit/s of 188-byte packets: the lock came with the acquisition's last poll.
  EXPECT_NEAR(static_cast<double>(packets), 19'392'658.0 / (kPacket * 8), 3.0);

  // The stream starts at the lock; the bridge had the input disabled until the read.
  EXPECT_TRUE(CarriesGeneratedStream(stream, multiplex, 100'000));

  {
    std::lock_guard guard(context().DeviceMutex);
    context().Demodulators.Primary->Stop();
  }
  EXPECT_TRUE(ReadTs1(800).empty());
  // A channel away the tuner brings nothing in, so nothing locks and nothing flows.
  EXPECT_FALSE(
      TuneAndAcquire(multiplex.frequency + kChannelStep, ModulationOf(multiplex.delivery)));
  EXPECT_TRUE(ReadTs1(800).empty());
}

}  // namespace
}  // namespace tvb::testing
