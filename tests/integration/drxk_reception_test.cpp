// The dvb-hybrid board on its European air: the kind-5 tuner and the DRX-K driven as the digital
// TV filter drives them (the tuner in digital mode with the channel's bandwidth, then
// SetModulation, Acquire and IsLocked under the device mutex). Every DVB-T and DVB-C multiplex
// locks with its own settings and TS1 carries its packets exactly; a wrong bandwidth, symbol rate
// or constellation finds nothing. The analog PAL stations and FM radio come through the same
// tuner.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decoders/analog_video_standard.h"
#include "demod/demod_driver.h"
#include "platform/kernel/clock.h"
#include "sim/drxk_chip.h"
#include "sim/stream_endpoints.h"
#include "sim/transport_stream_generator.h"
#include "tests/integration/generated_stream.h"
#include "tests/integration/shipped_tuner_board.h"
#include "tuners/tuner_mode.h"

namespace tvb::testing {
namespace {

constexpr std::uint32_t kDrxkFrontEnd = 5;
constexpr std::uint32_t kDvbT = 0xFFFFFFFF;  // the filter's unset modulation
constexpr std::size_t kPacket = sim::TransportStreamSource::kPacketSize;

// The BDA modulation of a cable multiplex's constellation.
std::uint32_t CableModulation(std::uint32_t constellation) {
  switch (constellation) {
    case 16:
      return 1;
    case 32:
      return 2;
    case 128:
      return 7;
    case 256:
      return 11;
    default:
      return 3;
  }
}

// What the filter hands down for a multiplex: modulation, symbol rate, bandwidth.
struct Settings {
  std::uint32_t modulation;
  std::uint32_t symbol_rate;
  std::uint32_t bandwidth;
};

Settings SettingsOf(const sim::Multiplex& multiplex) {
  if (multiplex.delivery == sim::Delivery::kDvbT) return {kDvbT, 0, multiplex.bandwidth_mhz};
  return {CableModulation(multiplex.constellation), multiplex.symbol_rate, 8};
}

class DrxkReceptionTest : public ShippedTunerBoardTest {
 protected:
  void SetUp() override {
    ShippedTunerBoardTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(PlugShipped("dvb-hybrid"));
    DeviceContext& device = context();
    ASSERT_EQ(device.Board.DigitalFrontEndType, kDrxkFrontEnd);
    // The board fits its DRX-K on its demodulator port ("DemodI2CMaster" 2: port 2).
    chip_ = dynamic_cast<sim::DrxkChip*>(bridge().i2c(2).Find(sim::DrxkChip::kAddress));
    ASSERT_NE(chip_, nullptr);
    demodulator_ = device.Demodulators.Primary.get();
    ASSERT_NE(demodulator_, nullptr);
  }

  bool Receive(std::uint32_t frequency, const Settings& settings) {
    Tune(tuner_mode::kDigital, frequency, settings.bandwidth);
    std::lock_guard guard(context().DeviceMutex);
    demodulator_->SetModulation(settings.modulation, settings.symbol_rate);
    demodulator_->Acquire(frequency, settings.bandwidth);
    return demodulator_->IsLocked() != 0;
  }

  std::uint32_t Quality() {
    std::lock_guard guard(context().DeviceMutex);
    return demodulator_->GetSignalQuality();
  }

  // The stream from its first service payload packet on: a table packet repeats unchanged
  // every 16 cycles, so only a payload packet (its count) fixes where in the stream it lies.
  static std::vector<std::uint8_t> FromFirstPayload(const std::vector<std::uint8_t>& stream) {
    for (std::size_t at = 0; at + kPacket <= stream.size(); at += kPacket) {
      const std::span<const std::uint8_t, kPacket> packet(stream.data() + at, kPacket);
      if (sim::TransportStreamGenerator::CountOf(packet)) {
        return std::vector<std::uint8_t>(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                         stream.end());
      }
    }
    return {};
  }

