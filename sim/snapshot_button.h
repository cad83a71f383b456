// The snapshot button some boards carry: a push button between a bridge GPIO pin and ground.
// The pin's pull-up makes it read 1 while the button is up; pressed, the pin reads 0 (as long
// as the pin is an input: an output reads back its own latch). It is pressed by hand (Press,
// Release) or by a schedule of presses in virtual time, as a board file gives it; either
// holds it down. The level is worked out each time the pins are read. Thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/gpio_block.h"

namespace tvb::sim {

class SnapshotButton {
 public:
  static constexpr std::uint8_t kPins = 32;

  // A press `at` ticks (100 ns) after the schedule's origin, held for `length` ticks.
  struct ScheduledPress {
    std::int64_t at;
    std::int64_t length;
    friend bool operator==(const ScheduledPress&, const ScheduledPress&) = default;
  };

  // Wires the button to pin `pin` (below 32) of `gpio`, which outlives it and keeps the read
  // hook: the button must live as long as the block is read.
  SnapshotButton(GpioBlock& gpio, std::uint8_t pin);
  SnapshotButton(const SnapshotButton&) = delete;
  SnapshotButton& operator=(const SnapshotButton&) = delete;

  std::uint8_t pin() const { return pin_; }

  void Press();
  void Release();
  // Replaces the schedule: the presses count from `origin` (clock time).
  void Schedule(std::vector<ScheduledPress> presses, std::int64_t origin);
  // Whether the button is down now.
  bool Pressed() const;

 private:
  GpioBlock& gpio_;
  const std::uint8_t pin_;
  mutable std::mutex mutex_;  // taken inside the block's lock (its read hook), never around it
  bool held_ = false;
  std::vector<ScheduledPress> presses_;
  std::int64_t origin_ = 0;
};

}  // namespace tvb::sim
