// The virtual DRX demodulators' shared I2C protocol, registers, program check and lock model.
#include "sim/drx_chip.h"

#include <algorithm>
#include <utility>

#include "platform/kernel/clock.h"

namespace tvb::sim {

namespace {

constexpr std::size_t kHeaderSize = 4;
// Clock ticks are 100 ns, as Acquisition::start is kept.
constexpr std::int64_t kTicksPerMs = 10000;

constexpr std::uint32_t kDemodulatorBlock = 4;
constexpr std::uint32_t kChannelBank = 2;
constexpr std::uint32_t kStatusBank = 3;

// e.g. Address(2, 0, 1) = 2 << 22 | 1 = 0x800001.
constexpr auto Address = &DrxChip::At;
constexpr std::uint32_t kIdentityLow = Address(0, 0, 0);
constexpr std::uint32_t kIdentityHigh = Address(0, 0, 1);
constexpr std::uint32_t kClockReset = Address(0, 0, 2);
constexpr std::uint32_t kPowerMode = Address(0, 0, 3);
// Only this value written to the clock reset register resets; any other is ignored.
constexpr std::uint16_t kAllClockDomains = 0x000F;
constexpr std::uint32_t kHostControl = Address(1, 0, 0);
constexpr std::uint32_t kHostStatus = Address(1, 0, 1);
constexpr std::uint32_t kSequencerCommand = Address(2, 0, 0);
constexpr std::uint32_t kSequencerState = Address(2, 0, 1);
constexpr std::uint32_t kOutputControl = Address(4, 4, 0);
constexpr std::uint16_t kPowerDownMode = 255;

constexpr std::uint16_t kAgc = 0x0001;
constexpr std::uint16_t kSync = 0x0002;
constexpr std::uint16_t kDemod = 0x0004;
constexpr std::uint16_t kFec = 0x0008;
constexpr std::uint16_t kNothing = 0x8000;
// With no carrier at all the chip gives up after this long, in ms.
constexpr std::int64_t kNothingAfter = 60;
// The AGC bit comes after this long, or at the lock time when that is shorter.
constexpr std::int64_t kAgcTime = 10;

constexpr std::uint16_t kOutputEnable = 0x0001;
constexpr std::uint16_t kOutputParity = 0x0002;
constexpr std::uint16_t kOutputParallel = 0x0004;

// Signal to noise of a multiplex without a figure, and the receiver's own noise below the level.
constexpr std::int32_t kCleanSnr = 40;
// SnrOf takes the lower of the multiplex's figure (40 without one) and its level minus this: level
// 35 with no figure gives min(40, 25) = 25 dB.
constexpr std::int32_t kNoiseFloor = 10;

}  // namespace

DrxChip::DrxChip(Receiver receiver, DemodulatedStream* output, std::uint32_t identity,
                 std::uint32_t start, std::vector<MicrocodeBlock> program)
    : receiver_(std::move(receiver)),
      output_(output),
      identity_(identity),
      start_(start),
      program_(std::move(program)) {}

std::int32_t DrxChip::SnrOf(const Multiplex& multiplex) {
  return std::min(multiplex.snr.value_or(kCleanSnr), multiplex.level - kNoiseFloor);
}

std::uint16_t DrxChip::Stored(std::uint32_t address) const {
  const auto it = registers_.find(address);
  return it == registers_.end() ? 0 : it->second;
}

bool DrxChip::Start(bool read) {
  std::lock_guard guard(mutex_);
  // A repeated start first completes the write in progress; true acknowledges the address.
  EndMessage();
  writing_ = !read;
  return true;
}

bool DrxChip::Write(std::span<const std::uint8_t> bytes) {
  std::lock_guard guard(mutex_);
  // Only gathered here; nothing is decoded until the next Start or Stop ends the message.
  message_.insert(message_.end(), bytes.begin(), bytes.end());
  return true;
}

// Each register gives two bytes, high first, then the address moves on; read_high_next_ persists,
// so after a 3-byte read from A the next read starts with the low byte of A + 1.
void DrxChip::Read(std::span<std::uint8_t> bytes) {
  std::lock_guard guard(mutex_);
  for (std::uint8_t& byte : bytes) {
    const std::uint16_t word = ReadRegister(read_address_);
    byte = static_cast<std::uint8_t>(read_high_next_ ? word >> 8 : word);
    if (!read_high_next_) ++read_address_;
    read_high_next_ = !read_high_next_;
  }
}

void DrxChip::Stop() {
  std::lock_guard guard(mutex_);
  EndMessage();
  writing_ = false;
}

void DrxChip::EndMessage() {
  // Reads and empty writes end with no effect.
  if (!writing_ || message_.empty()) return;
  std::vector<std::uint8_t> message = std::move(message_);
  message_.clear();
  // A piece that repeats the pending message's first byte continues it without that byte; any
  // other message discards the pending one.
  if (!pending_.empty()) {
    if (message[0] == pending_[0]) {
      pending_.insert(pending_.end(), message.begin() + 1, message.end());
      message = std::move(pending_);
    }
    pending_.clear();
  }
  // Bit 0 of the first byte marks the long-address header; a message without it is ignored.
  if (message.size() < kHeaderSize || (message[0] & 1) == 0) return;
  // An odd number of data bytes waits as pending: header plus 3 bytes, then a piece of the same
  // first byte plus 1 byte, make two whole words.
  if ((message.size() - kHeaderSize) % 2 != 0) {
    pending_ = std::move(message);
    return;
  }
  // e.g. register 0x800001 arrives as 03 80 00 00: byte 0 = 1 << 1 | 1, byte 1 = 0x80.
  const std::uint32_t address = static_cast<std::uint32_t>(message[0] >> 1) |
                                static_cast<std::uint32_t>(message[3]) << 7 |
                                static_cast<std::uint32_t>(message[1]) << 16 |
                                static_cast<std::uint32_t>(message[2] & 0x0F) << 24;
  // A header-only message commits nothing but still points the next reads here.
  read_address_ = address;
  read_high_next_ = true;
  Commit(address, std::span(message).subspan(kHeaderSize));
}

void DrxChip::Commit(std::uint32_t address, std::span<const std::uint8_t> data) {
  // High byte first: data 12 34 56 78 writes 0x1234 at address and 0x5678 at address + 1.
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    WriteRegister(address + static_cast<std::uint32_t>(i / 2),
                  static_cast<std::uint16_t>(data[i] << 8 | data[i + 1]));
  }
}

