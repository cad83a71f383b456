// The streaming endpoints of the virtual bridge: their sources and sinks, and their share
// of bus time. Isochronous endpoints move one packet per (micro)frame, 125 us at high speed
// and 1 ms at full speed, back to back across the transfers queued on them. Bulk and
// interrupt endpoints move data as fast as the bus allows (13 x 512 bytes per microframe at
// high speed, 19 x 64 per frame at full speed) and poll an empty source again after 1 ms
// (bulk) or their interval (interrupt). Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>

#include "sim/board_description.h"
#include "sim/stream_sink.h"
#include "sim/stream_source.h"

namespace tvb::sim {

class StreamEndpoints {
 public:
  explicit StreamEndpoints(BusSpeed speed);

  // Attach (replacing what was there) and keep a source or sink for an endpoint address.
  template <typename T>
  T& AttachSource(std::uint8_t endpoint, std::unique_ptr<T> source) {
    T& attached = *source;
    std::lock_guard guard(mutex_);
    sources_[endpoint] = std::move(source);
    return attached;
  }
  template <typename T>
  T& AttachSink(std::uint8_t endpoint, std::unique_ptr<T> sink) {
    T& attached = *sink;
    std::lock_guard guard(mutex_);
    sinks_[endpoint] = std::move(sink);
    return attached;
  }

  // The length of a (micro)frame, 100-ns units.
  std::int64_t FramePeriod() const { return frame_; }
  // The (micro)frame number at a clock time, as the stack reports StartFrame.
  std::uint32_t FrameNumber(std::int64_t time) const;

  // Reserves `packets` frames on an isochronous endpoint for a transfer submitted at `now`
  // (as soon as possible: after the frames already reserved, or from the next frame).
  // Returns the time of its first frame.
  std::int64_t ReserveFrames(std::uint8_t endpoint, std::size_t packets, std::int64_t now);
  // One isochronous packet at `time`: the bytes the source gives (none without a source).
  std::size_t FillPacket(std::uint8_t endpoint, std::int64_t time, std::span<std::uint8_t> packet);

  // The earliest time a bulk or interrupt transfer submitted at `now` is served.
  std::int64_t FirstService(std::uint8_t endpoint, std::int64_t now) const;
  // Moves data of a bulk or interrupt IN transfer from the source at `now`; the bus is busy
  // with it until NextService. Returns the bytes moved.
  std::size_t Receive(std::uint8_t endpoint, std::int64_t now, std::span<std::uint8_t> buffer);
  // Hands a bulk OUT transfer's bytes to the sink (dropped without one).
  void Send(std::uint8_t endpoint, std::int64_t now, std::span<const std::uint8_t> data);
  // Marks the endpoint busy for one frame at `now` (a transfer that failed on the bus).
  void Occupy(std::uint8_t endpoint, std::int64_t now);
  std::int64_t NextService(std::uint8_t endpoint) const;
  // How long an empty IN endpoint waits before it is polled again.
  std::int64_t PollPeriod(const EndpointLayout& endpoint) const;

 private:
  void Charge(std::uint8_t endpoint, std::int64_t now, std::size_t bytes);

  BusSpeed speed_;
  std::int64_t frame_;
  std::size_t bulk_bytes_per_frame_;
  mutable std::mutex mutex_;
  std::map<std::uint8_t, std::unique_ptr<StreamSource>> sources_;
  std::map<std::uint8_t, std::unique_ptr<StreamSink>> sinks_;
  std::map<std::uint8_t, std::int64_t> free_at_;  // when the endpoint's bus time is free
};

}  // namespace tvb::sim
