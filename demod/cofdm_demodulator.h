// Front-end type 2 (and the second receiver of dual-receiver boards): the DVB-T (COFDM)
// demodulator at 8-bit I2C address 0x20, with 8-bit registers in pages and multi-byte fields
// stored most significant byte first. Acquire programs it from fixed field lists, a 32-byte
// coefficient block for the channel bandwidth, and three words computed from the chip's
// 28.8 MHz clock: the timing ratio and sample-rate word of the DVB-T sample rate (8 / 7 of
// the bandwidth) and the IF word of the tuner's IF. It then polls the 4-bit demodulator state
// for the locked state 11. Quality comes from a 16-bit error figure on a logarithmic scale.
#pragma once

#include <cstdint>
#include <span>

#include "demod/paged_field_demodulator.h"

namespace tvb {

class CofdmDemodulator : public PagedFieldDemodulator {
 public:
  static constexpr std::uint8_t kAddress = 0x20;
  static constexpr std::uint32_t kClockHz = 28'800'000;
  // The IF of the pair-table tuners; the shadow-register tuner's depends on the bandwidth.
  static constexpr std::uint32_t kPairTableIfHz = 4'570'000;
  // The lock wait: polls of the state, kLockPollMs apart.
  static constexpr std::uint32_t kLockPolls = 50;
  static constexpr std::uint32_t kLockPollMs = 20;
  static constexpr std::uint32_t kLockedState = 11;

  using CoefficientBlock = std::span<const std::uint8_t, 32>;

  explicit CofdmDemodulator(const DemodParts& parts);

  // Slot 2: 0 before an acquisition; else 1 when the chip's state is 11.
  std::uint32_t IsLocked() override;
  // Slot 3: 0 before an acquisition or while the chip has not found the signal (state below
  // 10); else 10..100 from the error figure, 100 at 128 and below.
  std::uint32_t GetSignalQuality() override;
  // Slot 5: programs the chip for `bandwidth` (MHz; 6, 7, otherwise 8) and waits for the
  // lock. 0 for frequency 0 (nothing is written) or a field missing from the map; else 1,
  // locked or not.
  std::uint32_t Acquire(std::uint32_t frequency, std::uint32_t bandwidth) override;

  // The values Acquire computes, by bandwidth (MHz) and the board's tuner kind.
  static CoefficientBlock CoefficientsFor(std::uint32_t bandwidth);
  static std::uint32_t TimingRatio(std::uint32_t bandwidth);
  static std::uint32_t SampleRateWord(std::uint32_t bandwidth);
  static std::uint32_t IntermediateFrequency(std::uint32_t tuner_kind, std::uint32_t bandwidth);
  static std::uint32_t IfWord(std::uint32_t if_hz);
  // Quality from the error figure: 32 x log2 on a fixed-point scale, mapped to 10..100.
  static std::uint32_t QualityOfErrorFigure(std::uint32_t figure);

 protected:
  bool ReadRegisters(std::uint8_t reg, std::span<std::uint8_t> data) override;
  bool WriteRegisters(std::uint8_t reg, std::span<const std::uint8_t> data) override;

 private:
  bool Program(std::uint32_t bandwidth);
};

}  // namespace tvb
