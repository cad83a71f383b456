// Stream pointers: their views of a buffer; the queue does the moving.
#include "platform/ks/stream_pointer.h"

#include "platform/kernel/pool.h"
#include "platform/ks/stream_queue.h"

namespace tvb::ks {

StreamPointer::~StreamPointer() {
  // Only a context that the pointer allocated itself goes back to the pool.
  if (owned_context_ != nullptr) Pool::Free(owned_context_);
}

Pin& StreamPointer::pin() const {
  return queue_.pin();
}

StreamHeader StreamPointer::header() const {
  // A detached pointer gets an empty header view, so nothing may read its fields.
  return StreamHeader(frame_ != nullptr ? std::span<std::uint8_t>(frame_->buffer.header)
                                        : std::span<std::uint8_t>());
}

std::span<std::uint8_t> StreamPointer::data() const {
  if (frame_ == nullptr) return {};
  // The data is cut to FrameExtent, which must not exceed the buffer's size. For example, a
  // 4096-byte buffer with FrameExtent 3000 gives 3000 bytes.
  return std::span<std::uint8_t>(frame_->buffer.data).first(header().FrameExtent());
}

void StreamPointer::Attach(QueuedFrame* frame, bool output) {
  frame_ = frame;
  // Both offsets are cleared on every attach, so only the side chosen below describes the new
  // frame.
  offset_in_ = {};
  offset_out_ = {};
  if (frame == nullptr) return;
  const std::span<std::uint8_t> bytes = data();
  // An output pointer gets the whole FrameExtent to fill, while an input pointer gets only
  // DataUsed to read. For example, an input frame with DataUsed 1000 gives offset_in_ 1000 bytes,
  // and both counts start at 1000.
  const std::uint32_t count = output ? header().FrameExtent() : header().DataUsed();
  (output ? offset_out_ : offset_in_) = StreamPointerOffset{bytes.data(), count, count};
}

NTSTATUS StreamPointer::Clone(std::size_t context_size, StreamPointer** clone) {
  return queue_.Clone(*this, context_size, clone);
}

NTSTATUS StreamPointer::Lock() {
  return queue_.Lock(*this);
}

void StreamPointer::Unlock() {
  queue_.Unlock(*this);
}

NTSTATUS StreamPointer::Advance() {
  return queue_.Advance(*this);
}

void StreamPointer::Delete() {
  queue_.Delete(*this);
}

StreamPointer* StreamPointer::GetNextClone() const {
  return queue_.NextClone(*this);
}

}  // namespace tvb::ks
