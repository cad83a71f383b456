// The recording capture pin of the stream engine tests.
#include "tests/streaming/recording_frame_pin.h"

#include <algorithm>

#include "platform/kernel/clock.h"

namespace tvb::testing {

// Passing kUnlimited as `frames` makes AcquireFrame skip the countdown, so the pin never runs out
// of buffers.
RecordingFramePin::RecordingFramePin(PinKind kind, std::uint32_t frame_bytes, std::size_t frames)
    : kind_(kind), frame_bytes_(frame_bytes), remaining_(frames) {}

// Returns nullptr once the `frames` budget is spent. Each buffer lives in its own heap Slot, so
// the FrameBuffer pointer handed out stays valid while later slots are pushed, until CompleteFrame
// or FlushFrames drops it.
FrameBuffer* RecordingFramePin::AcquireFrame() {
  std::lock_guard guard(mutex_);
  if (remaining_ == 0) return nullptr;
  if (remaining_ != kUnlimited) --remaining_;
  ++acquired_;
  auto slot = std::make_unique<Slot>();
  // Filled with one fixed byte, so any byte the engine never writes shows up unchanged in the
  // recorded copy.
  slot->storage.assign(frame_bytes_, 0xEE);
  slot->frame.Data = slot->storage.data();
  slot->frame.FrameExtent = frame_bytes_;
  slot->frame.OffsetOutData = slot->storage.data();
  slot->frame.OffsetOutCount = frame_bytes_;
  outstanding_.push_back(std::move(slot));
  return &outstanding_.back()->frame;
}

// Completes the oldest outstanding buffer, first in, first out. With nothing outstanding, for
// example after FlushFrames, it records nothing and leaves the event unset.
void RecordingFramePin::CompleteFrame(std::uint32_t flags) {
  {
    std::lock_guard guard(mutex_);
    if (outstanding_.empty()) return;
    const Slot& slot = *outstanding_.front();
    // The clamp keeps the copy inside storage, while data_used still keeps the raw value. For
    // example, DataUsed 2000 with frame_bytes_ 1440 copies 1440 bytes and records 2000.
    const std::uint32_t used = std::min(slot.frame.DataUsed, frame_bytes_);
    completed_.push_back(
        {std::vector<std::uint8_t>(slot.storage.begin(), slot.storage.begin() + used),
         slot.frame.DataUsed, flags});
    outstanding_.pop_front();
  }
  // Set after the lock is released, so a waiter it wakes can take the mutex straight away.
  changed_.Set();
}

void RecordingFramePin::FlushFrames() {
  std::lock_guard guard(mutex_);
  outstanding_.clear();
}

std::vector<RecordingFramePin::Completed> RecordingFramePin::Frames() const {
  std::lock_guard guard(mutex_);
  return completed_;
}

std::vector<std::uint8_t> RecordingFramePin::Bytes() const {
  std::lock_guard guard(mutex_);
  std::vector<std::uint8_t> bytes;
  for (const Completed& frame : completed_) {
    bytes.insert(bytes.end(), frame.bytes.begin(), frame.bytes.end());
  }
  return bytes;
}

std::size_t RecordingFramePin::Acquired() const {
  std::lock_guard guard(mutex_);
  return acquired_;
}

bool RecordingFramePin::WaitForFrames(std::size_t count) {
  constexpr std::int64_t kPatienceMs = 60000;
  // The deadline is in Clock ticks: 60000 ms times kTicksPerMs.
  const std::int64_t deadline = Clock::Now() + kPatienceMs * kTicksPerMs;
  for (;;) {
    // Cleared before the check: a completion after it sets the event again.
    changed_.Clear();
    {
      std::lock_guard guard(mutex_);
      if (completed_.size() >= count) return true;
    }
    // After a timeout, one last check under the lock still counts a completion that landed just
    // before the deadline.
    if (changed_.Wait(Timeout{deadline}) == STATUS_TIMEOUT) {
      std::lock_guard guard(mutex_);
      return completed_.size() >= count;
    }
  }
}

}  // namespace tvb::testing
