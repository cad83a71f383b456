// Front-end type 1: the 8-VSB and cable 64/256-QAM demodulator with 16-bit registers at two
// 8-bit I2C addresses, the main bank and a second bank used only while programming. Every
// Acquire programs the whole chip from fixed lists, selects VSB or QAM, soft-resets it and
// waits a bounded time for lock. Lock is one status bit; quality is 0..100 in steps of 20
// from the chip's error figure. Frequency and bandwidth are not used: the tuner places the
// channel at the chip's IF.
#pragma once

#include <cstdint>
#include <span>

#include "demod/demod_driver.h"

namespace tvb {

class WordRegisterDemodulator : public DemodDriver {
 public:
  // The main bank, which every read uses, and the programming bank.
  static constexpr std::uint8_t kMainBank = 0x32;
  static constexpr std::uint8_t kProgrammingBank = 0x34;
  // The lock wait: one settling sleep, then up to kLockPolls polls kPollMs apart.
  static constexpr std::uint32_t kSettleMs = 200;
  static constexpr std::uint32_t kPollMs = 20;
  static constexpr std::uint32_t kLockPolls = 30;

  // One register write of a programming list.
  struct WordWrite {
    std::uint8_t reg;
    std::uint16_t value;
  };

  explicit WordRegisterDemodulator(const DemodParts& parts);

  std::uint32_t IsLocked() override;
  std::uint32_t GetSignalQuality() override;
  std::uint32_t GetSignalStrength() override;
  std::uint32_t Acquire(std::uint32_t frequency, std::uint32_t bandwidth) override;
  std::uint32_t Stop() override;
  std::uint32_t SetModulation(std::uint32_t modulation, std::uint32_t symbol_rate) override;

  std::uint32_t Modulation() const { return modulation_; }

 private:
  void WriteRegister(std::uint8_t bank, std::uint8_t reg, std::uint16_t value);
  void WriteList(std::uint8_t bank, std::span<const WordWrite> list);
  // Big-endian from the main bank; 0 without an I2C device.
  std::uint16_t ReadRegister(std::uint8_t reg);
  bool StatusLocked();

  std::uint32_t modulation_ = 0;
};

}  // namespace tvb
