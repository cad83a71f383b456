// The demodulator of digital front-end type 4: a DRX-J for ATSC 8-VSB and J.83 Annex B cable
// QAM, driven through the DRX-J library. The library is opened by the first Acquire (which
// uploads the microcode) and closed again by Stop, which powers the chip down and holds its
// reset line; the next Acquire opens it once more. Library results other than 1 are not
// reported upwards: the digital TV filter learns about the channel only through IsLocked.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "demod/demod_driver.h"
#include "demod/drx_register_access.h"
#include "drxj/drxj_instance.h"

namespace tvb {

class DrxjDemodulator : public DemodDriver {
 public:
  // The IF of the board's tuner for digital channels, in kHz.
  static constexpr std::uint32_t kIntermediateFrequency = 4000;
  static constexpr std::uint32_t kAnnexBSymbolRate = 5056941;
  // The lock wait: polls, each followed by a sleep of kLockPollMs.
  static constexpr std::uint32_t kLockPolls = 30;
  static constexpr std::uint32_t kLockPollMs = 30;

  // `microcode` is the blob handed to the library: the driver's built-in one unless a test
  // gives another. It outlives the object.
  explicit DrxjDemodulator(const DemodParts& parts, std::span<const std::uint8_t> microcode);
  explicit DrxjDemodulator(const DemodParts& parts);

  // Slot 2: 1 when the library reports the channel locked (lock status 11).
  std::uint32_t IsLocked() override;
  // Slot 3: the library's signal strength (0..100); 0 when that read fails.
  std::uint32_t GetSignalQuality() override;
  // Slot 4: the quality indicator of the library's signal-quality record.
  std::uint32_t GetSignalStrength() override;
  // Slot 5: opens the library when needed, sets the standard and the channel and waits up to
  // kLockPolls polls for a lock or a never-lock; 0 for frequency 0 (nothing is touched), else
  // 1. The bandwidth is not used: every channel of these standards is 6 MHz wide.
  std::uint32_t Acquire(std::uint32_t frequency, std::uint32_t bandwidth) override;
  // Slot 6: powers the chip down, closes the library and holds the reset line; 1.
  std::uint32_t Stop() override;
  // Slot 9: keeps the modulation for the next Acquire; the symbol rate is not used; 1.
  std::uint32_t SetModulation(std::uint32_t modulation, std::uint32_t symbol_rate) override;

  // The lock status the library last reported.
  std::uint32_t LockStatus() const { return lock_status_; }

 private:
  void OpenLibrary();
  // The standard and channel record for `frequency` and the stored modulation.
  void ProgramChannel(std::uint32_t frequency);
  int Control(std::uint32_t code, void* data);

  std::span<const std::uint8_t> microcode_;
  std::optional<DrxRegisterAccess> access_;
  // The library instance and its records (filled from the library's defaults at each open).
  drxj::FunctionRecord functions_;
  drxj::I2cDeviceAddress i2c_address_;
  drxj::CommonAttributes common_;
  drxj::ExtendedAttributes extended_;
  drxj::Instance instance_;
  drxj::ChannelRecord channel_;
  std::uint32_t standard_ = 0;
  std::uint32_t lock_status_ = 0;
  std::uint32_t opened_ = 0;
  std::uint32_t modulation_ = 0;
};

}  // namespace tvb
