// A shipped board as the command-line session builds it (its tuner chip fitted on its tuner
// port, its demodulator model, where it has one, on its demodulator port, its air on the antenna,
// its profile under the driver key), plugged into a system that runs the driver, with the tuner
// object the driver's tuning control makes for it: the kind probed through the started device's
// tuner I2C device, the parts taken from the device.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "demod/modulation.h"
#include "driver/device_context.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/pool.h"
#include "platform/kernel/registry.h"
#include "sim/air.h"
#include "sim/air_file.h"
#include "sim/board_file.h"
#include "sim/board_layouts.h"
#include "sim/pair_table_tuner_chip.h"
#include "sim/shadow_register_tuner_chip.h"
#include "sim/stream_endpoints.h"
#include "sim/virtual_bridge.h"
#include "tests/driver/driver_fixture.h"
#include "tuners/tuner_driver.h"
#include "tuners/tuner_factory.h"
#include "tuners/tuner_parts.h"
#include "tuners/tuner_wiring.h"

namespace tvb::testing {

// The modulation the digital TV filter selects for a multiplex of `delivery`; none for the
// DVB deliveries, whose demodulators find it themselves.
inline std::uint32_t ModulationOf(sim::Delivery delivery) {
  switch (delivery) {
    case sim::Delivery::kQam64:
      return modulation::kQam64;
    case sim::Delivery::kQam256:
      return modulation::kQam256;
    case sim::Delivery::kVsb8:
      return modulation::kVsb8;
    default:
      return modulation::kNotSet;
  }
}

class ShippedTunerBoardTest : public DriverTest {
 protected:
  // Host register 0x18 enables the transport-stream inputs; bit 0 is TS1.
  static constexpr std::uint16_t kStreamEnable = 0x18;
  static constexpr std::uint32_t kTs1Enable = 0x01;
  static constexpr std::uint32_t kTs2Enable = 0x02;

  // Plugs the board named `name` with its chips and its air, and starts the driver on it.
  void PlugShippedBoard(const std::string& name) {
    std::string error;
    const std::optional<sim::BoardFile> file = sim::BoardFile::Find(name, &error);
    ASSERT_TRUE(file) << error;
    std::optional<sim::Air> air = sim::AirFile::Load(file->air, &error);
    ASSERT_TRUE(air) << error;
    air_ = std::make_shared<const sim::Air>(std::move(*air));

    board_ = &AddBoard(file->board);
    tuner_kind_ = file->tuner_chip.value_or(0);
    if (tuner_kind_ == 5) {
      shadow_chip_ = &board_->bridge->FitShadowRegisterTuner(file->tuner_port);
    } else if (file->tuner_chip) {
      chip_ = board_->bridge->FitTuner(*file->tuner_chip, file->tuner_port);
      ASSERT_NE(chip_, nullptr);
    }
    if (file->demod_chip) {
      ASSERT_TRUE(board_->bridge->FitDemodulator(*file->demod_chip, file->demod_port,
                                                 file->demod_ts, file->demod_reset_pin));
    }
    board_->bridge->reception().SetAir(air_);
    ASSERT_EQ(file->ImportProfile(Registry::System(), board_->driver_key, &error), STATUS_SUCCESS)
        << error;
    ASSERT_EQ(Plug(*board_), STATUS_SUCCESS);
  }

  // Plugs the board named `name`, starts the driver on it and creates its tuner. The kind the
  // probe finds must be the fitted chip's.
  void PlugShipped(const std::string& name) {
    ASSERT_NO_FATAL_FAILURE(PlugShippedBoard(name));
    ASSERT_NE(tuner_kind_, 0) << name << " has no tuner chip";

    DeviceContext& device = context();
    ASSERT_NE(device.I2c.TunerI2cDevice, nullptr);
    std::lock_guard guard(device.DeviceMutex);
    const std::uint32_t kind = ProbeTunerKind(device.Board.TunerKind, *device.I2c.TunerI2cDevice);
    ASSERT_EQ(kind, static_cast<std::uint32_t>(tuner_kind_));
    tuner_ = CreateTuner(kind, TunerParts{*device.I2c.TunerI2cDevice, device.I2c.GpioPins.get(),
                                          *device.Analog.DifDemodulator,
                                          *device.Analog.AnalogFrontEnd, device.Board, wiring_});
    ASSERT_NE(tuner_, nullptr);
  }

  // Tunes in `mode` as the tuning control and the digital TV filter do: under the device mutex.
  void Tune(std::uint32_t mode, std::uint32_t frequency, std::uint32_t standard) {
    std::lock_guard guard(context().DeviceMutex);
    tuner_->SetMode(mode);
    EXPECT_TRUE(tuner_->Tune(frequency, standard, 0));
  }

  std::vector<std::uint8_t> ReadTs1(int microframes) { return ReadTransportStream(1, microframes); }

  // What the endpoint of transport-stream input `input` (1 or 2) sends over `microframes`
  // microframes from now, with the input enabled (host register 0x18): the endpoint read raw,
  // packet by packet.
  std::vector<std::uint8_t> ReadTransportStream(int input, int microframes) {
    bridge().host_registers().Poke(kStreamEnable, input == 2 ? kTs2Enable : kTs1Enable);
    const sim::InterfaceRole role =
        input == 2 ? sim::InterfaceRole::kTs2 : sim::InterfaceRole::kTs1;
    const std::uint8_t endpoint = sim::StreamEndpointOf(role, bridge().board().speed).address;
    std::vector<std::uint8_t> stream;
    std::array<std::uint8_t, 940> packet{};
    const std::int64_t start = Clock::Now();
    for (int frame = 0; frame < microframes; ++frame) {
      const std::size_t bytes = bridge().streams().FillPacket(
          endpoint, start + frame * bridge().streams().FramePeriod(), packet);
      stream.insert(stream.end(), packet.begin(), packet.begin() + bytes);
    }
    return stream;
  }

  // Puts the tuner to standby as the digital TV filter does when it stops the demodulator, so
  // that the next Tune re-initializes the chip (and pulses the demodulator's reset line).
  void Standby() {
    std::lock_guard guard(context().DeviceMutex);
    EXPECT_TRUE(tuner_->Standby());
  }

  DeviceContext& context() { return Context(*board_); }
  Board& board() { return *board_; }
  sim::VirtualBridge& bridge() { return *board_->bridge; }
  sim::PairTableTunerChip& chip() { return *chip_; }
  sim::ShadowRegisterTunerChip& shadow_chip() { return *shadow_chip_; }
  const sim::Air& air() const { return *air_; }

  // Set while the digital TV filter tunes the second receiver (boards with one).
  std::uint32_t second_receiver_active_ = 0;

 private:
  Board* board_ = nullptr;
  // The fitted tuner chip, kept by the bridge's tuner port: a pair-table chip, or kind 5's.
  int tuner_kind_ = 0;
  sim::PairTableTunerChip* chip_ = nullptr;
  sim::ShadowRegisterTunerChip* shadow_chip_ = nullptr;
  std::shared_ptr<const sim::Air> air_;
  TunerWiring wiring_{.SecondReceiverActive = second_receiver_active_};
  // Goes before the device whose I2C device it holds a reference on.
  Pool::Ptr<TunerDriver> tuner_;
};

}  // namespace tvb::testing
