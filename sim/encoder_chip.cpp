// The virtual encoder's host port, memory, processor and mailbox.
#include "sim/encoder_chip.h"

#include <algorithm>
#include <iterator>

#include "platform/kernel/clock.h"

namespace tvb::sim {

namespace {

// Pins of the host port.
constexpr std::uint32_t kCycleMask = 0x1C00;
// These are cycle codes on pins 10 to 12: 010 gives 0x0800, 111 gives 0x1C00, and 001 gives
// 0x0400.
constexpr std::uint32_t kSetUp = 0x0800;
constexpr std::uint32_t kStrobe = 0x1C00;
constexpr std::uint32_t kReadStrobe = 0x0400;
constexpr std::uint32_t kIndexShift = 13;
constexpr std::uint32_t kSpacePin = 0x10000;
constexpr std::uint32_t kReadyPin = 0x20000;
constexpr std::uint32_t kDataShift = 18;
constexpr std::uint32_t kDataPins = 0x03FC0000;
// A strobe belongs to the set-up before it when index, space and data are the same.
constexpr std::uint32_t kCycleAddressPins = 0x03FDE000;
constexpr std::uint32_t kDrivenPins = kReadyPin | kDataPins;
constexpr std::uint32_t kResetPin = 1u << 9;

constexpr int kRegisterSpace = 1;
constexpr int kMemorySpace = 0;
constexpr int kAddressLow = 4;
constexpr int kAddressHigh = 5;
constexpr int kStart = 6;
constexpr std::uint8_t kRegisterWrite = 0x01;
constexpr std::uint8_t kMemoryWriteBit = 0x40;

// Register 0x9058 bit 0 holds the processor.
constexpr std::uint16_t kProcessorControl = 0x9058;
constexpr std::uint32_t kProcessorHeld = 0x1;

// Mailbox words and flags.
constexpr std::uint32_t kFlags = 0;
constexpr std::uint32_t kCommand = 1;
constexpr std::uint32_t kResult = 2;
constexpr std::uint32_t kArguments = 4;
constexpr std::uint32_t kArgumentWords = 16;
constexpr std::uint32_t kPosted = 3;
constexpr std::uint32_t kDone = 4;
constexpr std::uint32_t kVersionCommand = 0xC4;
constexpr std::uint32_t kStartCommand = 0x81;
constexpr std::uint32_t kStopCommand = 0x82;

}  // namespace

EncoderChip::EncoderChip(GpioBlock& gpio) : gpio_(gpio) {
  // The processor starts held, as it does after ResetLocked.
  registers_[kProcessorControl] = kProcessorHeld;
  // At construction the chip drives ready high and the data pins at 0xFF, the initial read_data_.
  gpio_.SetInputLevels(kDrivenPins, DrivenLevels());
  gpio_.AddWriteHook(
      [this](std::uint32_t directions, std::uint32_t outputs) { OnWrite(directions, outputs); });
}

std::uint32_t EncoderChip::DrivenLevels() const {
  return (ready_stuck_low_ ? 0 : kReadyPin) | static_cast<std::uint32_t>(read_data_) << kDataShift;
}

void EncoderChip::SetAnswering(bool answering) {
  std::lock_guard guard(mutex_);
  answering_ = answering;
}

void EncoderChip::SetIgnoredCommand(std::optional<std::uint32_t> code) {
  std::lock_guard guard(mutex_);
  ignored_command_ = code;
}

void EncoderChip::SetCaptureOutput(CaptureStart start, CaptureStop stop) {
  std::lock_guard guard(mutex_);
  capture_start_ = std::move(start);
  capture_stop_ = std::move(stop);
}

std::optional<EncodingSettings> EncoderChip::capturing() const {
  std::lock_guard guard(mutex_);
  return capturing_ ? std::optional<EncodingSettings>(encoding_) : std::nullopt;
}

void EncoderChip::SetReadyStuckLow(bool stuck) {
  std::uint32_t levels = 0;
  {
    std::lock_guard guard(mutex_);
    ready_stuck_low_ = stuck;
    levels = DrivenLevels();
  }
  gpio_.SetInputLevels(kDrivenPins, levels);
}

void EncoderChip::SetAnswerDelay(std::int64_t ticks) {
  std::lock_guard guard(mutex_);
  answer_delay_ = ticks;
}

EncoderChip::Processor EncoderChip::processor() const {
  std::lock_guard guard(mutex_);
  return processor_;
}

std::optional<EncoderRomImage::Facts> EncoderChip::firmware() const {
  std::lock_guard guard(mutex_);
  return firmware_;
}

std::uint32_t EncoderChip::Register(std::uint16_t address) const {
  std::lock_guard guard(mutex_);
  const auto it = registers_.find(address);
  return it == registers_.end() ? 0 : it->second;
}

std::uint32_t EncoderChip::Memory(std::uint32_t address) const {
  std::lock_guard guard(mutex_);
  const auto it = memory_.find(address);
  return it == memory_.end() ? 0 : it->second;
}

std::size_t EncoderChip::MemoryWrites() const {
  std::lock_guard guard(mutex_);
  return memory_writes_;
}

std::vector<EncoderChip::Command> EncoderChip::Commands() const {
  std::lock_guard guard(mutex_);
  return commands_;
}

int EncoderChip::Resets() const {
  std::lock_guard guard(mutex_);
  return resets_;
}

void EncoderChip::OnWrite(std::uint32_t directions, std::uint32_t outputs) {
  std::lock_guard guard(mutex_);
  const std::uint32_t cycle = outputs & kCycleMask;
  // Set-ups and read strobes count as bus cycles for the reset check, but write strobes do not.
  TrackReset(directions, outputs, cycle == kSetUp || cycle == kReadStrobe);
  const int space = (outputs & kSpacePin) != 0 ? kRegisterSpace : kMemorySpace;
  const int index = static_cast<int>((outputs >> kIndexShift) & 7);
  if (cycle == kSetUp) {
    last_select_ = outputs;
  } else if (cycle == kStrobe && last_cycle_ == kSetUp &&
             ((outputs ^ last_select_) & kCycleAddressPins) == 0 &&
             (directions & kDataPins) == kDataPins) {
    Store(space, index, static_cast<std::uint8_t>(outputs >> kDataShift));
  } else if (cycle == kReadStrobe) {
    // The chip drives the selected port register's byte, which is the byte an earlier access may
    // have filled through SetDataWord.
    read_data_ = port_[space][index];
    gpio_.SetInputLevels(kDrivenPins, DrivenLevels());
  }
  last_cycle_ = cycle;
}

void EncoderChip::TrackReset(std::uint32_t directions, std::uint32_t outputs, bool bus_cycle) {
  // An input pin floats high.
  const bool high = (directions & kResetPin) == 0 || (outputs & kResetPin) != 0;
  // A reset counts only on the rising edge, and only if no set-up or read strobe came while the
  // line was low.
  if (!high && !reset_low_) {
    reset_low_ = true;
    cycle_in_reset_ = false;
  } else if (high && reset_low_) {
    reset_low_ = false;
    if (!cycle_in_reset_) ResetLocked();
  }
  if (reset_low_ && bus_cycle) cycle_in_reset_ = true;
}

void EncoderChip::ResetLocked() {
  for (auto& space : port_) std::fill(std::begin(space), std::end(space), std::uint8_t{0});
  registers_.clear();
  registers_[kProcessorControl] = kProcessorHeld;
  memory_.clear();
  processor_ = Processor::kHeld;
  firmware_.reset();
  answer_due_.reset();
  // This calls capture_stop_ only when coding was running, so a reset while idle leaves the output
  // hook untouched.
  StopCodingLocked();
  encoding_ = EncodingSettings{};
  ++resets_;
}

void EncoderChip::StopCodingLocked() {
  if (!capturing_) return;
  capturing_ = false;
  if (capture_stop_) capture_stop_();
}

void EncoderChip::Store(int space, int index, std::uint8_t data) {
  port_[space][index] = data;
  // Only a write to index 6 starts an access; the other indices just latch their byte.
  if (index == kStart) Access(space);
}

std::uint32_t EncoderChip::DataWord(int space) const {
  // The four data bytes are little-endian. For example, bytes 0x78, 0x56, 0x34, 0x12 give
  // 0x12345678.
  return static_cast<std::uint32_t>(port_[space][0]) |
         static_cast<std::uint32_t>(port_[space][1]) << 8 |
         static_cast<std::uint32_t>(port_[space][2]) << 16 |
         static_cast<std::uint32_t>(port_[space][3]) << 24;
}

void EncoderChip::SetDataWord(int space, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) port_[space][k] = static_cast<std::uint8_t>(value >> (8 * k));
}

