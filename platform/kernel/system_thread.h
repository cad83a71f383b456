// System threads (PsCreateSystemThread): start, wait for the end, priority request recorded.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/kernel/clock.h"
#include "platform/kernel/event.h"
#include "platform/kernel/nt_status.h"

namespace tvb {

class SystemThread {
 public:
  // Starts `body` on a new thread that takes part in virtual time from this moment on.
  explicit SystemThread(std::function<void()> body);
  // Waits for the end (a thread must be waited for before it is destroyed).
  ~SystemThread();
  SystemThread(const SystemThread&) = delete;
  SystemThread& operator=(const SystemThread&) = delete;

  // Waits for the thread to end, like waiting on its thread object.
  NTSTATUS WaitForEnd(std::optional<Timeout> timeout = std::nullopt);
  bool Ended() const { return ended_.IsSet(); }

  // KeSetPriorityThread from inside the thread: the platform records the request only.
  static void SetCurrentPriority(int priority);
  // The last priority the thread asked for (0 before any request).
  int RequestedPriority() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  Event ended_{Event::Type::kNotification};
};

}  // namespace tvb
