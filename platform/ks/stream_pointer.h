// A stream pointer (KSSTREAM_POINTER) into a pin's buffer queue: the leading edge, where new
// buffers arrive, or a clone of it that keeps one buffer while the driver fills it. A buffer
// goes back to the application once the leading edge has passed it and no clone holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/kernel/nt_status.h"
#include "platform/ks/stream_buffer.h"
#include "platform/ks/stream_header.h"

namespace tvb::ks {

class Pin;
class StreamQueue;

// A buffer in a pin's queue.
struct QueuedFrame {
  StreamBuffer buffer;
  int clones = 0;          // clones pointing at it
  bool passed = false;     // the leading edge has moved past it
  bool cancelled = false;  // the pin stopped before the leading edge reached it
};

// KSSTREAM_POINTER_OFFSET: where the driver reads (input pins) or writes (output pins).
struct StreamPointerOffset {
  std::uint8_t* data = nullptr;
  std::uint32_t count = 0;
  std::uint32_t remaining = 0;
};

enum class StreamPointerState { kUnlocked, kLocked };

class StreamPointer {
 public:
  StreamPointer(StreamQueue& queue, bool leading_edge)
      : queue_(queue), leading_edge_(leading_edge) {}
  StreamPointer(const StreamPointer&) = delete;
  StreamPointer& operator=(const StreamPointer&) = delete;
  ~StreamPointer();

  Pin& pin() const;
  bool is_leading_edge() const { return leading_edge_; }
  bool locked() const { return locked_; }
  // The buffer's stream header and data; valid while the pointer is locked or is a clone.
  StreamHeader header() const;
  std::span<std::uint8_t> data() const;
  // Output pins: offset_out covers FrameExtent bytes; input pins: offset_in covers DataUsed.
  StreamPointerOffset& offset_in() { return offset_in_; }
  StreamPointerOffset& offset_out() { return offset_out_; }
  // The clone's context: zeroed memory of the size asked for at cloning (none: null); the
  // driver may point it elsewhere.
  void* context() const { return context_; }
  void set_context(void* context) { context_ = context; }

  // KsStreamPointerClone: a clone on the same buffer, locked when this pointer is. Pool memory
  // (STATUS_INSUFFICIENT_RESOURCES when it fails); STATUS_DEVICE_NOT_READY without a buffer.
  NTSTATUS Clone(std::size_t context_size, StreamPointer** clone);
  // KsStreamPointerLock: STATUS_DEVICE_NOT_READY without a buffer.
  NTSTATUS Lock();
  // KsStreamPointerUnlock, without ejecting.
  void Unlock();
  // KsStreamPointerAdvance of the leading edge: past its buffer to the next one;
  // STATUS_DEVICE_NOT_READY when no further buffer is queued (the edge then waits, unlocked,
  // for the next). Clones stay on their buffer: STATUS_INVALID_DEVICE_REQUEST.
  NTSTATUS Advance();
  // KsStreamPointerDelete of a clone; its buffer may complete. Not for the leading edge.
  void Delete();
  // KsStreamPointerGetNextClone: the clone made after this one, or null.
  StreamPointer* GetNextClone() const;

 private:
  friend class StreamQueue;

  // Points at `frame` (or at nothing) and sets the offsets for the pin's data flow.
  void Attach(QueuedFrame* frame, bool output);

  StreamQueue& queue_;
  bool leading_edge_;
  QueuedFrame* frame_ = nullptr;
  bool locked_ = false;
  void* context_ = nullptr;
  void* owned_context_ = nullptr;
  StreamPointerOffset offset_in_{};
  StreamPointerOffset offset_out_{};
};

}  // namespace tvb::ks
