// The virtual board's MPEG encoder chip, host side: its parallel host port on GPIO pins 10 to
// 25 of the bridge, its registers and memory, the processor that runs the loaded firmware, and
// the firmware's mailbox. Stated in the chip's terms:
//   pins 10-12  cycle code: 010 set-up, 111 write strobe (or end of a read), 001 read strobe
//   pins 13-15  port register: 0-3 data bytes (least significant first), 4-6 address/command
//   pin 16      space: 1 registers, 0 memory
//   pin 17      ready, driven by the chip: high when the last access is done
//   pins 18-25  data byte, driven by the host on writes and by the chip on a read strobe
// A write strobe right after the set-up of the same port register stores the data byte there.
// Register space: 4/5 the register address (low/high), writing 6 starts the access (1 write,
// 0 read). Memory space: 4 address bits 16-21 with bit 6 for a write, 5 bits 8-15, writing 6
// (bits 0-7) starts the access.
// Pin 9 is the reset line: a low pulse without a bus cycle in it resets the chip (bus words
// that carry pin 9 low are not a reset). Register 0x9058 bit 0 holds the processor; clearing
// it starts the firmware in memory, which runs only when it is intact (EncoderRomImage).
// The running firmware answers its mailbox: the host writes 3 into the flags word, the firmware
// puts its result and outputs in and sets flag bit 2. Its setting commands shape the coding
// that its start command (0x81) starts and its stop command (0x82) stops.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "sim/encoder_rom_image.h"
#include "sim/gpio_block.h"
#include "sim/mpeg_transport_coder.h"

namespace tvb::sim {

class EncoderChip {
 public:
  enum class Processor { kHeld, kRunning, kRejected };

  struct Command {
    std::uint32_t code = 0;
    std::vector<std::uint32_t> arguments;  // the 16 argument words as the host left them

    friend bool operator==(const Command&, const Command&) = default;
  };

  // Hooks into `gpio`, which must outlive the chip.
  explicit EncoderChip(GpioBlock& gpio);
  EncoderChip(const EncoderChip&) = delete;
  EncoderChip& operator=(const EncoderChip&) = delete;

  // Where the coding goes: `start` when the firmware's start command comes, with the settings
  // its commands gave, `stop` at its stop command. Called with the chip's lock held: they
  // only hand the work on.
  using CaptureStart = std::function<void(const EncodingSettings&)>;
  using CaptureStop = std::function<void()>;
  void SetCaptureOutput(CaptureStart start, CaptureStop stop);
  // The settings the firmware codes with while it captures; none while it does not.
  std::optional<EncodingSettings> capturing() const;

  // Faults: the firmware stops answering its mailbox; the chip never raises ready.
  void SetAnswering(bool answering);
  void SetReadyStuckLow(bool stuck);
  // The firmware leaves commands with this code unanswered (none: it answers every one).
  void SetIgnoredCommand(std::optional<std::uint32_t> code);
  // The firmware answers a command this long (100-ns units) after it was posted.
  void SetAnswerDelay(std::int64_t ticks);

  Processor processor() const;
  // The running firmware's facts; none unless it runs.
  std::optional<EncoderRomImage::Facts> firmware() const;
  std::uint32_t Register(std::uint16_t address) const;
  std::uint32_t Memory(std::uint32_t address) const;
  // Memory words written so far (through the port or a replayed download).
  std::size_t MemoryWrites() const;
  // The commands the firmware took, in order.
  std::vector<Command> Commands() const;
  int Resets() const;

 private:
  static constexpr int kSpaces = 2;
  static constexpr int kPortRegisters = 8;

  void OnWrite(std::uint32_t directions, std::uint32_t outputs);
  // Watches the reset line.
  void TrackReset(std::uint32_t directions, std::uint32_t outputs, bool bus_cycle);
  void ResetLocked();
  // A held or reset processor stops coding as its stop command does.
  void StopCodingLocked();
  void Store(int space, int index, std::uint8_t data);
  void Access(int space);
  std::uint32_t DataWord(int space) const;
  void SetDataWord(int space, std::uint32_t value);
  void WriteRegister(std::uint16_t address, std::uint32_t value);
  void WriteMemory(std::uint32_t address, std::uint32_t value);
  std::uint32_t ReadMemory(std::uint32_t address);
  void Boot();
  void Answer();
  // The levels the chip drives on pins 17 to 25.
  std::uint32_t DrivenLevels() const;

  GpioBlock& gpio_;
  mutable std::mutex mutex_;
  std::uint8_t port_[kSpaces][kPortRegisters] = {};
  std::uint32_t last_cycle_ = 0;
  std::uint32_t last_select_ = 0;  // the bus word of the last set-up
  std::uint8_t read_data_ = 0xFF;  // what the chip drives on the data pins
  bool reset_low_ = false;
  bool cycle_in_reset_ = false;
  std::unordered_map<std::uint16_t, std::uint32_t> registers_;
  std::unordered_map<std::uint32_t, std::uint32_t> memory_;
  std::size_t memory_writes_ = 0;
  Processor processor_ = Processor::kHeld;
  std::optional<EncoderRomImage::Facts> firmware_;
  std::optional<std::int64_t> answer_due_;
  bool answering_ = true;
  std::optional<std::uint32_t> ignored_command_;
  bool ready_stuck_low_ = false;
  std::int64_t answer_delay_ = 0;
  std::vector<Command> commands_;
  EncodingSettings encoding_;
  bool capturing_ = false;
  CaptureStart capture_start_;
  CaptureStop capture_stop_;
  int resets_ = 0;
};

}  // namespace tvb::sim
