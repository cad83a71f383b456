// The demodulator reset pulse and hold on a GPIO line.
#include "bridge/demod_reset.h"

#include <initializer_list>

#include "bridge/sleep_ms.h"

namespace tvb {

namespace {

constexpr std::uint32_t kResetStepMs = 50;

}  // namespace

void DemodResetPulse(GpioPins* pins, std::uint32_t pin) {
  if (pins == nullptr) return;
  pins->SetDirection(pin, true);
  for (const bool level : {true, false, true}) {
    pins->SetLevel(pin, level);
    SleepMs(kResetStepMs);
  }
}

void DemodResetHold(GpioPins* pins, std::uint32_t pin) {
  if (pins == nullptr) return;
  pins->SetDirection(pin, true);
  pins->SetLevel(pin, false);
}

}  // namespace tvb
