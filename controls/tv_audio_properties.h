// The TV audio filter's property set (PROPSETID_VIDCAP_TVAUDIO): the sound modes the decoder
// can give, the one it gives and the ones the signal carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "decoders/analog_core.h"
#include "platform/kernel/nt_status.h"
#include "platform/ks/automation_table.h"
#include "platform/ks/guid.h"

namespace tvb {

inline constexpr ks::Guid PROPSETID_VIDCAP_TVAUDIO{"{6A2E0650-28E4-11D0-A18C-00A0C9118956}"};
inline constexpr std::uint32_t KSPROPERTY_TVAUDIO_CAPS = 0;
inline constexpr std::uint32_t KSPROPERTY_TVAUDIO_MODE = 1;
inline constexpr std::uint32_t KSPROPERTY_TVAUDIO_CURRENTLY_AVAILABLE_MODES = 2;

// Sizes of the property structures (request and data alike).
inline constexpr std::size_t kTvAudioCapsSize = 80;
inline constexpr std::size_t kTvAudioModeSize = 32;

// Field offsets behind the 24-byte property header.
inline constexpr std::size_t kTvAudioCapabilitiesOffset = 24;
inline constexpr std::size_t kTvAudioInputMediumOffset = 28;
inline constexpr std::size_t kTvAudioOutputMediumOffset = 52;
inline constexpr std::size_t kTvAudioModeOffset = 24;

// KS_TVAUDIO_MODE values the filter reports.
inline constexpr std::uint32_t kTvAudioMonoA = 0x11;
inline constexpr std::uint32_t kTvAudioStereoA = 0x12;
inline constexpr std::uint32_t kTvAudioMonoB = 0x21;
inline constexpr std::uint32_t kTvAudioMonoC = 0x41;
inline constexpr std::uint32_t kTvAudioAllModes = 0x73;

// The sound mode the audio decoder gives: from its output mode and the detection bits of
// A/V core byte 0x804 while it decodes TV sound, stereo otherwise. Needs the audio decoder.
std::uint32_t CurrentTvAudioMode(AnalogCore& analog);

// The TV audio filter's automation table: the one property set above.
extern const ks::AutomationTable kTvAudioAutomationTable;

}  // namespace tvb
