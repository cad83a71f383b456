// Look-ups in a board's USB layout.
#include "sim/board_description.h"

#include <algorithm>

namespace tvb::sim {

// Returns the first setting with that number, or nullptr. The pointer points into settings and
// stays valid only while that vector is unchanged.
const AlternateSettingLayout* InterfaceLayout::Setting(std::uint8_t number_wanted) const {
  const auto it = std::find_if(settings.begin(), settings.end(), [&](const auto& setting) {
    return setting.number == number_wanted;
  });
  return it == settings.end() ? nullptr : &*it;
}

// The same look-up by interface number, with nullptr when none matches.
const InterfaceLayout* ConfigurationLayout::Interface(std::uint8_t number) const {
  const auto it = std::find_if(interfaces.begin(), interfaces.end(),
                               [&](const auto& interface) { return interface.number == number; });
  return it == interfaces.end() ? nullptr : &*it;
}

}  // namespace tvb::sim
