// The TV tuner filter's property set (PROPSETID_TUNER): capabilities, mode capabilities, mode,
// standard, frequency, input and status, in the byte layouts applications send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/kernel/nt_status.h"
#include "platform/ks/automation_table.h"
#include "platform/ks/guid.h"
#include "tuners/analog_tuning_control.h"

namespace tvb {

inline constexpr ks::Guid PROPSETID_TUNER{"{6A2E0605-28E4-11D0-A18C-00A0C9118956}"};
inline constexpr std::uint32_t KSPROPERTY_TUNER_CAPS = 0;
inline constexpr std::uint32_t KSPROPERTY_TUNER_MODE_CAPS = 1;
inline constexpr std::uint32_t KSPROPERTY_TUNER_MODE = 2;
inline constexpr std::uint32_t KSPROPERTY_TUNER_STANDARD = 3;
inline constexpr std::uint32_t KSPROPERTY_TUNER_FREQUENCY = 4;
inline constexpr std::uint32_t KSPROPERTY_TUNER_INPUT = 5;
inline constexpr std::uint32_t KSPROPERTY_TUNER_STATUS = 6;

// Sizes of the property structures (request and data alike).
inline constexpr std::size_t kTunerCapsSize = 104;
inline constexpr std::size_t kTunerModeCapsSize = 56;
inline constexpr std::size_t kTunerValueSize = 32;  // MODE, STANDARD, INPUT: one value
inline constexpr std::size_t kTunerFrequencySize = 56;
inline constexpr std::size_t kTunerStatusSize = 40;

// Field offsets behind the 24-byte property header.
inline constexpr std::size_t kTunerValueOffset = 24;  // Mode, Standard, InputIndex
inline constexpr std::size_t kTunerCapsModesOffset = 24;
inline constexpr std::size_t kTunerCapsVideoMediumOffset = 28;
inline constexpr std::size_t kTunerCapsAudioMediumOffset = 52;
inline constexpr std::size_t kTunerCapsRadioMediumOffset = 76;
inline constexpr std::size_t kModeCapsModeOffset = 24;
inline constexpr std::size_t kModeCapsStandardsOffset = 28;
inline constexpr std::size_t kModeCapsMinFrequencyOffset = 32;
inline constexpr std::size_t kModeCapsMaxFrequencyOffset = 36;
inline constexpr std::size_t kModeCapsGranularityOffset = 40;
inline constexpr std::size_t kModeCapsInputsOffset = 44;
inline constexpr std::size_t kModeCapsSettlingOffset = 48;
inline constexpr std::size_t kModeCapsStrategyOffset = 52;
inline constexpr std::size_t kFrequencyOffset = 24;
inline constexpr std::size_t kFrequencyFlagsOffset = 32;  // TuningFlags
inline constexpr std::size_t kFrequencyCountryOffset = 48;
inline constexpr std::size_t kStatusFrequencyOffset = 24;  // CurrentFrequency
inline constexpr std::size_t kStatusPllOffset = 28;
inline constexpr std::size_t kStatusStrengthOffset = 32;
inline constexpr std::size_t kStatusBusyOffset = 36;

// Tuning strategies of MODE_CAPS.
inline constexpr std::uint32_t KS_TUNER_STRATEGY_PLL = 1;
inline constexpr std::uint32_t KS_TUNER_STRATEGY_DRIVER_TUNES = 4;

// The handlers' work once the tuning control is found. `request` holds the whole property
// structure (at least its minimum size); the answer's fields go to `data` (fields the property
// does not answer keep what the caller put there). The set handlers take PowerMutex.
NTSTATUS GetTunerCaps(AnalogTuningControl& control, std::uint32_t instance_number,
                      std::span<std::uint8_t> data);
NTSTATUS GetTunerModeCaps(AnalogTuningControl& control, std::span<const std::uint8_t> request,
                          std::span<std::uint8_t> data);
NTSTATUS SetTunerMode(AnalogTuningControl& control, std::span<const std::uint8_t> request);
NTSTATUS GetTunerFrequency(const AnalogTuningControl& control, std::span<std::uint8_t> data);
// With a baseband input selected nothing is tuned and the stored frequency stays.
NTSTATUS SetTunerFrequency(AnalogTuningControl& control, std::span<const std::uint8_t> request);
// With a baseband input selected nothing is written.
NTSTATUS GetTunerStatus(AnalogTuningControl& control, std::span<std::uint8_t> data);

// The TV tuner filter's automation table: the one property set above.
extern const ks::AutomationTable kTvTunerAutomationTable;

}  // namespace tvb
