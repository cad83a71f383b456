// The tuner's reset line and its FM sound-IF switch on boards of "BoardType" 3, 6 and 7, whose
// tuner hangs on bridge GPIO pins rather than on the hardware I2C path alone.
#pragma once

#include <cstdint>

#include "bridge/gpio_pins.h"

namespace tvb {

class TunerResetPins {
 public:
  // Pin numbers from the board profile; GpioPins::kNoPin where nothing is fitted.
  TunerResetPins(GpioPins& pins, std::uint8_t reset_pin, std::uint8_t fm_sound_if_pin)
      : pins_(pins), reset_pin_(reset_pin), fm_sound_if_pin_(fm_sound_if_pin) {}
  TunerResetPins(const TunerResetPins&) = delete;
  TunerResetPins& operator=(const TunerResetPins&) = delete;

  GpioPins& pins() const { return pins_; }
  std::uint8_t ResetPin() const { return reset_pin_; }
  std::uint8_t FmSoundIfPin() const { return fm_sound_if_pin_; }

 private:
  GpioPins& pins_;  // not owned
  std::uint8_t reset_pin_;
  std::uint8_t fm_sound_if_pin_;
};

}  // namespace tvb
