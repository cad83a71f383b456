// The application side of the framework, what a tool or a test uses and nothing of the
// driver's insides: device interfaces by category, and filters opened through them.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/kernel/nt_status.h"
#include "platform/ks/device_interface_store.h"
#include "platform/ks/filter_handle.h"
#include "platform/ks/guid.h"
#include "platform/ks/pnp_manager.h"

namespace tvb::ks {

class Client {
 public:
  explicit Client(PnpManager& system) : system_(system) {}

  // The enabled interfaces of a category, in registration order. A filter factory's reference
  // string (its reference GUID) serves as the filter's name; the device instance tells the
  // devices apart.
  std::vector<DeviceInterfaceInfo> EnumerateInterfaces(const Guid& category) const;

  // Opens a filter through an enabled interface of a filter factory: the driver's create
  // routine runs, and its failure is returned. STATUS_OBJECT_NAME_NOT_FOUND for a link that is
  // unknown, disabled or not a factory's.
  NTSTATUS OpenFilter(std::string_view symbolic_link, std::unique_ptr<FilterHandle>* filter);

 private:
  PnpManager& system_;
};

}  // namespace tvb::ks
