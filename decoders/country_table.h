// The country table: each country code with its default analog video standard (a KS analog
// video standard bit) and the audio decoder's sound standard for it.
#pragma once

#include <cstdint>
#include <optional>

namespace tvb {

struct CountryStandards {
  std::uint32_t video_standard;  // KS_AnalogVideoStandard bit
  std::uint32_t audio_standard;  // the audio decoder's sound standard, 0 when it has none
  friend bool operator==(const CountryStandards&, const CountryStandards&) = default;
};

// The first table entry for `country_code` wins; nothing for a code the table lacks.
std::optional<CountryStandards> LookUpCountry(std::uint32_t country_code);

}  // namespace tvb
