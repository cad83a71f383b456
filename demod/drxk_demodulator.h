// The demodulator of digital front-end type 5: a DRX-K for DVB-T (COFDM) and DVB-C (J.83
// Annex A), driven through the DRX-K library. The board's COFDM and QAM tuner filters both
// drive it: an unset modulation selects DVB-T, any set one DVB-C. The library is opened by the
// first Acquire (which uploads the microcode) and closed by Stop, which powers the chip down and
// holds its reset line B; the next Acquire opens it once more. Library results other than 1
// are not reported upwards: the digital TV filter learns about the channel through IsLocked.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "demod/demod_driver.h"
#include "demod/drx_register_access.h"
#include "drxk/drxk_instance.h"

namespace tvb {

class DrxkDemodulator : public DemodDriver {
 public:
  // The IF of the board's tuner for digital channels, in kHz.
  static constexpr std::uint32_t kIntermediateFrequency = 4000;
  // The lock wait: polls, each followed by a sleep of kLockPollMs.
  static constexpr std::uint32_t kLockPolls = 30;
  static constexpr std::uint32_t kLockPollMs = 30;
  // The modulation before any SetModulation: DVB-T.
  static constexpr std::int32_t kModulationNotSet = -1;
  // The serial transport stream's bit rate.
  static constexpr std::uint32_t kOutputBitRate = 32'000'000;

  // `microcode` is the image handed to the library: the driver's built-in one unless a test
  // gives another. It outlives the object.
  DrxkDemodulator(const DemodParts& parts, std::span<const std::uint8_t> microcode);
  explicit DrxkDemodulator(const DemodParts& parts);

  // Slot 2: 1 when the lock-status read succeeds with 11 (locked).
  std::uint32_t IsLocked() override;
  // Slot 3: the library's signal strength (0..100); 0 when the read fails.
  std::uint32_t GetSignalQuality() override;
  // Slot 4: the quality indicator of the library's signal-quality record; 0 when the read
  // fails.
  std::uint32_t GetSignalStrength() override;
  // Slot 5: opens the library when needed, configures the output, sets the standard and the
  // channel for the stored modulation and `bandwidth` (MHz; DVB-T) and waits up to kLockPolls
  // polls for a lock or a never-lock. 0 for frequency 0, else 1.
  std::uint32_t Acquire(std::uint32_t frequency, std::uint32_t bandwidth) override;
  // Slot 6: powers the chip down, closes the library and holds reset line B; 1.
  std::uint32_t Stop() override;
  // Slot 9: keeps modulation and symbol rate (symbols per second) for the next Acquire; 1.
  std::uint32_t SetModulation(std::uint32_t modulation, std::uint32_t symbol_rate) override;

  // What the last Acquire handed to the library, and the lock status it last reported.
  std::uint32_t Standard() const { return standard_; }
  const drx::ChannelRecord& Channel() const { return channel_; }
  std::uint32_t LockStatus() const { return lock_status_; }
  bool Opened() const { return common_.opened; }

 private:
  void OpenLibrary();
  // The standard and channel record for `frequency`, `bandwidth` and the stored modulation.
  void ProgramChannel(std::uint32_t frequency, std::uint32_t bandwidth);

  std::span<const std::uint8_t> microcode_;
  std::optional<DrxRegisterAccess> access_;
  drxk::FunctionRecord functions_;
  drxk::I2cDeviceAddress i2c_address_;
  drxk::CommonAttributes common_;
  drxk::ExtendedAttributes extended_;
  drxk::Instance instance_;
  // Zero-filled at creation: the fields an acquisition does not set keep their last values.
  drx::ChannelRecord channel_;
  std::uint32_t standard_ = drxk::kStandardUnknown;
  std::uint32_t lock_status_ = 0;
  std::uint32_t power_mode_ = 0;
  std::int32_t modulation_ = kModulationNotSet;
  std::uint32_t symbol_rate_ = 0;
};

}  // namespace tvb
