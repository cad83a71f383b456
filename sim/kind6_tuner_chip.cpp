// The register map of the kind-6 pair-table tuner.
#include "sim/kind6_tuner_chip.h"

namespace tvb::sim {

Kind6TunerChip::Kind6TunerChip()
    : PairTableTunerChip(6, RegisterMap{0x13, 0x11, 0x10, 0x61, 0x69}) {}

PairTableTunerChip::Path Kind6TunerChip::PathOf(
    const std::array<std::uint8_t, 256>& registers) const {
  // 0x02 means analog and 0x11 digital; any other value of register 0x00 gives an unknown path.
  switch (registers[0x00]) {
    case 0x02:
      return Path::kAnalog;
    case 0x11:
      return Path::kDigital;
    default:
      return Path::kUnknown;
  }
}

PairTableTunerChip::Group Kind6TunerChip::GroupOf(
    const std::array<std::uint8_t, 256>& registers) const {
  switch (registers[0x0A]) {
    case 0x0B:
      return Group::kM;
    case 0x1B:
    // Two trap codes both stand for B/G.
    case 0x2B:
      return Group::kBg;
    case 0x3B:
      return Group::kI;
    case 0x4B:
      return Group::kDkl;
    default:
      return Group::kUnknown;
  }
}

bool Kind6TunerChip::InvertedOf(std::uint8_t output) const {
  // Both bits 4 and 5 must be set: 0x36 (IF code 6 with 0x30) is inverted, 0x06 is not.
  return (output & 0x30) == 0x30;
}

}  // namespace tvb::sim
