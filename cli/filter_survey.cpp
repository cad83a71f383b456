// Enumerating a device's interfaces and filters as an application does.
#include "cli/filter_survey.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "cli/guid_names.h"

namespace tvb::cli {

// Only a reference that parses as a GUID and has an entry in kFilterReferences gets a name;
// anything else is shown as the reference string itself.
std::string SurveyedFilter::Name() const {
  const std::optional<ks::Guid> guid = ks::Guid::Parse(reference);
  if (!guid) return reference;
  const std::string_view name = NameOf(kFilterReferences, *guid);
  return name.empty() ? reference : std::string(name);
}

// Registered filter data wins; only when the interfaces carried none are the pins the opened
// filter reported used, keeping their flow, mediums and category.
std::vector<ks::RegisteredPin> SurveyedFilter::JoinablePins() const {
  if (!filter_data.empty()) return filter_data;
  std::vector<ks::RegisteredPin> joinable;
  for (const ks::PinInfo& pin : pins) {
    joinable.push_back(ks::RegisteredPin{pin.data_flow, pin.mediums, pin.category});
  }
  return joinable;
}

// Interfaces of other devices are skipped. Each kept interface goes into interfaces_, while those
// with a reference are grouped by that string, so a filter exposed under several categories
// collects each category and link, and its registered pins without duplicates.
FilterSurvey::FilterSurvey(ks::Client& client, std::string_view device_instance) {
  for (const NamedGuid& category : kInterfaceCategories) {
    for (ks::DeviceInterfaceInfo& info : client.EnumerateInterfaces(category.guid)) {
      if (info.device_instance != device_instance) continue;
      // An interface without a reference string is the device's own, not a filter's.
      if (!info.reference.empty()) {
        SurveyedFilter& filter = FilterFor(info.reference);
        filter.categories.push_back(info.category);
        filter.links.push_back(info.symbolic_link);
        for (const ks::RegisteredPin& pin : info.filter_data) {
          if (std::find(filter.filter_data.begin(), filter.filter_data.end(), pin) ==
              filter.filter_data.end()) {
            filter.filter_data.push_back(pin);
          }
        }
      }
      interfaces_.push_back(std::move(info));
    }
  }
  // Filters are opened only after every category has been enumerated, each through its first link,
  // which exists because a filter is created only while a link is being added.
  for (SurveyedFilter& filter : filters_) Open(client, filter);
}

// Returns the first filter, in enumeration order, that both opened and carries the category.
const SurveyedFilter* FilterSurvey::Openable(const ks::Guid& category) const {
  for (const SurveyedFilter& filter : filters_) {
    if (NT_SUCCESS(filter.open_status) &&
        std::find(filter.categories.begin(), filter.categories.end(), category) !=
            filter.categories.end()) {
      return &filter;
    }
  }
  return nullptr;
}

const SurveyedFilter* FilterSurvey::Named(std::string_view name) const {
  for (const SurveyedFilter& filter : filters_) {
    if (filter.Name() == name && !filter.links.empty()) return &filter;
  }
  return nullptr;
}

SurveyedFilter& FilterSurvey::FilterFor(const std::string& reference) {
  const auto it = std::find_if(filters_.begin(), filters_.end(),
                               [&](const SurveyedFilter& f) { return f.reference == reference; });
  if (it != filters_.end()) return *it;
  SurveyedFilter& filter = filters_.emplace_back();
  filter.reference = reference;
  return filter;
}

// open_status keeps the first failure among opening, the pin query and closing; a close failure is
// recorded only when the pins were read. No handle stays open after the survey.
void FilterSurvey::Open(ks::Client& client, SurveyedFilter& filter) {
  std::unique_ptr<ks::FilterHandle> handle;
  filter.open_status = client.OpenFilter(filter.links.front(), &handle);
  if (!NT_SUCCESS(filter.open_status)) return;
  filter.open_status = handle->GetPins(&filter.pins);
  const NTSTATUS closed = handle->Close();
  if (NT_SUCCESS(filter.open_status)) filter.open_status = closed;
}

}  // namespace tvb::cli
