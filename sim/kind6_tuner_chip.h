// The pair-table tuner of chip kind 6. Its latch is register 0x13, the frequency code in
// 0x11/0x12, the filter in 0x10. Register 0x00 tells the path (0x02 analog, 0x11 digital);
// register 0x0A the analog sound trap: 0x0B system M, 0x1B or 0x2B B/G, 0x3B I, 0x4B D/K
// and L. Register 0x02 = 0x30 | IF code inverts the output (IF code 6: 6.0 MHz).
// Identity: 0x16 = 0x61, 0x17 = 0x69.
#pragma once

#include "sim/pair_table_tuner_chip.h"

namespace tvb::sim {

class Kind6TunerChip : public PairTableTunerChip {
 public:
  Kind6TunerChip();

 protected:
  Path PathOf(const std::array<std::uint8_t, 256>& registers) const override;
  Group GroupOf(const std::array<std::uint8_t, 256>& registers) const override;
  bool InvertedOf(std::uint8_t output) const override;
};

}  // namespace tvb::sim
