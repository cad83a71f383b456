// The register map of the kind-3 pair-table tuner.
#include "sim/kind3_tuner_chip.h"

namespace tvb::sim {

Kind3TunerChip::Kind3TunerChip()
    : PairTableTunerChip(3, RegisterMap{0x12, 0x10, 0x0F, 0x38, 0x31}) {}

PairTableTunerChip::Path Kind3TunerChip::PathOf(
    const std::array<std::uint8_t, 256>& registers) const {
  // Register 0x00 gives the path; values other than 0x03 and 0x10 give an unknown path.
  switch (registers[0x00]) {
    case 0x03:
      return Path::kAnalog;
    case 0x10:
      return Path::kDigital;
    default:
      return Path::kUnknown;
  }
}

PairTableTunerChip::Group Kind3TunerChip::GroupOf(
    const std::array<std::uint8_t, 256>& registers) const {
  // The trap code in register 0x0A; 0x41 serves both D/K and L, which share one group.
  switch (registers[0x0A]) {
    case 0x01:
      return Group::kM;
    case 0x21:
      return Group::kBg;
    case 0x31:
      return Group::kI;
    case 0x41:
      return Group::kDkl;
    default:
      return Group::kUnknown;
  }
}

bool Kind3TunerChip::InvertedOf(std::uint8_t output) const {
  // Bits 4 and 5 must both be set: 0x36 (0x30 | IF code 6) is inverted, while 0x10 or 0x20 alone
  // is not.
  return (output & 0x30) == 0x30;
}

}  // namespace tvb::sim
