// A test source whose bytes are a running 8-bit counter (0, 1, ... 255, 0, ...), so that the
// receiving side can check that nothing was lost, doubled or reordered. A fill pattern makes
// packets short or empty on purpose.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "sim/stream_source.h"

namespace tvb::sim {

class CounterSource : public StreamSource {
 public:
  // `pattern`: how many bytes successive calls offer, repeated (each capped by the room),
  // e.g. {3072, 100, 0}; empty: every call fills the room.
  explicit CounterSource(std::vector<std::size_t> pattern = {});

  std::size_t Produce(std::int64_t time, std::span<std::uint8_t> buffer) override;
  std::uint64_t produced() const { return produced_.load(); }

 private:
  std::vector<std::size_t> pattern_;
  std::size_t call_ = 0;
  std::uint8_t next_ = 0;
  std::atomic<std::uint64_t> produced_{0};
};

}  // namespace tvb::sim
