// The device as applications see it: its filters with their categories, pins and mediums, and
// its enabled device interfaces with the filter data graph builders read (pin-less
// registrations included).
#pragma once

#include <ostream>

#include "cli/filter_survey.h"

namespace tvb::cli {

class InterfaceReport {
 public:
  explicit InterfaceReport(const FilterSurvey& survey) : survey_(survey) {}

  void Write(std::ostream& out) const;

 private:
  void WriteFilters(std::ostream& out) const;
  void WriteInterfaces(std::ostream& out) const;

  const FilterSurvey& survey_;
};

}  // namespace tvb::cli
