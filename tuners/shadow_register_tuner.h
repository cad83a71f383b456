// Tuner kind 5: a silicon tuner with 68 byte registers (0x00-0x43) at the tuner address,
// driven through a copy of its register file kept here. Every change goes to the copy first;
// then the changed register (or a run of them) is written from it. The chip is configured per
// reception case from a 16-entry standard map (output IF, RF offset and bit fields), takes its
// local-oscillator frequency in kilohertz and reports its calibrations through status register
// 8, which is polled a bounded number of times.
#pragma once

#include <array>
#include <cstdint>

#include "tuners/tuner_driver.h"

namespace tvb {

class ShadowRegisterTuner : public TunerDriver {
 public:
  static constexpr std::size_t kRegisters = 68;
  static constexpr std::size_t kStandards = 16;
  static constexpr std::size_t kFields = 23;

  // One entry of the standard map: field 0 is the output IF in Hz, field 1 the RF offset in Hz
  // added to the tuning frequency, fields 2-22 bit-field values of the set-up registers.
  using StandardEntry = std::array<std::int32_t, kFields>;
  using StandardMap = std::array<StandardEntry, kStandards>;
  static const StandardMap& DefaultStandardMap();

  // Reads registers 0 and 1 into the image.
  explicit ShadowRegisterTuner(const TunerParts& parts);

  // The register image as the tuner knows it.
  const std::array<std::uint8_t, kRegisters>& Image() const { return regs_; }
  std::uint32_t StandardIndex() const { return std_index_; }
  std::uint32_t PowerMode() const { return power_mode_; }

 protected:
  void EnterTune(std::uint32_t standard) override;
  void Reinitialize(std::uint32_t standard) override;
  void ProgramFrequency(std::uint32_t frequency, std::uint32_t standard) override;
  std::uint32_t SettleMs() const override { return kSettleMs; }
  void PowerDown() override;

  // The chip's gain loop: steps the gain nibble of register 36 from what register 49 reports
  // over 40 reads per pass, for up to 10 passes (4 with the low-gain range of register 12).
  void AgcAdjust();
  // Waits for the power-on calibration, runs the image calibration and polls it to its end
  // (bounded: about 100 ms and 1.5 s). 1 when done; 0 when the power-on calibration never
  // finished or the chip needs a recalibration before its next tuning.
  std::uint32_t Calibrate();

 private:
  static constexpr std::uint32_t kSettleMs = 200;

  void ReadReg(std::uint8_t reg);
  void ReadAll();
  void WriteRun(std::uint8_t start, std::uint8_t count);
  // Image change, then the register's write.
  void Write(std::uint8_t reg, int value);
  // Replaces `width` bits at `shift` of the register with `value` and writes it.
  void WriteField(std::uint8_t reg, int shift, int width, std::int32_t value);

  void SetPowerMode(std::uint32_t mode);
  bool Poll(std::uint32_t total_ms, std::uint32_t step_ms, std::uint8_t target);
  void ReInit();
  std::uint32_t SetRf(std::uint32_t lo);
  void SetupChannel(std::uint32_t frequency);
  bool RevisionNeedsRecalibration() const;

  std::array<std::uint8_t, kRegisters> regs_{};
  std::uint32_t last_rf_ = 0;
  const StandardMap* std_map_;
  std::uint32_t power_mode_ = 0;
  std::uint32_t std_index_ = 0;
  std::uint32_t calibrate_ = 0;
  std::uint32_t recal_pending_ = 0;
};

}  // namespace tvb
