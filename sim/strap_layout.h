// The USB personality a Kestrel bridge takes from its strap pins: how many configurations it
// offers, which interfaces each carries and in which order, and the bus speed. The bridge
// reports the same pins in host register 0x00.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "sim/board_description.h"

namespace tvb::sim {

struct StrapLayout {
  // What the configurations carry, e.g. "analog+ts1", or "ts1/analog/analog" for three
  // configurations; "interrupt-only" when the pins name no personality.
  std::string_view name;
  // False when the pins name no personality: a bridge of a non-zero revision then still
  // enumerates, with one configuration that holds its interrupt interface only.
  bool matched = true;
  BusSpeed speed = BusSpeed::kHigh;  // strap bit 0
  std::vector<ConfigurationLayout> configurations;

  // The personality of a bridge of revision 0 (`revision_zero`) or a later one, strapped
  // `strap`. Later bridges number their interfaces from 1; revision-0 bridges put their
  // infrared receiver at interface 0 and the interrupt interface at 1. At full speed the
  // bridge has no VBI and no ancillary interface.
  static StrapLayout For(bool revision_zero, std::uint32_t strap);
};

}  // namespace tvb::sim
