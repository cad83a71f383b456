// Real and virtual time, and the one wait behind every blocking primitive.
#include "platform/kernel/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/diagnostics.h"
#include "platform/kernel/irql.h"

namespace tvb {
namespace {

using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, kTicksPerSecond>>;

// A thread waiting in virtual time. Each has its own condition variable and is woken only when
// its condition holds, its deadline has come or a participant left: with one shared variable,
// every event of every board in the process woke every waiting thread, and the stream workers'
// CPU grew with the number of boards.
struct Waiter {
  const std::function<bool()>* ready;
  std::optional<std::int64_t> deadline;
  std::condition_variable wake;
};

struct SchedulerState {
  std::mutex mutex;
  std::condition_variable changed;  // the waits in real time
  std::atomic<Clock::Mode> mode{Clock::Mode::kReal};
  std::atomic<std::int64_t> virtual_now{0};
  std::chrono::steady_clock::time_point real_start = std::chrono::steady_clock::now();
  int participants = 0;
  std::uint64_t generation = 0;  // counts changes, for the deadlock watch
  std::vector<Waiter*> waiters;

  std::mutex observers_mutex;
  std::map<int, Clock::SleepObserver> observers;
  int next_observer = 1;
};

SchedulerState& State() {
  static SchedulerState state;
  return state;
}

// Counts the thread while it lives; threads started through SystemThread are counted by
// their creator before they run, so that time cannot move past their first steps.
struct Participation {
  bool active = false;
  ~Participation() {
    if (active) Scheduler::LeaveParticipation();
  }
};
thread_local Participation participation;

void EnsureParticipant() {
  if (participation.active) return;
  participation.active = true;
  ++State().participants;
  ++State().generation;
}

enum class Idle { kNo, kAdvanced, kStuck };

// With the lock held: when every thread taking part waits and none can go on, virtual time
// jumps to the earliest deadline. Without any deadline nothing taking part can move; a thread
// that does not take part (it never waited) may still set an event, so that is not yet an error.
Idle AdvanceIfIdle(SchedulerState& state) {
  if (static_cast<int>(state.waiters.size()) < state.participants) return Idle::kNo;
  const std::int64_t now = state.virtual_now.load();
  std::optional<std::int64_t> earliest;
  for (const Waiter* waiter : state.waiters) {
    if ((*waiter->ready)()) return Idle::kNo;
    if (!waiter->deadline) continue;
    if (*waiter->deadline <= now) return Idle::kNo;
    earliest = std::min(earliest.value_or(*waiter->deadline), *waiter->deadline);
  }
  if (!earliest) return Idle::kStuck;
  state.virtual_now.store(*earliest);
  ++state.generation;
  for (Waiter* waiter : state.waiters) {
    if (waiter->deadline && *waiter->deadline <= *earliest) waiter->wake.notify_one();
  }
  return Idle::kAdvanced;
}

// Real time after which a virtual-time standstill with nothing changing is a deadlock.
constexpr auto kDeadlockGrace = std::chrono::seconds(20);

bool WaitVirtual(SchedulerState& state, Scheduler::Guard& guard, const std::function<bool()>& ready,
                 std::optional<std::int64_t> deadline) {
  Waiter waiter{&ready, deadline, {}};
  state.waiters.push_back(&waiter);
  bool result = false;
  for (;;) {
    if (ready()) {
      result = true;
      break;
    }
    if (deadline && state.virtual_now.load() >= *deadline) break;
    if (AdvanceIfIdle(state) == Idle::kStuck) {
      const std::uint64_t generation = state.generation;
      if (waiter.wake.wait_for(guard, kDeadlockGrace) == std::cv_status::timeout &&
          generation == state.generation && AdvanceIfIdle(state) == Idle::kStuck) {
        Diagnostics::Report(ViolationKind::kVirtualDeadlock,
                            std::to_string(state.participants) +
                                " thread(s) wait without a time-out and nothing wakes them");
        std::abort();
      }
      continue;
    }
    if (ready() || (deadline && state.virtual_now.load() >= *deadline)) continue;
    waiter.wake.wait(guard);
  }
  state.waiters.erase(std::find(state.waiters.begin(), state.waiters.end(), &waiter));
  return result;
}

bool WaitReal(SchedulerState& state, Scheduler::Guard& guard, const std::function<bool()>& ready,
              std::optional<std::int64_t> deadline) {
  if (!deadline) {
    state.changed.wait(guard, ready);
    return true;
  }
  return state.changed.wait_until(guard, state.real_start + Ticks(*deadline), ready);
}

}  // namespace

void Clock::SetMode(Mode mode) {
  SchedulerState& state = State();
  std::lock_guard guard(state.mutex);
  state.mode.store(mode);
  state.virtual_now.store(0);
  state.real_start = std::chrono::steady_clock::now();
}

Clock::Mode Clock::GetMode() {
  return State().mode.load();
}

std::int64_t Clock::Now() {
  SchedulerState& state = State();
  if (state.mode.load() == Mode::kVirtual) return state.virtual_now.load();
  return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now() - state.real_start)
      .count();
}

