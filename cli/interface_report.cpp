// Filters, pins, mediums and device interfaces.
#include "cli/interface_report.h"

#include <string>
#include <vector>

#include "cli/guid_names.h"
#include "cli/pin_text.h"
#include "cli/text_table.h"

namespace tvb::cli {

namespace {

// Mediums are joined with "; ", and an empty list shows as "no medium".
std::string MediumsText(const std::vector<ks::Medium>& mediums) {
  if (mediums.empty()) return "no medium";
  std::string text;
  for (const ks::Medium& medium : mediums) {
    if (!text.empty()) text += "; ";
    text += MediumText(medium);
  }
  return text;
}

std::string CategoryText(const ks::Guid& category) {
  // A null GUID shows as "no category" instead of a string of zeros.
  return category.IsNull() ? "no category" : "category " + category.ToString();
}

// The filter data of an interface or a filter: one row per pin.
void AddRegisteredPins(TextTable& table, const std::vector<ks::RegisteredPin>& pins) {
  for (std::size_t i = 0; i < pins.size(); ++i) {
    // Rows are numbered by position in the filter data, starting at 0.
    table.Add({"pin " + std::to_string(i), std::string(FlowName(pins[i].data_flow)),
               MediumsText(pins[i].mediums), CategoryText(pins[i].category)});
  }
}

}  // namespace

void InterfaceReport::Write(std::ostream& out) const {
  WriteFilters(out);
  WriteInterfaces(out);
}

void InterfaceReport::WriteFilters(std::ostream& out) const {
  // The count header is written even when there are no filters, followed by a "none" line.
  out << "\nFilters (" << survey_.filters().size() << ")\n";
  if (survey_.filters().empty()) out << "  none\n";
  for (const SurveyedFilter& filter : survey_.filters()) {
    out << "  " << filter.Name() << " " << filter.reference << "\n";
    std::string categories;
    for (const ks::Guid& category : filter.categories) {
      // The categories are joined with ", ", each shown with its known name when
      // kInterfaceCategories lists it.
      categories += (categories.empty() ? "" : ", ") + Describe(kInterfaceCategories, category);
    }
    TextTable table(4);
    table.Add({"categories", categories});
    // This status is checked first because it also fails NT_SUCCESS; a pin-less registration would
    // otherwise read as a failed open. A successful open adds no pins row.
    if (filter.open_status == STATUS_OBJECT_NAME_NOT_FOUND) {
      table.Add({"pins", "no factory: pin-less registration only"});
    } else if (!NT_SUCCESS(filter.open_status)) {
      table.Add({"pins", "cannot open the filter: " + NtStatusName(filter.open_status)});
    }
    table.Write(out);
    TextTable pins(4);
    // A filter that did not open has no pins, so this table stays empty.
    for (std::size_t i = 0; i < filter.pins.size(); ++i) {
      const ks::PinInfo& pin = filter.pins[i];
      pins.Add({"pin " + std::to_string(i), std::string(FlowName(pin.data_flow)),
                MediumsText(pin.mediums), CategoryText(pin.category),
                std::to_string(pin.data_ranges.size()) + " data ranges"});
    }
    pins.Write(out);
    // The filter data heading appears only when at least one interface of the filter registered
    // pins.
    if (!filter.filter_data.empty()) {
      out << "    filter data\n";
      TextTable registered(6);
      AddRegisteredPins(registered, filter.filter_data);
      registered.Write(out);
    }
  }
}

void InterfaceReport::WriteInterfaces(std::ostream& out) const {
  out << "\nDevice interfaces (" << survey_.interfaces().size() << ")\n";
  if (survey_.interfaces().empty()) out << "  none\n";
  for (const ks::DeviceInterfaceInfo& info : survey_.interfaces()) {
    out << "  " << Describe(kInterfaceCategories, info.category) << "\n";
    TextTable table(4);
    table.Add({"link", info.symbolic_link});
    // An interface registered without a reference string shows as none.
    table.Add({"reference", info.reference.empty() ? "none" : info.reference});
    table.Add({"filter data", info.filter_data.empty()
                                  ? "none"
                                  : std::to_string(info.filter_data.size()) + " pins"});
    table.Write(out);
    TextTable pins(6);
    // Without filter data this adds no rows, and the row above already reads none.
    AddRegisteredPins(pins, info.filter_data);
    pins.Write(out);
  }
}

}  // namespace tvb::cli
