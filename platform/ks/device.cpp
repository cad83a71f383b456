// Devices: filter factories, filters and the device-interface services.
#include "platform/ks/device.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>

#include "platform/ks/pin.h"

namespace tvb::ks {

// The interface store is referenced, not owned, so it must outlive the device.
Device::Device(const DeviceDescriptor* descriptor, DeviceNode node,
               DeviceInterfaceStore& interfaces)
    : descriptor_(descriptor), node_(std::move(node)), interfaces_(interfaces) {}

// Filters are closed and factories freed by the manager before; what remains goes with us.
Device::~Device() = default;

NTSTATUS Device::CreateFilterFactory(const FilterDescriptor& descriptor,
                                     std::string_view reference_string,
                                     std::uint32_t create_item_flags, FilterFactory** factory) {
  // With an empty reference string the name is the reference GUID's text, so two factories of one
  // descriptor, both given an empty string, collide.
  std::string reference = reference_string.empty() ? descriptor.reference_guid.ToString()
                                                   : std::string(reference_string);
  {
    // The mutex is released before the factory registers its interfaces, so interface registration
    // runs outside the device mutex.
    std::lock_guard guard(mutex_);
    for (const std::unique_ptr<FilterFactory>& existing : factories_) {
      if (existing->reference_string() == reference) return STATUS_OBJECT_NAME_COLLISION;
    }
  }
  auto created =
      std::make_unique<FilterFactory>(*this, descriptor, std::move(reference), create_item_flags);
  // A registration failure destroys the new factory; nothing has been added to factories_ yet.
  const NTSTATUS status = created->RegisterInterfaces();
  if (!NT_SUCCESS(status)) return status;
  // Interfaces are enabled here only on a started device that was not surprise-removed; otherwise
  // they stay disabled until SetFactoriesState(true).
  if (started_ && !surprise_removed_) created->SetDeviceClassesState(true);
  // The pointer stays valid after the unique_ptr moves into factories_, because moving the
  // unique_ptr does not move the factory.
  if (factory != nullptr) *factory = created.get();
  std::lock_guard guard(mutex_);
  factories_.push_back(std::move(created));
  return STATUS_SUCCESS;
}

// Returns raw pointers that stay valid only while the factories are not freed, which is why
// callers are told to hold the mutex.
std::vector<FilterFactory*> Device::FilterFactories() const {
  std::lock_guard guard(mutex_);
  std::vector<FilterFactory*> factories;
  for (const std::unique_ptr<FilterFactory>& factory : factories_) {
    factories.push_back(factory.get());
  }
  return factories;
}

NTSTATUS Device::RegisterDeviceInterface(const Guid& category, std::string_view reference,
                                         std::string* symbolic_link) {
  return interfaces_.Register(instance_id(), category, reference, symbolic_link);
}

NTSTATUS Device::SetDeviceInterfaceState(std::string_view symbolic_link, bool enable) {
  return interfaces_.SetState(symbolic_link, enable);
}

NTSTATUS Device::GetDeviceInterfaces(const Guid& category, bool include_inactive,
                                     std::vector<std::string>* symbolic_links) const {
  *symbolic_links = interfaces_.Links(category, instance_id(), include_inactive);
  return STATUS_SUCCESS;
}

NTSTATUS Device::OpenDeviceInterfaceRegistryKey(std::string_view symbolic_link,
                                                RegistryKey* key) const {
  return interfaces_.OpenRegistryKey(symbolic_link, key);
}

NTSTATUS Device::RegisterFilterWithNoKsPins(const Guid& category,
                                            std::span<const bool> pin_is_output,
                                            std::span<const Medium> mediums,
                                            std::span<const Guid> pin_categories) {
  // Each pin needs exactly one medium, and categories are either absent or one per pin. For
  // example, 2 directions with 2 mediums and no categories pass, but 3 pins with 2 categories are
  // rejected.
  if (mediums.size() != pin_is_output.size() ||
      (!pin_categories.empty() && pin_categories.size() != pin_is_output.size())) {
    return STATUS_INVALID_PARAMETER;
  }
  std::vector<RegisteredPin> pins;
  for (std::size_t i = 0; i < pin_is_output.size(); ++i) {
    // When categories are absent, each pin gets a null GUID.
    pins.push_back(RegisteredPin{pin_is_output[i] ? DataFlow::kOut : DataFlow::kIn,
                                 {mediums[i]},
                                 pin_categories.empty() ? Guid() : pin_categories[i]});
  }
  // The true argument includes disabled interfaces. The first failing link stops the loop, and
  // links before it keep the data already written.
  for (const std::string& link : interfaces_.Links(category, instance_id(), true)) {
    const NTSTATUS status = interfaces_.SetFilterData(link, pins);
    if (!NT_SUCCESS(status)) return status;
  }
  return STATUS_SUCCESS;
}

NTSTATUS Device::CreateStaticFactories() {
  // A device without a descriptor has no static filters to make.
  if (descriptor_ == nullptr) return STATUS_SUCCESS;
  for (const FilterDescriptor* filter : descriptor_->filters) {
    // Static factories use the descriptor's reference GUID and no create-item flags, so they stay
    // until removal. The first failure skips the remaining descriptors.
    const NTSTATUS status = CreateFilterFactory(*filter, {}, 0, nullptr);
    if (!NT_SUCCESS(status)) return status;
  }
  return STATUS_SUCCESS;
}

void Device::SetFactoriesState(bool enable) {
  // FilterFactories copies the list under the mutex, so the state changes run without holding it.
  for (FilterFactory* factory : FilterFactories()) factory->SetDeviceClassesState(enable);
}

void Device::FreeFactoriesOnStop() {
  // Factories taken out land in freed, which destroys them when the function returns, after the
  // guard has been released.
  std::vector<std::unique_ptr<FilterFactory>> freed;
  {
    std::lock_guard guard(mutex_);
    // stable_partition keeps the surviving factories at the front in creation order; those with
    // KSCREATE_ITEM_FREEONSTOP end up from keep onward.
    const auto keep = std::stable_partition(
        factories_.begin(), factories_.end(), [](const std::unique_ptr<FilterFactory>& factory) {
          return (factory->create_item_flags() & KSCREATE_ITEM_FREEONSTOP) == 0;
        });
    std::move(keep, factories_.end(), std::back_inserter(freed));
    factories_.erase(keep, factories_.end());
  }
  // Their destructors disable their interfaces, outside the device mutex.
}

NTSTATUS Device::CreateFilter(std::string_view reference_string, std::uint64_t* filter_id) {
  FilterFactory* factory = nullptr;
  {
    std::lock_guard guard(mutex_);
    for (const std::unique_ptr<FilterFactory>& candidate : factories_) {
      // There is no break, so with equal reference strings the last match would win;
      // CreateFilterFactory rejects such duplicates.
      if (candidate->reference_string() == reference_string) factory = candidate.get();
    }
  }
  if (factory == nullptr) return STATUS_OBJECT_NAME_NOT_FOUND;

  // The id is taken even if the create callback then fails, so ids are not reused. If a create
  // with id 3 fails, the next filter gets 4.
  auto filter = std::make_unique<Filter>(*factory, next_filter_id_++);
  const FilterDispatch* dispatch = factory->descriptor().dispatch;
  if (dispatch != nullptr && dispatch->create != nullptr) {
    // The create callback runs without the device mutex and before the filter is listed, so no
    // other caller can reach the filter. On failure the unique_ptr destroys it.
    const NTSTATUS status = dispatch->create(*filter);
    if (!NT_SUCCESS(status)) return status;
  }
  *filter_id = filter->id();
  std::lock_guard guard(mutex_);
  // The filter is listed only after create succeeded; filters_ is reached through the friend
  // declaration.
  factory->filters_.push_back(std::move(filter));
  return STATUS_SUCCESS;
}

std::unique_ptr<Filter> Device::DetachFilter(std::uint64_t filter_id) {
  // Once the filter leaves its list under the mutex, CallFilter can no longer find it.
  std::lock_guard guard(mutex_);
  for (const std::unique_ptr<FilterFactory>& factory : factories_) {
    auto& filters = factory->filters_;
    const auto it = std::find_if(filters.begin(), filters.end(),
                                 [&](const auto& filter) { return filter->id() == filter_id; });
    if (it == filters.end()) continue;
    std::unique_ptr<Filter> filter = std::move(*it);
    filters.erase(it);
    return filter;
  }
  return nullptr;
}

NTSTATUS Device::Close(std::unique_ptr<Filter> filter) {
  // Requests inside (a pin's, from another thread) finish first; pins go before their filter,
  // each down to stop first.
  filter->gate_.CloseAndDrain();
  filter->CloseAllPins();
  const FilterDispatch* dispatch = filter->descriptor().dispatch;
  // A missing close callback counts as success. The filter object itself is destroyed when the
  // unique_ptr goes out of scope at the end of Close.
  if (dispatch == nullptr || dispatch->close == nullptr) return STATUS_SUCCESS;
  return dispatch->close(*filter);
}

NTSTATUS Device::CloseFilter(std::uint64_t filter_id) {
  std::unique_ptr<Filter> filter = DetachFilter(filter_id);
  // An unknown id, or one already detached, reports STATUS_NO_SUCH_DEVICE.
  if (filter == nullptr) return STATUS_NO_SUCH_DEVICE;
  return Close(std::move(filter));
}

void Device::CloseAllFilters() {
  std::vector<std::unique_ptr<Filter>> open;
  {
    std::lock_guard guard(mutex_);
    for (const std::unique_ptr<FilterFactory>& factory : factories_) {
      // All filters are moved out under the mutex and closed after it is released, because Close
      // runs driver callbacks. Their close results are ignored.
      for (std::unique_ptr<Filter>& filter : factory->filters_) open.push_back(std::move(filter));
      factory->filters_.clear();
    }
  }
  for (std::unique_ptr<Filter>& filter : open) Close(std::move(filter));
}

NTSTATUS Device::CallFilter(std::uint64_t filter_id, const std::function<NTSTATUS(Filter&)>& call) {
  Filter* filter = nullptr;
  {
    std::lock_guard guard(mutex_);
    for (const std::unique_ptr<FilterFactory>& factory : factories_) {
      for (const std::unique_ptr<Filter>& candidate : factory->filters_) {
        if (candidate->id() == filter_id) filter = candidate.get();
      }
    }
    // Enter is called while the filter is still in its list under the mutex. A false result is
    // reported the same way as a filter that is no longer open.
    if (filter == nullptr || !filter->gate_.Enter()) return STATUS_NO_SUCH_DEVICE;
  }
  const NTSTATUS status = call(*filter);
  // Leave runs after the call whatever status the call returned.
  filter->gate_.Leave();
  return status;
}

}  // namespace tvb::ks
