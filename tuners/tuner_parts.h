// What a tuner object works with, handed over at its construction: the chip's I2C slot, the
// bridge's GPIO pins, the bridge's IF demodulator and analog front end that take the tuner's
// output, the board's facts and the run-time wiring. None of them is owned by the tuner.
#pragma once

#include "bridge/board_facts.h"
#include "bridge/gpio_pins.h"
#include "bridge/i2c_device.h"
#include "decoders/analog_front_end.h"
#include "decoders/dif_demodulator.h"
#include "tuners/tuner_wiring.h"

namespace tvb {

struct TunerParts {
  I2cDevice& I2c;
  GpioPins* Gpio;  // null: the pin steps are left out
  DifDemodulator& Dif;
  AnalogFrontEnd& FrontEnd;
  const BoardFacts& Board;
  TunerWiring& Wiring;
};

}  // namespace tvb
