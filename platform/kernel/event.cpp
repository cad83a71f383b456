// Kernel events on top of the scheduler wait.
#include "platform/kernel/event.h"

#include "platform/kernel/irql.h"

namespace tvb {

// The event starts in the state given by signalled; no waiter can exist yet, so no Notify is
// needed here.
Event::Event(Type type, bool signalled) : type_(type), signalled_(signalled) {}

void Event::Set() {
  // The state changes under the scheduler lock, and Notify wakes waiters so that their ready check
  // runs again and sees the new value.
  Scheduler::Guard guard(Scheduler::Lock());
  signalled_ = true;
  Scheduler::Notify();
}

void Event::Clear() {
  Scheduler::Guard guard(Scheduler::Lock());
  signalled_ = false;
}

bool Event::IsSet() const {
  Scheduler::Guard guard(Scheduler::Lock());
  return signalled_;
}

NTSTATUS Event::Wait(std::optional<Timeout> timeout) {
  // A time-out of value 0 never waits, so it skips CheckMayBlock and may be called above passive
  // level.
  const bool poll = timeout && timeout->value == 0;
  if (!poll) CheckMayBlock("wait for event");
  Scheduler::Guard guard(Scheduler::Lock());
  // Poll on an unset event: returns at once without entering the scheduler wait.
  if (poll && !signalled_) return STATUS_TIMEOUT;
  std::optional<std::int64_t> deadline;
  if (timeout) deadline = Scheduler::DeadlineOf(*timeout);
  const std::function<bool()> ready = [this] { return signalled_; };
  if (!Scheduler::WaitUntil(guard, ready, deadline)) return STATUS_TIMEOUT;
  // A synchronization event clears itself while the lock is still held, so a later ready check by
  // another woken waiter finds false and that waiter keeps waiting.
  if (type_ == Type::kSynchronization) signalled_ = false;
  return STATUS_SUCCESS;
}

}  // namespace tvb
