// The virtual DRX-J: its I2C message protocol, registers, program check and lock model.
#include "sim/drxj_chip.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/kernel/clock.h"
#include "sim/drxj_microcode.h"

namespace tvb::sim {

namespace {

constexpr std::size_t kHeaderSize = 4;
constexpr std::int64_t kTicksPerMs = 10000;

constexpr std::uint32_t At(std::uint32_t block, std::uint32_t bank, std::uint32_t offset) {
  return block << 22 | bank << 16 | offset;
}
constexpr std::uint32_t BlockOf(std::uint32_t address) {
  return address >> 22 & 0x3F;
}
constexpr std::uint32_t BankOf(std::uint32_t address) {
  return address >> 16 & 0x3F;
}

constexpr std::uint32_t kIdentityLow = At(0, 0, 0);
constexpr std::uint32_t kIdentityHigh = At(0, 0, 1);
constexpr std::uint32_t kClockReset = At(0, 0, 2);
constexpr std::uint32_t kPowerMode = At(0, 0, 3);
constexpr std::uint16_t kAllClockDomains = 0x000F;
constexpr std::uint32_t kHostControl = At(1, 0, 0);
constexpr std::uint32_t kHostStatus = At(1, 0, 1);
constexpr std::uint32_t kHostProgramBank = 3;
constexpr std::uint32_t kPatchAddress = At(1, 3, 0x0300);
constexpr std::uint32_t kPatchWords = 137;
constexpr std::uint16_t kPatchSum = 0x1CBC;
constexpr std::uint32_t kSequencerCommand = At(2, 0, 0);
constexpr std::uint32_t kSequencerState = At(2, 0, 1);
constexpr std::uint32_t kDemodulatorBlock = 4;
constexpr std::uint32_t kStandard = At(4, 2, 0);
constexpr std::uint32_t kIntermediateFrequency = At(4, 2, 3);
constexpr std::uint32_t kConstellation = At(4, 2, 5);
constexpr std::uint32_t kStart = At(4, 2, 8);
constexpr std::uint32_t kStatusBank = 3;
constexpr std::uint32_t kOutputControl = At(4, 4, 0);

constexpr std::uint16_t kStandardVsb = 1;
constexpr std::uint16_t kStandardAnnexB = 9;
constexpr std::uint16_t kBoardIfKhz = 4000;  // where the board's tuner puts a digital channel
constexpr std::uint16_t kPowerDownMode = 255;

constexpr std::uint16_t kAgc = 0x0001;
constexpr std::uint16_t kSync = 0x0002;
constexpr std::uint16_t kDemod = 0x0004;
constexpr std::uint16_t kFec = 0x0008;
constexpr std::uint16_t kNothing = 0x8000;
// With no carrier at all the chip gives up after this long, in ms.
constexpr std::int64_t kNothingAfter = 60;
constexpr std::int64_t kAgcTime = 10;

constexpr std::uint16_t kOutputEnable = 0x0001;
constexpr std::uint16_t kOutputParity = 0x0002;
constexpr std::uint16_t kOutputParallel = 0x0004;

// Signal to noise of a multiplex without a figure, and the receiver's own noise below the level.
constexpr std::int32_t kCleanSnr = 40;
constexpr std::int32_t kNoiseFloor = 10;

// What each delivery needs above the noise to lock, in dB, and the constellation it reports.
struct DeliveryNeeds {
  Delivery delivery;
  std::int32_t snr;
  std::uint16_t constellation;
};
constexpr std::array<DeliveryNeeds, 3> kNeeds = {
    {{Delivery::kVsb8, 15, 8}, {Delivery::kQam64, 22, 64}, {Delivery::kQam256, 28, 256}}};

const DeliveryNeeds& NeedsOf(Delivery delivery) {
  return *std::find_if(kNeeds.begin(), kNeeds.end(),
                       [&](const DeliveryNeeds& needs) { return needs.delivery == delivery; });
}

bool IsProgramMemory(std::uint32_t address) {
  return BlockOf(address) == 2 && BankOf(address) >= 1 && BankOf(address) <= 3;
}
bool IsPatchMemory(std::uint32_t address) {
  return BlockOf(address) == 1 && BankOf(address) == kHostProgramBank;
}

const std::vector<DrxjMicrocode::Block>& ExpectedProgram() {
  static const std::vector<DrxjMicrocode::Block> program = DrxjMicrocode::Program();
  return program;
}

}  // namespace

DrxjChip::DrxjChip(Receiver receiver, DemodulatedStream* output)
    : receiver_(std::move(receiver)), output_(output) {}

DrxjChip::DrxjChip(const Reception& reception, DemodulatedStream* output)
    : DrxjChip([&reception](Delivery delivery) { return reception.ReceivedMultiplex(delivery); },
               output) {}

bool DrxjChip::Start(bool read) {
  std::lock_guard guard(mutex_);
  EndMessage();
  writing_ = !read;
  return true;
}

bool DrxjChip::Write(std::span<const std::uint8_t> bytes) {
  std::lock_guard guard(mutex_);
  message_.insert(message_.end(), bytes.begin(), bytes.end());
  return true;
}

void DrxjChip::Read(std::span<std::uint8_t> bytes) {
  std::lock_guard guard(mutex_);
  for (std::uint8_t& byte : bytes) {
    const std::uint16_t word = ReadRegister(read_address_);
    byte = static_cast<std::uint8_t>(read_high_next_ ? word >> 8 : word);
    if (!read_high_next_) ++read_address_;
    read_high_next_ = !read_high_next_;
  }
}

void DrxjChip::Stop() {
  std::lock_guard guard(mutex_);
  EndMessage();
  writing_ = false;
}

void DrxjChip::EndMessage() {
  if (!writing_ || message_.empty()) return;
  std::vector<std::uint8_t> message = std::move(message_);
  message_.clear();
  if (!pending_.empty()) {
    if (message[0] == pending_[0]) {
      pending_.insert(pending_.end(), message.begin() + 1, message.end());
      message = std::move(pending_);
    }
    pending_.clear();
  }
  if (message.size() < kHeaderSize || (message[0] & 1) == 0) return;
  if ((message.size() - kHeaderSize) % 2 != 0) {
    pending_ = std::move(message);
    return;
  }
  const std::uint32_t address = static_cast<std::uint32_t>(message[0] >> 1) |
                                static_cast<std::uint32_t>(message[3]) << 7 |
                                static_cast<std::uint32_t>(message[1]) << 16 |
                                static_cast<std::uint32_t>(message[2] & 0x0F) << 24;
  read_address_ = address;
  read_high_next_ = true;
  Commit(address, std::span(message).subspan(kHeaderSize));
}

void DrxjChip::Commit(std::uint32_t address, std::span<const std::uint8_t> data) {
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    WriteRegister(address + static_cast<std::uint32_t>(i / 2),
                  static_cast<std::uint16_t>(data[i] << 8 | data[i + 1]));
  }
}

