// Frequency parsing and formatting, in exact integer arithmetic (55.25 MHz is 55250000 Hz, not
// the nearest double).
#include "cli/frequency_text.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "cli/text_format.h"

namespace tvb::cli {

namespace {

struct Unit {
  std::string_view name;
  std::uint64_t hertz;
};

// Longest names first, so that "MHz" is not read as "M" followed by "Hz".
constexpr std::array kUnits = {
    Unit{"ghz", 1'000'000'000}, Unit{"mhz", 1'000'000}, Unit{"khz", 1'000}, Unit{"hz", 1},
    Unit{"g", 1'000'000'000},   Unit{"m", 1'000'000},   Unit{"k", 1'000},
};

}  // namespace

std::optional<std::uint32_t> ParseFrequency(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() &&
         (std::isdigit(static_cast<unsigned char>(text[end])) != 0 || text[end] == '.')) {
    ++end;
  }
  std::string_view number = text.substr(0, end);
  std::string_view unit = text.substr(end);
  if (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
  std::uint64_t scale = 1;
  if (!unit.empty()) {
    bool known = false;
    for (const Unit& candidate : kUnits) {
      if (SameIgnoringCase(unit, candidate.name)) {
        scale = candidate.hertz;
        known = true;
        break;
      }
    }
    if (!known) return std::nullopt;
  }
  const std::size_t point = number.find('.');
  const std::string_view whole = number.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : number.substr(point + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (point != std::string_view::npos && fraction.find('.') != std::string_view::npos) {
    return std::nullopt;
  }
  constexpr std::uint64_t kLimit = 0xFFFFFFFFull;
  std::uint64_t hertz = 0;
  for (const char digit : whole) {
    hertz = hertz * 10 + static_cast<std::uint64_t>(digit - '0');
    if (hertz > kLimit) return std::nullopt;
  }
  hertz *= scale;
  // Each fraction digit is worth a tenth of the one before; a digit that falls below one hertz
  // must be zero.
  std::uint64_t place = scale;
  for (const char digit : fraction) {
    const auto value = static_cast<std::uint64_t>(digit - '0');
    if (place % 10 != 0) {
      if (value != 0) return std::nullopt;
      continue;
    }
    place /= 10;
    hertz += value * place;
  }
  if (hertz == 0 || hertz > kLimit) return std::nullopt;
  return static_cast<std::uint32_t>(hertz);
}

std::string FrequencyText(std::uint32_t hertz) {
  struct Shown {
    std::uint32_t scale;
    const char* name;
  };
  constexpr std::array kShown = {Shown{1'000'000, "MHz"}, Shown{1'000, "kHz"}};
  for (const Shown& shown : kShown) {
    // Three decimals at most: 55.25 MHz, but 55250001 Hz shows as 55250.001 kHz.
    if (hertz < shown.scale || hertz % (shown.scale / 1000) != 0) continue;
    std::uint32_t thousandths = hertz % shown.scale / (shown.scale / 1000);
    int decimals = 3;
    while (decimals > 0 && thousandths % 10 == 0) {
      thousandths /= 10;
      --decimals;
    }
    char text[32];
    if (decimals == 0) {
      std::snprintf(text, sizeof text, "%u %s", hertz / shown.scale, shown.name);
    } else {
      std::snprintf(text, sizeof text, "%u.%0*u %s", hertz / shown.scale, decimals, thousandths,
                    shown.name);
    }
    return text;
  }
  return std::to_string(hertz) + " Hz";
}

}  // namespace tvb::cli
