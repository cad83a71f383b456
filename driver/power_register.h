// Host register 0x74: the power and clock enables of the bridge's blocks (bits 1 to 6 and 8,
// stepped by the stream modes) and the tuner-programming bit 0, set while a tuner behind I2C
// port 1 is programmed.
#pragma once

#include <cstdint>

#include "platform/kernel/nt_status.h"
#include "usb/control_channel.h"

namespace tvb {

class PowerRegister {
 public:
  static constexpr std::uint16_t kAddress = 0x74;
  static constexpr std::uint32_t kTunerProgrammingBit = 1u << 0;

  explicit PowerRegister(ControlChannel& channel) : channel_(channel) {}

  NTSTATUS Read(std::uint32_t& value);
  NTSTATUS Write(std::uint32_t value);
  // Read-modify-write; nothing is written when the read fails.
  NTSTATUS ClearBits(std::uint32_t bits);
  // Sets or clears bit 0, writing only when the bit changes.
  NTSTATUS SetTunerProgrammingBit(bool on);

 private:
  ControlChannel& channel_;
};

}  // namespace tvb
