// Pin and medium texts.
#include "cli/pin_text.h"

#include "cli/guid_names.h"

namespace tvb::cli {

std::string_view FlowName(ks::DataFlow flow) {
  return flow == ks::DataFlow::kOut ? "out" : "in";
}

std::string MediumText(const ks::Medium& medium) {
  // The set as Describe gives it, then the medium id in decimal.
  return Describe(kMediumSets, medium.set) + " Id " + std::to_string(medium.id);
}

std::string ShortMediumText(const ks::Medium& medium) {
  // An empty name means the set is not in kMediumSets. The GUID text stands in for it, so the
  // label is never blank.
  const std::string_view name = NameOf(kMediumSets, medium.set);
  return (name.empty() ? medium.set.ToString() : std::string(name)) + " Id " +
         std::to_string(medium.id);
}

}  // namespace tvb::cli
