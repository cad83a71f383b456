// The bounded lock waits of the demodulators: test, and sleep between tests until the test
// passes or the polls are used up. A test that passes at once costs no sleep.
#pragma once

#include <cstdint>

#include "bridge/sleep_ms.h"

namespace tvb {

// Runs `test` up to `polls` times, sleeping `sleep_ms` after each failed one; true when it
// passed.
template <typename Test>
bool PollUntil(std::uint32_t polls, std::uint32_t sleep_ms, Test test) {
  for (std::uint32_t poll = 0; poll < polls; ++poll) {
    if (test()) return true;
    SleepMs(sleep_ms);
  }
  return false;
}

}  // namespace tvb
