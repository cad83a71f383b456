// System threads that take part in virtual time from their creation.
#include "platform/kernel/system_thread.h"

#include <atomic>
#include <thread>

namespace tvb {

// Shared by the object and the thread's lambda, which holds its own reference, so the priority
// slot outlives the body even if the lambda runs on.
struct SystemThread::State {
  std::atomic<int> priority{0};
  std::thread thread;
};

namespace {
// Set only inside threads started here; on any other thread it stays nullptr and
// SetCurrentPriority ignores the request.
thread_local std::atomic<int>* current_priority = nullptr;
}  // namespace

// AddParticipant runs on the creating thread before the new one starts, so virtual time counts it
// from construction; the thread adopts that participation and leaves only after setting ended_.
SystemThread::SystemThread(std::function<void()> body) : state_(std::make_shared<State>()) {
  Scheduler::AddParticipant();
  state_->thread = std::thread([this, state = state_, body = std::move(body)] {
    Scheduler::AdoptParticipation();
    current_priority = &state->priority;
    body();
    current_priority = nullptr;
    ended_.Set();
    Scheduler::LeaveParticipation();
  });
}

SystemThread::~SystemThread() {
  WaitForEnd();
  state_->thread.join();
}

NTSTATUS SystemThread::WaitForEnd(std::optional<Timeout> timeout) {
  return ended_.Wait(timeout);
}

void SystemThread::SetCurrentPriority(int priority) {
  if (current_priority != nullptr) current_priority->store(priority);
}

int SystemThread::RequestedPriority() const {
  return state_->priority.load();
}

}  // namespace tvb
