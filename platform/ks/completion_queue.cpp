// The completion queue on the scheduler's wait, so that readers take part in virtual time.
#include "platform/ks/completion_queue.h"

#include <functional>
#include <utility>

#include "platform/kernel/irql.h"

namespace tvb::ks {

void CompletionQueue::Push(StreamBuffer buffer) {
  // Push and Close both take the scheduler lock and then notify, so a reader blocked in WaitUntil
  // rechecks its ready predicate.
  Scheduler::Guard guard(Scheduler::Lock());
  buffers_.push_back(std::move(buffer));
  Scheduler::Notify();
}

void CompletionQueue::Close() {
  Scheduler::Guard guard(Scheduler::Lock());
  closed_ = true;
  Scheduler::Notify();
}

NTSTATUS CompletionQueue::Pop(std::optional<Timeout> timeout, StreamBuffer* buffer) {
  // Only a blocking wait goes through CheckMayBlock; a zero time-out just looks and returns at
  // once.
  const bool poll = timeout && timeout->value == 0;
  if (!poll) CheckMayBlock("wait for a completed buffer");
  Scheduler::Guard guard(Scheduler::Lock());
  const std::function<bool()> ready = [this] { return !buffers_.empty() || closed_; };
  if (!ready()) {
    if (poll) return STATUS_TIMEOUT;
    std::optional<std::int64_t> deadline;
    // No time-out leaves the deadline empty, so the wait lasts until a push or a close.
    if (timeout) deadline = Scheduler::DeadlineOf(*timeout);
    if (!Scheduler::WaitUntil(guard, ready, deadline)) return STATUS_TIMEOUT;
  }
  // The wait can end because of Close with buffers still queued; those are handed out first, one
  // per call, before this status appears.
  if (buffers_.empty()) return STATUS_NO_SUCH_DEVICE;
  *buffer = std::move(buffers_.front());
  buffers_.pop_front();
  return STATUS_SUCCESS;
}

std::size_t CompletionQueue::size() const {
  Scheduler::Guard guard(Scheduler::Lock());
  return buffers_.size();
}

}  // namespace tvb::ks
