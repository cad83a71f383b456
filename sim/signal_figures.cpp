// Signal-to-noise ratio of a received carrier.
#include "sim/signal_figures.h"

#include <cmath>

namespace tvb::sim {

double ReceivedSnr(const Carrier& carrier) {
  // Noise powers relative to the carrier add up.
  double noise = std::pow(10.0, -(carrier.level - kThermalNoiseFloor) / 10.0);
  if (carrier.snr) noise += std::pow(10.0, -static_cast<double>(*carrier.snr) / 10.0);
  return -10.0 * std::log10(noise);
}

}  // namespace tvb::sim
