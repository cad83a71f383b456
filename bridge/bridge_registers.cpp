// Accessors of the audio/video core register block.
#include "bridge/bridge_registers.h"

#include <mutex>

namespace tvb {

namespace {

// Width of every register in bytes; the dword accessors pass it so that each address moves 32
// bits.
constexpr std::uint32_t kRegisterBytes = 4;

}  // namespace

// The block addresses device 0x44 with two-byte sub-addresses, which matches the 16-bit register
// addresses.
BridgeRegisters::BridgeRegisters(I2cPort& port)
    : port_(port), block_(port, kI2cAddress, /*address_bytes=*/2) {
  // The destructor's Release drops this reference again.
  port_.AddRef();
  // Nothing can report a failure here: a processor left running is halted again by the
  // program load.
  WriteDword(kProcessorControl, kProcessorHalted);
}

BridgeRegisters::~BridgeRegisters() {
  port_.Release();
}

NTSTATUS BridgeRegisters::ReadByte(std::uint16_t address, std::uint8_t& value) {
  return block_.ReadByte(address, value);
}

NTSTATUS BridgeRegisters::WriteByte(std::uint16_t address, std::uint8_t value) {
  return block_.WriteByte(address, value);
}

NTSTATUS BridgeRegisters::ReadDword(std::uint16_t address, std::uint32_t& value) {
  return block_.ReadValue(address, kRegisterBytes, value);
}

NTSTATUS BridgeRegisters::WriteDword(std::uint16_t address, std::uint32_t value) {
  return block_.WriteValue(address, kRegisterBytes, value);
}

NTSTATUS BridgeRegisters::WriteDwordHeld(std::uint16_t address, std::uint32_t value) {
  return block_.WriteValueHeld(address, kRegisterBytes, value);
}

NTSTATUS BridgeRegisters::ModifyByte(std::uint16_t address, std::uint8_t mask, std::uint8_t bits) {
  // The lock is held across the read and the write so that no other access to the block falls
  // between them. For example, old 0xA5 with mask 0x0F and bits 0x03 writes 0xA3.
  std::lock_guard guard(block_);
  std::uint8_t old = 0;
  const NTSTATUS status = ReadByte(address, old);
  if (!NT_SUCCESS(status)) return status;
  return WriteByte(address, static_cast<std::uint8_t>((old & ~mask) | bits));
}

void BridgeRegisters::ModifyDword(std::uint16_t address, std::uint32_t mask, std::uint32_t bits) {
  block_.ModifyValue(address, kRegisterBytes, mask, bits);
}

NTSTATUS BridgeRegisters::SetField(std::uint16_t address, std::uint32_t low, std::uint32_t high,
                                   std::uint32_t value) {
  return block_.SetField(address, kRegisterBytes, low, high, value);
}

void BridgeRegisters::Hold() {
  // The state check and the control write happen under one lock, so two callers cannot both halt
  // the processor. WriteDwordHeld is used because the lock is already taken.
  std::lock_guard guard(block_);
  if (run_state_ != AudioRunState::kRunning) return;
  WriteDwordHeld(kProcessorControl, kProcessorHalted);
  run_state_ = AudioRunState::kHalted;
}

void BridgeRegisters::ReleaseHold() {
  // This mirrors Hold: only a halted processor with a program is restarted. kNoProgram stays as it
  // is until the program load sets the state.
  std::lock_guard guard(block_);
  if (run_state_ != AudioRunState::kHalted) return;
  WriteDwordHeld(kProcessorControl, kProcessorRunning);
  run_state_ = AudioRunState::kRunning;
}

}  // namespace tvb
