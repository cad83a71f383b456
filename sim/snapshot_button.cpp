// The snapshot button on its GPIO pin.
#include "sim/snapshot_button.h"

#include <algorithm>

#include "platform/kernel/clock.h"

namespace tvb::sim {

SnapshotButton::SnapshotButton(GpioBlock& gpio, std::uint8_t pin) : gpio_(gpio), pin_(pin) {
  // The hook recomputes the pin's level on each read of the block, and 1u << pin_ needs pin_ below
  // 32; pressed drives the pin to 0, released to 1 as the pull-up would.
  gpio_.AddReadHook([this] {
    const std::uint32_t mask = 1u << pin_;
    gpio_.SetInputLevels(mask, Pressed() ? 0 : mask);
  });
}

void SnapshotButton::Press() {
  std::lock_guard guard(mutex_);
  held_ = true;
}

void SnapshotButton::Release() {
  std::lock_guard guard(mutex_);
  held_ = false;
}

void SnapshotButton::Schedule(std::vector<ScheduledPress> presses, std::int64_t origin) {
  std::lock_guard guard(mutex_);
  presses_ = std::move(presses);
  origin_ = origin;
}

bool SnapshotButton::Pressed() const {
  // Reads the clock before taking the lock. A scheduled press counts over [at, at + length): with
  // origin 0, at 10000 and length 5000 the button is down from tick 10000 to 14999.
  const std::int64_t since = Clock::Now();
  std::lock_guard guard(mutex_);
  if (held_) return true;
  const std::int64_t elapsed = since - origin_;
  return std::any_of(presses_.begin(), presses_.end(), [elapsed](const ScheduledPress& press) {
    return elapsed >= press.at && elapsed < press.at + press.length;
  });
}

}  // namespace tvb::sim
