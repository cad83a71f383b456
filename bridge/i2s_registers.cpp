// Accessors of the I2S register block.
#include "bridge/i2s_registers.h"

namespace tvb {

I2sRegisters::I2sRegisters(I2cPort& port) : block_(port, kI2cAddress, /*address_bytes=*/1) {}

NTSTATUS I2sRegisters::ReadByte(std::uint8_t address, std::uint8_t& value) {
  return block_.ReadByte(address, value);
}

NTSTATUS I2sRegisters::WriteByte(std::uint8_t address, std::uint8_t value) {
  return block_.WriteByte(address, value);
}

}  // namespace tvb
