// The signal monitor: a system thread that runs while analog video streams and once a second
// lets the video decoder follow the format of the incoming signal (its switch between 525 and
// 625 lines, and the 525-line flag the stream parser reads, come from these checks).
#pragma once

#include "platform/kernel/event.h"
#include "platform/kernel/nt_status.h"
#include "platform/kernel/pool.h"
#include "platform/kernel/system_thread.h"

namespace tvb {

class VideoDecoder;

class SignalMonitor {
 public:
  // The decoder outlives the monitor. Nothing runs until StartMonitor.
  explicit SignalMonitor(VideoDecoder& decoder) : decoder_(decoder) {}
  // Stops a running thread.
  ~SignalMonitor() { StopMonitor(); }
  SignalMonitor(const SignalMonitor&) = delete;
  SignalMonitor& operator=(const SignalMonitor&) = delete;

  // Starts the thread, whose first check comes at once. STATUS_UNSUCCESSFUL while a thread
  // runs (that one goes on); STATUS_INSUFFICIENT_RESOURCES when the thread cannot be made.
  // Callers hold PowerMutex (except at teardown): the thread never takes it.
  NTSTATUS StartMonitor();
  // Ends the thread and waits for it; nothing when none runs.
  void StopMonitor();
  bool Running() const { return thread_ != nullptr; }

 private:
  void Run();

  VideoDecoder& decoder_;
  // A synchronization event: the thread's last wait consumes it, so a later start finds it
  // clear.
  Event stop_{Event::Type::kSynchronization};
  Pool::Ptr<SystemThread> thread_;
};

}  // namespace tvb
