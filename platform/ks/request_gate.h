// A gate that application requests pass while a device takes them; stopping or removing the
// device closes it and waits until the requests inside have left (like a remove lock).
#pragma once

#include <mutex>

#include "platform/kernel/event.h"

namespace tvb::ks {

class RequestGate {
 public:
  RequestGate() = default;
  RequestGate(const RequestGate&) = delete;
  RequestGate& operator=(const RequestGate&) = delete;

  // False while the gate is closed; every successful Enter needs a Leave.
  bool Enter();
  void Leave();
  // Closes the gate and blocks until no request is inside.
  void CloseAndDrain();
  void Open();

 private:
  std::mutex lock_;  // held only around the counter, never while blocking
  int inside_ = 0;
  bool closed_ = false;
  Event drained_{Event::Type::kNotification};
};

}  // namespace tvb::ks
