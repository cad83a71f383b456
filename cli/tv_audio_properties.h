// The TV audio filter's KS TV-audio properties (PROPSETID_VIDCAP_TVAUDIO): the sound modes the
// filter can select, the selected one, and the modes the received station offers now.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/kernel/nt_status.h"
#include "platform/ks/filter_handle.h"
#include "platform/ks/guid.h"

namespace tvb::cli {

class TvAudioProperties {
 public:
  static constexpr ks::Guid kSet{"{6A2E0650-28E4-11D0-A18C-00A0C9118956}"};

  explicit TvAudioProperties(ks::FilterHandle& filter) : filter_(filter) {}

  // KS_TVAUDIO_MODE_* bits.
  NTSTATUS GetCapabilities(std::uint32_t* modes);
  NTSTATUS GetMode(std::uint32_t* mode);
  NTSTATUS SetMode(std::uint32_t mode);
  NTSTATUS GetAvailableModes(std::uint32_t* modes);

  // "mono stereo lang-A lang-B lang-C" for the bits set; "none" for 0.
  static std::string ModeText(std::uint32_t modes);
  // The other way: names joined by '+' ("stereo+lang-A") or a number (0x12); nothing for an
  // unknown name.
  static std::optional<std::uint32_t> ParseModes(std::string_view text);

 private:
  ks::FilterHandle& filter_;
};

}  // namespace tvb::cli
