// What a demodulator object works with, handed over at its construction: the chip's I2C slot,
// the bridge's GPIO pins for its reset line, the board's facts, the run-time wiring with the
// reset lines the tuner creation chose, and the flag that sends the demodulator's address over
// the GPIO-driven bus for one retry. None of them is owned by the demodulator.
#pragma once

#include "bridge/board_facts.h"
#include "bridge/gpio_pins.h"
#include "bridge/i2c_device.h"
#include "tuners/tuner_wiring.h"

namespace tvb {

struct DemodParts {
  I2cDevice* I2c;  // null: writes are skipped and reads give 0
  GpioPins* Gpio;  // null: the reset line steps are left out
  const BoardFacts& Board;
  TunerWiring& Wiring;
  bool& DemodAltRoute;
};

}  // namespace tvb
