// A sink that pours a byte stream into the buffers of one pin, back to back: each buffer is
// filled to its end and completed, the next one taken from the pin, and a buffer left
// partly filled at the end of a chunk is continued by the next chunk. The raw-audio and the
// transport-stream sinks are this, each with its own window of the buffer and its own
// completion flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

#include "platform/kernel/mutex.h"
#include "streaming/frame_buffer.h"
#include "streaming/frame_pin.h"

namespace tvb {

class BufferFillSink {
 public:
  // Which part of a buffer the sink fills.
  enum class Window {
    kHeader,     // the stream header's Data with FrameExtent bytes
    kOffsetOut,  // the stream pointer's OffsetOut: Count bytes at its Data
  };

  // Holds the sink's lock across the chunks of one USB transfer, so that the lock is taken
  // once per transfer rather than once per packet; attach and detach wait for it.
  class Batch {
   public:
    explicit Batch(BufferFillSink& sink) : sink_(sink), guard_(sink.lock_) {}
    void Deliver(std::span<const std::uint8_t> chunk) { sink_.DeliverHeld(chunk); }

   private:
    BufferFillSink& sink_;
    std::lock_guard<Mutex> guard_;
  };

  BufferFillSink(const BufferFillSink&) = delete;
  BufferFillSink& operator=(const BufferFillSink&) = delete;

  // Attach and detach forget a partly filled buffer.
  void AttachPin(FramePin* pin);
  void DetachPin();
  // Forgets a partly filled buffer and keeps the pin.
  void Reset();
  // One chunk, under the lock. Without a pin, or without a free buffer, bytes are dropped.
  void Deliver(std::span<const std::uint8_t> chunk);

  FramePin* pin() const { return pin_; }

 protected:
  BufferFillSink(Window window, std::uint32_t complete_flags)
      : window_(window), complete_flags_(complete_flags) {}
  ~BufferFillSink() = default;

 private:
  void DeliverHeld(std::span<const std::uint8_t> chunk);
  std::span<std::uint8_t> SpaceOf(FrameBuffer& frame) const;

  const Window window_;
  const std::uint32_t complete_flags_;
  FramePin* pin_ = nullptr;
  Mutex lock_{LockClass::kSinkLock};
  FrameBuffer* partial_ = nullptr;
  std::uint32_t position_ = 0;
};

}  // namespace tvb
