// How a received carrier looks to a demodulator: its signal-to-noise ratio, which the air's
// own noise (the carrier's `snr`) and the receiver's thermal noise at the carrier's level
// both limit, so that a weaker signal is a noisier one.
#pragma once

#include "sim/air.h"

namespace tvb::sim {

// The receiver's noise floor in dBuV: a carrier at this level has 0 dB SNR.
inline constexpr double kThermalNoiseFloor = 10.0;

// The carrier's SNR in dB at the demodulator: the air's and the thermal noise added.
double ReceivedSnr(const Carrier& carrier);

}  // namespace tvb::sim
