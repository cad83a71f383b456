// KSPROPERTY_TVAUDIO_* requests: KSPROPERTY_TVAUDIO_CAPS_S (Capabilities, then the input and
// output mediums; 80 bytes) and KSPROPERTY_TVAUDIO_S (Mode; 32 bytes).
#include "cli/tv_audio_properties.h"

#include <array>

#include "cli/property_request.h"
#include "cli/text_format.h"

namespace tvb::cli {

namespace {

// The property ids within kSet. Caps reads the 80-byte KSPROPERTY_TVAUDIO_CAPS_S, while Mode and
// AvailableModes both use the 32-byte KSPROPERTY_TVAUDIO_S.
constexpr std::uint32_t kCaps = 0;
constexpr std::uint32_t kMode = 1;
constexpr std::uint32_t kAvailableModes = 2;
constexpr std::size_t kCapsBytes = 80;
constexpr std::size_t kModeBytes = 32;
// Every request passes this same byte offset to PropertyRequest with its structure's size, so one
// 32-bit mode mask is read or written there in both the 80-byte and the 32-byte structures.
constexpr std::size_t kValue = 24;

// Kept in bit order. ModeText names the set bits from this table, and ParseModes matches typed
// names against it.
constexpr std::array kModes = {
    BitName{0x0001, "mono"},   BitName{0x0002, "stereo"}, BitName{0x0010, "lang-A"},
    BitName{0x0020, "lang-B"}, BitName{0x0040, "lang-C"},
};

}  // namespace

NTSTATUS TvAudioProperties::GetCapabilities(std::uint32_t* modes) {
  return PropertyRequest::GetField(filter_, kSet, kCaps, kCapsBytes, kValue, modes);
}

NTSTATUS TvAudioProperties::GetMode(std::uint32_t* mode) {
  return PropertyRequest::GetField(filter_, kSet, kMode, kModeBytes, kValue, mode);
}

NTSTATUS TvAudioProperties::SetMode(std::uint32_t mode) {
  return PropertyRequest::SetField(filter_, kSet, kMode, kModeBytes, kValue, mode);
}

NTSTATUS TvAudioProperties::GetAvailableModes(std::uint32_t* modes) {
  return PropertyRequest::GetField(filter_, kSet, kAvailableModes, kModeBytes, kValue, modes);
}

std::string TvAudioProperties::ModeText(std::uint32_t modes) {
  return BitNames(kModes, modes);
}

std::optional<std::uint32_t> TvAudioProperties::ParseModes(std::string_view text) {
  // A number is tried before names, so text that ParseNumber accepts is never read as mode names.
  if (auto number = ParseNumber(text)) return number;
  std::uint32_t modes = 0;
  // Splits on '+'. Each word must equal a mode name, case ignored, or the whole text is refused.
  // Repeated names just set the same bit again. For example, "stereo+lang-A" gives 0x0002 | 0x0010
  // = 0x12.
  for (;;) {
    const std::size_t plus = text.find('+');
    const std::string_view word = text.substr(0, plus);
    bool known = false;
    for (const BitName& mode : kModes) {
      if (SameIgnoringCase(word, mode.name)) {
        modes |= mode.bit;
        known = true;
      }
    }
    if (!known) return std::nullopt;
    // The last word has been read when no '+' is left.
    if (plus == std::string_view::npos) return modes;
    text.remove_prefix(plus + 1);
  }
}

}  // namespace tvb::cli
