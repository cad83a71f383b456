// The countries the tool tunes for: the KS country code the TV tuner takes (the international
// dialling code, as tuning applications pass it), an ISO 3166 name, and the channel plans of
// the country's broadcast and cable bands. The driver derives the country's default video
// standard from the code.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/channel_plan.h"

namespace tvb::cli {

struct TuningCountry {
  std::string_view iso;   // "us", "de", ...
  std::string_view name;  // "United States"
  std::uint32_t code;     // the KS country code
  const ChannelPlan* broadcast;
  const ChannelPlan* cable;  // none where the tool knows no cable plan

  // "us" or "1" (the first country of that code: 1 is the United States, not Canada); case
  // ignored. Nothing for a country the table lacks.
  static std::optional<TuningCountry> Find(std::string_view text);
  // The first country with this code.
  static std::optional<TuningCountry> OfCode(std::uint32_t code);
  static std::span<const TuningCountry> All();

  // "us (1, United States)".
  std::string Text() const;
};

}  // namespace tvb::cli
