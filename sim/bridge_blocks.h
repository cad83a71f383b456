// The bridge's own register blocks on its internal I2C port 0: the audio/video core (video
// decoder, IF demodulator, audio processor), the analog front end and the I2S block. Each is
// a register file; the models of the chip's parts give registers behaviour through its hooks.
#pragma once

#include <cstdint>

#include "sim/i2c_master.h"
#include "sim/register_file.h"

namespace tvb::sim {

class BridgeBlocks {
 public:
  // 7-bit addresses on port 0.
  static constexpr std::uint8_t kAvCoreAddress = 0x44;  // 16-bit addresses, 32-bit registers
  static constexpr std::uint8_t kAfeAddress = 0x30;     // 16-bit addresses, 8-bit registers
  static constexpr std::uint8_t kI2sAddress = 0x4C;     // 8-bit addresses, 8-bit registers

  // Attaches the three blocks to `port0`, which keeps them.
  explicit BridgeBlocks(I2cMaster& port0);
  BridgeBlocks(const BridgeBlocks&) = delete;
  BridgeBlocks& operator=(const BridgeBlocks&) = delete;

  RegisterFile& av_core() { return av_core_; }
  RegisterFile& afe() { return afe_; }
  RegisterFile& i2s() { return i2s_; }

 private:
  RegisterFile& av_core_;
  RegisterFile& afe_;
  RegisterFile& i2s_;
};

}  // namespace tvb::sim
