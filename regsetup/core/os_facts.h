// What the helper learns about the machine before it decides anything.
#pragma once

#include <cstdint>

namespace regsetup {

// Processor architectures as the system reports them (wProcessorArchitecture).
inline constexpr std::uint16_t kArchitectureX86 = 0;
inline constexpr std::uint16_t kArchitectureAmd64 = 9;

struct OsFacts {
  // The system version (GetVersionExW): 6.0 Vista, 6.1 Windows 7, 6.2 Windows 8.
  std::uint32_t major_version = 0;
  std::uint32_t minor_version = 0;
  // The machine's own architecture (GetNativeSystemInfo), not the one this 32-bit program
  // runs as.
  std::uint16_t native_architecture = kArchitectureX86;
};

}  // namespace regsetup
