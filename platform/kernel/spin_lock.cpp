// Spin locks: dispatch level while held.
#include "platform/kernel/spin_lock.h"

#include <thread>

namespace tvb {

void SpinLock::lock() {
  LockOrder::OnAcquire(class_, true, false);
  while (flag_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  raised_.emplace(Irql::kDispatch);
}

void SpinLock::unlock() {
  raised_.reset();
  flag_.clear(std::memory_order_release);
  LockOrder::OnRelease(class_);
}

}  // namespace tvb
