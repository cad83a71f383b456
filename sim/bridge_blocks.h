// The bridge's own register blocks on its internal I2C port 0: the audio/video core (video
// decoder, IF demodulator, audio processor), the analog front end, the I2S block and the
// encoder link block. Each is
// a register file; the models of the chip's parts give registers behaviour through its hooks.
#pragma once

#include <cstdint>

#include "sim/analog_front_end_model.h"
#include "sim/analog_inputs.h"
#include "sim/audio_processor_model.h"
#include "sim/i2c_master.h"
#include "sim/register_file.h"
#include "sim/video_decoder_model.h"

namespace tvb::sim {

class BridgeBlocks {
 public:
  // 7-bit addresses on port 0.
  static constexpr std::uint8_t kAvCoreAddress = 0x44;  // 16-bit addresses, 32-bit registers
  static constexpr std::uint8_t kAfeAddress = 0x30;     // 16-bit addresses, 8-bit registers
  static constexpr std::uint8_t kI2sAddress = 0x4C;     // 8-bit addresses, 8-bit registers
  // The block that switches the bridge's side of an external encoder's link (register 7).
  static constexpr std::uint8_t kEncoderLinkAddress = 0x20;  // 8-bit addresses and registers

  // Attaches the blocks to `port0`, which keeps them.
  explicit BridgeBlocks(I2cMaster& port0);
  BridgeBlocks(const BridgeBlocks&) = delete;
  BridgeBlocks& operator=(const BridgeBlocks&) = delete;

  RegisterFile& av_core() { return av_core_; }
  RegisterFile& afe() { return afe_; }
  RegisterFile& i2s() { return i2s_; }
  RegisterFile& encoder_link() { return encoder_link_; }
  // The board's analog video connectors and the A/V core's video decoder that takes them.
  AnalogInputs& analog_inputs() { return analog_inputs_; }
  VideoDecoderModel& video_decoder() { return video_decoder_; }
  // The analog front end's sampling PLL with its lock detector.
  AnalogFrontEndModel& front_end() { return front_end_; }
  // The A/V core's audio processor: program load, run control and detected sound.
  AudioProcessorModel& audio_processor() { return audio_processor_; }

 private:
  RegisterFile& av_core_;
  RegisterFile& afe_;
  RegisterFile& i2s_;
  RegisterFile& encoder_link_;
  AnalogInputs analog_inputs_;
  VideoDecoderModel video_decoder_{av_core_, afe_, analog_inputs_};
  AnalogFrontEndModel front_end_{afe_};
  AudioProcessorModel audio_processor_{av_core_, analog_inputs_};
};

}  // namespace tvb::sim
