// Names of the sound modes.
#include "sim/sound_mode.h"

#include <array>
#include <utility>

namespace tvb::sim {
namespace {

// The bilingual mode is named "dual"; both lookups walk this table and take the first matching
// entry.
constexpr std::array<std::pair<SoundMode, std::string_view>, 4> kNames = {{
    {SoundMode::kMono, "mono"},
    {SoundMode::kStereo, "stereo"},
    {SoundMode::kBilingual, "dual"},
    {SoundMode::kStereoSap, "stereo+sap"},
}};

}  // namespace

std::string_view NameOf(SoundMode mode) {
  for (const auto& [named, name] : kNames) {
    if (named == mode) return name;
  }
  // Values outside the table fall back to the first entry's name, "mono".
  return kNames.front().second;
}

// An exact, case-sensitive match; an unknown name gives nullopt.
std::optional<SoundMode> SoundModeNamed(std::string_view name) {
  for (const auto& [mode, named] : kNames) {
    if (named == name) return mode;
  }
  return std::nullopt;
}

}  // namespace tvb::sim
