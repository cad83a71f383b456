// What a TV or FM sound carrier brings: one programme (mono), a stereo pair, a stereo pair
// with a second audio program on its subcarrier (the SAP of systems M and N), or two
// languages (dual sound), and the names air files give them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tvb::sim {

enum class SoundMode : std::uint8_t { kMono, kStereo, kBilingual, kStereoSap };

// "mono", "stereo", "dual", "stereo+sap".
std::string_view NameOf(SoundMode mode);
// The mode of that name, as NameOf writes it; nothing for any other text.
std::optional<SoundMode> SoundModeNamed(std::string_view name);

}  // namespace tvb::sim
