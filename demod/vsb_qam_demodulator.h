// Front-end type 6: the 8-VSB and cable 64/256-QAM demodulator with 8-bit registers at 16-bit
// register addresses, at 8-bit I2C address 0xB2. Acquire programs it directly: an
// initialization table, the modulation, the AGC and the IF carrier word derived from the
// tuner's IF, then waits for lock and for the equalizer's error figure to become valid. Lock
// comes from status bits; quality (0..100) from a signal-to-noise estimate in thousandths of
// a decibel. The digital TV filter tries 8-VSB, 64-QAM and 256-QAM in turn on these boards.
#pragma once

#include <cstdint>

#include "demod/demod_driver.h"

namespace tvb {

class VsbQamDemodulator : public DemodDriver {
 public:
  static constexpr std::uint8_t kAddress = 0xB2;
  // The lock wait: a settling sleep, up to kLockPolls lock tests kLockPollMs apart, then up
  // to kFigurePolls reads of the error figure kFigurePollMs apart until it is valid.
  static constexpr std::uint32_t kSoftResetMs = 20;
  static constexpr std::uint32_t kSettleMs = 200;
  static constexpr std::uint32_t kLockPolls = 30;
  static constexpr std::uint32_t kLockPollMs = 20;
  static constexpr std::uint32_t kFigurePolls = 50;
  static constexpr std::uint32_t kFigurePollMs = 10;

  // The IF the tuner delivers, and whether it inverts the spectrum.
  struct TunerIf {
    std::uint32_t khz;
    bool inverted;
  };

  explicit VsbQamDemodulator(const DemodParts& parts);

  // Slot 2: 0 before an acquisition; else the status bits of the stored modulation (none for
  // a modulation other than 8-VSB, 64-QAM and 256-QAM).
  std::uint32_t IsLocked() override;
  // Slot 3: 0 before an acquisition; else 0..100 from the SNR estimate, 50 at the
  // modulation's lower mark and 100 above its upper one.
  std::uint32_t GetSignalQuality() override;
  std::uint32_t GetSignalStrength() override;
  // Slot 5: programs the chip for the stored modulation (8-VSB unless it is a QAM one) and
  // waits for the lock; 0 for frequency 0 (nothing is written), else 1. The bandwidth is not
  // used.
  std::uint32_t Acquire(std::uint32_t frequency, std::uint32_t bandwidth) override;
  // Slot 6: parks the chip, holds its reset line A and forgets the acquisition; 1.
  std::uint32_t Stop() override;
  // Slot 9: keeps the modulation for the next Acquire; 1.
  std::uint32_t SetModulation(std::uint32_t modulation, std::uint32_t symbol_rate) override;

  // The tuner's IF by the board's tuner kind: the shadow-register tuner 3.25 MHz, every other
  // 6 MHz; inverted in both.
  static TunerIf IfOfTuner(std::uint32_t tuner_kind);
  // The IF carrier word for `qam` or 8-VSB.
  static std::uint32_t CarrierWord(TunerIf tuner_if, bool qam);
  // The SNR estimate (thousandths of a dB) of the stored modulation; 0 without one.
  std::uint32_t SignalToNoise();
  // Quality of `snr` (thousandths of a dB) for `modulation`; 0 for another modulation.
  static std::uint32_t QualityOf(std::uint32_t modulation, std::uint32_t snr);

 private:
  void WriteRegister(std::uint16_t reg, std::uint8_t value);
  std::uint8_t ReadRegister(std::uint16_t reg);
  void SetBit(std::uint16_t reg, int bit, bool set);
  void SoftReset();
  void Program(bool qam);
  bool LockTest();
  bool ErrorFigureValid(bool qam);

  std::uint32_t modulation_ = 0;
  bool acquired_ = false;
};

}  // namespace tvb
