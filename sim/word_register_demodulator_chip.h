// The virtual 8-VSB/QAM demodulator of front-end type 1: 16-bit registers in a main bank and
// a programming bank at two I2C addresses, written as {register, high byte, low byte} and read
// big-endian. A soft reset (register F7 written 0, then 1) of a fully programmed chip that is
// not in standby (F4 = 0) starts an acquisition in the mode register F6 selects: 8-VSB, or QAM
// finding 64-QAM or 256-QAM itself. It locks after a lock time when the tuner brings a
// multiplex of that delivery in with a usable signal-to-noise ratio; the status register F2
// then has bit 15 set, and its output carries the multiplex. Its error figures (F2 bits 0-9
// for 8-VSB, F1 for QAM; F0 bit 0 names the constellation found) follow the received SNR.
// Standby (F4 = 1) or a new reset drops the lock. Thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "sim/demodulated_stream.h"
#include "sim/i2c_master.h"
#include "sim/reception.h"

namespace tvb::sim {

class WordRegisterDemodulatorChip {
 public:
  // 7-bit addresses of the banks; 0x32 and 0x34 on the bus.
  static constexpr std::uint8_t kMainBank = 0x19;
  static constexpr std::uint8_t kProgrammingBank = 0x1A;
  // From the soft reset to lock: carrier and timing recovery, and for QAM the search of the
  // constellation. The driver's polls see it after a few rounds.
  static constexpr std::int64_t kVsbLockMs = 260;
  static constexpr std::int64_t kQamLockMs = 340;
  // The least SNR (dB) each delivery locks with.
  static constexpr double kVsbThreshold = 15.0;
  static constexpr double kQam64Threshold = 20.0;
  static constexpr double kQam256Threshold = 27.0;

  // Both outlive the chip: what reaches its input, and where its transport stream goes.
  WordRegisterDemodulatorChip(const Reception& reception, DemodulatedStream& output);

  // Attaches the two banks to `port`; the chip outlives them.
  void AttachTo(I2cMaster& port);

  // A register as last written (the status and error figures are computed when read).
  std::uint16_t Register(std::uint8_t bank, std::uint8_t reg) const;

 private:
  class Bank;

  void Write(std::uint8_t bank, std::uint8_t reg, std::uint16_t value);
  std::uint16_t Read(std::uint8_t reg);
  // Under the lock: starts an acquisition, or drops the lock when none can start.
  void SoftReset();
  bool Programmed(bool qam) const;
  // The SNR of the locked multiplex; none while unlocked.
  std::optional<double> LockedSnr(bool* qam256);

  const Reception& reception_;
  DemodulatedStream& output_;
  mutable std::mutex mutex_;
  std::array<std::uint16_t, 256> main_{};
  std::array<std::uint16_t, 256> programming_{};
};

}  // namespace tvb::sim
