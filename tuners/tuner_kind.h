// The tuner kinds of the board family: which chip sits at the tuner's I2C address.
#pragma once

#include <cstdint>

namespace tvb::tuner_kind {

// Boards without a tuner the driver programs.
inline constexpr std::uint32_t kNone = 1;
// The pair-table chips: the first generation and its later variants B, C and D.
inline constexpr std::uint32_t kFirstGeneration = 2;
inline constexpr std::uint32_t kVariantB = 3;
inline constexpr std::uint32_t kVariantC = 4;
inline constexpr std::uint32_t kShadowRegister = 5;
inline constexpr std::uint32_t kVariantD = 6;

}  // namespace tvb::tuner_kind
