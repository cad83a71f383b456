// Application handles to pins.
#include "platform/ks/pin_handle.h"

#include <utility>

#include "platform/ks/automation_dispatch.h"
#include "platform/ks/filter.h"
#include "platform/ks/pin.h"
#include "platform/ks/pnp_manager.h"
#include "platform/ks/stream_header.h"

namespace tvb::ks {

PinHandle::PinHandle(PnpManager& system, DeviceId device_id, std::uint64_t filter_id,
                     std::uint64_t instance, std::shared_ptr<CompletionQueue> completions)
    : system_(system),
      device_id_(device_id),
      filter_id_(filter_id),
      instance_(instance),
      completions_(std::move(completions)) {}

// After an explicit Close this second call only returns STATUS_INVALID_HANDLE.
PinHandle::~PinHandle() {
  Close();
}

NTSTATUS PinHandle::Close() {
  // The exchange lets only the first of any number of Close calls, concurrent ones included, reach
  // the filter.
  if (open_.exchange(false) == false) return STATUS_INVALID_HANDLE;
  const NTSTATUS status = system_.CallFilter(
      device_id_, filter_id_, [&](Filter& filter) { return filter.ClosePin(instance_); });
  // A pin that the system closed already has given its buffers back.
  return status == STATUS_NO_SUCH_DEVICE ? STATUS_SUCCESS : status;
}

NTSTATUS PinHandle::Call(const std::function<NTSTATUS(Pin&)>& call) {
  // Every call through a closed handle fails here, before the filter is looked up.
  if (!open_) return STATUS_INVALID_HANDLE;
  return system_.CallFilter(device_id_, filter_id_,
                            [&](Filter& filter) { return filter.CallPin(instance_, call); });
}

NTSTATUS PinHandle::SetState(PinState state) {
  return Call([&](Pin& pin) { return pin.SetState(state); });
}

NTSTATUS PinHandle::GetState(PinState* state) {
  return Call([&](Pin& pin) {
    *state = pin.client_state();
    return STATUS_SUCCESS;
  });
}

NTSTATUS PinHandle::SetDataFormat(std::span<const std::uint8_t> format) {
  return Call([&](Pin& pin) { return pin.SetDataFormat(format); });
}

NTSTATUS PinHandle::GetDataFormat(std::vector<std::uint8_t>* format) {
  return Call([&](Pin& pin) {
    // connection_format_ is replaced under this mutex in Pin::SetDataFormat, so the copy never
    // sees a half-changed format.
    std::lock_guard control(pin.filter().control_mutex());
    format->assign(pin.connection_format().begin(), pin.connection_format().end());
    return STATUS_SUCCESS;
  });
}

NTSTATUS PinHandle::GetAllocatorFraming(AllocatorFraming* framing) {
  return Call([&](Pin& pin) {
    std::lock_guard control(pin.filter().control_mutex());
    // A pin type without allocator framing gives STATUS_NOT_FOUND, and NewBuffer then makes no
    // buffer.
    if (pin.descriptor().allocator_framing == nullptr) return STATUS_NOT_FOUND;
    *framing = *pin.descriptor().allocator_framing;
    return STATUS_SUCCESS;
  });
}

NTSTATUS PinHandle::SetMasterClock(std::shared_ptr<ReferenceClock> clock) {
  return Call([&](Pin& pin) {
    pin.SetMasterClock(std::move(clock));
    return STATUS_SUCCESS;
  });
}

NTSTATUS PinHandle::Property(std::span<const std::uint8_t> request, std::span<std::uint8_t> data,
                             std::size_t* bytes_returned) {
  *bytes_returned = 0;
  return Call([&](Pin& pin) { return DispatchPinProperty(pin, request, data, bytes_returned); });
}

NTSTATUS PinHandle::NewBuffer(StreamBuffer* buffer) {
  *buffer = StreamBuffer{};
  AllocatorFraming framing;
  NTSTATUS status = GetAllocatorFraming(&framing);
  if (!NT_SUCCESS(status)) return status;
  std::uint32_t header_size = 0;
  // The header size is read in a second call, separate from the framing call, and each call goes
  // through CallFilter on its own.
  status = Call([&](Pin& pin) {
    header_size = pin.stream_header_size();
    return STATUS_SUCCESS;
  });
  if (!NT_SUCCESS(status)) return status;
  buffer->header.assign(header_size, 0);
  // The data area is the framing's largest frame; the header records its own size and that frame
  // size as the extent.
  buffer->data.assign(framing.framing_range.max_frame_size, 0);
  StreamHeader header(buffer->header);
  header.SetSize(header_size);
  header.SetFrameExtent(framing.framing_range.max_frame_size);
  return STATUS_SUCCESS;
}

NTSTATUS PinHandle::Submit(StreamBuffer&& buffer) {
  // The moved-in buffer is handed on by reference, and the pin's queue takes it from there.
  return Call([&](Pin& pin) { return pin.Submit(buffer); });
}

NTSTATUS PinHandle::WaitCompleted(std::optional<Timeout> timeout, StreamBuffer* buffer) {
  // This waits on the completion queue directly and does not check open_, so it does not fail once
  // the handle is closed.
  return completions_->Pop(timeout, buffer);
}

}  // namespace tvb::ks