void DrxChip::WriteRegister(std::uint32_t address, std::uint16_t value) {
  // The control registers act on their value and are not stored in registers_.
  if (address == kClockReset) {
    if (value == kAllClockDomains) ResetClocks();
    return;
  }
  if (address == kPowerMode) {
    power_mode_ = value;
    // Powering down ends the acquisition; a new start write is needed after power-up.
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
  // Program memory is frozen while the sequencer runs or has refused.
  if (IsProgramMemory(address) && sequencer_ != Sequencer::kStopped) return;
  // Block 4 ignores writes until the host interface runs and while powered down.
  if (BlockOf(address) == kDemodulatorBlock && (!host_running_ || PoweredDown())) return;
  registers_[address] = value;
  if (address == start_ && value == 1) {
    // Snapshots the channel registers and the start time; later channel writes do not affect this
    // acquisition.
    Acquisition acquisition{Clock::Now(), {}};
    for (std::uint32_t i = 0; i < acquisition.channel.size(); ++i) {
      acquisition.channel[i] = Stored(Address(kDemodulatorBlock, kChannelBank, i));
    }
    acquisition_ = acquisition;
  }
  // Output control writes and start writes may change the stream, so the input is told again.
  if (address == start_ || address == kOutputControl) Announce();
}

std::uint16_t DrxChip::ReadRegister(std::uint32_t address) const {
  if (address == kIdentityLow) return static_cast<std::uint16_t>(identity_);
  if (address == kIdentityHigh) return static_cast<std::uint16_t>(identity_ >> 16);
  if (address == kHostStatus) return 0;
  if (address == kSequencerState) return static_cast<std::uint16_t>(sequencer_);
  if (address == kPowerMode) return power_mode_;
  // The status bank is computed live by Evaluate, not stored; offsets 0..3 give lock, MER, level
  // and constellation, any other 0.
  if (BlockOf(address) == kDemodulatorBlock && BankOf(address) == kStatusBank) {
    const Status status = Evaluate();
    const std::array<std::uint16_t, 4> words = {status.lock, status.mer, status.level,
                                                status.constellation};
    const std::uint32_t offset = address & 0x7FFF;
    return offset < words.size() ? words[offset] : 0;
  }
  return Stored(address);
}

void DrxChip::ResetClocks() {
  // Clears the program and all of block 4, including the channel and output control, so output
  // stays off until set up again.
  std::erase_if(registers_, [this](const auto& entry) {
    return ClearedByReset(entry.first) || BlockOf(entry.first) == kDemodulatorBlock;
  });
  sequencer_ = Sequencer::kStopped;
  host_running_ = false;
  power_mode_ = 0;
  acquisition_.reset();
  pending_.clear();
  Announce();
}

bool DrxChip::ProgramIntact() const {
  // Every word of every block must have been written with its exact value; an empty program
  // passes.
  return std::all_of(program_.begin(), program_.end(), [&](const MicrocodeBlock& block) {
    for (std::size_t i = 0; i < block.words.size(); ++i) {
      const auto it = registers_.find(block.address + static_cast<std::uint32_t>(i));
      if (it == registers_.end() || it->second != block.words[i]) return false;
    }
    return true;
  });
}

bool DrxChip::PoweredDown() const {
  return power_mode_ == kPowerDownMode || (power_mode_ >= 9 && power_mode_ <= 16);
}

std::int64_t DrxChip::LockTime() const {
  // The test override wins; callers check acquisition_ first, as it must be set.
  return lock_time_.value_or(LockTimeOf(acquisition_->channel));
}

std::optional<DrxChip::Locking> DrxChip::LockingNow() const {
  if (!acquisition_ || !host_running_ || PoweredDown()) return std::nullopt;
  if (sequencer_ != Sequencer::kRunning || !ExtraProgramIntact()) return std::nullopt;
  return LockingOn(acquisition_->channel);
}

// Timeline for a lock time of 400 ms: AGC at 10 ms, sync at 200, demodulator at 300, FEC and the
// multiplex at 400.
DrxChip::Status DrxChip::Evaluate() const {
  Status status;
  if (!acquisition_ || !host_running_ || PoweredDown()) return status;
  const std::int64_t elapsed = (Clock::Now() - acquisition_->start) / kTicksPerMs;

  // Any digital carrier where the tuner is: it settles the AGC, whatever its delivery.
  std::optional<Multiplex> carrier;
  for (const Delivery delivery : Carriers()) {
    // The first delivery in Carriers that brings a multiplex wins; the later ones are not asked.
    if (!carrier) carrier = receiver_(delivery);
  }
  if (!carrier) {
    // Without a carrier, the nothing bit appears only after 60 ms.
    if (elapsed >= kNothingAfter) status.lock = kNothing;
    return status;
  }
  // A negative level reads as 0.
  status.level = static_cast<std::uint16_t>(std::max(0, carrier->level));
  const std::int64_t lock_time = LockTime();
  if (elapsed >= std::min(kAgcTime, lock_time)) status.lock = kAgc;

  std::optional<Locking> locking = LockingNow();
  if (!locking) return status;
  if (elapsed >= lock_time / 2) status.lock |= kSync;
  if (elapsed >= lock_time * 3 / 4) {
    status.lock |= kDemod;
    // Tenths of a dB: 25 dB reads as 250.
    status.mer = static_cast<std::uint16_t>(locking->snr * 10);
    status.constellation = locking->constellation;
  }
  if (elapsed >= lock_time) {
    status.lock |= kFec;
    status.multiplex = std::move(locking->multiplex);
  }
  return status;
}

bool DrxChip::OutputUsable() const {
  const std::uint16_t control = Stored(kOutputControl);
  // Only serial output without parity bytes is modelled.
  return (control & kOutputEnable) != 0 && (control & (kOutputParity | kOutputParallel)) == 0;
}

void DrxChip::Announce() {
  // The stream is announced to start when FEC lock comes, so DemodulatedStream stays silent until
  // then.
  if (output_ == nullptr) return;
  std::optional<Locking> locking = OutputUsable() ? LockingNow() : std::nullopt;
  if (!locking) {
    output_->Unlock();
    return;
  }
  output_->Lock(locking->multiplex, acquisition_->start + LockTime() * kTicksPerMs);
}

std::optional<Multiplex> DrxChip::OutputMultiplex() const {
  std::lock_guard guard(mutex_);
  if (!OutputUsable()) return std::nullopt;
  // A multiplex only once Evaluate reaches FEC lock.
  return Evaluate().multiplex;
}

bool DrxChip::Running() const {
  std::lock_guard guard(mutex_);
  return sequencer_ == Sequencer::kRunning;
}

std::uint32_t DrxChip::ProgramsStarted() const {
  std::lock_guard guard(mutex_);
  return programs_started_;
}

void DrxChip::SetLockTime(std::optional<std::int64_t> ms) {
  std::lock_guard guard(mutex_);
  // Does not announce; the new time applies from the next Announce or status read.
  lock_time_ = ms;
}

}  // namespace tvb::sim
