// The bridge's audio/video core register block (video decoder, digital IF demodulator, audio
// processor): 32-bit registers at 16-bit addresses, device 0x44 on I2C port 0.
#pragma once

#include <atomic>
#include <cstdint>

#include "bridge/i2c_port.h"
#include "bridge/register_block.h"
#include "platform/kernel/nt_status.h"

namespace tvb {

class BridgeRegisters {
 public:
  static constexpr std::uint8_t kI2cAddress = 0x44;
  // The audio processor's control register: top byte 0x03 halts it, 0x13 runs it.
  static constexpr std::uint16_t kProcessorControl = 0x800;
  static constexpr std::uint32_t kProcessorHalted = 0x03000000;
  static constexpr std::uint32_t kProcessorRunning = 0x13000000;

  // What the audio processor is doing; only its program load and run control change it.
  enum class AudioRunState : std::uint32_t { kRunning = 0, kNoProgram = 1, kHalted = 2 };

  // Takes a reference on `port` (port 0) and halts the audio processor, which has no program
  // yet.
  explicit BridgeRegisters(I2cPort& port);
  ~BridgeRegisters();
  BridgeRegisters(const BridgeRegisters&) = delete;
  BridgeRegisters& operator=(const BridgeRegisters&) = delete;

  // The block's recursive mutex, for sequences that must not interleave with other accesses.
  void Lock() { block_.lock(); }
  void Unlock() { block_.unlock(); }
  // BasicLockable spelling of the same, for std::lock_guard.
  void lock() { Lock(); }
  void unlock() { Unlock(); }

  // A byte address a is byte (a mod 4) of the register at a rounded down to a multiple of 4.
  NTSTATUS ReadByte(std::uint16_t address, std::uint8_t& value);
  NTSTATUS WriteByte(std::uint16_t address, std::uint8_t value);
  NTSTATUS ReadDword(std::uint16_t address, std::uint32_t& value);
  NTSTATUS WriteDword(std::uint16_t address, std::uint32_t value);
  // The write of the processor's run control, which holds the mutex already.
  NTSTATUS WriteDwordHeld(std::uint16_t address, std::uint32_t value);
  // Byte read-modify-write: (old AND NOT mask) OR bits; a failed read is returned and nothing
  // is written.
  NTSTATUS ModifyByte(std::uint16_t address, std::uint8_t mask, std::uint8_t bits);
  // (old AND NOT mask) OR bits, with `bits` already placed in the mask; nothing is written
  // when the read fails.
  void ModifyDword(std::uint16_t address, std::uint32_t mask, std::uint32_t bits);
  // Bits low..high (below 32) replaced by `value` shifted to `low` (not masked).
  NTSTATUS SetField(std::uint16_t address, std::uint32_t low, std::uint32_t high,
                    std::uint32_t value);

  // Run control of the audio processor around programming sequences: `Hold` halts it while it
  // runs, `ReleaseHold` restarts it when a program is loaded and halted. Neither does anything
  // while no program is loaded.
  void Hold();
  void ReleaseHold();
  AudioRunState RunState() const { return run_state_.load(); }
  // Set by the program load, which holds the lock.
  void SetRunState(AudioRunState state) { run_state_ = state; }

  // Port 0, for the program load's streamed writes to the firmware data port.
  I2cPort& port() { return port_; }

 private:
  I2cPort& port_;
  RegisterBlock block_;
  // Changed under the lock; atomic so that it can be looked at without it.
  std::atomic<AudioRunState> run_state_{AudioRunState::kNoProgram};
};

}  // namespace tvb