void DrxjChip::WriteRegister(std::uint32_t address, std::uint16_t value) {
  if (address == kClockReset) {
    if (value == kAllClockDomains) ResetClocks();
    return;
  }
  if (address == kPowerMode) {
    power_mode_ = value;
    if (PoweredDown()) acquisition_.reset();
    Announce();
    return;
  }
  if (address == kHostControl) {
    host_running_ = value == 1;
    return;
  }
  if (address == kSequencerCommand) {
    if (value == 0) {
      sequencer_ = Sequencer::kStopped;
    } else if (value == 1 && sequencer_ == Sequencer::kStopped) {
      sequencer_ = ProgramIntact() ? Sequencer::kRunning : Sequencer::kRefused;
      if (sequencer_ == Sequencer::kRunning) ++programs_started_;
    }
    return;
  }
  if (IsProgramMemory(address) && sequencer_ != Sequencer::kStopped) return;
  if (BlockOf(address) == kDemodulatorBlock && (!host_running_ || PoweredDown())) return;
  registers_[address] = value;
  if (address == kStart && value == 1) {
    acquisition_ = Acquisition{Clock::Now(), registers_[kStandard],
                               registers_[kIntermediateFrequency], registers_[kConstellation]};
  }
  if (address == kStart || address == kOutputControl) Announce();
}

std::uint16_t DrxjChip::ReadRegister(std::uint32_t address) const {
  if (address == kIdentityLow) return static_cast<std::uint16_t>(kIdentity);
  if (address == kIdentityHigh) return static_cast<std::uint16_t>(kIdentity >> 16);
  if (address == kHostStatus) return 0;
  if (address == kSequencerState) return static_cast<std::uint16_t>(sequencer_);
  if (address == kPowerMode) return power_mode_;
  if (BlockOf(address) == kDemodulatorBlock && BankOf(address) == kStatusBank) {
    const Status status = Evaluate();
    const std::array<std::uint16_t, 4> words = {status.lock, status.mer, status.level,
                                                status.constellation};
    const std::uint32_t offset = address & 0x7FFF;
    return offset < words.size() ? words[offset] : 0;
  }
  const auto it = registers_.find(address);
  return it == registers_.end() ? 0 : it->second;
}

void DrxjChip::ResetClocks() {
  std::erase_if(registers_, [](const auto& entry) {
    return IsProgramMemory(entry.first) || IsPatchMemory(entry.first) ||
           BlockOf(entry.first) == kDemodulatorBlock;
  });
  sequencer_ = Sequencer::kStopped;
  host_running_ = false;
  power_mode_ = 0;
  acquisition_.reset();
  pending_.clear();
  Announce();
}

