// The 5 x 7 dot font of the test picture's numbers and names: digits, capital letters (small
// ones are drawn as capitals), space and - . / & ' :; anything else is drawn as ?. A glyph
// is seven rows, top first, one byte each, bit 4 the leftmost dot.
#pragma once

#include <array>
#include <cstdint>

namespace tvb::sim {

class DotFont {
 public:
  static constexpr std::uint32_t kColumns = 5;
  static constexpr std::uint32_t kRows = 7;
  using Glyph = std::array<std::uint8_t, kRows>;

  static const Glyph& Of(char character);
};

}  // namespace tvb::sim
