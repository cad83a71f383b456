// The pair-table tuner of chip kind 3. Its latch is register 0x12, the frequency code in
// 0x10/0x11, the filter in 0x0F. Register 0x00 tells the path (0x03 analog, 0x10 digital);
// register 0x0A the analog sound trap: 0x01 system M, 0x21 B/G, 0x31 I, 0x41 D/K and L.
// Register 0x02 = 0x30 | IF code inverts the output. Identity: 0x16 = 0x38, 0x17 = 0x31.
#pragma once

#include "sim/pair_table_tuner_chip.h"

namespace tvb::sim {

class Kind3TunerChip : public PairTableTunerChip {
 public:
  Kind3TunerChip();

 protected:
  Path PathOf(const std::array<std::uint8_t, 256>& registers) const override;
  Group GroupOf(const std::array<std::uint8_t, 256>& registers) const override;
  bool InvertedOf(std::uint8_t output) const override;
};

}  // namespace tvb::sim
