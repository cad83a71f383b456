// Buffers that a pin has finished with, on their way back to the application, in the order the
// application queued them. Shared by the pin and the application's handle, so that a reader
// may wait without holding the pin (or its device) while the pin closes.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include "platform/kernel/clock.h"
#include "platform/kernel/nt_status.h"
#include "platform/ks/stream_buffer.h"

namespace tvb::ks {

class CompletionQueue {
 public:
  CompletionQueue() = default;
  CompletionQueue(const CompletionQueue&) = delete;
  CompletionQueue& operator=(const CompletionQueue&) = delete;

  void Push(StreamBuffer buffer);
  // The pin is gone: readers get what is left, then STATUS_NO_SUCH_DEVICE.
  void Close();

  // The oldest finished buffer. STATUS_TIMEOUT when none came within the time-out (no time-out
  // waits for ever; a zero one only looks), STATUS_NO_SUCH_DEVICE when the pin closed and
  // nothing is left.
  NTSTATUS Pop(std::optional<Timeout> timeout, StreamBuffer* buffer);
  std::size_t size() const;

 private:
  // Guarded by the scheduler lock, on which readers wait.
  std::deque<StreamBuffer> buffers_;
  bool closed_ = false;
};

}  // namespace tvb::ks
