// The power-up worker thread of revision-0 bridges.
#include "driver/power_up_worker.h"

#include <mutex>

#include "driver/demodulators.h"
#include "driver/device_context.h"
#include "driver/stream_mode.h"

namespace tvb {

void PowerUpWorker::Start(DeviceContext& context) {
  thread_.reset();
  idle_.Clear();
  thread_.emplace([this, &context] { Run(context); });
}

NTSTATUS PowerUpWorker::WaitForEnd(std::optional<Timeout> timeout) {
  return idle_.Wait(timeout);
}

// The power-up event is signalled on every way out, a removed device included, so that no
// stream start waits for a power-up that never comes; and before the thread counts as ended,
// so that whoever saw it end finds the event signalled.
void PowerUpWorker::Run(DeviceContext& context) {
  if (context.Usb.SurpriseRemoved) {
    context.PowerUpEvent.Set();
    idle_.Set();
    return;
  }
  {
    std::lock_guard guard(context.PowerMutex);
    if (!context.Usb.SurpriseRemoved) {
      RestartAudioOutput(context);
      // The analog tuning is applied again here where ResumeDemodulators leaves it due.
      if (!context.Usb.SurpriseRemoved) ResumeDemodulators(context);
      context.PowerState = ks::DevicePowerState::kD0;
    }
    context.PowerUpEvent.Set();
  }
  idle_.Set();
}

}  // namespace tvb
