// The names of the KS analog video standards (KS_AnalogVideoStandard bits) as users type them and
// as the listings show them: NTSC-M, NTSC-M-J, PAL-B, ..., SECAM-L1, PAL-Nc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvb::cli {

// One standard by name, case ignored. The pairs broadcasters name together are taken as the bit
// of their first letter, as decoders treat the two alike: PAL-B/G → PAL-B, PAL-D/K → PAL-D,
// SECAM-B/G → SECAM-B, SECAM-D/K → SECAM-D. NTSC-J is NTSC-M-J, PAL-N-combination is PAL-Nc.
// Nothing for another word.
std::optional<std::uint32_t> ParseVideoStandard(std::string_view name);

// The name of one bit, "none" for 0, or the hexadecimal value for an unknown or combined value.
std::string VideoStandardName(std::uint32_t standard);

// The names of every bit of a mask, one space apart ("NTSC-M NTSC-M-J PAL-B ..."); "none" for 0.
std::string VideoStandardNames(std::uint32_t mask);

// The standard names users may type, comma separated, for the help text.
std::string VideoStandardChoices();

}  // namespace tvb::cli
