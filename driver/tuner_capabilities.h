// The per-tuner capability values: for each analog tuner of the board, the serial number with
// the tuner's number appended, written under "Capabilities" in the registry key of the
// device's first interface of the tuner category.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "driver/device_context.h"
#include "platform/kernel/nt_status.h"
#include "platform/ks/guid.h"
#include "profile/board_profile.h"

namespace tvb {

inline constexpr std::string_view kCapabilitiesSubkey = "Capabilities";
inline constexpr std::string_view kCapabilitiesValue = "{2d7e9965-d630-4b0c-a98e-66dc47b6399a}";
inline constexpr std::size_t kCapabilitiesBytes = 32;

// "TunerCategory": 0 TV tuner, 1 BDA network tuner, 2 capture, anything else the null GUID.
ks::Guid TunerInterfaceCategory(std::uint32_t tuner_category);

// Runs once per "NoOfTuners" (default 0 here); `serial` holds the serial-number string body
// and takes the tuner number in its last 8 bytes. The status of the last round (success when
// there was none, or when the category had no interface).
NTSTATUS WriteTunerCapabilities(DeviceContext& context, const BoardProfile& profile,
                                std::span<std::uint8_t, kCapabilitiesBytes> serial);

}  // namespace tvb
