// The values around the tuner that change at run time: the GPIO lines that reset the
// demodulators, chosen when the tuner is created, and whether the digital TV filter has the
// second receiver tuned. The driver owns one per device beside the tuner; the tuner resets the
// demodulator of the active front end through it, and the demodulator drivers hold their chips
// in reset through the same lines. Read and changed under the device mutex.
#pragma once

#include <cstdint>

namespace tvb {

struct TunerWiring {
  static constexpr std::uint32_t kDefaultResetPin = 25;

  std::uint32_t DemodResetPinA = kDefaultResetPin;
  std::uint32_t DemodResetPinB = kDefaultResetPin;
  // Non-zero while the second receiver is tuned: its front-end type ("DualDemodMode") is then
  // the active one. Owned by the driver, set by the digital TV filter.
  const std::uint32_t& SecondReceiverActive;
};

}  // namespace tvb
