// The application side: enumeration and filter opening.
#include "platform/ks/client.h"

#include <string>

namespace tvb::ks {

std::vector<DeviceInterfaceInfo> Client::EnumerateInterfaces(const Guid& category) const {
  // The false argument leaves disabled interfaces out, so a tool only ever sees links it could
  // open right now.
  return system_.interfaces().Enumerate(category, false);
}

NTSTATUS Client::OpenFilter(std::string_view symbolic_link, std::unique_ptr<FilterHandle>* filter) {
  DeviceId device_id = 0;
  std::uint64_t filter_id = 0;
  const NTSTATUS status = system_.OpenFilter(symbolic_link, &device_id, &filter_id);
  // On failure *filter is left as it was and nothing has been allocated.
  if (!NT_SUCCESS(status)) return status;
  // The handle keeps its own copy of the link, along with the device and filter ids the manager
  // assigned.
  filter->reset(new FilterHandle(system_, std::string(symbolic_link), device_id, filter_id));
  return STATUS_SUCCESS;
}

}  // namespace tvb::ks
