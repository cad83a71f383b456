// A pin's queue of application buffers (the framework's standard transport): buffers arrive at
// the tail, the leading edge walks over them, clones keep them while the driver fills them,
// and finished buffers go back to the application in the order they came.
//
// Locking: one mutex guards the buffers and every pointer's position; it is the innermost lock
// (taken by engine threads under their sink lock and by state changes under the filter control
// mutex) and is never held across a driver callback. A locked leading edge keeps its buffer
// from being cancelled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

#include "platform/kernel/mutex.h"
#include "platform/kernel/nt_status.h"
#include "platform/kernel/pool.h"
#include "platform/ks/completion_queue.h"
#include "platform/ks/stream_buffer.h"
#include "platform/ks/stream_pointer.h"

namespace tvb::ks {

class Pin;

// Clones are pool memory under this tag, so that a failed clone can be injected.
inline constexpr std::uint32_t kStreamPointerTag = PoolTag("KSsp");

class StreamQueue {
 public:
  // `output`: the pin delivers data (the driver fills the buffers' FrameExtent bytes).
  StreamQueue(Pin& pin, bool output, std::shared_ptr<CompletionQueue> completions);
  StreamQueue(const StreamQueue&) = delete;
  StreamQueue& operator=(const StreamQueue&) = delete;
  ~StreamQueue();

  Pin& pin() const { return pin_; }

  // Buffers are taken from when the pin leaves the stop state until it returns to it.
  void Accept();
  // Takes the buffer (and leaves `buffer` empty) or returns STATUS_INVALID_DEVICE_STATE while
  // stopped, STATUS_INVALID_PARAMETER for a header shorter than 56 bytes, whose Size is not its
  // length, whose FrameExtent exceeds the data or (input pins) whose DataUsed exceeds it.
  NTSTATUS Submit(StreamBuffer& buffer);
  // Stop: nothing more is taken, and every queued buffer that no clone holds (nor a locked
  // leading edge) is cancelled.
  void CancelQueued();
  // Close: every clone is deleted and every buffer not yet back is cancelled; the
  // application's completion queue closes.
  void Close();

  StreamPointer* GetLeadingEdge(StreamPointerState state);
  StreamPointer* GetFirstClone() const;
  // For the process loop: whether a buffer waits at the leading edge, and how often the edge
  // has moved.
  bool HasData() const;
  std::uint64_t advances() const;

 private:
  friend class StreamPointer;
  using Frames = std::list<QueuedFrame>;

  NTSTATUS Clone(StreamPointer& source, std::size_t context_size, StreamPointer** clone);
  NTSTATUS Lock(StreamPointer& pointer);
  void Unlock(StreamPointer& pointer);
  NTSTATUS Advance(StreamPointer& pointer);
  void Delete(StreamPointer& pointer);
  StreamPointer* NextClone(const StreamPointer& pointer) const;

  // Moves the leading edge to the first buffer from `from` on that is not cancelled.
  void MoveEdgeLocked(Frames::iterator from);
  // Hands the finished buffers at the head of the queue back, in order.
  void DeliverLocked();

  Pin& pin_;
  const bool output_;
  std::shared_ptr<CompletionQueue> completions_;
  mutable Mutex lock_{LockClass::kStreamQueue};
  bool accepting_ = false;
  Frames frames_;
  Frames::iterator edge_position_;
  StreamPointer edge_;
  std::list<Pool::Ptr<StreamPointer>> clones_;  // oldest first
  std::uint64_t advances_ = 0;
};

}  // namespace tvb::ks
