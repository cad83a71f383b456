// The bridge's I2S block (the audio serial interface): 8-bit registers at 8-bit addresses,
// device 0x4C on I2C port 0.
#pragma once

#include <cstdint>

#include "bridge/i2c_port.h"
#include "bridge/register_block.h"
#include "platform/kernel/nt_status.h"

namespace tvb {

class I2sRegisters {
 public:
  static constexpr std::uint8_t kI2cAddress = 0x4C;

  explicit I2sRegisters(I2cPort& port);
  I2sRegisters(const I2sRegisters&) = delete;
  I2sRegisters& operator=(const I2sRegisters&) = delete;

  NTSTATUS ReadByte(std::uint8_t address, std::uint8_t& value);
  NTSTATUS WriteByte(std::uint8_t address, std::uint8_t value);

 private:
  RegisterBlock block_;
};

}  // namespace tvb
