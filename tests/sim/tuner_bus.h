// Talking to a virtual pair-table tuner chip as the driver does: register pairs, the soft
// reset, read-backs, and the RF sequences of each kind computed from the frequency formula.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/pair_table_tuner_chip.h"

namespace tvb::sim::testing {

struct Pair {
  std::uint8_t reg;
  std::uint8_t value;
};

// One write message {reg, value}.
void WritePair(I2cSlave& chip, Pair pair);
void WritePairs(I2cSlave& chip, const std::vector<Pair>& pairs);
void SoftReset(I2cSlave& chip);
// Write {reg, 0xFB}, then read one byte.
std::uint8_t ReadBack(I2cSlave& chip, std::uint8_t reg);

// The driver's probe: the kind its product id names (2 or 4), refined by registers 0x17 and
// 0x16 of the chip at 0xC0.
int ProbedKind(I2cSlave& chip, int named);

// The frequency code the driver sends for the RF frequency `f`: 1/64 MHz units, rounded.
std::uint16_t FrequencyCode(std::uint32_t f);
// The bandwidth register value for a tune code: code 1 the digital filters, code 2 the North-
// American digital one, analog codes (0x10 and from 0x20) the analog filters.
std::uint8_t BandwidthCode(std::uint8_t tune_code, std::uint32_t bandwidth_mhz);
// The RF table of `kind` for the RF frequency `f` (offset already added), as the driver sends
// it; kind 2 gets a read-back after each pair.
void ProgramRf(PairTableTunerChip& chip, std::uint32_t f, std::uint32_t bandwidth_mhz,
               std::uint8_t tune_code);

}  // namespace tvb::sim::testing
