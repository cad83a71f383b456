// Back-to-back filling of a pin's buffers from a byte stream.
#include "streaming/buffer_fill_sink.h"

#include <algorithm>
#include <cstring>

namespace tvb {

void BufferFillSink::AttachPin(FramePin* pin) {
  std::lock_guard guard(lock_);
  // The partly filled buffer is forgotten, not completed, so bytes meant for the old pin never run
  // on into a buffer of the new one.
  partial_ = nullptr;
  position_ = 0;
  pin_ = pin;
}

void BufferFillSink::DetachPin() {
  std::lock_guard guard(lock_);
  partial_ = nullptr;
  position_ = 0;
  pin_ = nullptr;
}

void BufferFillSink::Reset() {
  std::lock_guard guard(lock_);
  partial_ = nullptr;
  position_ = 0;
}

void BufferFillSink::Deliver(std::span<const std::uint8_t> chunk) {
  std::lock_guard guard(lock_);
  DeliverHeld(chunk);
}

std::span<std::uint8_t> BufferFillSink::SpaceOf(FrameBuffer& frame) const {
  if (window_ == Window::kHeader) return {frame.Data, frame.FrameExtent};
  return {frame.OffsetOutData, frame.OffsetOutCount};
}

void BufferFillSink::DeliverHeld(std::span<const std::uint8_t> chunk) {
  while (!chunk.empty() && pin_ != nullptr) {
    if (partial_ == nullptr) {
      partial_ = pin_->AcquireFrame();
      position_ = 0;
      if (partial_ == nullptr) return;  // no buffer queued: the rest is dropped
    }
    const std::span<std::uint8_t> space = SpaceOf(*partial_);
    // Clamping position_ to the window keeps room at 0, not a wrapped size, if the window is
    // smaller than what was already written; such a buffer is then completed at once.
    const std::size_t room = space.size() - std::min<std::size_t>(position_, space.size());
    const std::size_t take = std::min(chunk.size(), room);
    if (take != 0) std::memcpy(space.data() + position_, chunk.data(), take);
    position_ += static_cast<std::uint32_t>(take);
    chunk = chunk.subspan(take);
    // A chunk shorter than the room leaves the buffer partly filled for the next chunk; with room
    // 100 and a chunk of exactly 100 bytes, take equals room and the buffer completes here.
    if (take < room) return;
    partial_->DataUsed = static_cast<std::uint32_t>(space.size());
    pin_->CompleteFrame(complete_flags_);
    partial_ = nullptr;
    position_ = 0;
  }
}

}  // namespace tvb