void Clock::Delay(Timeout interval) {
  CheckMayBlock("sleep");
  const std::int64_t deadline = Scheduler::DeadlineOf(interval);
  const std::int64_t duration = std::max<std::int64_t>(0, deadline - Now());
  {
    SchedulerState& state = State();
    std::lock_guard guard(state.observers_mutex);
    for (const auto& [id, observer] : state.observers) observer(duration);
  }
  Scheduler::Guard guard(Scheduler::Lock());
  static const std::function<bool()> never = [] { return false; };
  Scheduler::WaitUntil(guard, never, deadline);
}

void Clock::StallMicroseconds(std::uint32_t us) {
  const std::int64_t deadline = Now() + static_cast<std::int64_t>(us) * 10;
  if (GetMode() == Mode::kReal) {
    while (Now() < deadline) std::this_thread::yield();
    return;
  }
  Scheduler::Guard guard(Scheduler::Lock());
  static const std::function<bool()> never = [] { return false; };
  Scheduler::WaitUntil(guard, never, deadline);
}

int Clock::AddSleepObserver(SleepObserver observer) {
  SchedulerState& state = State();
  std::lock_guard guard(state.observers_mutex);
  const int id = state.next_observer++;
  state.observers.emplace(id, std::move(observer));
  return id;
}

void Clock::RemoveSleepObserver(int id) {
  SchedulerState& state = State();
  std::lock_guard guard(state.observers_mutex);
  state.observers.erase(id);
}

std::mutex& Scheduler::Lock() {
  return State().mutex;
}

bool Scheduler::WaitUntil(Guard& guard, const std::function<bool()>& ready,
                          std::optional<std::int64_t> deadline) {
  SchedulerState& state = State();
  EnsureParticipant();
  if (state.mode.load() == Clock::Mode::kVirtual) return WaitVirtual(state, guard, ready, deadline);
  return WaitReal(state, guard, ready, deadline);
}

void Scheduler::Notify() {
  SchedulerState& state = State();
  state.changed.notify_all();
  for (Waiter* waiter : state.waiters) {
    if ((*waiter->ready)()) waiter->wake.notify_one();
  }
}

void Scheduler::AddParticipant() {
  std::lock_guard guard(State().mutex);
  EnsureParticipant();
  ++State().participants;
}

void Scheduler::AdoptParticipation() {
  participation.active = true;
}

void Scheduler::LeaveParticipation() {
  SchedulerState& state = State();
  std::lock_guard guard(state.mutex);
  if (!participation.active) return;
  participation.active = false;
  --state.participants;
  // The waiters may now be all there is: let them re-check.
  ++state.generation;
  state.changed.notify_all();
  for (Waiter* waiter : state.waiters) waiter->wake.notify_one();
}

std::int64_t Scheduler::DeadlineOf(Timeout timeout) {
  return timeout.value < 0 ? Clock::Now() - timeout.value : timeout.value;
}

}  // namespace tvb
