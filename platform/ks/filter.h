// A filter instance (KSFILTER): made by its factory when an application opens the filter, with
// the driver's context, a descriptor of its own that the driver may edit copy-on-write, the
// control mutex and the pins the application connected on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/kernel/mutex.h"
#include "platform/kernel/nt_status.h"
#include "platform/kernel/pool.h"
#include "platform/ks/filter_descriptor.h"
#include "platform/ks/object_bag.h"
#include "platform/ks/request_gate.h"

namespace tvb::ks {

class CompletionQueue;
class Device;
class FilterFactory;
class Pin;

class Filter {
 public:
  Filter(FilterFactory& factory, std::uint64_t id);
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;
  // The framework closes the pins first (CloseAllPins).
  ~Filter();

  // The factory's descriptor until the first edit, this filter's copy afterwards.
  const FilterDescriptor& descriptor() const { return *descriptor_; }
  // KsEdit of the descriptor: the first call copies it into this filter's bag, so that changes
  // (and further edits of its pin, medium or range lists through bag().EditArray) stay private
  // to this instance. Callers that change an open filter's descriptor hold the device mutex.
  NTSTATUS EditDescriptor(FilterDescriptor** writable, std::uint32_t tag = kDriverPoolTag) {
    return bag_.Edit(descriptor_, writable, tag);
  }

  void* context() const { return context_; }
  void set_context(void* context) { context_ = context; }
  // The state that a support library layered on the framework keeps for this filter (the
  // broadcast library's change set); it lives in the filter's bag. Not the driver's context.
  void* library_context() const { return library_context_; }
  void set_library_context(void* context) { library_context_ = context; }
  // Freed when the filter closes, after the driver's close routine.
  ObjectBag& bag() { return bag_; }
  FilterFactory& factory() const { return factory_; }
  Device& device() const;
  // Unique on its device for the device's life.
  std::uint64_t id() const { return id_; }

  // The control mutex (KsFilterAcquireControl / KsFilterReleaseControl): the framework holds
  // it around the pins' create, close, format and state routines; the driver takes it to walk
  // the pins.
  Mutex& control_mutex() { return control_; }
  // KsFilterGetFirstChildPin (then Pin::NextSibling) and KsFilterGetChildPinCount for a pin
  // type, in creation order; hold the control mutex.
  Pin* FirstChildPin(std::uint32_t pin_id) const;
  std::uint32_t ChildPinCount(std::uint32_t pin_id) const;

 private:
  friend class Device;
  friend class FilterHandle;
  friend class Pin;
  friend class PinHandle;

  // The framework's side, for the application. A pin of type `pin_id` with the data format
  // `format`: STATUS_INVALID_PARAMETER for an unknown type or a malformed format,
  // STATUS_NO_MATCH when no range of the type matches it, STATUS_UNSUCCESSFUL when the type
  // has all the instances it may have; otherwise the driver's format and create routines say.
  NTSTATUS CreatePin(std::uint32_t pin_id, std::span<const std::uint8_t> format,
                     std::shared_ptr<CompletionQueue> completions, std::uint64_t* instance);
  // Runs `call` on an open pin while keeping it from closing; STATUS_NO_SUCH_DEVICE when the
  // pin is closed.
  NTSTATUS CallPin(std::uint64_t instance, const std::function<NTSTATUS(Pin&)>& call);
  // The driver's close routine's status; STATUS_NO_SUCH_DEVICE when already closed.
  NTSTATUS ClosePin(std::uint64_t instance);
  void CloseAllPins();
  Pin* NextSiblingOf(const Pin& pin) const;
  // Waits for the application's requests on the pin to leave, then closes it.
  static NTSTATUS Close(std::unique_ptr<Pin> pin);

  FilterFactory& factory_;
  std::uint64_t id_;
  const FilterDescriptor* descriptor_;
  void* context_ = nullptr;
  void* library_context_ = nullptr;
  ObjectBag bag_;
  RequestGate gate_;  // the application's requests in progress; closing drains it
  Mutex control_{LockClass::kFilterControl};
  std::vector<std::unique_ptr<Pin>> pins_;  // guarded by control_; destroyed before the bag
  std::uint64_t next_pin_instance_ = 1;     // guarded by control_
};

}  // namespace tvb::ks
