// A device (KSDEVICE): what the framework makes for each plugged-in board, with the driver's
// context, its filter factories, an object bag, the USB device below it, its registry driver
// key, and the device-interface services of its physical device object.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/mutex.h"
#include "platform/kernel/nt_status.h"
#include "platform/kernel/registry_key.h"
#include "platform/ks/device_descriptor.h"
#include "platform/ks/device_interface_store.h"
#include "platform/ks/filter_descriptor.h"
#include "platform/ks/filter_factory.h"
#include "platform/ks/guid.h"
#include "platform/ks/identifier.h"
#include "platform/ks/object_bag.h"
#include "platform/ks/request_gate.h"

namespace tvb::usbstack {
class LowerDevice;
}  // namespace tvb::usbstack

namespace tvb::ks {

// The plug-and-play manager's number for a device, from 1 on.
using DeviceId = std::uint32_t;

// What the bus reports when a board is plugged in.
struct DeviceNode {
  usbstack::LowerDevice* lower_device = nullptr;
  // Registry path of the device's driver key; the board profile lives below it ("DriverData").
  std::string driver_key;
  // The device instance path, e.g. "USB\VID_1234&PID_5678\0001"; the manager makes one up
  // when it is empty.
  std::string instance_id;
};

class Device {
 public:
  Device(const DeviceDescriptor* descriptor, DeviceNode node, DeviceInterfaceStore& interfaces);
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device();

  const DeviceDescriptor* descriptor() const { return descriptor_; }
  void* context() const { return context_; }
  void set_context(void* context) { context_ = context; }
  // Freed when the device goes away, after the driver's remove callback.
  ObjectBag& bag() { return bag_; }
  usbstack::LowerDevice* lower_device() const { return node_.lower_device; }
  const std::string& driver_key() const { return node_.driver_key; }
  const std::string& instance_id() const { return node_.instance_id; }
  bool started() const { return started_; }
  bool surprise_removed() const { return surprise_removed_; }
  DevicePowerState power_state() const { return power_state_; }

  // The device mutex (KsAcquireDevice / KsReleaseDevice): held while walking factories and
  // filters; the framework takes it to add or remove them, never around a driver callback.
  RecursiveMutex& mutex() { return mutex_; }

  // KsCreateFilterFactory. An empty reference string means the descriptor's reference GUID.
  // The factory's interfaces are enabled once the device has started (at once when it runs).
  // A factory with KSCREATE_ITEM_FREEONSTOP goes away when the device stops; others when it is
  // removed. A second factory with the same reference string: STATUS_OBJECT_NAME_COLLISION.
  NTSTATUS CreateFilterFactory(const FilterDescriptor& descriptor,
                               std::string_view reference_string, std::uint32_t create_item_flags,
                               FilterFactory** factory);
  // In creation order (KsDeviceGetFirstChildFilterFactory and the next ones); hold the mutex.
  std::vector<FilterFactory*> FilterFactories() const;

  // Device interfaces of this device's physical device object: IoRegisterDeviceInterface,
  // IoSetDeviceInterfaceState, IoGetDeviceInterfaces, IoOpenDeviceInterfaceRegistryKey.
  NTSTATUS RegisterDeviceInterface(const Guid& category, std::string_view reference,
                                   std::string* symbolic_link);
  NTSTATUS SetDeviceInterfaceState(std::string_view symbolic_link, bool enable);
  NTSTATUS GetDeviceInterfaces(const Guid& category, bool include_inactive,
                               std::vector<std::string>* symbolic_links) const;
  NTSTATUS OpenDeviceInterfaceRegistryKey(std::string_view symbolic_link, RegistryKey* key) const;

  // KsRegisterFilterWithNoKSPins: writes the pins (direction true = output, one medium each,
  // optional categories) as the filter data of every interface of `category` on this device,
  // inactive ones included, so that graph builders join the filter by its mediums. With no
  // such interface nothing is written and the result is still success.
  NTSTATUS RegisterFilterWithNoKsPins(const Guid& category, std::span<const bool> pin_is_output,
                                      std::span<const Medium> mediums,
                                      std::span<const Guid> pin_categories);

 private:
  friend class FilterFactory;
  friend class PnpManager;

  NTSTATUS CreateStaticFactories();
  void SetFactoriesState(bool enable);
  // Stop: filters are closed first; factories made with KSCREATE_ITEM_FREEONSTOP go.
  void FreeFactoriesOnStop();
  // Opens a filter of the factory with this reference string.
  NTSTATUS CreateFilter(std::string_view reference_string, std::uint64_t* filter_id);
  NTSTATUS CloseFilter(std::uint64_t filter_id);
  void CloseAllFilters();
  // Runs `call` on an open filter (without the device mutex); STATUS_NO_SUCH_DEVICE when the
  // filter is no longer open.
  NTSTATUS CallFilter(std::uint64_t filter_id, const std::function<NTSTATUS(Filter&)>& call);
  // Takes the filter out of its factory's list; the caller closes it.
  std::unique_ptr<Filter> DetachFilter(std::uint64_t filter_id);
  static NTSTATUS Close(std::unique_ptr<Filter> filter);

  const DeviceDescriptor* descriptor_;
  DeviceNode node_;
  DeviceInterfaceStore& interfaces_;
  void* context_ = nullptr;
  std::atomic<bool> started_{false};
  std::atomic<bool> surprise_removed_{false};
  std::atomic<DevicePowerState> power_state_{DevicePowerState::kD0};
  mutable RecursiveMutex mutex_{LockClass::kFrameworkDevice};
  RequestGate gate_;
  std::atomic<std::uint64_t> next_filter_id_{1};
  ObjectBag bag_;  // outlives the factories, whose descriptors may live in it
  std::vector<std::unique_ptr<FilterFactory>> factories_;  // guarded by mutex_
};

}  // namespace tvb::ks
