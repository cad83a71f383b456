// Device interfaces: registration, state, registry keys and filter data.
#include "platform/ks/device_interface_store.h"

#include <algorithm>
#include <utility>

namespace tvb::ks {

namespace {

// Base of each interface's registry path; Register appends the category, the munged instance and
// the reference to it.
constexpr std::string_view kDeviceClassesKey =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\";

// The instance path as one name component: its backslashes become '#'.
std::string MungedInstance(std::string_view device_instance) {
  // For example, USB\VID_1234&PID_5678\0001 becomes USB#VID_1234&PID_5678#0001.
  std::string munged(device_instance);
  std::replace(munged.begin(), munged.end(), '\\', '#');
  return munged;
}

// The interface with this link, or nullptr; for the const and the mutable list alike.
template <typename Interfaces>
auto* FindByLink(Interfaces& interfaces, std::string_view symbolic_link) {
  const auto it = std::find_if(interfaces.begin(), interfaces.end(), [&](const auto& info) {
    // Links are compared as exact strings, case included.
    return info.symbolic_link == symbolic_link;
  });
  // A pointer into the vector that is valid only until interfaces_ next grows, so callers use it
  // while holding lock_.
  return it == interfaces.end() ? nullptr : &*it;
}

}  // namespace

DeviceInterfaceStore::DeviceInterfaceStore(Registry& registry) : registry_(registry) {}

NTSTATUS DeviceInterfaceStore::Register(std::string_view device_instance, const Guid& category,
                                        std::string_view reference, std::string* symbolic_link) {
  const std::string category_text = category.ToString();
  const std::string munged = MungedInstance(device_instance);
  // Appended piece by piece: GCC 12 at -O3 reports a false overlap (-Wrestrict) inside
  // operator+ of a literal and a temporary string.
  std::string link = "\\??\\" + munged + "#" + category_text;
  if (!reference.empty()) link.append("\\").append(reference);

  std::lock_guard guard(lock_);
  // Registering the same link again is not an error: the existing entry is kept and its link is
  // returned.
  if (FindByLink(interfaces_, link) == nullptr) {
    DeviceInterfaceInfo info;
    info.symbolic_link = link;
    info.category = category;
    info.reference = std::string(reference);
    info.device_instance = std::string(device_instance);
    // The path repeats the category, puts ##?# before the munged instance and # before the
    // reference, and ends in Device Parameters; an empty reference leaves a bare #.
    info.registry_path = std::string(kDeviceClassesKey) + category_text + "\\##?#" + munged + "#" +
                         category_text + "\\#" + std::string(reference) + "\\Device Parameters";
    RegistryKey key;
    // The key is created before the entry is listed, so a failed creation leaves no interface
    // behind.
    const NTSTATUS status = registry_.CreateKey(info.registry_path, &key);
    if (!NT_SUCCESS(status)) return status;
    interfaces_.push_back(std::move(info));
  }
  *symbolic_link = std::move(link);
  return STATUS_SUCCESS;
}

NTSTATUS DeviceInterfaceStore::SetState(std::string_view symbolic_link, bool enable) {
  std::lock_guard guard(lock_);
  DeviceInterfaceInfo* info = FindByLink(interfaces_, symbolic_link);
  if (info == nullptr) return STATUS_OBJECT_NAME_NOT_FOUND;
  // Enabling an enabled interface, or disabling a disabled one, succeeds without any change.
  info->enabled = enable;
  return STATUS_SUCCESS;
}

std::vector<std::string> DeviceInterfaceStore::Links(const Guid& category,
                                                     std::string_view device_instance,
                                                     bool include_inactive) const {
  std::lock_guard guard(lock_);
  std::vector<std::string> links;
  for (const DeviceInterfaceInfo& info : interfaces_) {
    if (info.category != category || (!include_inactive && !info.enabled)) continue;
    // An empty device instance selects the interfaces of every device.
    if (!device_instance.empty() && info.device_instance != device_instance) continue;
    links.push_back(info.symbolic_link);
  }
  return links;
}

NTSTATUS DeviceInterfaceStore::OpenRegistryKey(std::string_view symbolic_link,
                                               RegistryKey* key) const {
  std::string path;
  {
    std::lock_guard guard(lock_);
    const DeviceInterfaceInfo* info = FindByLink(interfaces_, symbolic_link);
    if (info == nullptr) return STATUS_OBJECT_NAME_NOT_FOUND;
    // The path is copied out so that the registry is opened after lock_ is released.
    path = info->registry_path;
  }
  return registry_.OpenKey(path, key);
}

NTSTATUS DeviceInterfaceStore::SetFilterData(std::string_view symbolic_link,
                                             std::vector<RegisteredPin> pins) {
  std::lock_guard guard(lock_);
  DeviceInterfaceInfo* info = FindByLink(interfaces_, symbolic_link);
  if (info == nullptr) return STATUS_OBJECT_NAME_NOT_FOUND;
  // Replaces any earlier filter data of that interface.
  info->filter_data = std::move(pins);
  return STATUS_SUCCESS;
}

void DeviceInterfaceStore::DisableDevice(std::string_view device_instance) {
  std::lock_guard guard(lock_);
  for (DeviceInterfaceInfo& info : interfaces_) {
    // Interfaces are disabled but kept, so Find, and Links or Enumerate with include_inactive,
    // still return them.
    if (info.device_instance == device_instance) info.enabled = false;
  }
}

std::optional<DeviceInterfaceInfo> DeviceInterfaceStore::Find(
    std::string_view symbolic_link) const {
  std::lock_guard guard(lock_);
  const DeviceInterfaceInfo* info = FindByLink(interfaces_, symbolic_link);
  if (info == nullptr) return std::nullopt;
  // A copy taken under the lock, which the caller can keep after later changes.
  return *info;
}

std::vector<DeviceInterfaceInfo> DeviceInterfaceStore::Enumerate(const Guid& category,
                                                                 bool include_inactive) const {
  std::lock_guard guard(lock_);
  std::vector<DeviceInterfaceInfo> found;
  for (const DeviceInterfaceInfo& info : interfaces_) {
    // Unlike Links, there is no device filter here: it returns interfaces of every device in
    // registration order.
    if (info.category == category && (include_inactive || info.enabled)) found.push_back(info);
  }
  return found;
}

}  // namespace tvb::ks
