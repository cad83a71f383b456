// Filter instances and the pins on them.
#include "platform/ks/filter.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/ks/data_intersection.h"
#include "platform/ks/device.h"
#include "platform/ks/filter_factory.h"
#include "platform/ks/pin.h"

namespace tvb::ks {

// descriptor_ starts out pointing at the factory's descriptor. EditDescriptor may later point it
// at a copy in this filter's bag, so readers go through descriptor() and not through the factory.
Filter::Filter(FilterFactory& factory, std::uint64_t id)
    : factory_(factory), id_(id), descriptor_(&factory.descriptor()) {}

Filter::~Filter() = default;

Device& Filter::device() const {
  return factory_.device();
}

// Scans pins_ in creation order and returns the oldest open pin of this type, or nullptr when
// there is none.
Pin* Filter::FirstChildPin(std::uint32_t pin_id) const {
  for (const std::unique_ptr<Pin>& pin : pins_) {
    if (pin->id() == pin_id) return pin.get();
  }
  return nullptr;
}

std::uint32_t Filter::ChildPinCount(std::uint32_t pin_id) const {
  return static_cast<std::uint32_t>(
      std::count_if(pins_.begin(), pins_.end(),
                    [&](const std::unique_ptr<Pin>& pin) { return pin->id() == pin_id; }));
}

// Finds the pin itself first, then the next later pin with the same type. For types [0, 1, 0], the
// sibling of the first pin is the third. A pin that is last of its type, or is no longer in pins_,
// gives nullptr.
Pin* Filter::NextSiblingOf(const Pin& pin) const {
  const auto it =
      std::find_if(pins_.begin(), pins_.end(),
                   [&](const std::unique_ptr<Pin>& candidate) { return candidate.get() == &pin; });
  if (it == pins_.end()) return nullptr;
  const auto next = std::find_if(
      std::next(it), pins_.end(),
      [&](const std::unique_ptr<Pin>& candidate) { return candidate->id() == pin.id(); });
  return next == pins_.end() ? nullptr : next->get();
}

NTSTATUS Filter::CreatePin(std::uint32_t pin_id, std::span<const std::uint8_t> format,
                           std::shared_ptr<CompletionQueue> completions, std::uint64_t* instance) {
  if (!IsWellFormedDataRange(format)) return STATUS_INVALID_PARAMETER;
  const PinDescriptor* descriptor = nullptr;
  std::vector<DataRange> ranges;
  {
    // The pin descriptor and its matching ranges are read under the device mutex, which is the
    // lock held for edits of an open filter's descriptor.
    std::lock_guard guard(device().mutex());
    if (pin_id >= descriptor_->pins.size()) return STATUS_INVALID_PARAMETER;
    descriptor = &descriptor_->pins[pin_id];
    ranges = MatchingRanges(format, descriptor->data_ranges);
  }
  if (ranges.empty()) return STATUS_NO_MATCH;

  std::lock_guard control(control_);
  // The instance limit is checked under control_, so two concurrent creates both see the other's
  // pin. For instances_possible 1 with one pin open, this returns STATUS_UNSUCCESSFUL.
  if (ChildPinCount(pin_id) >= descriptor->instances_possible) return STATUS_UNSUCCESSFUL;
  // Instance numbers start at 1 and advance even when Create fails, so this filter never hands out
  // the same number twice.
  auto pin = std::make_unique<Pin>(*this, pin_id, next_pin_instance_++, *descriptor,
                                   std::vector<std::uint8_t>(format.begin(), format.end()),
                                   std::move(completions));
  const NTSTATUS status = pin->Create(ranges);
  if (!NT_SUCCESS(status)) {
    // A failed pin never enters pins_, so CallPin cannot reach it. Its queue is closed before the
    // unique_ptr destroys it.
    pin->queue_.Close();
    return status;
  }
  *instance = pin->instance_;
  pins_.push_back(std::move(pin));
  return STATUS_SUCCESS;
}

// The lookup and gate_.Enter happen together under control_, so ClosePin cannot remove and drain
// the pin in between. The call itself runs outside control_, because routines inside it may take
// that mutex.
NTSTATUS Filter::CallPin(std::uint64_t instance, const std::function<NTSTATUS(Pin&)>& call) {
  Pin* pin = nullptr;
  {
    std::lock_guard control(control_);
    for (const std::unique_ptr<Pin>& candidate : pins_) {
      if (candidate->instance_ == instance) pin = candidate.get();
    }
    // Enter fails once CloseAndDrain has closed the gate, so a closing pin reads the same as an
    // unknown one.
    if (pin == nullptr || !pin->gate_.Enter()) return STATUS_NO_SUCH_DEVICE;
  }
  const NTSTATUS status = call(*pin);
  pin->gate_.Leave();
  return status;
}

NTSTATUS Filter::Close(std::unique_ptr<Pin> pin) {
  // Not under the control mutex: a request inside may be processing, which may take it.
  pin->gate_.CloseAndDrain();
  return pin->Close();
}

// The pin leaves pins_ under control_, so no new CallPin finds it. It is then drained and closed
// outside the lock.
NTSTATUS Filter::ClosePin(std::uint64_t instance) {
  std::unique_ptr<Pin> closing;
  {
    std::lock_guard control(control_);
    const auto it = std::find_if(pins_.begin(), pins_.end(), [&](const std::unique_ptr<Pin>& pin) {
      return pin->instance_ == instance;
    });
    if (it == pins_.end()) return STATUS_NO_SUCH_DEVICE;
    closing = std::move(*it);
    pins_.erase(it);
  }
  return Close(std::move(closing));
}

// All pins are taken at once, and the moved-from vector is cleared so it is surely empty. Each
// pin's close status is dropped.
void Filter::CloseAllPins() {
  std::vector<std::unique_ptr<Pin>> open;
  {
    std::lock_guard control(control_);
    open = std::move(pins_);
    pins_.clear();
  }
  for (std::unique_ptr<Pin>& pin : open) Close(std::move(pin));
}

}  // namespace tvb::ks
