// The choice of the tuner class: the probe that tells the later pair-table chips from the
// first generation, and the factory that makes the tuner object of a kind and picks the
// demodulator reset lines that go with it.
#pragma once

#include <cstdint>

#include "bridge/board_facts.h"
#include "bridge/i2c_device.h"
#include "platform/kernel/pool.h"
#include "tuners/tuner_driver.h"
#include "tuners/tuner_parts.h"
#include "tuners/tuner_wiring.h"

namespace tvb {

// The board profile's kind 2 or 4 refined by asking the chip at the tuner address: register
// 0x17 reading 9 in its low nibble is variant D (kind 6); otherwise register 0x16 reading 8
// is variant B (kind 3) where the profile said 2, and variant C (4) where it said 4. Any other
// kind is returned unchanged without traffic.
std::uint32_t ProbeTunerKind(std::uint32_t kind, I2cDevice& i2c);

// Sets the demodulator reset lines in `wiring` for the tuner kind and the board's front ends;
// lines the combination does not name keep their values.
void AssignDemodResetPins(std::uint32_t kind, const BoardFacts& board, TunerWiring& wiring);

// The reset lines for `kind`, then the tuner object of that kind in pool memory; empty for a
// kind without a tuner class or when the allocation fails.
Pool::Ptr<TunerDriver> CreateTuner(std::uint32_t kind, const TunerParts& parts);

}  // namespace tvb
