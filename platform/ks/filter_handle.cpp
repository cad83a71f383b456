// Application handles to open filters.
#include "platform/ks/filter_handle.h"

#include <mutex>
#include <utility>

#include "platform/ks/automation_dispatch.h"
#include "platform/ks/completion_queue.h"
#include "platform/ks/data_intersection.h"
#include "platform/ks/device.h"
#include "platform/ks/filter.h"
#include "platform/ks/pin.h"
#include "platform/ks/pnp_manager.h"

namespace tvb::ks {

namespace {

// Copies everything into vectors the PinInfo owns, so the result outlives any later descriptor
// edit. Each data range becomes its own byte vector.
PinInfo PinInfoOf(const PinDescriptor& pin) {
  PinInfo info;
  info.data_flow = pin.data_flow;
  info.communication = pin.communication;
  info.category = pin.category;
  info.name = pin.name;
  info.flags = pin.flags;
  info.instances_possible = pin.instances_possible;
  info.instances_necessary = pin.instances_necessary;
  for (const DataRange& range : pin.data_ranges)
    info.data_ranges.emplace_back(range.begin(), range.end());
  info.mediums.assign(pin.mediums.begin(), pin.mediums.end());
  info.interfaces.assign(pin.interfaces.begin(), pin.interfaces.end());
  return info;
}

}  // namespace

FilterHandle::FilterHandle(PnpManager& system, std::string symbolic_link, DeviceId device_id,
                           std::uint64_t filter_id)
    : system_(system),
      symbolic_link_(std::move(symbolic_link)),
      device_id_(device_id),
      filter_id_(filter_id) {}

// The close status is lost here; call Close first to get it.
FilterHandle::~FilterHandle() {
  Close();
}

// open_ is cleared before the system call, so a second Close or any later request gets
// STATUS_INVALID_HANDLE even if CloseFilter fails.
NTSTATUS FilterHandle::Close() {
  if (!open_) return STATUS_INVALID_HANDLE;
  open_ = false;
  return system_.CloseFilter(device_id_, filter_id_);
}

// The handle keeps only the device and filter ids, so every request looks the filter up through
// the system again.
NTSTATUS FilterHandle::Call(const std::function<NTSTATUS(Filter&)>& call) {
  if (!open_) return STATUS_INVALID_HANDLE;
  return system_.CallFilter(device_id_, filter_id_, call);
}

NTSTATUS FilterHandle::Property(std::span<const std::uint8_t> request, std::span<std::uint8_t> data,
                                std::size_t* bytes_returned) {
  *bytes_returned = 0;
  return Call(
      [&](Filter& filter) { return DispatchProperty(filter, request, data, bytes_returned); });
}

NTSTATUS FilterHandle::Method(std::span<const std::uint8_t> request, std::span<std::uint8_t> data,
                              std::size_t* bytes_returned) {
  *bytes_returned = 0;
  return Call(
      [&](Filter& filter) { return DispatchMethod(filter, request, data, bytes_returned); });
}

// The descriptor is read under the device mutex, which the driver holds when it edits an open
// filter's descriptor.
NTSTATUS FilterHandle::GetPins(std::vector<PinInfo>* pins) {
  pins->clear();
  return Call([&](Filter& filter) {
    std::lock_guard guard(filter.device().mutex());
    for (const PinDescriptor& pin : filter.descriptor().pins) pins->push_back(PinInfoOf(pin));
    return STATUS_SUCCESS;
  });
}

NTSTATUS FilterHandle::GetTopology(TopologyInfo* topology) {
  *topology = TopologyInfo{};
  return Call([&](Filter& filter) {
    std::lock_guard guard(filter.device().mutex());
    const FilterDescriptor& descriptor = filter.descriptor();
    for (const NodeDescriptor& node : descriptor.nodes) topology->node_types.push_back(node.type);
    topology->connections.assign(descriptor.connections.begin(), descriptor.connections.end());
    return STATUS_SUCCESS;
  });
}

NTSTATUS FilterHandle::GetPinInstances(std::uint32_t pin_id, PinInstances* instances) {
  *instances = PinInstances{};
  return Call([&](Filter& filter) {
    {
      std::lock_guard guard(filter.device().mutex());
      if (pin_id >= filter.descriptor().pins.size()) return STATUS_INVALID_PARAMETER;
      instances->possible = filter.descriptor().pins[pin_id].instances_possible;
    }
    std::lock_guard control(filter.control_mutex());
    instances->current = filter.ChildPinCount(pin_id);
    return STATUS_SUCCESS;
  });
}

NTSTATUS FilterHandle::IntersectDataRanges(std::uint32_t pin_id, std::span<const DataRange> ranges,
                                           std::span<std::uint8_t> buffer, std::size_t* data_size) {
  *data_size = 0;
  return Call([&](Filter& filter) {
    return ks::IntersectDataRanges(filter, pin_id, ranges, buffer, data_size);
  });
}

// Does the size query, then the fill. Any first result other than STATUS_BUFFER_OVERFLOW ends it:
// a success that reports no size becomes STATUS_UNSUCCESSFUL, and failures pass through. If the
// query reports 40 bytes, the buffer grows to 40 before the second call.
NTSTATUS FilterHandle::IntersectDataRanges(std::uint32_t pin_id, std::span<const DataRange> ranges,
                                           std::vector<std::uint8_t>* format) {
  format->clear();
  std::size_t size = 0;
  NTSTATUS status = IntersectDataRanges(pin_id, ranges, {}, &size);
  if (status != STATUS_BUFFER_OVERFLOW) return NT_SUCCESS(status) ? STATUS_UNSUCCESSFUL : status;
  format->resize(size);
  status = IntersectDataRanges(pin_id, ranges, *format, &size);
  // Trimmed to the bytes actually written, or emptied on failure.
  format->resize(NT_SUCCESS(status) ? size : 0);
  return status;
}

NTSTATUS FilterHandle::CreatePin(std::uint32_t pin_id, std::span<const std::uint8_t> format,
                                 std::unique_ptr<PinHandle>* pin) {
  // The filter's pin and the PinHandle share this queue.
  auto completions = std::make_shared<CompletionQueue>();
  std::uint64_t instance = 0;
  const NTSTATUS status = Call(
      [&](Filter& filter) { return filter.CreatePin(pin_id, format, completions, &instance); });
  if (!NT_SUCCESS(status)) return status;
  // *pin is set only on success. The PinHandle, like this handle, holds ids, not a pointer to the
  // pin.
  pin->reset(new PinHandle(system_, device_id_, filter_id_, instance, std::move(completions)));
  return STATUS_SUCCESS;
}

}  // namespace tvb::ks
