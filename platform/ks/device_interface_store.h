// The system's device interfaces: per device and category, with a reference string, a symbolic
// link, an enabled state, a registry key for the driver's values and the filter data (pins and
// mediums) that graph builders read without opening the filter.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/nt_status.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/registry_key.h"
#include "platform/ks/filter_descriptor.h"
#include "platform/ks/guid.h"
#include "platform/ks/identifier.h"

namespace tvb::ks {

// A pin as the filter data of an interface describes it.
struct RegisteredPin {
  DataFlow data_flow = DataFlow::kIn;
  std::vector<Medium> mediums;
  Guid category;

  friend bool operator==(const RegisteredPin&, const RegisteredPin&) = default;
};

struct DeviceInterfaceInfo {
  std::string symbolic_link;
  Guid category;
  std::string reference;  // the reference string; a filter's is its reference GUID
  std::string device_instance;
  bool enabled = false;
  std::string registry_path;  // the interface's "Device Parameters" key
  // The last filter data written (factory cache data or a pin-less registration).
  std::vector<RegisteredPin> filter_data;
};

// Registrations outlive their device, as the system keeps them: a device plugged in again gets
// the same symbolic links and finds its interface keys as it left them.
class DeviceInterfaceStore {
 public:
  explicit DeviceInterfaceStore(Registry& registry);
  DeviceInterfaceStore(const DeviceInterfaceStore&) = delete;
  DeviceInterfaceStore& operator=(const DeviceInterfaceStore&) = delete;

  // IoRegisterDeviceInterface: registers (or finds) the interface and creates its registry key.
  // The link reads "\??\<instance with # for \>#<category>[\<reference>]".
  NTSTATUS Register(std::string_view device_instance, const Guid& category,
                    std::string_view reference, std::string* symbolic_link);
  // IoSetDeviceInterfaceState; setting the state it has already is no error.
  NTSTATUS SetState(std::string_view symbolic_link, bool enable);
  // IoGetDeviceInterfaces: the links of a category, of one device or (empty instance) of all.
  std::vector<std::string> Links(const Guid& category, std::string_view device_instance,
                                 bool include_inactive) const;
  // IoOpenDeviceInterfaceRegistryKey.
  NTSTATUS OpenRegistryKey(std::string_view symbolic_link, RegistryKey* key) const;
  NTSTATUS SetFilterData(std::string_view symbolic_link, std::vector<RegisteredPin> pins);
  // Disables every interface of a device (it is gone or surprise-removed).
  void DisableDevice(std::string_view device_instance);

  std::optional<DeviceInterfaceInfo> Find(std::string_view symbolic_link) const;
  // In registration order.
  std::vector<DeviceInterfaceInfo> Enumerate(const Guid& category, bool include_inactive) const;

 private:
  Registry& registry_;
  mutable std::mutex lock_;
  std::vector<DeviceInterfaceInfo> interfaces_;
};

}  // namespace tvb::ks
