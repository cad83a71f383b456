// The building blocks of the pair-table tuners' programming tables: one register write, and
// one frequency window of the spur-avoidance patch.
#pragma once

#include <cstdint>

namespace tvb {

struct RegisterPair {
  std::uint8_t reg;
  std::uint8_t value;
};

// An RF frequency window (bounds inclusive, Hz) in which the chip's synthesizer makes a spur
// that the patch moves: the value of the spur register and the variant of the patch of its
// companion register (4 or 7).
struct SpurWindow {
  std::uint32_t low_hz;
  std::uint32_t high_hz;
  std::uint8_t value;
  std::uint8_t variant;
};

}  // namespace tvb
