// The part of the device that the digital TV tuner filters use: the board's facts, the locks,
// the receivers' demodulators, the analog tuning control that holds the tuner, the GPIO pins,
// the streams, and the device-wide digital tuning values, which the analog side and the power
// transitions read and clear as well. Those values change under PowerMutex (and
// SecondReceiverActive, which the tuner reads, under DeviceMutex as well).
#pragma once

#include <cstdint>

#include "bda/digital_tv_hooks.h"
#include "bridge/board_facts.h"
#include "bridge/i2c_fabric.h"
#include "decoders/analog_core.h"
#include "demod/demod_factory.h"
#include "platform/kernel/mutex.h"
#include "platform/kernel/pool.h"
#include "streaming/stream_control.h"
#include "streaming/stream_control_hooks.h"
#include "tuners/analog_tuning_control.h"
#include "tuners/tuning_control_hooks.h"
#include "usb/usb_side.h"

namespace tvb {

struct DigitalTv {
  const BoardFacts& Board;
  UsbSide& Usb;
  I2cFabric& I2c;
  AnalogCore& Analog;
  StreamControl& Streams;
  Mutex& PowerMutex;
  Mutex& DeviceMutex;
  Demodulators& Demods;
  Pool::Ptr<AnalogTuningControl>& AnalogTuning;
  // The power-up wait and the stream mode.
  StreamControlHooks& StreamHooks;
  // The tuner's I2C power bit.
  TuningControlHooks& TuningHooks;
  DigitalTvHooks& Hooks;
  std::uint32_t& SecondReceiverActive;
  std::uint32_t& DigitalTunerActive;
  std::uint8_t& TuneStateStale;
  std::uint8_t& DigitalFilterOpened;
};

}  // namespace tvb
