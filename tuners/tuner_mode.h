// The tuner modes of the streaming framework's tuner property set, as the tuners receive them.
#pragma once

#include <cstdint>

namespace tvb::tuner_mode {

inline constexpr std::uint32_t kTv = 1;
inline constexpr std::uint32_t kFmRadio = 2;
// Every digital standard (ATSC, QAM, DVB-T) is tuned in this mode; the standard argument of
// Tune is then the channel bandwidth in MHz.
inline constexpr std::uint32_t kDigital = 16;

}  // namespace tvb::tuner_mode
