// A capture pin stand-in for the stream sinks: hands out buffers of a fixed size (a limited
// number of them, or any number), records every completed buffer's bytes and flags, and lets
// a test wait for completions while an engine's worker fills it. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/kernel/event.h"
#include "streaming/frame_pin.h"

namespace tvb::testing {

class RecordingFramePin : public FramePin {
 public:
  static constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

  struct Completed {
    std::vector<std::uint8_t> bytes;  // the buffer's first DataUsed bytes
    std::uint32_t data_used = 0;
    std::uint32_t flags = 0;
  };

  // Each buffer has `frame_bytes` bytes, seen both as the stream header's data and as the
  // OffsetOut space; the pin hands out `frames` buffers in all.
  RecordingFramePin(PinKind kind, std::uint32_t frame_bytes, std::size_t frames = kUnlimited);

  PinKind GetPinKind() const override { return kind_; }
  FrameBuffer* AcquireFrame() override;
  void CompleteFrame(std::uint32_t flags) override;
  std::uint32_t GetLineStride() const override { return 1440; }
  std::uint32_t GetLineBytes() const override { return 1440; }
  std::uint32_t GetHeight() const override { return 480; }
  bool IsSingleField() const override { return false; }

  // Drops every buffer handed out and not completed, as the pin's stop does.
  void FlushFrames();

  std::vector<Completed> Frames() const;
  // Every completed buffer's bytes, one after another.
  std::vector<std::uint8_t> Bytes() const;
  std::size_t Acquired() const;
  // Waits (in virtual time) until `count` buffers are completed; false after 60 seconds.
  bool WaitForFrames(std::size_t count);

 private:
  struct Slot {
    std::vector<std::uint8_t> storage;
    FrameBuffer frame;
  };

  const PinKind kind_;
  const std::uint32_t frame_bytes_;
  mutable std::mutex mutex_;
  std::size_t remaining_;
  std::size_t acquired_ = 0;
  std::deque<std::unique_ptr<Slot>> outstanding_;
  std::vector<Completed> completed_;
  Event changed_{Event::Type::kNotification};
};

}  // namespace tvb::testing
