// A filter factory (KSFILTERFACTORY): makes filters of one descriptor when applications open
// the device interfaces it registered, one per category of the descriptor.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/nt_status.h"
#include "platform/ks/device_interface_store.h"
#include "platform/ks/filter.h"
#include "platform/ks/filter_descriptor.h"
#include "platform/ks/object_bag.h"

namespace tvb::ks {

class Device;

class FilterFactory {
 public:
  FilterFactory(Device& device, const FilterDescriptor& descriptor, std::string reference_string,
                std::uint32_t create_item_flags);
  FilterFactory(const FilterFactory&) = delete;
  FilterFactory& operator=(const FilterFactory&) = delete;
  ~FilterFactory();

  const FilterDescriptor& descriptor() const { return descriptor_; }
  Device& device() const { return device_; }
  ObjectBag& bag() { return bag_; }
  const std::string& reference_string() const { return reference_string_; }
  // The driver's context for the factory's filters (KSFILTERFACTORY.Context); not owned.
  void* context() const { return context_; }
  void set_context(void* context) { context_ = context; }
  // What a support library layered on the framework keeps for the factory (the broadcast
  // library's filter template); it lives in the factory's or the device's bag.
  const void* library_data() const { return library_data_; }
  void set_library_data(const void* data) { library_data_ = data; }
  std::uint32_t create_item_flags() const { return create_item_flags_; }
  // One interface per category of the descriptor, in the descriptor's order.
  const std::vector<std::string>& symbolic_links() const { return symbolic_links_; }

  // KsFilterFactoryUpdateCacheData: writes the pins and mediums of the descriptor (the factory's
  // own when none is given) as the filter data of the factory's interfaces, where graph
  // builders read them.
  NTSTATUS UpdateCacheData(const FilterDescriptor* descriptor = nullptr);
  std::uint32_t cache_updates() const { return cache_updates_; }
  // KsFilterFactorySetDeviceClassesState.
  NTSTATUS SetDeviceClassesState(bool enable);

  // The open filters, oldest first (KsFilterFactoryGetFirstChildFilter and the next ones).
  // Hold the device mutex while using them.
  std::vector<Filter*> Filters() const;

 private:
  friend class Device;

  NTSTATUS RegisterInterfaces();
  DeviceInterfaceStore& interfaces() const;

  Device& device_;
  const FilterDescriptor& descriptor_;
  std::string reference_string_;
  std::uint32_t create_item_flags_;
  std::vector<std::string> symbolic_links_;
  std::atomic<std::uint32_t> cache_updates_{0};
  ObjectBag bag_;
  void* context_ = nullptr;
  const void* library_data_ = nullptr;
  std::vector<std::unique_ptr<Filter>> filters_;  // guarded by the device mutex
};

}  // namespace tvb::ks
