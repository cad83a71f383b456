// Filter factories: their device interfaces, cache data and open filters.
#include "platform/ks/filter_factory.h"

#include <mutex>
#include <utility>

#include "platform/ks/device.h"

namespace tvb::ks {

namespace {

// Keeps only the data flow, mediums and category of each pin, in descriptor order. Data ranges and
// the other fields are not part of the filter data.
std::vector<RegisteredPin> PinsOf(const FilterDescriptor& descriptor) {
  std::vector<RegisteredPin> pins;
  for (const PinDescriptor& pin : descriptor.pins) {
    pins.push_back(RegisteredPin{
        pin.data_flow, std::vector<Medium>(pin.mediums.begin(), pin.mediums.end()), pin.category});
  }
  return pins;
}

}  // namespace

FilterFactory::FilterFactory(Device& device, const FilterDescriptor& descriptor,
                             std::string reference_string, std::uint32_t create_item_flags)
    : device_(device),
      descriptor_(descriptor),
      reference_string_(std::move(reference_string)),
      create_item_flags_(create_item_flags) {}

// The interfaces stay registered; only their state follows the factory.
FilterFactory::~FilterFactory() {
  // Only the state changes here, and the status is dropped.
  SetDeviceClassesState(false);
}

// Registers one interface per category, in descriptor order, and stops at the first failure. With
// three categories and a failure on the second, one link stays in symbolic_links_ and the failure
// is returned.
NTSTATUS FilterFactory::RegisterInterfaces() {
  for (const Guid& category : descriptor_.categories) {
    std::string link;
    const NTSTATUS status =
        interfaces().Register(device_.instance_id(), category, reference_string_, &link);
    if (!NT_SUCCESS(status)) return status;
    symbolic_links_.push_back(std::move(link));
  }
  return STATUS_SUCCESS;
}

NTSTATUS FilterFactory::UpdateCacheData(const FilterDescriptor* descriptor) {
  const std::vector<RegisteredPin> pins = PinsOf(descriptor != nullptr ? *descriptor : descriptor_);
  // Every link gets the same pin list. A failure returns at once: earlier links keep the new data
  // and cache_updates_ does not advance.
  for (const std::string& link : symbolic_links_) {
    const NTSTATUS status = interfaces().SetFilterData(link, pins);
    if (!NT_SUCCESS(status)) return status;
  }
  ++cache_updates_;
  return STATUS_SUCCESS;
}

// Every link is tried even after a failure, and the first failure is the result. For statuses
// success, A, B, the result is A.
NTSTATUS FilterFactory::SetDeviceClassesState(bool enable) {
  NTSTATUS result = STATUS_SUCCESS;
  for (const std::string& link : symbolic_links_) {
    const NTSTATUS status = interfaces().SetState(link, enable);
    if (NT_SUCCESS(result)) result = status;
  }
  return result;
}

// Copies raw pointers under the device mutex. They stay valid only while their filters stay open.
std::vector<Filter*> FilterFactory::Filters() const {
  std::lock_guard guard(device_.mutex());
  std::vector<Filter*> filters;
  for (const std::unique_ptr<Filter>& filter : filters_) filters.push_back(filter.get());
  return filters;
}

DeviceInterfaceStore& FilterFactory::interfaces() const {
  return device_.interfaces_;
}

}  // namespace tvb::ks
