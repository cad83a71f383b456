// The decoder's facts about each analog television system.
#include "sim/analog_standard.h"

#include <array>

namespace tvb::sim {

namespace {

// One row ties a standard to its display name and to the format the decoder runs for it.
struct StandardRow {
  AnalogStandard standard;
  std::string_view name;
  AnalogFormat format;
};

// The format codes are the chip's: 1 NTSC, 2 NTSC-J, 3 NTSC-4.43, 4 PAL, 5 PAL-M, 6 PAL-Nc,
// 7 PAL-N, 8 PAL-60, 0xC SECAM. The first row of a code is the format a forced code runs.
constexpr std::array kStandards = {
    StandardRow{AnalogStandard::kNtscM, "NTSC-M", {0x1, 525, ColourSystem::kNtsc}},
    StandardRow{AnalogStandard::kNtscJ, "NTSC-J", {0x2, 525, ColourSystem::kNtsc}},
    StandardRow{AnalogStandard::kNtsc443, "NTSC-4.43", {0x3, 525, ColourSystem::kNtsc443}},
    StandardRow{AnalogStandard::kPalBg, "PAL-B/G", {0x4, 625, ColourSystem::kPal}},
    StandardRow{AnalogStandard::kPalDk, "PAL-D/K", {0x4, 625, ColourSystem::kPal}},
    StandardRow{AnalogStandard::kPalI, "PAL-I", {0x4, 625, ColourSystem::kPal}},
    StandardRow{AnalogStandard::kPalM, "PAL-M", {0x5, 525, ColourSystem::kPalM}},
    StandardRow{AnalogStandard::kPalNc, "PAL-Nc", {0x6, 625, ColourSystem::kPalNc}},
    StandardRow{AnalogStandard::kPalN, "PAL-N", {0x7, 625, ColourSystem::kPalN}},
    StandardRow{AnalogStandard::kPal60, "PAL-60", {0x8, 525, ColourSystem::kPal}},
    StandardRow{AnalogStandard::kSecamBg, "SECAM-B/G", {0xC, 625, ColourSystem::kSecam}},
    StandardRow{AnalogStandard::kSecamDk, "SECAM-D/K", {0xC, 625, ColourSystem::kSecam}},
    StandardRow{AnalogStandard::kSecamL, "SECAM-L", {0xC, 625, ColourSystem::kSecam}},
};

// An unknown value falls back to the first row, NTSC-M, so FormatOf and NameOf always give an
// answer.
const StandardRow& RowOf(AnalogStandard standard) {
  for (const StandardRow& row : kStandards) {
    if (row.standard == standard) return row;
  }
  return kStandards.front();
}

}  // namespace

AnalogFormat FormatOf(AnalogStandard standard) {
  return RowOf(standard).format;
}

// The first row with the code wins: 0x4 gives PAL-B/G's format, which is the same one that PAL-D/K
// and PAL-I run; 0xC gives SECAM. Codes 0, 9 to 0xB and above 0xC give nothing.
std::optional<AnalogFormat> FormatOfCode(std::uint8_t code) {
  for (const StandardRow& row : kStandards) {
    if (row.format.code == code) return row.format;
  }
  return std::nullopt;
}

std::string_view NameOf(AnalogStandard standard) {
  return RowOf(standard).name;
}

// Matches exactly and with case: "PAL-B/G" is found, while "pal-b/g" or "PAL" give nothing.
std::optional<AnalogStandard> StandardNamed(std::string_view name) {
  for (const StandardRow& row : kStandards) {
    if (row.name == name) return row.standard;
  }
  return std::nullopt;
}

}  // namespace tvb::sim
