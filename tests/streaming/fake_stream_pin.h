// A streaming pin with no buffers queued, for the stream control's tests: the engines drop what
// they receive, and the pin counts the flushes and the discontinuity mark.
#pragma once

#include <atomic>
#include <cstdint>

#include "streaming/stream_pin.h"

namespace tvb::testing {

// A pin that never has a buffer queued: the engines drop what they receive.
class FakeStreamPin final : public StreamPin {
 public:
  explicit FakeStreamPin(PinKind kind) : kind_(kind) {}

  PinKind GetPinKind() const override { return kind_; }
  FrameBuffer* AcquireFrame() override { return nullptr; }
  void CompleteFrame(std::uint32_t /*flags*/) override {}
  std::uint32_t GetLineStride() const override { return 1440; }
  std::uint32_t GetLineBytes() const override { return 1440; }
  std::uint32_t GetHeight() const override { return 480; }
  bool IsSingleField() const override { return false; }
  void FlushFrames() override { ++flushes; }
  void SetDiscontinuity() override { discontinuity = true; }

  std::atomic<int> flushes{0};
  std::atomic<bool> discontinuity{false};

 private:
  PinKind kind_;
};

}  // namespace tvb::testing
