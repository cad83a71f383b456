// Where the data of a bulk OUT endpoint of the virtual bridge goes (the encoder firmware
// replayed on the GPIO pins, later). Called on the bus thread with the stream lock held.
#pragma once

#include <cstdint>
#include <span>

namespace tvb::sim {

class StreamSink {
 public:
  virtual ~StreamSink() = default;

  // One bulk OUT transfer's bytes, received at `time` (clock time, 100-ns units).
  virtual void Consume(std::int64_t time, std::span<const std::uint8_t> data) = 0;
};

}  // namespace tvb::sim
