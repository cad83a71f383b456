// The request gate: a counter of requests inside and an event for the drain.
#include "platform/ks/request_gate.h"

namespace tvb::ks {

bool RequestGate::Enter() {
  std::lock_guard guard(lock_);
  if (closed_) return false;
  ++inside_;
  return true;
}

void RequestGate::Leave() {
  std::lock_guard guard(lock_);
  if (--inside_ == 0 && closed_) drained_.Set();
}

void RequestGate::CloseAndDrain() {
  {
    std::lock_guard guard(lock_);
    closed_ = true;
    if (inside_ == 0) {
      drained_.Set();
    } else {
      drained_.Clear();
    }
  }
  drained_.Wait();
  // The last request signals while it still holds the lock; once the lock is free it has left
  // for good and the gate (with its device) may go.
  std::lock_guard guard(lock_);
}

void RequestGate::Open() {
  std::lock_guard guard(lock_);
  closed_ = false;
}

}  // namespace tvb::ks
