// The family of tuner chips programmed entirely by register/value pairs at the tuner address:
// a re-initialization per reception case (front end, IF demodulator, demodulator reset, init
// table patched for the output IF), then an RF table carrying the frequency in units of
// 1/64 MHz. The generations differ in their tables, in small protocol details and in their
// plan per reception case; this class holds what they share.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "tuners/channel_plan.h"
#include "tuners/register_pair.h"
#include "tuners/tuner_driver.h"

namespace tvb {

class PairTableTuner : public TunerDriver {
 public:
  using Plans = std::array<ChannelPlan, kPlannedCases>;

  // The protocol details that differ between generations.
  struct Protocol {
    // Every table write is followed by a read-back {register, 0xFB} (first generation only).
    bool read_back = false;
    // The IF path select pin is driven on entry to Tune (first generation and variant C).
    bool drives_if_path_pin = true;
    // In digital mode the bandwidth argument is stored as the standard (variants B and D).
    bool bandwidth_is_standard = false;
    // Written 0 with register 0x01 by the power-down: stops the synthesizer.
    std::uint8_t rf_enable_register = 0;
    std::uint32_t settle_ms = 100;
  };

  PairTableTuner(const TunerParts& parts, const Protocol& protocol, const Plans& plans);

 protected:
  enum class OnFailure { kStop, kContinue };

  void EnterTune(std::uint32_t standard) override;
  void Reinitialize(std::uint32_t standard) override;
  void ProgramFrequency(std::uint32_t frequency, std::uint32_t standard) override;
  std::uint32_t SettleMs() const override { return protocol_.settle_ms; }
  void PowerDown() override;

  // The generation's first re-initialization step.
  virtual void BeginReinitialization() = 0;
  // Sends the init table for the plan's init mode and IF.
  virtual void InitChip(const ChannelPlan& plan) = 0;
  // Sends the RF table for an RF frequency in Hz (offsets applied; may be out of range).
  virtual void ProgramRf(std::int64_t rf_hz, std::uint32_t bandwidth_mhz,
                         std::uint8_t tune_code) = 0;

  // One plain register write; true when the chip took it.
  bool WritePair(std::uint8_t reg, std::uint8_t value);
  // The one-byte command 0xFF.
  void SoftReset();
  // Sends `table` in order, each pair's value replaced by that of the patch for its register,
  // each write followed by its read-back where the protocol has one.
  void SendTable(std::span<const RegisterPair> table, std::span<const RegisterPair> patches,
                 OnFailure on_failure);
  // Register 0x02 for the plan's output IF: `base`, the IF code in bits 0-3 and bit 4 for an
  // inverted spectrum; nothing for an IF the chip cannot make.
  static std::optional<std::uint8_t> IfRegister(const ChannelPlan& plan, std::uint8_t base);
  // The RF frequency in units of 1/64 MHz, rounded to the nearest; nothing when it does not
  // fit the chip's 16 bits (or is negative after an offset).
  static std::optional<std::uint16_t> FrequencyCode(std::int64_t rf_hz);
  // The bandwidth register's code by tune code and bandwidth; nothing for a combination
  // outside the first generation's table.
  static std::optional<std::uint8_t> BandwidthCode(std::uint8_t tune_code,
                                                   std::uint32_t bandwidth_mhz);
  // The first window holding `rf_hz`, or null.
  static const SpurWindow* FindSpurWindow(std::span<const SpurWindow> windows, std::int64_t rf_hz);
  // The spur patch of the spur register's companion: variant 4 or 7 in the low bits.
  static std::uint8_t WithSpurVariant(std::uint8_t value, std::uint8_t variant);

  static constexpr bool IsAnalogTuneCode(std::uint8_t tune_code) { return tune_code >= 0x20; }
  static std::uint8_t Low(std::uint16_t code) { return static_cast<std::uint8_t>(code); }
  static std::uint8_t High(std::uint16_t code) { return static_cast<std::uint8_t>(code >> 8); }

 private:
  ChannelCase CaseFor(std::uint32_t standard) const;
  void ReadBack(std::uint8_t reg);
  void ReinitializeAnalog(std::uint32_t standard, const ChannelPlan& plan);
  void ReinitializeFmRadio(const ChannelPlan& plan);
  void ReinitializeDigital(const ChannelPlan& plan);

  Protocol protocol_;
  const Plans& plans_;
};

}  // namespace tvb
