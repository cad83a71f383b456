// Accessors of the audio/video core register block.
#include "bridge/bridge_registers.h"

namespace tvb {

namespace {

constexpr std::uint32_t kRegisterBytes = 4;

}  // namespace

BridgeRegisters::BridgeRegisters(I2cPort& port)
    : port_(port), block_(port, kI2cAddress, /*address_bytes=*/2) {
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

void BridgeRegisters::ModifyDword(std::uint16_t address, std::uint32_t mask, std::uint32_t bits) {
  block_.ModifyValue(address, kRegisterBytes, mask, bits);
}

NTSTATUS BridgeRegisters::SetField(std::uint16_t address, std::uint32_t low, std::uint32_t high,
                                   std::uint32_t value) {
  return block_.SetField(address, kRegisterBytes, low, high, value);
}

}  // namespace tvb
