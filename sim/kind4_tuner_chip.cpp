// The register map of the kind-4 pair-table tuner.
#include "sim/kind4_tuner_chip.h"

namespace tvb::sim {

Kind4TunerChip::Kind4TunerChip()
    : PairTableTunerChip(4, RegisterMap{0x12, 0x10, 0x0F, 0x48, 0x42}) {}

PairTableTunerChip::Path Kind4TunerChip::PathOf(
    const std::array<std::uint8_t, 256>& /*registers*/) const {
  return Path::kUnknown;
}

PairTableTunerChip::Group Kind4TunerChip::GroupOf(
    const std::array<std::uint8_t, 256>& /*registers*/) const {
  return Group::kUnknown;
}

bool Kind4TunerChip::InvertedOf(std::uint8_t output) const {
  return (output & 0x30) == 0x30;
}

}  // namespace tvb::sim
