// The pair-table tuner of chip kind 4: one set-up for every path, so its registers tell
// neither the path nor the standard group, only the filter width. Its latch is register 0x12,
// the frequency code in 0x10/0x11, the filter in 0x0F. Register 0x02 = 0x30 | IF code inverts
// the output. Identity: 0x16 = 0x48, 0x17 = 0x42.
#pragma once

#include "sim/pair_table_tuner_chip.h"

namespace tvb::sim {

class Kind4TunerChip : public PairTableTunerChip {
 public:
  Kind4TunerChip();

 protected:
  Path PathOf(const std::array<std::uint8_t, 256>& registers) const override;
  Group GroupOf(const std::array<std::uint8_t, 256>& registers) const override;
  bool InvertedOf(std::uint8_t output) const override;
};

}  // namespace tvb::sim
