// Kernel events: a notification event stays signalled until cleared; a synchronization event
// releases one waiter and clears itself.
#pragma once

#include <optional>

#include "platform/kernel/clock.h"
#include "platform/kernel/nt_status.h"

namespace tvb {

class Event {
 public:
  enum class Type { kNotification, kSynchronization };

  explicit Event(Type type, bool signalled = false);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Clear();
  bool IsSet() const;
  // STATUS_SUCCESS when signalled, STATUS_TIMEOUT when the time-out passed first. No time-out
  // waits for ever. A zero relative time-out only tests the state and may be used at any level.
  NTSTATUS Wait(std::optional<Timeout> timeout = std::nullopt);

 private:
  Type type_;
  bool signalled_;
};

}  // namespace tvb
