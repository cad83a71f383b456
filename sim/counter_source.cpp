// The running-counter test source.
#include "sim/counter_source.h"

#include <algorithm>

namespace tvb::sim {

// Calls cycle through the pattern, each capped by the room: {3072, 100, 0} with 1024 bytes of room
// gives 1024, 100, 0, 1024; next_ wraps from 255 to 0.
CounterSource::CounterSource(std::vector<std::size_t> pattern) : pattern_(std::move(pattern)) {}

std::size_t CounterSource::Produce(std::int64_t, std::span<std::uint8_t> buffer) {
  std::size_t count = buffer.size();
  if (!pattern_.empty()) count = std::min(count, pattern_[call_++ % pattern_.size()]);
  for (std::size_t i = 0; i < count; ++i) buffer[i] = next_++;
  produced_.fetch_add(count);
  return count;
}

}  // namespace tvb::sim
