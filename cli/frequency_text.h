// Frequencies as users type them and as the listings show them. The tuner takes whole hertz, so
// a text names a whole number of hertz or is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvb::cli {

// "55.25M", "55.25MHz", "88500k", "98.1 MHz", "473000000", "0.5G": decimal digits with at most
// one point and an optional unit (Hz, k/kHz, M/MHz, G/GHz; case does not matter for the unit
// letters). Nothing for zero, fractions of a hertz, values above 4294967295 Hz or other text.
std::optional<std::uint32_t> ParseFrequency(std::string_view text);

// "55.25 MHz", "98.1 MHz", "500 kHz", "12 Hz": the largest unit that keeps the value exact up to
// three decimals, trailing zeros dropped.
std::string FrequencyText(std::uint32_t hertz);

}  // namespace tvb::cli
