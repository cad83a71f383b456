// The rev0-hybrid board's DRX-J on the air, driven as the digital TV filter drives it: the
// tuner in digital mode on a channel, then SetModulation, Acquire and IsLocked under the device
// mutex. It locks on every multiplex of its air with the matching modulation, sends that
// multiplex's stream, and finds nothing between channels or with the other modulation.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "demod/modulation.h"
#include "platform/kernel/clock.h"
#include "sim/drxj_chip.h"
#include "tests/integration/shipped_tuner_board.h"
#include "tuners/tuner_mode.h"

namespace tvb::testing {
namespace {

// An ATSC tuner is told the channel's frequency 1.75 MHz below its centre.
constexpr std::uint32_t kAtscCarrierBelowCentre = 1'750'000;
constexpr std::uint32_t kHalfChannel = 3'000'000;
constexpr std::uint32_t kDrxjFrontEnd = 4;

class DrxjReceptionTest : public ShippedTunerBoardTest {
 protected:
  void SetUp() override {
    ShippedTunerBoardTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(PlugShipped("rev0-hybrid"));
    DeviceContext& device = context();
    ASSERT_EQ(device.Board.DigitalFrontEndType, kDrxjFrontEnd);
    // The board fits its DRX-J on its demodulator port ("DemodI2CMaster" 3: port 1); the
    // driver made its demodulator object at start.
    chip_ = dynamic_cast<sim::DrxjChip*>(bridge().i2c(1).Find(sim::DrxjChip::kAddress));
    ASSERT_NE(chip_, nullptr);
    demodulator_ = device.Demodulators.Primary.get();
    ASSERT_NE(demodulator_, nullptr);
  }

  // The multiplex the board's transport-stream input 1 carries now.
  std::string Ts1() {
    return bridge().demodulated_stream(1).LockedAt(Clock::Now()).value_or(sim::Multiplex{}).name;
  }

  // Tunes the channel whose centre is `centre` and acquires it with `modulation`; the lock.
  std::uint32_t Receive(std::uint32_t centre, std::uint32_t modulation) {
    Tune(tuner_mode::kDigital, centre - kAtscCarrierBelowCentre, 0);
    std::lock_guard guard(context().DeviceMutex);
    demodulator_->SetModulation(modulation, 0);
    demodulator_->Acquire(centre - kAtscCarrierBelowCentre, 6);
    return demodulator_->IsLocked();
  }

  std::uint32_t Quality() {
    std::lock_guard guard(context().DeviceMutex);
    return demodulator_->GetSignalQuality();
  }
  std::uint32_t Strength() {
    std::lock_guard guard(context().DeviceMutex);
    return demodulator_->GetSignalStrength();
  }

  sim::DrxjChip* chip_ = nullptr;       // kept by the port
  DemodDriver* demodulator_ = nullptr;  // kept by the device
};

TEST_F(DrxjReceptionTest, LocksOnEveryMultiplexOfTheAirAndSendsItsStream) {
  int locked = 0;
  for (const sim::Multiplex& multiplex : air().multiplexes) {
    SCOPED_TRACE(multiplex.name);
    EXPECT_EQ(Receive(multiplex.frequency, ModulationOf(multiplex.delivery)), 1u);
    ASSERT_TRUE(chip_->OutputMultiplex());
    EXPECT_EQ(chip_->OutputMultiplex()->name, multiplex.name);
    EXPECT_EQ(Ts1(), multiplex.name);
    EXPECT_GT(Quality(), 0u);
    EXPECT_GT(Strength(), 0u);
    ++locked;
  }
  EXPECT_EQ(locked, 4);
  // The microcode went up once: the library stays open from channel to channel.
  EXPECT_EQ(chip_->ProgramsStarted(), 1u);
}

TEST_F(DrxjReceptionTest, NothingBetweenChannelsNorWithTheOtherModulation) {
  for (const sim::Multiplex& multiplex : air().multiplexes) {
    SCOPED_TRACE(multiplex.name);
    EXPECT_EQ(Receive(multiplex.frequency + kHalfChannel, ModulationOf(multiplex.delivery)), 0u);
    EXPECT_EQ(Quality(), 0u);
    const std::uint32_t other =
        multiplex.delivery == sim::Delivery::kVsb8 ? modulation::kQam256 : modulation::kVsb8;
    EXPECT_EQ(Receive(multiplex.frequency, other), 0u);
    EXPECT_FALSE(chip_->OutputMultiplex());
    EXPECT_EQ(Ts1(), "");
  }
}

TEST_F(DrxjReceptionTest, StrengthAndQualityRiseWithTheLevel) {
  const sim::Multiplex& first = air().multiplexes.front();
  std::uint32_t last_quality = 0;
  std::uint32_t last_strength = 0;
  for (std::int32_t level : {28, 34, 40}) {
    SCOPED_TRACE(level);
    auto air = std::make_shared<sim::Air>();
    sim::Multiplex multiplex = first;
    multiplex.level = level;
    multiplex.snr.reset();
    air->multiplexes = {multiplex};
    bridge().reception().SetAir(air);
    ASSERT_EQ(Receive(multiplex.frequency, ModulationOf(multiplex.delivery)), 1u);
    EXPECT_GT(Quality(), last_quality);
    EXPECT_GT(Strength(), last_strength);
    last_quality = Quality();
    last_strength = Strength();
  }
}

TEST_F(DrxjReceptionTest, StopThenAcquireUploadsTheMicrocodeAgain) {
  const sim::Multiplex& multiplex = air().multiplexes.front();
  ASSERT_EQ(Receive(multiplex.frequency, ModulationOf(multiplex.delivery)), 1u);
  {
    std::lock_guard guard(context().DeviceMutex);
    demodulator_->Stop();
    EXPECT_EQ(demodulator_->IsLocked(), 0u);
  }
  EXPECT_FALSE(chip_->OutputMultiplex());
  EXPECT_EQ(Ts1(), "");
  EXPECT_EQ(Receive(multiplex.frequency, ModulationOf(multiplex.delivery)), 1u);
  EXPECT_EQ(chip_->ProgramsStarted(), 2u);
  EXPECT_EQ(Ts1(), multiplex.name);
}

}  // namespace
}  // namespace tvb::testing
