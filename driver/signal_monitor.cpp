// The signal monitor thread.
#include "driver/signal_monitor.h"

#include "decoders/video_decoder.h"

namespace tvb {

namespace {

constexpr std::int64_t kCheckIntervalMs = 1000;

}  // namespace

NTSTATUS SignalMonitor::StartMonitor() {
  if (thread_) return STATUS_UNSUCCESSFUL;
  thread_ = Pool::Make<SystemThread>(kDriverPoolTag, [this] { Run(); });
  return thread_ ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

void SignalMonitor::StopMonitor() {
  if (!thread_) return;
  stop_.Set();
  thread_->WaitForEnd();
  thread_.reset();
}

// Each check finishes before the next second is counted, so checks never overlap.
void SignalMonitor::Run() {
  do {
    decoder_.CheckVideoStandard();
  } while (stop_.Wait(Timeout::RelativeMs(kCheckIntervalMs)) == STATUS_TIMEOUT);
}

}  // namespace tvb
