// The first-generation pair-table tuner (chip kind 2). Its latch is register 0x10, the
// frequency code in 0x0E/0x0F, the filter in 0x0D. Register 0x07 tells the path: 0x14 the
// analog set-up, 0x11 or 0x12 a digital one; its analog set-up is the same for every TV
// standard (only the filter width differs). Bit 4 of register 0x02 inverts the output.
// Identity: 0x16 = 0x12, 0x17 = 0x20.
#pragma once

#include "sim/pair_table_tuner_chip.h"

namespace tvb::sim {

class Kind2TunerChip : public PairTableTunerChip {
 public:
  Kind2TunerChip();

 protected:
  Path PathOf(const std::array<std::uint8_t, 256>& registers) const override;
  Group GroupOf(const std::array<std::uint8_t, 256>& registers) const override;
  bool InvertedOf(std::uint8_t output) const override;
};

}  // namespace tvb::sim
