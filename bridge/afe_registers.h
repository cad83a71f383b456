// The bridge's analog front end register block: 8-bit registers at 16-bit addresses, device
// 0x30 on I2C port 0.
#pragma once

#include <cstdint>

#include "bridge/i2c_port.h"
#include "bridge/register_block.h"
#include "platform/kernel/nt_status.h"

namespace tvb {

class AfeRegisters {
 public:
  static constexpr std::uint8_t kI2cAddress = 0x30;

  explicit AfeRegisters(I2cPort& port);
  AfeRegisters(const AfeRegisters&) = delete;
  AfeRegisters& operator=(const AfeRegisters&) = delete;

  NTSTATUS ReadByte(std::uint16_t address, std::uint8_t& value);
  NTSTATUS WriteByte(std::uint16_t address, std::uint8_t value);
  // Bits low..high (below 8) replaced by `value` shifted to `low` (not masked).
  NTSTATUS SetField(std::uint16_t address, std::uint32_t low, std::uint32_t high,
                    std::uint32_t value);

 private:
  RegisterBlock block_;
};

}  // namespace tvb
