// The thread that finishes a power-up of a revision-0 bridge in the background: it starts the
// audio output again, marks the device powered and wakes the stream starts that wait for it.
#pragma once

#include <optional>

#include "platform/kernel/clock.h"
#include "platform/kernel/event.h"
#include "platform/kernel/nt_status.h"
#include "platform/kernel/system_thread.h"

namespace tvb {

struct DeviceContext;

class PowerUpWorker {
 public:
  PowerUpWorker() = default;
  PowerUpWorker(const PowerUpWorker&) = delete;
  PowerUpWorker& operator=(const PowerUpWorker&) = delete;

  // Starts the thread on `context`, from the power-up with PowerMutex held; the thread takes
  // that mutex itself, so it goes on only once the power-up has finished. No thread may be
  // running (a power transition waits for it first); an ended one is freed here.
  void Start(DeviceContext& context);
  // Whether a thread runs: the stream starts wait for its end.
  bool Running() const { return !idle_.IsSet(); }
  // STATUS_SUCCESS once no thread runs, STATUS_TIMEOUT when the time-out passed first.
  NTSTATUS WaitForEnd(std::optional<Timeout> timeout = std::nullopt);

 private:
  void Run(DeviceContext& context);

  // Declared before the thread: the thread sets it last, and is waited for first.
  Event idle_{Event::Type::kNotification, true};
  std::optional<SystemThread> thread_;
};

}  // namespace tvb
