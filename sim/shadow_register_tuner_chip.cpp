// The virtual kind-5 tuner: its register file, operations and what they tune.
#include "sim/shadow_register_tuner_chip.h"

#include <algorithm>

#include "platform/kernel/clock.h"

namespace tvb::sim {
namespace {

// Clock ticks are 100 ns, so 10,000 make a millisecond.
constexpr std::int64_t kTicksPerMs = 10'000;

constexpr std::uint8_t kPowerRegister = 0x06;
constexpr std::uint8_t kStatusRegister = 0x08;
constexpr std::uint8_t kPathRegister = 0x12;
constexpr std::uint8_t kFilterRegister = 0x13;
constexpr std::uint8_t kIfRegister = 0x15;
constexpr std::uint8_t kLoRegister = 0x16;
constexpr std::uint8_t kOperationRegister = 0x19;
constexpr std::uint8_t kOperationStart = 0x1A;

constexpr std::uint8_t kCalibrationCode = 0x3B;
constexpr std::uint8_t kLockCode = 0x41;
constexpr std::uint8_t kPowerOnDone = 0x20;
constexpr std::uint8_t kOperationDone = 0x80;
constexpr std::uint8_t kCalibrationProgress = 31;
constexpr std::uint8_t kLockProgress = 12;

constexpr std::uint8_t kDigitalPath = 6;
constexpr std::uint8_t kAnalogPath = 5;
constexpr std::uint8_t kRadioFilter = 4;
constexpr std::uint8_t kTrapDkl = 0x20;
constexpr std::uint32_t kIfStep = 50'000;
constexpr std::uint8_t kIfSystemI = 90;

}  // namespace

ShadowRegisterTunerChip::ShadowRegisterTunerChip(std::uint8_t revision, const FaultPlan* faults)
    : revision_(revision), faults_(faults) {
  // registers_ starts zeroed, so every register not set here reads 0 until it is written.
  registers_[0] = kIdentity0;
  registers_[1] = kIdentity1;
  // Sections stay down until the driver brings them up.
  registers_[kPowerRegister] = 0x0F;
}

bool ShadowRegisterTunerChip::CalibrationStalled() const {
  return faults_ != nullptr && faults_->TunerCalibrationStalled();
}

std::uint32_t ShadowRegisterTunerChip::CalibrationsStarted() const {
  std::lock_guard guard(mutex_);
  return calibrations_;
}

std::uint8_t ShadowRegisterTunerChip::Register(std::uint8_t address) const {
  std::lock_guard guard(mutex_);
  return ReadRegister(address);
}

// Ends any pending message first, judged by the previous direction, so a repeated start after a
// write {r} sets the read pointer before this read begins.
bool ShadowRegisterTunerChip::Start(bool read) {
  std::lock_guard guard(mutex_);
  EndMessage();
  writing_ = !read;
  return true;
}

bool ShadowRegisterTunerChip::Write(std::span<const std::uint8_t> bytes) {
  std::lock_guard guard(mutex_);
  message_.insert(message_.end(), bytes.begin(), bytes.end());
  return true;
}

// The pointer is a byte and wraps from 0xFF to 0x00; addresses past 0x43 read 0.
void ShadowRegisterTunerChip::Read(std::span<std::uint8_t> bytes) {
  std::lock_guard guard(mutex_);
  for (std::uint8_t& byte : bytes) byte = ReadRegister(pointer_++);
}

void ShadowRegisterTunerChip::Stop() {
  std::lock_guard guard(mutex_);
  EndMessage();
  writing_ = false;
}

// Swapping empties message_ on every path, reads and empty writes included, so no bytes carry over
// into the next message.
void ShadowRegisterTunerChip::EndMessage() {
  std::vector<std::uint8_t> message;
  message.swap(message_);
  if (!writing_ || message.empty()) return;
  pointer_ = message[0];
  for (std::size_t i = 1; i < message.size(); ++i) {
    // Data byte i goes to message[0] + i - 1, computed in size_t so it does not wrap: {0x42, a, b,
    // c} stores a and b in 0x42 and 0x43 and drops c.
    const std::size_t address = message[0] + i - 1;
    // Read-only registers and the calibration engine beyond the file keep nothing.
    if (address >= kRegisters || address <= 2 || address == kStatusRegister) continue;
    registers_[address] = message[i];
    // Bytes are stored in order, so the single burst {0x19, 0x41, 0x01} stores the lock code in
    // 0x19 before the write to 0x1A starts the lock.
    if (address == kOperationStart && (message[i] & 1) != 0) {
      StartOperation(registers_[kOperationRegister]);
    }
  }
}

// The start time is taken for any code; a code other than the two known ones clears the operation,
// so the status then shows nothing done.
void ShadowRegisterTunerChip::StartOperation(std::uint8_t code) {
  operation_start_ = Clock::Now();
  if (code == kCalibrationCode) {
    operation_ = Operation::kCalibration;
    ++calibrations_;
  } else if (code == kLockCode) {
    operation_ = Operation::kLock;
    // The 20-bit LO is read when the lock starts, e.g. 0x16 to 0x18 holding 0x09, 0x3A, 0x98 give
    // 0x93A98, 604824 kHz; it stays the taken frequency through later operations that are not
    // locks.
    taken_khz_ =
        static_cast<std::uint32_t>((registers_[kLoRegister] & 0x0F) << 16 |
                                   registers_[kLoRegister + 1] << 8 | registers_[kLoRegister + 2]);
  } else {
    operation_ = Operation::kNone;
  }
}

bool ShadowRegisterTunerChip::OperationDone() const {
  // Whole milliseconds, truncated, so a lock counts as done from the 10th full millisecond after
  // its start.
  const std::int64_t elapsed = (Clock::Now() - operation_start_) / kTicksPerMs;
  switch (operation_) {
    case Operation::kCalibration:
      // A stalled calibration never finishes however long it runs; the lock is unaffected by the
      // stall.
      return !CalibrationStalled() && elapsed >= kCalibrationMs;
    case Operation::kLock:
      return elapsed >= kLockMs;
    case Operation::kNone:
      return false;
  }
  return false;
}

std::uint8_t ShadowRegisterTunerChip::Status() const {
  // Examples: a finished lock reads 0x20 | 0x80 | 12 = 0xAC, a finished calibration 0xBF, and a
  // finished lock under the stall 0x8C.
  std::uint8_t status = CalibrationStalled() ? 0 : kPowerOnDone;
  if (OperationDone()) {
    status |= kOperationDone;
    status |= operation_ == Operation::kCalibration ? kCalibrationProgress : kLockProgress;
  }
  return status;
}

std::uint8_t ShadowRegisterTunerChip::ReadRegister(std::uint8_t address) const {
  if (address >= kRegisters) return 0;
  // The revision comes from the constructor and the status is computed on each read, so neither
  // depends on what registers_ holds there.
  if (address == 2) return revision_;
  if (address == kStatusRegister) return Status();
  return registers_[address];
}

ReceivingTuner::Tuning ShadowRegisterTunerChip::State() const {
  std::lock_guard guard(mutex_);
  Tuning tuning;
  // Powered only when all four power-down bits are clear; the constructor's 0x0F counts as off.
  tuning.powered = (registers_[kPowerRegister] & 0x0F) == 0;
  // Tuned needs the last operation to be a completed lock; a calibration started afterwards clears
  // it while the frequency is kept.
  tuning.tuned = taken_khz_.has_value() && operation_ == Operation::kLock && OperationDone();
  tuning.frequency = taken_khz_.value_or(0) * 1000;
  const std::uint8_t path = registers_[kPathRegister] & 0x07;
  tuning.path = path == kDigitalPath  ? Path::kDigital
                : path == kAnalogPath ? Path::kAnalog
                                      : Path::kUnknown;
  const std::uint8_t filter = registers_[kFilterRegister] & 0x07;
  // Filters 0, 1 and 2 map to 6, 7 and 8 MHz; any other value, the radio filter 4 included, gives
  // 0.
  tuning.bandwidth_mhz = filter <= 2 ? 6u + filter : 0u;
  tuning.digital_filter = tuning.path == Path::kDigital;
  // E.g. 90 steps of 50 kHz give 4.5 MHz.
  tuning.output_if = registers_[kIfRegister] * kIfStep;
  tuning.inverted = true;
  tuning.radio = tuning.path == Path::kAnalog && filter == kRadioFilter;
  tuning.radio_carrier_below = kRadioCarrierBelow;
  if (tuning.path == Path::kAnalog && !tuning.radio) {
    // Checked in order: a 6 MHz filter means M whatever the trap bit; otherwise the D/K and L trap
    // bit, then an IF of 90 (system I), else B/G. Digital and radio tunings keep the default
    // group.
    tuning.group = tuning.bandwidth_mhz == 6                       ? Group::kM
                   : (registers_[kFilterRegister] & kTrapDkl) != 0 ? Group::kDkl
                   : registers_[kIfRegister] == kIfSystemI         ? Group::kI
                                                                   : Group::kBg;
  }
  return tuning;
}

}  // namespace tvb::sim
