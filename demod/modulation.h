// The broadcast driver architecture's modulation types that the demodulators act on, as the
// digital TV filter hands them to SetModulation.
#pragma once

#include <cstdint>

namespace tvb::modulation {

inline constexpr std::uint32_t kNotSet = 0;
inline constexpr std::uint32_t kQam64 = 3;
inline constexpr std::uint32_t kQam256 = 11;
inline constexpr std::uint32_t kVsb8 = 23;

}  // namespace tvb::modulation
