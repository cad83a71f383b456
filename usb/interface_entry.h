// A position in the interface list of the current configuration. Callers name the bridge's
// interfaces by entry and its pipes by their index within the entry's pipe array.
#pragma once

#include <cstdint>

namespace tvb {

struct InterfaceEntry {
  std::uint32_t index = 0;

  friend constexpr bool operator==(InterfaceEntry, InterfaceEntry) = default;
};

}  // namespace tvb
