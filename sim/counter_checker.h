// The receiving side of the counter test source: checks that a byte stream is the running
// 8-bit counter and counts the places where it is not (lost, doubled or corrupted data).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tvb::sim {

class CounterChecker {
 public:
  // Checks the next bytes; after a mismatch it follows the counter from the byte received.
  void Check(std::span<const std::uint8_t> bytes);

  std::uint64_t bytes() const { return bytes_; }
  std::uint64_t errors() const { return errors_; }

 private:
  std::optional<std::uint8_t> expected_;  // nothing before the first byte
  std::uint64_t bytes_ = 0;
  std::uint64_t errors_ = 0;
};

}  // namespace tvb::sim
