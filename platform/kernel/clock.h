// The system clock and the scheduler of every blocking primitive.
//
// Real-time mode runs on the host's steady clock. Virtual mode is for the virtual board and
// the tests: time only moves when every thread taking part is blocked in a primitive of this
// layer (a sleep, an event, a mutex, a thread wait); it then jumps to the earliest deadline.
// A ten-second time-out costs no real time and the outcome does not depend on host speed.
// Threads take part from their first blocking call, or from their creation when they are
// started through SystemThread, and stop taking part when they end.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace tvb {

// Times are in 100-nanosecond units, as the kernel counts them.
inline constexpr std::int64_t kTicksPerMs = 10'000;
inline constexpr std::int64_t kTicksPerSecond = 10'000'000;

// A kernel-style time-out: negative is relative to now, zero or positive is an absolute time.
struct Timeout {
  std::int64_t value;
  static Timeout RelativeMs(std::int64_t ms) { return Timeout{-ms * kTicksPerMs}; }
};

class Clock {
 public:
  enum class Mode { kReal, kVirtual };

  // Selects the mode; switching to virtual sets the time to 0. Only while no thread waits.
  static void SetMode(Mode mode);
  static Mode GetMode();
  // Time since the clock started, 100-ns units (the kernel's interrupt time).
  static std::int64_t Now();

  // Blocks the calling thread for a relative (negative) or absolute interval, as
  // KeDelayExecutionThread does. Observers see every such sleep.
  static void Delay(Timeout interval);
  // A processor busy-wait (KeStallExecutionProcessor): no blocking, allowed at any level.
  // Virtual time moves forward by the stall when this thread is the only one taking part.
  static void StallMicroseconds(std::uint32_t us);

  // Observers of sleeps (duration in 100-ns units), for request traces.
  using SleepObserver = std::function<void(std::int64_t duration)>;
  static int AddSleepObserver(SleepObserver observer);
  static void RemoveSleepObserver(int id);
};

// The one lock behind every blocking primitive, and the wait that counts idle threads.
// Primitives keep their state under Scheduler::Lock() and wake waiters with Scheduler::Notify().
class Scheduler {
 public:
  using Guard = std::unique_lock<std::mutex>;

  static std::mutex& Lock();
  // Waits, with the scheduler lock held in `guard`, until `ready()` is true or the absolute
  // deadline passes. Returns ready(). `ready` is evaluated under the lock.
  static bool WaitUntil(Guard& guard, const std::function<bool()>& ready,
                        std::optional<std::int64_t> deadline);
  // Wakes every waiter to re-check its condition; call with the lock held.
  static void Notify();
  // A thread about to be started counts as running from now on; the started thread calls
  // LeaveParticipation when it ends. The creating thread takes part from here on as well:
  // otherwise, until its own first wait, the new thread alone could look idle and move time.
  static void AddParticipant();
  // Called first thing by such a started thread: it is counted already.
  static void AdoptParticipation();
  static void LeaveParticipation();
  // Absolute deadline for a kernel-style time-out.
  static std::int64_t DeadlineOf(Timeout timeout);
};

}  // namespace tvb
