// Checking of the running-counter stream.
#include "sim/counter_checker.h"

namespace tvb::sim {

void CounterChecker::Check(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) {
    if (expected_ && byte != *expected_) ++errors_;
    expected_ = static_cast<std::uint8_t>(byte + 1);
  }
  bytes_ += bytes.size();
}

}  // namespace tvb::sim
