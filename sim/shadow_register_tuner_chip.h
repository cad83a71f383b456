// The virtual kind-5 silicon tuner, an I2C slave at 7-bit address 0x60 (0xC0 on the bus) with
// 68 byte registers, 0x00 to 0x43.
//
// Bus protocol: a write {r} sets where reads start; {r, v0, v1, ...} stores v0 in r, v1 in r+1
// and so on; reads go on from register to register. Writes to 0x44 and above reach the chip's
// calibration engine (0x58 its clock, 0x60 its restart) and store nothing.
//
// Registers:
//   0x00, 0x01  identity (0x5A, 0xC3), read only
//   0x02        revision (0x20; 0x10 on the revision that loses its calibration when it tunes),
//               read only
//   0x06        bits 0-3: power-down of the chip's sections; 0 is fully up
//   0x08        status, read only: bit 5 the power-on calibration is done; bit 7 the operation
//               started last is done; bits 0-4 its progress (31 for the image calibration,
//               12 for the synthesizer lock when done)
//   0x12        bits 0-2: signal path (6 digital, 5 analog)
//   0x13        bits 0-2: channel filter (0 6 MHz, 1 7 MHz, 2 8 MHz, 4 FM radio); bit 5: sound
//               trap for systems D/K and L
//   0x15        output IF in 50 kHz steps (90: 4.5 MHz, the trap of system I)
//   0x16-0x18   LO frequency in kHz: bits 16-19 in the low nibble of 0x16, then 0x17, 0x18
//   0x19, 0x1A  operation: writing 0x1A with bit 0 set starts the operation 0x19 names: 0x3B
//               the image calibration (300 ms), 0x41 the synthesizer lock on the LO (10 ms)
// Every other register stores what is written.
//
// Reception: the LO is the channel's centre (TV and digital) or 600 kHz above the FM carrier
// (radio); the analog output's spectrum is inverted. The fault plan's stalled tuner calibration
// keeps the calibrations from ever finishing (status bits 5 and 7 stay clear for them).
// Thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "sim/fault_plan.h"
#include "sim/i2c_slave.h"
#include "sim/receiving_tuner.h"

namespace tvb::sim {

class ShadowRegisterTunerChip final : public I2cSlave, public ReceivingTuner {
 public:
  static constexpr std::uint8_t kAddress = 0x60;
  static constexpr std::size_t kRegisters = 68;
  static constexpr std::uint8_t kIdentity0 = 0x5A;
  static constexpr std::uint8_t kIdentity1 = 0xC3;
  static constexpr std::uint8_t kRevision = 0x20;
  static constexpr std::uint8_t kRevisionNeedingRecalibration = 0x10;
  static constexpr std::int64_t kCalibrationMs = 300;
  static constexpr std::int64_t kLockMs = 10;
  static constexpr std::uint32_t kRadioCarrierBelow = 600'000;

  // `faults` (none: no faults) outlives the chip.
  explicit ShadowRegisterTunerChip(std::uint8_t revision = kRevision,
                                   const FaultPlan* faults = nullptr);

  // How many image calibrations were started.
  std::uint32_t CalibrationsStarted() const;
  std::uint8_t Register(std::uint8_t address) const;

  Tuning State() const override;

  bool Start(bool read) override;
  bool Write(std::span<const std::uint8_t> bytes) override;
  void Read(std::span<std::uint8_t> bytes) override;
  void Stop() override;

 private:
  enum class Operation : std::uint8_t { kNone, kCalibration, kLock };

  void EndMessage();
  void StartOperation(std::uint8_t code);
  bool OperationDone() const;
  std::uint8_t Status() const;
  std::uint8_t ReadRegister(std::uint8_t address) const;
  bool CalibrationStalled() const;

  const std::uint8_t revision_;
  const FaultPlan* faults_;
  mutable std::mutex mutex_;
  std::array<std::uint8_t, kRegisters> registers_{};
  std::vector<std::uint8_t> message_;
  bool writing_ = false;
  std::uint8_t pointer_ = 0;
  Operation operation_ = Operation::kNone;
  std::int64_t operation_start_ = 0;  // 100 ns
  std::optional<std::uint32_t> taken_khz_;
  std::uint32_t calibrations_ = 0;
};

}  // namespace tvb::sim
