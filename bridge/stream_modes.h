// The bridge's stream modes: which of its blocks feed the streams (the values of StreamMode and
// SavedStreamMode).
#pragma once

#include <cstdint>

namespace tvb {

inline constexpr std::uint32_t kStreamModeNone = 0;  // nothing programmed since start or power-up
inline constexpr std::uint32_t kStreamModeTransport = 16;    // digital TV and the MPEG encoder
inline constexpr std::uint32_t kStreamModeAnalogTuner = 32;  // the tuner's IF, demodulated here
inline constexpr std::uint32_t kStreamModeBaseband = 48;     // composite and S-Video

}  // namespace tvb
