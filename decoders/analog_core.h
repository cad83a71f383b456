// The device's analog core: the bridge's A/V core and I2S register blocks, the digital-IF
// demodulator, the analog front end, the video and audio decoders, and which analog inputs the
// crossbar last routed to them.
#pragma once

#include <cstdint>

#include "bridge/bridge_registers.h"
#include "bridge/i2s_registers.h"
#include "decoders/analog_front_end.h"
#include "decoders/audio_decoder.h"
#include "decoders/dif_demodulator.h"
#include "decoders/video_decoder.h"
#include "platform/kernel/pool.h"

namespace tvb {

struct AnalogCore {
  Pool::Ptr<tvb::BridgeRegisters> BridgeRegisters;
  Pool::Ptr<tvb::DifDemodulator> DifDemodulator;
  Pool::Ptr<tvb::AnalogFrontEnd> AnalogFrontEnd;
  Pool::Ptr<tvb::I2sRegisters> I2sRegisters;
  Pool::Ptr<tvb::VideoDecoder> VideoDecoder;
  Pool::Ptr<tvb::AudioDecoder> AudioDecoder;

  // The crossbar's pin types of the routed video and audio inputs; -1 before the first route.
  // Changed under PowerMutex: a pin going to acquire reads the video input's type.
  std::int32_t SelectedInputType = -1;
  std::int32_t SelectedAudioInput = -1;
};

}  // namespace tvb