void EncoderChip::Access(int space) {
  const std::uint8_t* port = port_[space];
  if (space == kRegisterSpace) {
    const auto address = static_cast<std::uint16_t>(port[kAddressLow] | port[kAddressHigh] << 8);
    // A command byte of 1 writes; any other value reads the register into the data bytes, and a
    // missing register reads as 0.
    if (port[kStart] == kRegisterWrite) {
      WriteRegister(address, DataWord(space));
    } else {
      const auto it = registers_.find(address);
      SetDataWord(space, it == registers_.end() ? 0 : it->second);
    }
    return;
  }
  // For example, a register-4 byte of 0x41 (write bit and bit 16), a register-5 byte of 0x02 and a
  // register-6 byte of 0x10 write memory word 0x010210.
  const std::uint32_t address = static_cast<std::uint32_t>(port[kAddressLow] & 0x3F) << 16 |
                                static_cast<std::uint32_t>(port[kAddressHigh]) << 8 | port[kStart];
  if ((port[kAddressLow] & kMemoryWriteBit) != 0) {
    WriteMemory(address, DataWord(space));
  } else {
    SetDataWord(space, ReadMemory(address));
  }
}

void EncoderChip::WriteRegister(std::uint16_t address, std::uint32_t value) {
  std::uint32_t& held = registers_[address];
  // The held bit is read before the overwrite, so only a change from held to released boots.
  // Clearing the bit again while the processor runs does not reload the firmware.
  const bool was_held = address == kProcessorControl && (held & kProcessorHeld) != 0;
  held = value;
  if (address != kProcessorControl) return;
  if ((value & kProcessorHeld) != 0) {
    processor_ = Processor::kHeld;
    firmware_.reset();
    answer_due_.reset();
    StopCodingLocked();
  } else if (was_held) {
    Boot();
  }
}

