// What the user asked the analog tuner for, as parsed from the command line: a channel of a
// country's plan or a frequency, the country (or the one the tuner keeps), the plan's band and
// an optional video standard. The channel is looked up once the country is known.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/tuning_country.h"

namespace tvb::cli {

struct TuningRequest {
  std::string channel;                     // a channel name of the plan; empty: none
  std::optional<std::uint32_t> frequency;  // Hz; instead of a channel
  std::optional<TuningCountry> country;    // none: the tuner's own, else the United States
  bool cable = false;                      // the country's cable plan instead of its broadcast one
  std::optional<std::uint32_t> standard;   // KS analog video standard bit; none: the country's

  bool Tunes() const { return !channel.empty() || frequency.has_value(); }
};

}  // namespace tvb::cli
