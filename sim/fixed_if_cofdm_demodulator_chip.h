// The virtual DVB-T demodulator of front-end type 3, an I2C slave at 7-bit address 0x1F
// (8-bit 0x3E) with ten pages of 8-bit registers (PagedRegisterChip), multi-byte values least
// significant byte first; pages 5 to 9 are read-only status. Clocked at 48 MHz, it finds the
// channel bandwidth itself.
//
// What it acts on (page/register, bits):
//   0/4 bit 0        core reset: 0 holds the core (idle, unlocked), 1 releases it
//   1/49 bit 1       hold: while set no acquisition starts
//   1/50..51 9-0     IF word: the IF is (1024 - word) / 1024 of the clock
//   4/80 bit 7       1 written: start an acquisition
// and what it reports:
//   8/62..63 8-0     signal figure: 4 x (SNR - 10 dB) while locked, at most 150; 0 otherwise
//   9/45..46 15-0    status word: bit 15 set while not locked
// An acquisition of a released core locks a lock time after its start when the IF is the
// tuner's 4.57 MHz and the tuner brings in a DVB-T multiplex (of any bandwidth) with enough
// SNR; locked, it sends the multiplex's stream into its transport-stream input.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/paged_register_chip.h"

namespace tvb::sim {

class FixedIfCofdmDemodulatorChip : public PagedRegisterChip {
 public:
  static constexpr std::uint8_t kAddress = 0x1F;  // 7-bit
  static constexpr std::uint32_t kClockHz = 48'000'000;
  static constexpr std::uint32_t kTunerIfHz = 4'570'000;
  static constexpr std::int64_t kLockMs = 150;
  static constexpr double kThreshold = 16.0;  // dB

  FixedIfCofdmDemodulatorChip(const Reception& reception, DemodulatedStream& output);

 protected:
  void Written(std::uint8_t page, std::uint8_t reg) override;
  std::optional<std::uint8_t> Status(std::uint8_t page, std::uint8_t reg) override;

 private:
  void StartAcquisition();
};

}  // namespace tvb::sim
