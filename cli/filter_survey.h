// What an application sees of a device through the framework: its enabled device interfaces in
// the known categories, and its filters, each opened once for its pins. A filter is the group
// of interfaces that share a device and a reference string (one per category of its factory);
// their filter data (factory cache data or a pin-less registration) is what graph builders join
// filters by without opening them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/nt_status.h"
#include "platform/ks/client.h"
#include "platform/ks/device_interface_store.h"
#include "platform/ks/filter_handle.h"
#include "platform/ks/guid.h"

namespace tvb::cli {

struct SurveyedFilter {
  std::string reference;  // the reference string: the filter descriptor's reference GUID
  std::vector<ks::Guid> categories;
  std::vector<std::string> links;
  // STATUS_OBJECT_NAME_NOT_FOUND when no factory stands behind the interfaces (a pin-less
  // registration only); otherwise the status of opening the filter and asking for its pins.
  NTSTATUS open_status = STATUS_SUCCESS;
  std::vector<ks::PinInfo> pins;  // as the open filter describes them
  // The filter data of its interfaces, each distinct pin once, in interface order.
  std::vector<ks::RegisteredPin> filter_data;

  // The display name: the known name of the reference GUID, or the reference itself.
  std::string Name() const;
  // The pins graph builders join by: the filter data, or the open filter's pins without it.
  std::vector<ks::RegisteredPin> JoinablePins() const;
};

class FilterSurvey {
 public:
  // Looks at the interfaces of the device `device_instance` only.
  FilterSurvey(ks::Client& client, std::string_view device_instance);

  // Every enabled interface of the device, by category in the order of kInterfaceCategories.
  const std::vector<ks::DeviceInterfaceInfo>& interfaces() const { return interfaces_; }
  // In the order their first interface was found.
  const std::vector<SurveyedFilter>& filters() const { return filters_; }
  // The first filter that opened and carries `category` (a pin-less registration never
  // opens); none when the device has none.
  const SurveyedFilter* Openable(const ks::Guid& category) const;
  // The filter of this display name ("analog capture"); none when the device has none.
  const SurveyedFilter* Named(std::string_view name) const;

 private:
  SurveyedFilter& FilterFor(const std::string& reference);
  static void Open(ks::Client& client, SurveyedFilter& filter);

  std::vector<ks::DeviceInterfaceInfo> interfaces_;
  std::vector<SurveyedFilter> filters_;
};

}  // namespace tvb::cli
