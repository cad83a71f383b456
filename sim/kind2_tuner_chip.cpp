// The register map of the kind-2 pair-table tuner.
#include "sim/kind2_tuner_chip.h"

namespace tvb::sim {

Kind2TunerChip::Kind2TunerChip()
    : PairTableTunerChip(2, RegisterMap{0x10, 0x0E, 0x0D, 0x12, 0x20}) {}

PairTableTunerChip::Path Kind2TunerChip::PathOf(
    const std::array<std::uint8_t, 256>& registers) const {
  // Any value of register 0x07 other than the three listed gives an unknown path.
  switch (registers[0x07]) {
    case 0x14:
      return Path::kAnalog;
    case 0x11:
    case 0x12:
      return Path::kDigital;
    default:
      return Path::kUnknown;
  }
}

PairTableTunerChip::Group Kind2TunerChip::GroupOf(
    const std::array<std::uint8_t, 256>& /*registers*/) const {
  // The analog set-up is the same for every standard, so the group is never known from the
  // registers.
  return Group::kUnknown;
}

bool Kind2TunerChip::InvertedOf(std::uint8_t output) const {
  // Only bit 4 of the output value counts: 0x10 is inverted, 0x0F is not.
  return (output & 0x10) != 0;
}

}  // namespace tvb::sim
