// The analog television systems a virtual signal can carry, and the facts the bridge's video
// decoder knows of each: the line count, the colour system and the decoder's format code (the
// code it reports for a detected signal and accepts as a forced format).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tvb::sim {

enum class AnalogStandard : std::uint8_t {
  kNtscM,
  kNtscJ,
  kNtsc443,
  kPalBg,
  kPalDk,
  kPalI,
  kPalM,
  kPalN,
  kPalNc,
  kPal60,
  kSecamBg,
  kSecamDk,
  kSecamL,
};

enum class ColourSystem : std::uint8_t { kNtsc, kNtsc443, kPal, kPalM, kPalN, kPalNc, kSecam };

// How the decoder sees a signal format.
struct AnalogFormat {
  std::uint8_t code;    // format code: bits 3..0 of the mode register, bits 11..8 of status
  std::uint16_t lines;  // lines per frame: 525 or 625
  ColourSystem colour;
  std::uint16_t ActiveLines() const { return lines == 525 ? 480 : 576; }
};

// The format a standard is sent in.
AnalogFormat FormatOf(AnalogStandard standard);
// The format the decoder runs when forced to `code`; nothing for an unknown code or 0 (which
// asks the decoder to detect the format).
std::optional<AnalogFormat> FormatOfCode(std::uint8_t code);
// "NTSC-M", "PAL-B/G", "SECAM-L", ...
std::string_view NameOf(AnalogStandard standard);
// The standard of that name, as NameOf writes it; nothing for any other text.
std::optional<AnalogStandard> StandardNamed(std::string_view name);

}  // namespace tvb::sim
