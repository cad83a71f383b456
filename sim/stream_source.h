// Where the data of a streaming IN endpoint of the virtual bridge comes from (video, VBI,
// audio, transport-stream generators; a counter for integrity checks). Attached per endpoint
// address; called on the bus thread with the stream lock held, so it must not block or call
// back into the bridge's streaming.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tvb::sim {

class StreamSource {
 public:
  virtual ~StreamSource() = default;

  // Fills `buffer` (room for one isochronous packet, or for the rest of a bulk or interrupt
  // transfer) with what the endpoint has to send at `time` (clock time, 100-ns units).
  // Returns the bytes written: fewer than the room make a short packet; 0 leaves an
  // isochronous packet empty and keeps a bulk transfer waiting.
  virtual std::size_t Produce(std::int64_t time, std::span<std::uint8_t> buffer) = 0;
};

}  // namespace tvb::sim
