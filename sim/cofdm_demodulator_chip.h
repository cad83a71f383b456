// The virtual DVB-T demodulator of front-end type 2 (also the second receiver of dual-receiver
// boards), an I2C slave at 7-bit address 0x10 (8-bit 0x20) with four pages of 8-bit registers
// (PagedRegisterChip), multi-byte values most significant byte first, clocked at 28.8 MHz.
//
// What it acts on (page/register, bits):
//   1/1 bit 2        soft reset: while set the core stands, idle and unlocked
//   1/25..27 21-0    IF word: the IF is (2^22 - word) / 2^22 of the clock
//   1/157..159 23-4  sample-rate word: 2^20 - the sample rate's share of the clock in 2^20
//   1/159..162 27-2  timing ratio: clock x 2^22 / sample rate
//   0/7 bits 7-6     1 written: start an acquisition
// and what it reports (page 3, read-only):
//   3/78..79         error figure, 16 bits: 2^13 at the least SNR it locks with, halving with
//                    every 2 dB more; 0xFFFF while not locked
//   3/81 bits 6-3    state: 0 idle, 2 searching, 11 locked
// An acquisition locks a lock time after its start when the two bandwidth words agree on a
// DVB-T channel of 6, 7 or 8 MHz (sample rate 8/7 of it), the IF is the tuner's 4.57 MHz, and
// the tuner brings in a DVB-T multiplex of exactly that bandwidth with enough SNR; locked, it
// sends the multiplex's stream into its transport-stream input.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/paged_register_chip.h"

namespace tvb::sim {

class CofdmDemodulatorChip : public PagedRegisterChip {
 public:
  static constexpr std::uint8_t kAddress = 0x10;  // 7-bit
  static constexpr std::uint32_t kClockHz = 28'800'000;
  static constexpr std::uint32_t kTunerIfHz = 4'570'000;
  static constexpr std::int64_t kLockMs = 120;
  static constexpr double kThreshold = 16.0;  // dB

  CofdmDemodulatorChip(const Reception& reception, DemodulatedStream& output);

  // The channel bandwidth (MHz) the programmed words name; none when they name none or differ.
  std::optional<std::uint32_t> ProgrammedBandwidth() const;

 protected:
  void Written(std::uint8_t page, std::uint8_t reg) override;
  std::optional<std::uint8_t> Status(std::uint8_t page, std::uint8_t reg) override;

 private:
  std::optional<std::uint32_t> BandwidthLocked() const;
  bool IfMatches() const;
  void StartAcquisition();

  bool started_ = false;
};

}  // namespace tvb::sim
