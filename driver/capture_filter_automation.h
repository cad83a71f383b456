// The property sets of the analog capture filter, shared by its four variants: picture
// controls, video decoder, device access, driver version and encoder fitting. Their handlers
// find the device through the filter, so the table lives here and is handed to the capture
// filter's factory at the start.
#pragma once

#include <cstdint>

#include "platform/ks/automation_table.h"

namespace tvb {

inline constexpr ks::Guid PROPSETID_DriverVersion{"{2038EEA5-AE84-4A00-B174-9673AB35F1DC}"};
inline constexpr ks::Guid PROPSETID_SoftwareEncoder{"{093A82D4-064C-4360-ADB8-A76B5A7FA15A}"};

// The driver file's version, major to revision.
inline constexpr std::uint32_t kDriverVersion[] = {6, 0, 111, 16};
// Driver version data: the four version numbers, the audio program's version, two spare bytes.
inline constexpr std::size_t kDriverVersionSize = 20;
inline constexpr std::size_t kDriverVersionProgramOffset = 16;

extern const ks::AutomationTable kCaptureFilterAutomationTable;

}  // namespace tvb
