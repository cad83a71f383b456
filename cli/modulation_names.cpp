// Modulation names.
#include "cli/modulation_names.h"

#include <array>

#include "cli/bda_guids.h"
#include "cli/text_format.h"

namespace tvb::cli {

namespace {

struct NamedModulation {
  std::string_view option;
  std::string_view name;
  std::int32_t value;
};

// One table serves both directions. ParseModulation matches the option column and ModulationName
// the value column, and in each the first matching row wins.
constexpr std::array kModulations = {
    NamedModulation{"8vsb", "8-VSB", bda::BDA_MOD_8VSB},
    NamedModulation{"qam16", "16-QAM", bda::BDA_MOD_16QAM},
    NamedModulation{"qam32", "32-QAM", bda::BDA_MOD_32QAM},
    NamedModulation{"qam64", "64-QAM", bda::BDA_MOD_64QAM},
    NamedModulation{"qam128", "128-QAM", bda::BDA_MOD_128QAM},
    NamedModulation{"qam256", "256-QAM", bda::BDA_MOD_256QAM},
    NamedModulation{"auto", "auto", bda::BDA_MOD_NOT_SET},
};

}  // namespace

std::optional<std::int32_t> ParseModulation(std::string_view text) {
  for (const NamedModulation& modulation : kModulations) {
    // The match ignores case, so "QAM256" parses to BDA_MOD_256QAM. Text that matches no row gives
    // nullopt, not a default.
    if (SameIgnoringCase(text, modulation.option)) return modulation.value;
  }
  return std::nullopt;
}

std::string ModulationName(std::int32_t modulation) {
  for (const NamedModulation& named : kModulations) {
    if (named.value == modulation) return std::string(named.name);
  }
  // A value outside the table still prints, as its decimal number, so a listing never shows an
  // empty name.
  return std::to_string(modulation);
}

std::string_view ModulationChoices() {
  // Kept by hand in step with the option column of kModulations, so a new row needs its option
  // added here as well.
  return "8vsb|qam16|qam32|qam64|qam128|qam256|auto";
}

}  // namespace tvb::cli
