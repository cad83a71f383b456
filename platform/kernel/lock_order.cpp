// Lock-order checking: a fixed rank for the documented chain, plus the orders actually seen,
// so that two threads taking unranked locks in opposite orders are caught as well.
#include "platform/kernel/lock_order.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/diagnostics.h"

namespace tvb {
namespace {

// Position in the documented chain, outermost first; -1 for classes outside the chain.
int RankOf(LockClass lock_class) {
  // Classes of equal rank, such as DeviceMutex and EncoderMutex, are not ordered against each
  // other by rank; only the edges seen catch them taken in opposite orders.
  switch (lock_class) {
    case LockClass::kPowerMutex:
      return 0;
    case LockClass::kDeviceMutex:
    case LockClass::kEncoderMutex:
      return 1;
    case LockClass::kRegisterBlock:
    case LockClass::kI2cDevice:
      return 2;
    case LockClass::kI2cLock:
      return 3;
    case LockClass::kGpioPins:
      return 4;
    case LockClass::kControlChannel:
      return 5;
    case LockClass::kTransportLock:
      return 6;
    case LockClass::kSinkLock:
    case LockClass::kFrameworkDevice:
    case LockClass::kPnpRemoval:
    case LockClass::kEngineSpinLock:
    case LockClass::kPinProcess:
    case LockClass::kFilterControl:
    case LockClass::kStreamQueue:
    case LockClass::kOther:
      return -1;
  }
  return -1;
}

// One entry per acquisition, recursive re-entries included, so that each OnRelease has an entry to
// drop.
struct Held {
  LockClass lock_class;
  bool is_spin_lock;
};

// Per-thread stack in acquisition order, innermost last; it needs no lock, unlike the process-wide
// edge map.
thread_local std::vector<Held> held_locks;

std::mutex& EdgesMutex() {
  static std::mutex mutex;
  return mutex;
}

// (outer, inner) -> the stack of classes held when that order was first seen.
std::map<std::pair<LockClass, LockClass>, std::string>& Edges() {
  static std::map<std::pair<LockClass, LockClass>, std::string> edges;
  return edges;
}

// Holding PowerMutex and DeviceMutex while taking I2cLock gives "[PowerMutex -> DeviceMutex ->
// I2cLock]".
std::string StackText(const std::vector<Held>& stack, LockClass taking) {
  std::string text = "[";
  for (const Held& held : stack) {
    text += LockClassName(held.lock_class);
    text += " -> ";
  }
  return text + LockClassName(taking) + "]";
}

}  // namespace

const char* LockClassName(LockClass lock_class) {
  switch (lock_class) {
    case LockClass::kPowerMutex:
      return "PowerMutex";
    case LockClass::kDeviceMutex:
      return "DeviceMutex";
    case LockClass::kEncoderMutex:
      return "EncoderMutex";
    case LockClass::kRegisterBlock:
      return "RegisterBlockMutex";
    case LockClass::kI2cDevice:
      return "I2cDeviceMutex";
    case LockClass::kI2cLock:
      return "I2cLock";
    case LockClass::kGpioPins:
      return "GpioPinsMutex";
    case LockClass::kControlChannel:
      return "ControlChannelMutex";
    case LockClass::kTransportLock:
      return "TransportLock";
    case LockClass::kSinkLock:
      return "SinkLock";
    case LockClass::kFrameworkDevice:
      return "FrameworkDeviceMutex";
    case LockClass::kPnpRemoval:
      return "PnpRemovalMutex";
    case LockClass::kEngineSpinLock:
      return "EngineSpinLock";
    case LockClass::kPinProcess:
      return "PinProcessMutex";
    case LockClass::kFilterControl:
      return "FilterControlMutex";
    case LockClass::kStreamQueue:
      return "StreamQueueMutex";
    case LockClass::kOther:
      return "Other";
  }
  return "?";
}

// A recursive re-entry skips every check and records no edge but is still pushed, keeping the
// stack in step with unlock.
void LockOrder::OnAcquire(LockClass lock_class, bool is_spin_lock, bool recursive_reentry) {
  if (kChecksEnabled && !recursive_reentry) {
    // Built before EdgesMutex is taken; held_locks belongs to this thread alone.
    const std::string here = StackText(held_locks, lock_class);
    std::lock_guard guard(EdgesMutex());
    for (const Held& held : held_locks) {
      // Two locks of the same class are never checked against each other, and no edge from a class
      // to itself is kept.
      if (held.lock_class == lock_class) continue;
      // A mutex taken under a spin lock is reported and no edge is recorded for that pair, since
      // continue skips the try_emplace.
      if (held.is_spin_lock && !is_spin_lock) {
        Diagnostics::Report(ViolationKind::kLockOrder,
                            std::string("mutex ") + LockClassName(lock_class) +
                                " taken while holding spin lock " + LockClassName(held.lock_class) +
                                "; held: " + here);
        continue;
      }
      const int outer_rank = RankOf(held.lock_class);
      const int inner_rank = RankOf(lock_class);
      const auto reverse = Edges().find({lock_class, held.lock_class});
      // Both ranked and out of order: holding I2cLock (rank 3) while taking DeviceMutex (rank 1)
      // gives 3 > 1 and a report; a class of rank -1 always falls to the reverse-edge check.
      if (outer_rank >= 0 && inner_rank >= 0 && outer_rank > inner_rank) {
        Diagnostics::Report(ViolationKind::kLockOrder,
                            std::string(LockClassName(lock_class)) + " must be taken before " +
                                LockClassName(held.lock_class) + "; this thread: " + here +
                                (reverse != Edges().end() ? "; right order seen: " + reverse->second
                                                          : std::string()));
      } else if (reverse != Edges().end()) {
        // The reverse edge means some thread earlier took this class first and the held class
        // after it.
        Diagnostics::Report(
            ViolationKind::kLockOrder,
            std::string(LockClassName(held.lock_class)) + " and " + LockClassName(lock_class) +
                " taken in both orders; this thread: " + here + "; earlier: " + reverse->second);
      }
      // try_emplace keeps the first stack seen for the pair; the edge is recorded even when a
      // violation was just reported.
      Edges().try_emplace({held.lock_class, lock_class}, here);
    }
  }
  // Pushed in release builds too, so the stack stays balanced with OnRelease whatever
  // kChecksEnabled is.
  held_locks.push_back(Held{lock_class, is_spin_lock});
}

// A class not on the stack is ignored.
void LockOrder::OnRelease(LockClass lock_class) {
  // Locks need not be released in reverse order; drop the innermost entry of this class.
  for (auto it = held_locks.rbegin(); it != held_locks.rend(); ++it) {
    if (it->lock_class == lock_class) {
      // std::next(it).base() is the forward iterator of the element it points at, so the innermost
      // entry of the class is the one erased.
      held_locks.erase(std::next(it).base());
      return;
    }
  }
}

// Clears only the shared edges; each thread's held stack is left as it is.
void LockOrder::Reset() {
  std::lock_guard guard(EdgesMutex());
  Edges().clear();
}

}  // namespace tvb
