// The bridge's host registers that set up the stream interfaces (0x04, 0x08, 0x0C), switch
// the streams on and off (0x18) and configure the encoder-firmware path (0x68): 32-bit values
// through the control channel, with read-modify-write of single bits.
#pragma once

#include <cstdint>

#include "platform/kernel/nt_status.h"
#include "usb/control_channel.h"

namespace tvb {

class StreamRegisters {
 public:
  static constexpr std::uint16_t kInterfaceSetup = 0x04;
  static constexpr std::uint16_t kTs1Format = 0x08;
  static constexpr std::uint16_t kTs1Timing = 0x0C;
  // One bit per stream: 0 TS1, 1 TS2, 2 audio, 3 video, 4 VBI, 5 HANC.
  static constexpr std::uint16_t kStreamEnable = 0x18;
  static constexpr std::uint16_t kFirmwarePath = 0x68;

  explicit StreamRegisters(ControlChannel& channel) : channel_(channel) {}

  NTSTATUS Read(std::uint16_t address, std::uint32_t& value);
  NTSTATUS Write(std::uint16_t address, std::uint32_t value);
  // Read-modify-write; nothing is written when the read fails, since the other bits would
  // then be unknown.
  NTSTATUS SetBits(std::uint16_t address, std::uint32_t bits);
  NTSTATUS ClearBits(std::uint16_t address, std::uint32_t bits);

 private:
  ControlChannel& channel_;
};

}  // namespace tvb
