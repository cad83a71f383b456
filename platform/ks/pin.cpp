// Pin instances: creation, the state walk, format changes, buffers and processing.
#include "platform/ks/pin.h"

#include <utility>

#include "platform/ks/data_intersection.h"
#include "platform/ks/filter.h"

namespace tvb::ks {

namespace {

// The neighbour of `from` on the way to `to`.
PinState StepTowards(PinState from, PinState to) {
  const auto value = static_cast<std::uint32_t>(from);
  // The caller must have from != to; for example, kPause (2) towards kStop (0) gives 1, kAcquire.
  return static_cast<PinState>(from < to ? value + 1 : value - 1);
}

}  // namespace

Pin::Pin(Filter& filter, std::uint32_t id, std::uint64_t instance, const PinDescriptor& descriptor,
         std::vector<std::uint8_t> format, std::shared_ptr<CompletionQueue> completions)
    : filter_(filter),
      id_(id),
      instance_(instance),
      descriptor_(&descriptor),
      connection_format_(std::move(format)),
      queue_(*this, descriptor.data_flow == DataFlow::kOut, std::move(completions)) {}

Device& Pin::device() const {
  return filter_.device();
}

StreamPointer* Pin::GetLeadingEdgeStreamPointer(StreamPointerState state) {
  return queue_.GetLeadingEdge(state);
}

StreamPointer* Pin::GetFirstCloneStreamPointer() {
  return queue_.GetFirstClone();
}

NTSTATUS Pin::GetReferenceClockInterface(std::shared_ptr<ReferenceClock>* clock) const {
  std::lock_guard guard(clock_lock_);
  *clock = clock_;
  return clock_ ? STATUS_SUCCESS : STATUS_DEVICE_NOT_READY;
}

Pin* Pin::NextSibling() const {
  return filter_.NextSiblingOf(*this);
}

NTSTATUS Pin::OfferFormat(std::span<const std::uint8_t> old_format,
                          std::span<const DataRange> ranges) {
  // With no ranges the result is STATUS_NO_MATCH; otherwise it is the answer for the last range
  // offered.
  NTSTATUS status = STATUS_NO_MATCH;
  for (const DataRange& range : ranges) {
    status = descriptor_->dispatch->set_data_format(*this, old_format, range);
    // Success and every failure other than STATUS_NO_MATCH both end the search at this range.
    if (status != STATUS_NO_MATCH) return status;
  }
  return status;
}

NTSTATUS Pin::Create(std::span<const DataRange> ranges) {
  const PinDispatch* dispatch = descriptor_->dispatch;
  // A pin type without dispatch routines is created with no driver call.
  if (dispatch == nullptr) return STATUS_SUCCESS;
  if (dispatch->set_data_format != nullptr) {
    // At creation the old format is empty, and the driver's format routine sees only the initial
    // format.
    const NTSTATUS status = OfferFormat({}, ranges);
    if (!NT_SUCCESS(status)) return status;
  }
  return dispatch->create != nullptr ? dispatch->create(*this) : STATUS_SUCCESS;
}

NTSTATUS Pin::StepLocked(PinState to, bool forced) {
  const PinState from = device_state_;
  const PinDispatch* dispatch = descriptor_->dispatch;
  if (dispatch != nullptr && dispatch->set_device_state != nullptr) {
    const NTSTATUS status = dispatch->set_device_state(*this, to, from);
    // Close passes forced so that a driver refusing a step cannot keep the pin from reaching stop.
    if (!NT_SUCCESS(status) && !forced) return status;
  }
  // The queue is reopened on every step out of kStop, before the pin takes the new state.
  if (from == PinState::kStop) queue_.Accept();
  device_state_ = to;
  // Buffers wait no longer once the pin is stopped.
  if (to == PinState::kStop) queue_.CancelQueued();
  return STATUS_SUCCESS;
}

NTSTATUS Pin::SetState(PinState to) {
  NTSTATUS status = STATUS_SUCCESS;
  {
    std::lock_guard control(filter_.control_mutex());
    // The target is published before the walk, so Process, which reads client_state_, stops
    // handing out buffers during a change away from run.
    client_state_ = to;
    while (device_state_ != to) {
      status = StepLocked(StepTowards(device_state_, to), false);
      if (!NT_SUCCESS(status)) break;
    }
    // After a failed step both states hold where the walk stopped: Stop to Run failing at Pause to
    // Run leaves kPause.
    client_state_ = device_state_.load();
  }
  // Buffers queued before the pin could process them.
  Process();
  return status;
}

NTSTATUS Pin::SetDataFormat(std::span<const std::uint8_t> format) {
  const PinDispatch* dispatch = descriptor_->dispatch;
  if ((descriptor_->flags & KSPIN_FLAG_FIXED_FORMAT) != 0 || dispatch == nullptr ||
      dispatch->set_data_format == nullptr) {
    return STATUS_INVALID_DEVICE_REQUEST;
  }
  // The format must be a well-formed data range before it is matched against the pin type's
  // ranges.
  if (!IsWellFormedDataRange(format)) return STATUS_INVALID_PARAMETER;
  std::lock_guard control(filter_.control_mutex());
  const std::vector<DataRange> ranges = MatchingRanges(format, descriptor_->data_ranges);
  if (ranges.empty()) return STATUS_NO_MATCH;
  // The new format is installed before the driver is asked, because the format routine reads the
  // connection format as the new one.
  std::vector<std::uint8_t> old =
      std::exchange(connection_format_, std::vector<std::uint8_t>(format.begin(), format.end()));
  const NTSTATUS status = OfferFormat(old, ranges);
  // On refusal the previous format is put back, as PinDispatch documents.
  if (!NT_SUCCESS(status)) connection_format_ = std::move(old);
  return status;
}

NTSTATUS Pin::Submit(StreamBuffer& buffer) {
  const NTSTATUS status = queue_.Submit(buffer);
  // Only a buffer the queue accepted triggers processing.
  if (NT_SUCCESS(status)) Process();
  return status;
}

void Pin::SetMasterClock(std::shared_ptr<ReferenceClock> clock) {
  std::lock_guard guard(clock_lock_);
  clock_ = std::move(clock);
}

NTSTATUS Pin::Close() {
  NTSTATUS status = STATUS_SUCCESS;
  {
    std::lock_guard control(filter_.control_mutex());
    client_state_ = PinState::kStop;
    while (device_state_ != PinState::kStop) {
      // With forced set StepLocked always succeeds, so each pass moves one state closer and the
      // loop ends.
      StepLocked(StepTowards(device_state_, PinState::kStop), true);
    }
    const PinDispatch* dispatch = descriptor_->dispatch;
    if (dispatch != nullptr && dispatch->close != nullptr) status = dispatch->close(*this);
  }
  // The queue is closed only after the close routine, outside the control mutex.
  queue_.Close();
  SetMasterClock(nullptr);
  return status;
}

void Pin::Process() {
  const PinDispatch* dispatch = descriptor_->dispatch;
  const std::uint32_t flags = descriptor_->flags;
  if (dispatch == nullptr || dispatch->process == nullptr ||
      (flags & KSPIN_FLAG_DO_NOT_INITIATE_PROCESSING) != 0) {
    return;
  }
  std::lock_guard guard(process_);
  for (;;) {
    const PinState state = client_state_;
    const bool run_only = (flags & KSPIN_FLAG_PROCESS_IN_RUN_STATE_ONLY) != 0;
    // Run-only pins process in kRun alone; other pins process in kPause or kRun.
    if (state != PinState::kRun && (run_only || state != PinState::kPause)) return;
    if (!queue_.HasData()) return;
    const std::uint64_t before = queue_.advances();
    // Pending: the driver takes the data later; no move of the edge: nothing more to do now.
    if (dispatch->process(*this) == STATUS_PENDING || queue_.advances() == before) return;
  }
}

}  // namespace tvb::ks
