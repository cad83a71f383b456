// Kernel mutexes on top of the scheduler wait, reporting to the lock-order checker.
#include "platform/kernel/mutex.h"

#include <string>

#include "platform/kernel/clock.h"
#include "platform/kernel/diagnostics.h"
#include "platform/kernel/irql.h"

namespace tvb {

RecursiveMutex::RecursiveMutex(LockClass lock_class) : class_(lock_class) {}

void RecursiveMutex::lock() {
  const std::thread::id self = std::this_thread::get_id();
  Scheduler::Guard guard(Scheduler::Lock());
  if (depth_ > 0 && owner_ == self) {
    if (!recursive_) {
      // A kernel mutex taken twice by its owner would hang the thread; report it and go on as
      // if recursive so that the test reports instead of hanging.
      Diagnostics::Report(ViolationKind::kLockOrder, std::string(LockClassName(class_)) +
                                                         " taken again by the thread holding it");
    }
    LockOrder::OnAcquire(class_, false, true);
    ++depth_;
    return;
  }
  CheckMayBlock("acquire mutex");
  LockOrder::OnAcquire(class_, false, false);
  const std::function<bool()> free = [this] { return depth_ == 0; };
  Scheduler::WaitUntil(guard, free, std::nullopt);
  owner_ = self;
  depth_ = 1;
}

void RecursiveMutex::unlock() {
  Scheduler::Guard guard(Scheduler::Lock());
  LockOrder::OnRelease(class_);
  if (--depth_ > 0) return;
  owner_ = std::thread::id();
  Scheduler::Notify();
}

bool RecursiveMutex::HeldByCaller() const {
  Scheduler::Guard guard(Scheduler::Lock());
  return depth_ > 0 && owner_ == std::this_thread::get_id();
}

}  // namespace tvb
