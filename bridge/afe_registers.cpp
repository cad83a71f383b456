// Accessors of the analog front end register block.
#include "bridge/afe_registers.h"

namespace tvb {

// The block sends each 16-bit register address as two address bytes to device kI2cAddress on the
// given port.
AfeRegisters::AfeRegisters(I2cPort& port) : block_(port, kI2cAddress, /*address_bytes=*/2) {}

NTSTATUS AfeRegisters::ReadByte(std::uint16_t address, std::uint8_t& value) {
  return block_.ReadByte(address, value);
}

NTSTATUS AfeRegisters::WriteByte(std::uint16_t address, std::uint8_t value) {
  return block_.WriteByte(address, value);
}

NTSTATUS AfeRegisters::SetField(std::uint16_t address, std::uint32_t low, std::uint32_t high,
                                std::uint32_t value) {
  // Every field write of this block passes the same fixed argument 1 to the block, ahead of the
  // bit range.
  return block_.SetField(address, 1, low, high, value);
}

}  // namespace tvb
