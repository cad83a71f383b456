// The bus of the virtual bridge: requests that do not complete at once (stream transfers,
// delayed and hanging control requests) wait here until their time comes, in virtual time,
// and are carried out by the bus thread. Requests on one endpoint are served strictly in the
// order they arrived. Every waiting request is cancellable (IoCancelIrp), and can be
// completed early by an abort, a configuration change or the device going away.
// Completions run at dispatch level on the bus thread (or on the cancelling thread).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "platform/kernel/event.h"
#include "platform/kernel/nt_status.h"
#include "platform/kernel/system_thread.h"
#include "platform/usbstack/irp.h"

namespace tvb::sim {

class BusScheduler {
 public:
  struct Step {
    std::optional<std::int64_t> again_at;  // not done yet: run the step again then
    NTSTATUS status = STATUS_SUCCESS;      // done: the request's final status
  };
  struct Work {
    usbstack::Irp* irp = nullptr;
    std::uint8_t endpoint = 0;  // 0: the default pipe
    // When the step runs (clock time); nothing: only a cancel or abort completes it.
    std::optional<std::int64_t> due;
    std::function<Step(std::int64_t now)> step;
    // Called before the IRP completes with `status`, whoever completes it.
    std::function<void(NTSTATUS status)> finish;
  };

  BusScheduler();
  ~BusScheduler();
  BusScheduler(const BusScheduler&) = delete;
  BusScheduler& operator=(const BusScheduler&) = delete;

  // Stops the bus thread (also done on destruction). Requests still waiting stay until
  // CompleteEndpoint.
  void Stop();

  void Submit(Work work);
  // Completes every waiting request on `endpoint` (every request when nothing is given) with
  // `status`. A request whose step the bus thread is running at that moment completes with
  // `status` as soon as the step returns, unless the step finished it. Returns how many
  // requests there were, those included.
  std::size_t CompleteEndpoint(std::optional<std::uint8_t> endpoint, NTSTATUS status);
  // Requests not yet completed: waiting, or being served by the bus thread.
  std::size_t Pending() const;

 private:
  // A request the bus thread has taken out to run its step.
  struct Running {
    std::uint8_t endpoint = 0;
    std::optional<NTSTATUS> completed;  // set by a CompleteEndpoint during the step
  };

  // `was_running`: the bus thread puts back a request it served.
  void Enqueue(std::uint64_t sequence, Work work, bool was_running = false);
  void Cancel(std::uint64_t sequence);
  static void Finish(Work& work, NTSTATUS status);
  void Run();
  // Takes the requests whose time has come; tells when the next one is due.
  std::vector<std::pair<std::uint64_t, Work>> TakeDue(std::optional<std::int64_t>& next);

  mutable std::mutex mutex_;
  std::map<std::uint64_t, Work> waiting_;  // by arrival
  std::map<std::uint64_t, Running> running_;
  std::uint64_t next_sequence_ = 1;
  bool stopping_ = false;
  Event wake_{Event::Type::kSynchronization};
  std::optional<SystemThread> thread_;
};

}  // namespace tvb::sim