bool DrxjChip::ProgramIntact() const {
  return std::all_of(
      ExpectedProgram().begin(), ExpectedProgram().end(), [&](const DrxjMicrocode::Block& block) {
        for (std::size_t i = 0; i < block.words.size(); ++i) {
          const auto it = registers_.find(block.address + static_cast<std::uint32_t>(i));
          if (it == registers_.end() || it->second != block.words[i]) return false;
        }
        return true;
      });
}

bool DrxjChip::PatchIntact() const {
  std::uint16_t sum = 0;
  for (std::uint32_t i = 0; i < kPatchWords; ++i) {
    const auto it = registers_.find(kPatchAddress + i);
    if (it == registers_.end()) return false;
    sum = static_cast<std::uint16_t>(sum + it->second);
  }
  return sum == kPatchSum;
}

bool DrxjChip::PoweredDown() const {
  return power_mode_ == kPowerDownMode || (power_mode_ >= 9 && power_mode_ <= 16);
}

std::int64_t DrxjChip::LockTime() const {
  return lock_time_.value_or(acquisition_->standard == kStandardVsb ? kVsbLockTime : kQamLockTime);
}

std::optional<DrxjChip::Locking> DrxjChip::LockingOn() const {
  if (!acquisition_ || !host_running_ || PoweredDown()) return std::nullopt;
  const bool working = sequencer_ == Sequencer::kRunning && PatchIntact() &&
                       acquisition_->intermediate_frequency == kBoardIfKhz;
  if (!working) return std::nullopt;
  std::vector<Delivery> wanted;
  if (acquisition_->standard == kStandardVsb) {
    wanted = {Delivery::kVsb8};
  } else if (acquisition_->standard == kStandardAnnexB) {
    if (acquisition_->constellation != 64) wanted.push_back(Delivery::kQam256);
    if (acquisition_->constellation != 256) wanted.push_back(Delivery::kQam64);
  }
  for (Delivery delivery : wanted) {
    std::optional<Multiplex> multiplex = receiver_(delivery);
    if (!multiplex) continue;
    const DeliveryNeeds& needs = NeedsOf(delivery);
    const std::int32_t snr =
        std::min(multiplex->snr.value_or(kCleanSnr), multiplex->level - kNoiseFloor);
    if (snr < needs.snr) return std::nullopt;
    return Locking{std::move(*multiplex), snr, needs.constellation};
  }
  return std::nullopt;
}

DrxjChip::Status DrxjChip::Evaluate() const {
  Status status;
  if (!acquisition_ || !host_running_ || PoweredDown()) return status;
  const std::int64_t elapsed = (Clock::Now() - acquisition_->start) / kTicksPerMs;

  // Any digital carrier where the tuner is: it settles the AGC, whatever its delivery.
  std::optional<Multiplex> carrier;
  for (const DeliveryNeeds& needs : kNeeds) {
    if (!carrier) carrier = receiver_(needs.delivery);
  }
  if (!carrier) {
    if (elapsed >= kNothingAfter) status.lock = kNothing;
    return status;
  }
  status.level = static_cast<std::uint16_t>(std::max(0, carrier->level));
  const std::int64_t lock_time = LockTime();
  if (elapsed >= std::min(kAgcTime, lock_time)) status.lock = kAgc;

  std::optional<Locking> locking = LockingOn();
  if (!locking) return status;
  if (elapsed >= lock_time / 2) status.lock |= kSync;
  if (elapsed >= lock_time * 3 / 4) {
    status.lock |= kDemod;
    status.mer = static_cast<std::uint16_t>(locking->snr * 10);
    status.constellation = locking->constellation;
  }
  if (elapsed >= lock_time) {
    status.lock |= kFec;
    status.multiplex = std::move(locking->multiplex);
  }
  return status;
}

bool DrxjChip::OutputUsable() const {
  const auto it = registers_.find(kOutputControl);
  const std::uint16_t control = it == registers_.end() ? 0 : it->second;
  return (control & kOutputEnable) != 0 && (control & (kOutputParity | kOutputParallel)) == 0;
}

void DrxjChip::Announce() {
  if (output_ == nullptr) return;
  std::optional<Locking> locking = OutputUsable() ? LockingOn() : std::nullopt;
  if (!locking) {
    output_->Unlock();
    return;
  }
  output_->Lock(locking->multiplex, acquisition_->start + LockTime() * kTicksPerMs);
}

std::optional<Multiplex> DrxjChip::OutputMultiplex() const {
  std::lock_guard guard(mutex_);
  if (!OutputUsable()) return std::nullopt;
  return Evaluate().multiplex;
}

bool DrxjChip::Running() const {
  std::lock_guard guard(mutex_);
  return sequencer_ == Sequencer::kRunning;
}

std::uint32_t DrxjChip::ProgramsStarted() const {
  std::lock_guard guard(mutex_);
  return programs_started_;
}

void DrxjChip::SetLockTime(std::optional<std::int64_t> ms) {
  std::lock_guard guard(mutex_);
  lock_time_ = ms;
}

}  // namespace tvb::sim
