// The country table.
#include "cli/tuning_country.h"

#include <array>
#include <charconv>

#include "cli/text_format.h"

namespace tvb::cli {

namespace {

// The plans are looked up on every call, but the static table is built from them only on the
// first; the array size must match the 24 entries.
const std::array<TuningCountry, 24>& Countries() {
  const ChannelPlan* na = &ChannelPlan::NorthAmericaBroadcast();
  const ChannelPlan* na_cable = &ChannelPlan::NorthAmericaCable();
  const ChannelPlan* europe = &ChannelPlan::WesternEuropeBroadcast();
  const ChannelPlan* europe_cable = &ChannelPlan::WesternEuropeCable();
  const ChannelPlan* uhf = &ChannelPlan::UhfOnly();
  const ChannelPlan* east = &ChannelPlan::EasternEuropeBroadcast();
  // Order matters: Find and OfCode return the first match, so code 1 gives the United States,
  // listed before Canada. A null cable plan marks the countries without one.
  static const std::array<TuningCountry, 24> kCountries = {{
      {"us", "United States", 1, na, na_cable},
      {"ca", "Canada", 1, na, na_cable},
      {"mx", "Mexico", 52, na, na_cable},
      {"kr", "South Korea", 82, na, na_cable},
      {"tw", "Taiwan", 886, na, na_cable},
      {"br", "Brazil", 55, na, na_cable},
      {"ar", "Argentina", 54, na, na_cable},
      {"jp", "Japan", 81, &ChannelPlan::JapanBroadcast(), nullptr},
      {"de", "Germany", 49, europe, europe_cable},
      {"at", "Austria", 43, europe, europe_cable},
      {"ch", "Switzerland", 41, europe, europe_cable},
      {"nl", "Netherlands", 31, europe, europe_cable},
      {"be", "Belgium", 32, europe, europe_cable},
      {"es", "Spain", 34, europe, europe_cable},
      {"dk", "Denmark", 45, europe, europe_cable},
      {"se", "Sweden", 46, europe, europe_cable},
      {"no", "Norway", 47, europe, europe_cable},
      {"fi", "Finland", 358, europe, europe_cable},
      {"gb", "United Kingdom", 44, uhf, nullptr},
      {"ie", "Ireland", 353, uhf, nullptr},
      {"fr", "France", 33, uhf, nullptr},
      {"ru", "Russia", 7, east, nullptr},
      {"ua", "Ukraine", 380, east, nullptr},
      {"pl", "Poland", 48, east, nullptr},
  }};
  return kCountries;
}

}  // namespace

std::optional<TuningCountry> TuningCountry::Find(std::string_view text) {
  std::uint32_t code = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), code);
  // Only text that is all digits counts as a code: "49" finds Germany, while "49x" or a number too
  // large for 32 bits falls through to the name match and fails there. A numeric code the table
  // lacks returns nothing without trying the names; empty text matches no name.
  if (!text.empty() && parsed.ec == std::errc() && parsed.ptr == text.data() + text.size()) {
    return OfCode(code);
  }
  for (const TuningCountry& country : Countries()) {
    if (SameIgnoringCase(text, country.iso)) return country;
  }
  return std::nullopt;
}

std::optional<TuningCountry> TuningCountry::OfCode(std::uint32_t code) {
  for (const TuningCountry& country : Countries()) {
    if (country.code == code) return country;
  }
  return std::nullopt;
}

std::span<const TuningCountry> TuningCountry::All() {
  return Countries();
}

std::string TuningCountry::Text() const {
  // Germany reads "de (49, Germany)".
  return std::string(iso) + " (" + std::to_string(code) + ", " + std::string(name) + ")";
}

}  // namespace tvb::cli
