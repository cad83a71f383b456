// The KS analog video standard bits by name.
#include "cli/video_standard_names.h"

#include <array>

#include "cli/text_format.h"

namespace tvb::cli {

namespace {

// KS_AnalogVideo_* bits in bit order: the listings show masks in this order.
constexpr std::array kStandards = {
    BitName{0x1, "NTSC-M"},       BitName{0x2, "NTSC-M-J"},     BitName{0x4, "NTSC-4.43"},
    BitName{0x10, "PAL-B"},       BitName{0x20, "PAL-D"},       BitName{0x40, "PAL-G"},
    BitName{0x80, "PAL-H"},       BitName{0x100, "PAL-I"},      BitName{0x200, "PAL-M"},
    BitName{0x400, "PAL-N"},      BitName{0x800, "PAL-60"},     BitName{0x1000, "SECAM-B"},
    BitName{0x2000, "SECAM-D"},   BitName{0x4000, "SECAM-G"},   BitName{0x8000, "SECAM-H"},
    BitName{0x10000, "SECAM-K"},  BitName{0x20000, "SECAM-K1"}, BitName{0x40000, "SECAM-L"},
    BitName{0x80000, "SECAM-L1"}, BitName{0x100000, "PAL-Nc"},
};

// Other names for the same bits.
constexpr std::array kAliases = {
    BitName{0x2, "NTSC-J"},       BitName{0x10, "PAL-B/G"},
    BitName{0x20, "PAL-D/K"},     BitName{0x1000, "SECAM-B/G"},
    BitName{0x2000, "SECAM-D/K"}, BitName{0x100000, "PAL-N-combination"},
};

}  // namespace

// Full names are tried before aliases. The whole word must equal one name, case ignored, and the
// first match wins, so "pal-b/g" gives 0x10, the same bit as "PAL-B".
std::optional<std::uint32_t> ParseVideoStandard(std::string_view name) {
  for (const BitName& standard : kStandards) {
    if (SameIgnoringCase(name, standard.name)) return standard.bit;
  }
  for (const BitName& alias : kAliases) {
    if (SameIgnoringCase(name, alias.name)) return alias.bit;
  }
  return std::nullopt;
}

// Only a value equal to exactly one table bit gets a name. A combination such as 0x3, or a bit
// outside the table, goes to Hex.
std::string VideoStandardName(std::uint32_t standard) {
  if (standard == 0) return "none";
  for (const BitName& named : kStandards) {
    if (named.bit == standard) return std::string(named.name);
  }
  return Hex(standard);
}

// The mask's bits are named in the table's order, so PAL-Nc comes last.
std::string VideoStandardNames(std::uint32_t mask) {
  return BitNames(kStandards, mask);
}

// Lists every name, then every alias. The aliases always follow a nonempty list, so each of them
// gets the ", " prefix.
std::string VideoStandardChoices() {
  std::string choices;
  for (const BitName& named : kStandards) {
    choices += (choices.empty() ? "" : ", ") + std::string(named.name);
  }
  for (const BitName& alias : kAliases) choices += ", " + std::string(alias.name);
  return choices;
}

}  // namespace tvb::cli
