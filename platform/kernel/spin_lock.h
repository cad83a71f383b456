// A spin lock: raises the caller to dispatch level while held, never blocks in the scheduler.
#pragma once

#include <atomic>
#include <optional>

#include "platform/kernel/irql.h"
#include "platform/kernel/lock_order.h"

namespace tvb {

class SpinLock {
 public:
  explicit SpinLock(LockClass lock_class = LockClass::kEngineSpinLock) : class_(lock_class) {}
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

  void lock();
  void unlock();

 private:
  LockClass class_;
  std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
  std::optional<IrqlScope> raised_;
};

}  // namespace tvb
