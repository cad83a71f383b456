// The built-in test picture: 75% colour bars over the upper two thirds, a grey scale below
// them, a white block that moves one step to the right per frame across the bottom band,
// and the frame number drawn in digits at the top left; a station's pattern also shows its
// channel number at the top right and its name under it (white on black, as many letters as
// fit half the width; the dot font's letters). The static part is rendered once per output
// size; each frame copies it and draws the moving parts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/picture_source.h"

namespace tvb::sim {

class TestPatternSource : public PictureSource {
 public:
  struct Colour {
    std::uint8_t y;
    std::uint8_t u;
    std::uint8_t v;
  };
  // The eight bars, left to right: white, yellow, cyan, green, magenta, red, blue, black.
  static Colour BarColour(std::uint32_t bar);
  // The plain pattern, or a station's with its channel number (three digits) and name.
  explicit TestPatternSource(std::optional<std::uint32_t> channel = std::nullopt,
                             std::string name = {})
      : channel_(channel), name_(std::move(name)) {}

  // Horizontal step of the moving block per frame, in pixels.
  static constexpr std::uint32_t kBlockStep = 8;
  // Pixels from one glyph to the next, in dots: 5 dots and a gap.
  static constexpr std::uint32_t kGlyphColumns = 6;

  // Where a name of `letters` letters is drawn: the top-left dot of its first letter, pixels
  // per dot, and the letters that fit (0: none).
  struct Placement {
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t scale;
    std::size_t letters;
  };
  static Placement NamePlacement(std::uint32_t width, std::uint32_t height, std::size_t letters);

  void Render(std::uint64_t frame, std::uint32_t width, std::uint32_t height,
              std::span<std::uint8_t> uyvy) override;

 private:
  void RenderBackground(std::uint32_t width, std::uint32_t height);

  const std::optional<std::uint32_t> channel_;
  const std::string name_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::vector<std::uint8_t> background_;
};

}  // namespace tvb::sim
