// Looking up transmitters on the air.
#include "sim/air.h"

#include <array>

namespace tvb::sim {
namespace {

// One table serves both NameOf and DeliveryNamed, so a delivery's printed name and the name an air
// file must spell stay the same; a delivery missing from it has no name in either direction.
struct DeliveryName {
  Delivery delivery;
  std::string_view name;
};

constexpr std::array kDeliveryNames = {
    DeliveryName{Delivery::kVsb8, "8-VSB"},     DeliveryName{Delivery::kQam64, "64-QAM"},
    DeliveryName{Delivery::kQam256, "256-QAM"}, DeliveryName{Delivery::kDvbT, "DVB-T"},
    DeliveryName{Delivery::kDvbC, "DVB-C"},
};

// Where the 8 MHz raster of system G takes over from the 7 MHz one of system B.
constexpr std::uint32_t kSystemGFromHz = 300'000'000;

// Subtracts the smaller from the larger so unsigned values never wrap: Distance(5, 9) and
// Distance(9, 5) are both 4.
std::uint32_t Distance(std::uint32_t a, std::uint32_t b) {
  return a > b ? a - b : b - a;
}

// The nearest of the `carriers` that `accept` takes whose reference frequency (as `at` gives
// it) lies within `tolerance`.
template <typename T, typename At, typename Accept>
const T* Nearest(const std::vector<T>& carriers, std::uint32_t frequency, std::uint32_t tolerance,
                 At at, Accept accept) {
  // Stays null when no accepted carrier lies within the tolerance, which is inclusive. The strict
  // less-than keeps the earlier carrier on a tie, so of two equally near ones the first in the
  // vector wins.
  const T* best = nullptr;
  for (const T& carrier : carriers) {
    if (!accept(carrier)) continue;
    const std::uint32_t distance = Distance(at(carrier), frequency);
    if (distance <= tolerance && (best == nullptr || distance < Distance(at(*best), frequency))) {
      best = &carrier;
    }
  }
  return best;
}

}  // namespace

// A value outside the table gives an empty view.
std::string_view NameOf(Delivery delivery) {
  for (const DeliveryName& row : kDeliveryNames) {
    if (row.delivery == delivery) return row.name;
  }
  return {};
}

// The match is exact and case-sensitive: "8-vsb" gives none.
std::optional<Delivery> DeliveryNamed(std::string_view name) {
  for (const DeliveryName& row : kDeliveryNames) {
    if (row.name == name) return row.delivery;
  }
  return std::nullopt;
}

AnalogChannelLayout LayoutOf(AnalogStandard standard) {
  switch (standard) {
    case AnalogStandard::kNtscM:
    case AnalogStandard::kNtscJ:
    case AnalogStandard::kNtsc443:
    case AnalogStandard::kPalM:
    case AnalogStandard::kPalN:
    case AnalogStandard::kPalNc:
    case AnalogStandard::kPal60:
      // For 6 MHz channels CarrierToCentre gives 3'000'000 - 1'250'000 = 1'750'000 Hz.
      return {6, CarrierToCentre(6), 4'500'000, false};
    case AnalogStandard::kPalBg:
    case AnalogStandard::kSecamBg:
      return {8, CarrierToCentre(8), 5'500'000, false};
    case AnalogStandard::kPalI:
      return {8, CarrierToCentre(8), 6'000'000, false};
    case AnalogStandard::kPalDk:
    case AnalogStandard::kSecamDk:
      return {8, CarrierToCentre(8), 6'500'000, false};
    case AnalogStandard::kSecamL:
      return {8, CarrierToCentre(8), 6'500'000, true};
  }
  // Reached only for a value outside the enum, which is laid out like system M.
  return {6, CarrierToCentre(6), 4'500'000, false};
}

AnalogChannelLayout LayoutOf(AnalogStandard standard, std::uint32_t carrier) {
  AnalogChannelLayout layout = LayoutOf(standard);
  const bool system_b = standard == AnalogStandard::kPalBg || standard == AnalogStandard::kSecamBg;
  if (system_b && carrier < kSystemGFromHz) {
    layout.width_mhz = 7;
    layout.carrier_to_centre = CarrierToCentre(layout.width_mhz);
  }
  return layout;
}

// The pointer refers into `analog` and is invalidated when that vector reallocates.
const AnalogStation* Air::AnalogStationNear(std::uint32_t carrier, std::uint32_t tolerance) const {
  return Nearest(
      analog, carrier, tolerance, [](const AnalogStation& s) { return s.frequency; },
      [](const AnalogStation&) { return true; });
}

const FmStation* Air::FmStationNear(std::uint32_t frequency, std::uint32_t tolerance) const {
  return Nearest(
      fm, frequency, tolerance, [](const FmStation& s) { return s.frequency; },
      [](const FmStation&) { return true; });
}

// The filter skips multiplexes of other deliveries, even nearer ones, so a demodulator never finds
// a signal it cannot decode.
const Multiplex* Air::MultiplexNear(std::uint32_t frequency, Delivery delivery,
                                    std::uint32_t tolerance) const {
  return Nearest(
      multiplexes, frequency, tolerance, [](const Multiplex& m) { return m.frequency; },
      [delivery](const Multiplex& m) { return m.delivery == delivery; });
}

}  // namespace tvb::sim
