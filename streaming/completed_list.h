// A stream engine's list of completed transfers, in completion order: filled by the USB
// completion path at up to dispatch level, emptied by the worker and by Stop. A spin lock
// guards it; a notification event is signalled while it holds anything.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/kernel/clock.h"
#include "platform/kernel/event.h"
#include "platform/kernel/nt_status.h"
#include "platform/kernel/spin_lock.h"
#include "streaming/stream_transfer.h"

namespace tvb {

class CompletedList {
 public:
  CompletedList() = default;
  CompletedList(const CompletedList&) = delete;
  CompletedList& operator=(const CompletedList&) = delete;

  // Appends the transfer unless it is listed already.
  void Put(StreamTransfer& transfer);
  // The oldest transfer, or nullptr when the list is empty. The event is clear afterwards
  // whenever the list is.
  StreamTransfer* Take();
  std::uint32_t Length();

  // Wakes a waiter whether or not anything is listed (used to stop the worker).
  void Wake() { wake_.Set(); }
  NTSTATUS Wait(std::optional<Timeout> timeout) { return wake_.Wait(timeout); }

 private:
  SpinLock lock_{LockClass::kEngineSpinLock};
  StreamTransfer* head_ = nullptr;
  StreamTransfer* tail_ = nullptr;
  std::uint32_t length_ = 0;
  Event wake_{Event::Type::kNotification};
};

}  // namespace tvb
