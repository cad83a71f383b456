// The bus thread and the cancel-safe queue of waiting requests.
#include "sim/bus_scheduler.h"

#include <set>
#include <utility>
#include <vector>

#include "platform/kernel/clock.h"

namespace tvb::sim {

BusScheduler::BusScheduler() {
  thread_.emplace([this] { Run(); });
}

BusScheduler::~BusScheduler() {
  Stop();
}

void BusScheduler::Stop() {
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
  }
  wake_.Set();
  thread_.reset();
}

void BusScheduler::Submit(Work work) {
  std::uint64_t sequence;
  {
    std::lock_guard guard(mutex_);
    sequence = next_sequence_++;
  }
  Enqueue(sequence, std::move(work));
}

void BusScheduler::Enqueue(std::uint64_t sequence, Work work, bool was_running) {
  usbstack::Irp* irp = work.irp;
  bool cancelled_before = false;
  std::optional<NTSTATUS> completed;
  {
    std::lock_guard guard(mutex_);
    if (was_running) {
      const auto it = running_.find(sequence);
      completed = it->second.completed;
      running_.erase(it);
    }
    if (!completed) {
      waiting_.emplace(sequence, std::move(work));
      irp->SetCancelRoutine([this, sequence](usbstack::Irp&) { Cancel(sequence); });
      // Cancelled before the routine was in place: take it back and complete here. When the
      // routine is gone already, a Cancel is running it and will find the request.
      cancelled_before = irp->cancelled() && irp->SetCancelRoutine(nullptr);
    }
  }
  wake_.Set();
  // Aborted, or the device went away, while its step ran: it does not wait again.
  if (completed) {
    Finish(work, *completed);
  } else if (cancelled_before) {
    Cancel(sequence);
  }
}

void BusScheduler::Cancel(std::uint64_t sequence) {
  Work work;
  {
    std::lock_guard guard(mutex_);
    const auto it = waiting_.find(sequence);
    if (it == waiting_.end()) return;
    work = std::move(it->second);
    waiting_.erase(it);
  }
  // The next request of the endpoint may run now.
  wake_.Set();
  Finish(work, STATUS_CANCELLED);
}

std::size_t BusScheduler::CompleteEndpoint(std::optional<std::uint8_t> endpoint, NTSTATUS status) {
  std::vector<Work> taken;
  std::size_t during_step = 0;
  {
    std::lock_guard guard(mutex_);
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      // A request whose cancel routine is already running belongs to that routine.
      if ((endpoint && it->second.endpoint != *endpoint) ||
          !it->second.irp->SetCancelRoutine(nullptr)) {
        ++it;
        continue;
      }
      taken.push_back(std::move(it->second));
      it = waiting_.erase(it);
    }
    for (auto& [sequence, running] : running_) {
      if (endpoint && running.endpoint != *endpoint) continue;
      if (!running.completed) running.completed = status;
      ++during_step;
    }
  }
  wake_.Set();
  for (Work& work : taken) Finish(work, status);
  return taken.size() + during_step;
}

std::size_t BusScheduler::Pending() const {
  std::lock_guard guard(mutex_);
  return waiting_.size() + running_.size();
}

void BusScheduler::Finish(Work& work, NTSTATUS status) {
  if (work.finish) work.finish(status);
  work.irp->Complete(status);
}

std::vector<std::pair<std::uint64_t, BusScheduler::Work>> BusScheduler::TakeDue(
    std::optional<std::int64_t>& next) {
  std::vector<std::pair<std::uint64_t, Work>> due;
  std::set<std::uint8_t> endpoints_seen;
  const std::int64_t now = Clock::Now();
  std::lock_guard guard(mutex_);
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    Work& work = it->second;
    // Only the oldest request of an endpoint may run.
    const bool first_of_endpoint = endpoints_seen.insert(work.endpoint).second;
    if (!first_of_endpoint || !work.due) {
      ++it;
      continue;
    }
    if (*work.due > now) {
      next = next ? std::min(*next, *work.due) : *work.due;
      ++it;
      continue;
    }
    if (!work.irp->SetCancelRoutine(nullptr)) {
      ++it;  // being cancelled: its routine is about to take it
      continue;
    }
    due.emplace_back(it->first, std::move(work));
    it = waiting_.erase(it);
  }
  for (const auto& [sequence, work] : due) running_.emplace(sequence, Running{work.endpoint, {}});
  return due;
}

void BusScheduler::Run() {
  for (;;) {
    {
      std::lock_guard guard(mutex_);
      if (stopping_) return;
    }
    std::optional<std::int64_t> next;
    auto due = TakeDue(next);
    if (due.empty()) {
      wake_.Wait(next ? std::optional<Timeout>(Timeout{*next}) : std::nullopt);
      continue;
    }
    for (auto& [sequence, work] : due) {
      const Step step = work.step(Clock::Now());
      if (step.again_at) {
        work.due = step.again_at;
        Enqueue(sequence, std::move(work), true);
        continue;
      }
      {
        std::lock_guard guard(mutex_);
        running_.erase(sequence);
      }
      Finish(work, step.status);
    }
  }
}

}  // namespace tvb::sim
