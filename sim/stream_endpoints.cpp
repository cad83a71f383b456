// Bus time and data of the streaming endpoints.
#include "sim/stream_endpoints.h"

#include <algorithm>

#include "platform/kernel/clock.h"
#include "platform/usbstack/usb_types.h"

namespace tvb::sim {
namespace {

// Clock times are in 100-ns ticks, so a 125 us microframe is 1250 ticks.
constexpr std::int64_t kMicroframe = 1250;  // 125 us
constexpr std::int64_t kFrame = kTicksPerMs;
// 13 packets of 512 bytes give 6656 bytes per microframe; at full speed 19 x 64 gives 1216 bytes
// per frame.
constexpr std::size_t kHighSpeedBulkPerMicroframe = 13 * 512;
constexpr std::size_t kFullSpeedBulkPerFrame = 19 * 64;
constexpr std::int64_t kBulkPollPeriod = kTicksPerMs;

}  // namespace

StreamEndpoints::StreamEndpoints(BusSpeed speed)
    : speed_(speed),
      frame_(speed == BusSpeed::kHigh ? kMicroframe : kFrame),
      bulk_bytes_per_frame_(speed == BusSpeed::kHigh ? kHighSpeedBulkPerMicroframe
                                                     : kFullSpeedBulkPerFrame) {}

std::uint32_t StreamEndpoints::FrameNumber(std::int64_t time) const {
  // Integer division truncates: at high speed, time 3000 falls in frame 2.
  return static_cast<std::uint32_t>(time / frame_);
}

std::int64_t StreamEndpoints::ReserveFrames(std::uint8_t endpoint, std::size_t packets,
                                            std::int64_t now) {
  std::lock_guard guard(mutex_);
  // The first frame boundary strictly after `now`: 2500 at high speed gives 3750, not 2500.
  const std::int64_t next_frame = (now / frame_ + 1) * frame_;
  std::int64_t& free_at = free_at_[endpoint];
  // A transfer starts after the frames already reserved, so queued transfers follow back to back.
  // For example, 8 packets starting at 3750 move free_at to 13750.
  const std::int64_t start = std::max(next_frame, free_at);
  free_at = start + static_cast<std::int64_t>(packets) * frame_;
  return start;
}

std::size_t StreamEndpoints::FillPacket(std::uint8_t endpoint, std::int64_t time,
                                        std::span<std::uint8_t> packet) {
  std::lock_guard guard(mutex_);
  const auto it = sources_.find(endpoint);
  if (it == sources_.end()) return 0;
  // The source's count is capped at the packet's room.
  return std::min(packet.size(), it->second->Produce(time, packet));
}

std::int64_t StreamEndpoints::FirstService(std::uint8_t endpoint, std::int64_t now) const {
  return std::max(now, NextService(endpoint));
}

std::size_t StreamEndpoints::Receive(std::uint8_t endpoint, std::int64_t now,
                                     std::span<std::uint8_t> buffer) {
  std::size_t bytes = 0;
  {
    std::lock_guard guard(mutex_);
    const auto it = sources_.find(endpoint);
    if (it != sources_.end()) bytes = std::min(buffer.size(), it->second->Produce(now, buffer));
  }
  // Charge takes the mutex itself, so it runs after the guard is released. An empty read charges
  // no bus time.
  if (bytes > 0) Charge(endpoint, now, bytes);
  return bytes;
}

void StreamEndpoints::Send(std::uint8_t endpoint, std::int64_t now,
                           std::span<const std::uint8_t> data) {
  {
    std::lock_guard guard(mutex_);
    const auto it = sinks_.find(endpoint);
    if (it != sinks_.end()) it->second->Consume(now, data);
  }
  // Bus time is charged even when no sink takes the bytes.
  Charge(endpoint, now, data.size());
}

void StreamEndpoints::Occupy(std::uint8_t endpoint, std::int64_t now) {
  Charge(endpoint, now, 0);
}

std::int64_t StreamEndpoints::NextService(std::uint8_t endpoint) const {
  std::lock_guard guard(mutex_);
  const auto it = free_at_.find(endpoint);
  // An endpoint that was never charged or reserved is free from time 0, so FirstService returns
  // `now`.
  return it == free_at_.end() ? 0 : it->second;
}

std::int64_t StreamEndpoints::PollPeriod(const EndpointLayout& endpoint) const {
  if (endpoint.type != usbstack::PipeType::kInterrupt) return kBulkPollPeriod;
  // High speed: 2^(bInterval-1) microframes; full speed: bInterval frames.
  if (speed_ == BusSpeed::kHigh) {
    // The interval is clamped to 1..16; interval 4 gives 1250 << 3 = 10000 ticks, or 1 ms.
    return kMicroframe << (std::clamp<int>(endpoint.interval, 1, 16) - 1);
  }
  // An interval of 0 counts as one frame.
  return kFrame * std::max<int>(endpoint.interval, 1);
}

void StreamEndpoints::Charge(std::uint8_t endpoint, std::int64_t now, std::size_t bytes) {
  // At least one frame, so that a source that always has data cannot stop the clock.
  const auto frames =
      std::max<std::size_t>(1, (bytes + bulk_bytes_per_frame_ - 1) / bulk_bytes_per_frame_);
  std::lock_guard guard(mutex_);
  // Busy time counts from `now`, replacing any earlier free_at.
  free_at_[endpoint] = now + static_cast<std::int64_t>(frames) * frame_;
}

}  // namespace tvb::sim
