// What the digital TV filters ask of the device above them besides what the stream control's
// and the tuning control's hooks give: whether the device works at all, and the board
// profile's GPIO pin of the demodulator. The driver implements them.
#pragma once

#include <cstdint>

namespace tvb {

class DigitalTvHooks {
 public:
  // The device is neither stopping nor in low power.
  virtual bool Working() const = 0;
  // "BDA_Demod_GPIO_PIN" of the board profile, 30 when the profile has none.
  virtual std::uint32_t DemodGpioPin() const = 0;

 protected:
  ~DigitalTvHooks() = default;
};

}  // namespace tvb
