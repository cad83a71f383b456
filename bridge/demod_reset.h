// The demodulator reset lines on bridge GPIO pins: the pulse that restarts a demodulator from a
// clean state, and the hold that keeps it in reset while it is not used.
#pragma once

#include <cstdint>

#include "bridge/gpio_pins.h"

namespace tvb {

// Takes a demodulator through reset on its GPIO line: high, low, high again, 50 ms each, so
// that it starts from a clean state. Nothing without GPIO pins.
void DemodResetPulse(GpioPins* pins, std::uint32_t pin);
// Keeps a demodulator in reset (line driven low). Nothing without GPIO pins.
void DemodResetHold(GpioPins* pins, std::uint32_t pin);

}  // namespace tvb
