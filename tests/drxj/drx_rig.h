// A DRX chip on a virtual bridge: the virtual chip behind a register log on I2C port 1 (chunk
// 16), the demodulator's I2C device as the device start makes it, the libraries' register
// access over it, and the chip's demodulator class made on demand with the driver's microcode
// (or another). The chip receives `on_air_` when it is tuned to that multiplex's delivery.
// DrxjRig and DrxkRig are the two chips' rigs.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>

#include "demod/demod_parts.h"
#include "demod/drx_register_access.h"
#include "demod/drxj_demodulator.h"
#include "demod/drxj_microcode_blob.h"
#include "demod/drxk_demodulator.h"
#include "demod/drxk_microcode_image.h"
#include "platform/kernel/pool.h"
#include "sim/drxj_chip.h"
#include "sim/drxk_chip.h"
#include "tests/bridge/i2c_test_rig.h"
#include "tests/drxj/register_log.h"
#include "tuners/tuner_wiring.h"

namespace tvb::testing {

// `count` polls of a demodulator's lock wait as the register log shows them: the host
// interface's status, the lock word, the sleep.
inline Lines Polls(int count) {
  Lines lines;
  for (int i = 0; i < count; ++i) {
    for (const char* line : {"r 400001 x1", "r 1030000 x1", "sleep 30ms"}) lines.push_back(line);
  }
  return lines;
}

inline Lines Join(std::initializer_list<Lines> parts) {
  Lines joined;
  for (const Lines& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// A chip whose host interface never finishes: every word read shows bits 2 and 3.
class BusyHostChip : public sim::I2cSlave {
 public:
  bool Start(bool) override { return true; }
  bool Write(std::span<const std::uint8_t>) override { return true; }
  void Read(std::span<std::uint8_t> bytes) override {
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = i % 2 == 1 ? 0x0C : 0x00;
  }
};

template <typename Chip, typename Demodulator, std::span<const std::uint8_t> (*kMicrocode)()>
class DrxRig : public I2cRig {
 protected:
  static constexpr std::uint32_t kPort = 1;

  explicit DrxRig(sim::BoardDescription board = sim::DefaultBoard()) : I2cRig(std::move(board)) {}

  void SetUp() override {
    I2cRig::SetUp();
    auto chip =
        std::make_unique<Chip>([this](sim::Delivery delivery) -> std::optional<sim::Multiplex> {
          if (on_air_ && on_air_->delivery == delivery) return on_air_;
          return std::nullopt;
        });
    chip_ = chip.get();
    log_ =
        &bridge_.i2c(kPort).Attach(Chip::kAddress, std::make_unique<RegisterLog>(std::move(chip)));
    device_ = &MakeDevice(kPort);
    access_.emplace(*device_, fabric_.DemodAltRoute);
  }

  void TearDown() override {
    demodulator_.reset();
    access_.reset();
    I2cRig::TearDown();
  }

  Demodulator& MakeDemodulator(std::span<const std::uint8_t> microcode = kMicrocode()) {
    demodulator_ = Pool::Make<Demodulator>(
        kDriverPoolTag, DemodParts{device_, &pins_, board_, wiring_, fabric_.DemodAltRoute},
        microcode);
    EXPECT_NE(demodulator_, nullptr);
    return *demodulator_;
  }

  // A multiplex of `delivery` at a good level and signal to noise.
  static sim::Multiplex OnAir(sim::Delivery delivery, std::int32_t level = 60,
                              std::optional<std::int32_t> snr = 38) {
    sim::Multiplex multiplex;
    multiplex.name = "test";
    multiplex.frequency = 551'000'000;
    multiplex.delivery = delivery;
    multiplex.level = level;
    multiplex.snr = snr;
    return multiplex;
  }

  Chip* chip_ = nullptr;        // kept by the log
  RegisterLog* log_ = nullptr;  // kept by the bus
  I2cDevice* device_ = nullptr;
  std::optional<DrxRegisterAccess> access_;
  std::optional<sim::Multiplex> on_air_;
  std::uint32_t second_receiver_active_ = 0;
  TunerWiring wiring_{.SecondReceiverActive = second_receiver_active_};
  Pool::Ptr<Demodulator> demodulator_;
};

using DrxjRig = DrxRig<sim::DrxjChip, DrxjDemodulator, &DrxjMicrocodeBlob>;
using DrxkRig = DrxRig<sim::DrxkChip, DrxkDemodulator, &DrxkMicrocodeImage>;

}  // namespace tvb::testing