  sim::DrxkChip* chip_ = nullptr;       // kept by the port
  DemodDriver* demodulator_ = nullptr;  // kept by the device
};

TEST_F(DrxkReceptionTest, LocksOnEveryMultiplexAndCarriesItsPackets) {
  int locked = 0;
  for (const sim::Multiplex& multiplex : air().multiplexes) {
    SCOPED_TRACE(multiplex.name);
    ASSERT_TRUE(Receive(multiplex.frequency, SettingsOf(multiplex)));
    ASSERT_TRUE(chip_->OutputMultiplex());
    EXPECT_EQ(chip_->OutputMultiplex()->name, multiplex.name);
    EXPECT_GT(Quality(), 0u);
    const std::vector<std::uint8_t> stream = ReadTs1(2000);
    ASSERT_FALSE(stream.empty());
    ASSERT_EQ(stream.size() % kPacket, 0u);
    EXPECT_TRUE(CarriesGeneratedStream(FromFirstPayload(stream), multiplex, 100'000));
    bridge().host_registers().Poke(kStreamEnable, 0);
    ++locked;
  }
  EXPECT_EQ(locked, static_cast<int>(air().multiplexes.size()));
  // The microcode went up once: the library stays open from channel to channel.
  EXPECT_EQ(chip_->ProgramsStarted(), 1u);
}

struct WrongCase {
  const char* name;
  sim::Delivery delivery;
  Settings (*wrong)(const sim::Multiplex& multiplex);
};

class DrxkWrongSettingsTest : public DrxkReceptionTest,
                              public ::testing::WithParamInterface<WrongCase> {};

// Each multiplex of the delivery locks with its own settings, and not with the wrong ones.
TEST_P(DrxkWrongSettingsTest, WrongSettingsFindNothing) {
  for (const sim::Multiplex& multiplex : air().multiplexes) {
    if (multiplex.delivery != GetParam().delivery) continue;
    SCOPED_TRACE(multiplex.name);
    EXPECT_FALSE(Receive(multiplex.frequency, GetParam().wrong(multiplex)));
    EXPECT_FALSE(chip_->OutputMultiplex());
    EXPECT_TRUE(ReadTs1(800).empty());
    bridge().host_registers().Poke(kStreamEnable, 0);
    EXPECT_TRUE(Receive(multiplex.frequency, SettingsOf(multiplex)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, DrxkWrongSettingsTest,
    ::testing::Values(
        WrongCase{"DvbTAtAnotherBandwidth", sim::Delivery::kDvbT,
                  [](const sim::Multiplex& m) {
                    return Settings{kDvbT, 0, m.bandwidth_mhz == 7 ? 8u : 7u};
                  }},
        WrongCase{"DvbTAsCable", sim::Delivery::kDvbT,
                  [](const sim::Multiplex&) {
                    return Settings{3, 6'900'000, 8};
                  }},
        WrongCase{"DvbCWrongSymbolRate", sim::Delivery::kDvbC,
                  [](const sim::Multiplex& m) {
                    return Settings{CableModulation(m.constellation), m.symbol_rate - 25'000, 8};
                  }},
        WrongCase{
            "DvbCWrongConstellation", sim::Delivery::kDvbC,
            [](const sim::Multiplex& m) {
              return Settings{CableModulation(m.constellation == 64 ? 256 : 64), m.symbol_rate, 8};
            }},
        WrongCase{"DvbCAsTerrestrial", sim::Delivery::kDvbC,
                  [](const sim::Multiplex&) {
                    return Settings{kDvbT, 0, 8};
                  }}),
    [](const ::testing::TestParamInfo<WrongCase>& param) { return param.param.name; });

// A tuner whose calibrations never finish gives up on them within their bounds (19 status
// reads 5 ms apart, 29 polls 50 ms apart) and still tunes: the multiplex locks.
TEST_F(DrxkReceptionTest, StalledCalibrationEndsWithinItsBoundsAndStillTunes) {
  bridge().faults().StallTunerCalibration();
  const sim::Multiplex& multiplex = air().multiplexes.front();
  const std::int64_t start = Clock::Now();
  Tune(tuner_mode::kDigital, multiplex.frequency, multiplex.bandwidth_mhz);
  const std::int64_t tune_ms = (Clock::Now() - start) / 10'000;
  // The calibration's 90 + 1,450 ms, the demodulator's reset pulse (150 ms), the LO's poll
  // (45 ms at most) and the settling 200 ms, with the bus time.
  EXPECT_GE(tune_ms, 90 + 1'450 + 150 + 200);
  EXPECT_LE(tune_ms, 90 + 1'450 + 150 + 45 + 200 + 100);
  EXPECT_EQ(shadow_chip().State().frequency, multiplex.frequency);
  EXPECT_TRUE(Receive(multiplex.frequency, SettingsOf(multiplex)));
}

// The analog stations come through the kind-5 tuner (PAL-G: the LO 2.75 MHz above the picture
// carrier, at the centre of an 8 MHz channel, which takes the 7 MHz VHF channels too) to the IF
// demodulator; FM radio 600 kHz above the carrier.
TEST_F(DrxkReceptionTest, AnalogStationsAndRadioComeThroughTheTuner) {
  for (const sim::AnalogStation& station : air().analog) {
    SCOPED_TRACE(station.name);
    Tune(tuner_mode::kTv, station.frequency, analog_video::kPalG);
    const std::optional<sim::AnalogStation> received = bridge().reception().ReceivedStation();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->name, station.name);
    EXPECT_EQ(shadow_chip().State().frequency, station.frequency + 2'750'000);
  }
  // Between two stations: nothing.
  Tune(tuner_mode::kTv, air().analog.front().frequency + 4'000'000, analog_video::kPalG);
  EXPECT_FALSE(bridge().reception().ReceivedStation());

  for (const sim::FmStation& station : air().fm) {
    SCOPED_TRACE(station.name);
    Tune(tuner_mode::kFmRadio, station.frequency, 0);
    const std::optional<sim::FmStation> received = bridge().reception().ReceivedFmStation();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->name, station.name);
  }
}

}  // namespace
}  // namespace tvb::testing
