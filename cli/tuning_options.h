// The tuning options the commands share: --channel, --frequency, --country, --cable and
// --standard, each checked as it is parsed, so that a bad value is refused in one line naming
// it before anything else happens.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/tuning_request.h"

namespace tvb::cli {

class TuningOptions {
 public:
  // Which options a command takes.
  enum Options : unsigned {
    kChannel = 1,    // --channel
    kFrequency = 2,  // --frequency
    kCountry = 4,    // --country
    kCable = 8,      // --cable
    kStandard = 16,  // --standard
  };

  // Adds the options to `command`; `request` receives their values when it is parsed.
  static void Add(CLI::App& command, unsigned options, TuningRequest* request);

  // A --frequency option with its own help text, checked as parsed (tuning_options' and
  // digital tuning's).
  static CLI::Option* AddFrequency(CLI::App& command, const std::string& help,
                                   std::optional<std::uint32_t>* frequency);

  // The help text's list of countries: "us (1, United States), ca (1, Canada), ...".
  static std::string CountryChoices();
};

}  // namespace tvb::cli
