// Kernel mutexes with a lock class for the order checker. Mutex may be taken once by a
// thread; RecursiveMutex may be taken again by its owner (each take needs a release).
// Both satisfy BasicLockable, so std::lock_guard and std::unique_lock work on them.
#pragma once

#include <thread>

#include "platform/kernel/lock_order.h"

namespace tvb {

class RecursiveMutex {
 public:
  explicit RecursiveMutex(LockClass lock_class);
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;

  void lock();
  void unlock();
  bool HeldByCaller() const;
  LockClass lock_class() const { return class_; }

 protected:
  bool recursive_ = true;

 private:
  LockClass class_;
  std::thread::id owner_;
  int depth_ = 0;
};

class Mutex : public RecursiveMutex {
 public:
  // Taking a Mutex again from its owner is a bug the checker reports (a kernel would hang).
  explicit Mutex(LockClass lock_class) : RecursiveMutex(lock_class) { recursive_ = false; }
};

}  // namespace tvb