void EncoderChip::Boot() {
  // Boot checks the image as it sits in memory, with unwritten words reading as 0. A rejected
  // image leaves firmware_ empty, so the mailbox stays silent.
  firmware_ = EncoderRomImage::Check([this](std::uint32_t address) {
    const auto it = memory_.find(address);
    return it == memory_.end() ? 0u : it->second;
  });
  processor_ = firmware_ ? Processor::kRunning : Processor::kRejected;
}

void EncoderChip::WriteMemory(std::uint32_t address, std::uint32_t value) {
  memory_[address] = value;
  ++memory_writes_;
  // Only writes to the running firmware's flags word affect the mailbox.
  if (!firmware_ || address != firmware_->mailbox + kFlags) return;
  if (value != kPosted) {
    answer_due_.reset();  // released by the host
    return;
  }
  // The ignored command is matched against the command word already in memory, so the host must
  // write the command before it posts.
  if (!answering_ || ignored_command_ == memory_[firmware_->mailbox + kCommand]) return;
  answer_due_ = Clock::Now() + answer_delay_;
  // With a delay, the answer waits for the first memory read at or after the due time.
  if (answer_delay_ == 0) Answer();
}

std::uint32_t EncoderChip::ReadMemory(std::uint32_t address) {
  if (answer_due_ && Clock::Now() >= *answer_due_) Answer();
  const auto it = memory_.find(address);
  return it == memory_.end() ? 0 : it->second;
}

void EncoderChip::Answer() {
  answer_due_.reset();
  const std::uint32_t mailbox = firmware_->mailbox;
  // The arguments are copied before the version command overwrites its first word, so Commands
  // shows what the host left.
  Command command{memory_[mailbox + kCommand], {}};
  for (std::uint32_t i = 0; i < kArgumentWords; ++i) {
    command.arguments.push_back(memory_[mailbox + kArguments + i]);
  }
  if (command.code == kVersionCommand) memory_[mailbox + kArguments] = firmware_->version;
  encoding_.Apply(command.code, command.arguments);
  if (command.code == kStartCommand) {
    capturing_ = true;
    if (capture_start_) capture_start_(encoding_);
  } else if (command.code == kStopCommand) {
    StopCodingLocked();
  }
  commands_.push_back(std::move(command));
  memory_[mailbox + kResult] = 0;
  // The result is cleared first. Setting bit 2 then turns the posted value 3 into 7.
  memory_[mailbox + kFlags] |= kDone;
}

}  // namespace tvb::sim
