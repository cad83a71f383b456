// Front-end type 3: the second DVB-T (COFDM) demodulator design, at 8-bit I2C address 0x3E.
// Its 8-bit registers lie in pages like those of type 2, but multi-byte fields are stored
// least significant byte first, pages 5 to 9 are read-only status pages read in blocks (the
// others one register at a time), the IF is fixed at 4.57 MHz against its 48 MHz clock and
// the channel bandwidth is not programmed: the chip finds it. Lock is a window test on its
// signal figure together with a clear "not locked" bit in its status word; quality is the
// signal figure itself, clamped to 10..100.
#pragma once

#include <cstdint>
#include <span>

#include "demod/paged_field_demodulator.h"

namespace tvb {

class FixedIfCofdmDemodulator : public PagedFieldDemodulator {
 public:
  static constexpr std::uint8_t kAddress = 0x3E;
  static constexpr std::uint32_t kClockHz = 48'000'000;
  static constexpr std::uint32_t kIfHz = 4'570'000;
  // The lock wait: a settling sleep, then polls kLockPollMs apart.
  static constexpr std::uint32_t kSettleMs = 200;
  static constexpr std::uint32_t kLockPolls = 20;
  static constexpr std::uint32_t kLockPollMs = 10;

  explicit FixedIfCofdmDemodulator(const DemodParts& parts);

  // Slot 2: 0 before an acquisition; else the lock test.
  std::uint32_t IsLocked() override;
  // Slot 3: 0 before an acquisition or while not locked; else the signal figure, 10..100.
  std::uint32_t GetSignalQuality() override;
  // Slot 5: programs the chip and waits for the lock; the bandwidth is not used. 0 when the
  // sequence ran (locked or not) and for frequency 0 (nothing is written); 1 when the chip's
  // register access refused a write.
  std::uint32_t Acquire(std::uint32_t frequency, std::uint32_t bandwidth) override;

  // The IF word: the negated IF in units of 1/1024 of the clock, rounded to nearest.
  static std::uint32_t IfWord();

 protected:
  // Pages 0 to 4 one register per read, 5 to 9 in blocks of up to 8; none above 9.
  bool ReadRegisters(std::uint8_t reg, std::span<std::uint8_t> data) override;
  // Only pages 0 to 4 are writable, one register per write.
  bool WriteRegisters(std::uint8_t reg, std::span<const std::uint8_t> data) override;

 private:
  bool Program();
  bool LockTest();
};

}  // namespace tvb
