// The analog video standards as the streaming framework numbers them (KS_AnalogVideoStandard:
// one bit per standard), shared by the country table and the IF demodulator's set-up.
#pragma once

#include <cstdint>

namespace tvb::analog_video {

inline constexpr std::uint32_t kNtscM = 0x1;
inline constexpr std::uint32_t kNtscMJ = 0x2;
inline constexpr std::uint32_t kNtsc433 = 0x4;
inline constexpr std::uint32_t kPalB = 0x10;
inline constexpr std::uint32_t kPalD = 0x20;
inline constexpr std::uint32_t kPalG = 0x40;
inline constexpr std::uint32_t kPalH = 0x80;
inline constexpr std::uint32_t kPalI = 0x100;
inline constexpr std::uint32_t kPalM = 0x200;
inline constexpr std::uint32_t kPalN = 0x400;
inline constexpr std::uint32_t kPal60 = 0x800;
inline constexpr std::uint32_t kSecamB = 0x1000;
inline constexpr std::uint32_t kSecamD = 0x2000;
inline constexpr std::uint32_t kSecamG = 0x4000;
inline constexpr std::uint32_t kSecamH = 0x8000;
inline constexpr std::uint32_t kSecamK = 0x10000;
inline constexpr std::uint32_t kSecamK1 = 0x20000;
inline constexpr std::uint32_t kSecamL = 0x40000;
inline constexpr std::uint32_t kSecamL1 = 0x80000;
inline constexpr std::uint32_t kPalNCombination = 0x100000;

}  // namespace tvb::analog_video
