// The choice of the demodulator class by the board's digital front-end type, and the objects of
// a board's receivers: the primary one of "DigitalFrontEndType" and the second one of
// "DualDemodMode", whose value is that receiver's front-end type.
#pragma once

#include <cstdint>

#include "demod/demod_driver.h"
#include "demod/demod_parts.h"
#include "platform/kernel/pool.h"

namespace tvb {

// The demodulator object of `front_end_type` in pool memory; empty for type 0, for a type
// without a class, or when the allocation fails.
Pool::Ptr<DemodDriver> CreateDemodulator(std::uint32_t front_end_type, const DemodParts& parts);

// Whether this library has the class of `front_end_type`.
bool DemodulatorClassExists(std::uint32_t front_end_type);

struct Demodulators {
  Pool::Ptr<DemodDriver> Primary;
  Pool::Ptr<DemodDriver> Second;
};

// One object per receiver the board's facts name; each holds its own I2C reference.
Demodulators CreateDemodulators(const DemodParts& parts);

}  // namespace tvb
