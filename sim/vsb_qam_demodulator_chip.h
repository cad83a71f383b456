// The virtual 8-VSB / cable QAM demodulator of front-end type 6, an I2C slave at 7-bit
// address 0x59 (8-bit 0xB2) with 8-bit registers at 16-bit addresses: a write message is
// {address high, address low, data...} to consecutive registers, a read message returns the
// registers from the one the last write named on.
//
// What it acts on:
//   0x000 bits 1-0   modulation: 0 64-QAM, 1 256-QAM, 3 8-VSB
//   0x002 bit 0      soft reset: cleared stops the core (unlocked), set again starts an
//                    acquisition
//   0x00A bits 1-0   power: both set to run
//   0x106..0x109     IF carrier word, 30 bits (0x106 bit 6 marks it valid): QAM IF x 2^24 /
//                    390,625; 8-VSB with inverted spectrum NOT((IF + pilot 2,690,559) x 2^20 /
//                    390,625), without inversion (IF - pilot) x 2^20 / 390,625
//   0x126            8-VSB spectrum: 0xF9 inverted, 0x79 not
//   0x314            AGC loop: 0xE1 for 8-VSB, 0xE3 for QAM
//   0x50E bits 0,3,5 transport-stream output enabled
// and what it reports:
//   0x003            status: bit 3 set while 8-VSB is not locked
//   0x50A            QAM status: bits 0, 2 and 3 set while locked
//   0x415            0xFF until the 8-VSB equalizer's figure is valid (locked)
//   0x417..0x419     8-VSB error figure m, 20 bits: 25,600 / SNR (as a power ratio)
//   0x11B..0x11C     QAM error figure m: 688,128 (64-QAM) or 696,320 (256-QAM) / SNR;
//                    0xFFFF while not locked
// An acquisition locks a lock time after the soft reset when the chip is powered, its output
// enabled, its AGC set for the modulation, its IF the tuner's 6 MHz with the tuner's inverted
// spectrum, and the tuner brings in a multiplex of the programmed modulation with enough SNR.
// The reset line held low makes it acknowledge nothing and forget its registers.
// Thread-safe; I2C calls come with the bus lock held, reset-line changes with the GPIO block's.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

#include "sim/demodulated_stream.h"
#include "sim/i2c_slave.h"
#include "sim/reception.h"

namespace tvb::sim {

class VsbQamDemodulatorChip : public I2cSlave {
 public:
  static constexpr std::uint8_t kAddress = 0x59;  // 7-bit
  static constexpr std::uint32_t kTunerIfHz = 6'000'000;
  static constexpr std::int64_t kVsbLockMs = 120;
  static constexpr std::int64_t kQamLockMs = 180;
  // The least SNR (dB) each delivery locks with.
  static constexpr double kVsbThreshold = 15.0;
  static constexpr double kQam64Threshold = 20.0;
  static constexpr double kQam256Threshold = 27.0;

  VsbQamDemodulatorChip(const Reception& reception, DemodulatedStream& output);

  bool Start(bool read) override;
  bool Write(std::span<const std::uint8_t> bytes) override;
  void Read(std::span<std::uint8_t> bytes) override;

  // The reset line: true while it is held low.
  void HoldInReset(bool held);
  // A register as last written.
  std::uint8_t Register(std::uint16_t reg) const;

 private:
  static constexpr std::size_t kRegisters = 0x600;

  void Store(std::uint16_t reg, std::uint8_t value);
  std::uint8_t Answer(std::uint16_t reg) const;
  // The delivery the registers select, when the chip is set up to receive it.
  std::optional<Delivery> ProgrammedDelivery() const;
  void StartAcquisition();

  const Reception& reception_;
  DemodulatedStream& output_;
  mutable std::mutex mutex_;
  std::array<std::uint8_t, kRegisters> registers_{};
  bool held_ = false;
  std::uint16_t register_ = 0;
  std::size_t position_ = 0;  // bytes of the current write message
};

}  // namespace tvb::sim
