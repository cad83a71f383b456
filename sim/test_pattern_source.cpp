// The built-in test picture.
#include "sim/test_pattern_source.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "sim/dot_font.h"

namespace tvb::sim {
namespace {

// 75% colour bars in BT.601 levels.
constexpr std::array<TestPatternSource::Colour, 8> kBars = {{
    {180, 128, 128},  // white
    {162, 44, 142},   // yellow
    {131, 156, 44},   // cyan
    {112, 72, 58},    // green
    {84, 184, 198},   // magenta
    {65, 100, 212},   // red
    {35, 212, 114},   // blue
    {16, 128, 128},   // black
}};
constexpr TestPatternSource::Colour kBlack = {16, 128, 128};
constexpr TestPatternSource::Colour kWhite = {235, 128, 128};
constexpr std::uint8_t kRampLow = 16;
constexpr std::uint8_t kRampHigh = 235;

constexpr std::uint32_t kGlyphColumns = TestPatternSource::kGlyphColumns;
constexpr std::uint32_t kCounterDigits = 6;
constexpr std::uint32_t kChannelDigits = 3;
constexpr std::uint32_t kMargin = 4;

// Pixel x of a UYVY line: its luma byte, and the chroma pair of its two-pixel group.
void PutPixel(std::uint8_t* line, std::uint32_t x, TestPatternSource::Colour colour) {
  std::uint8_t* pair = line + (x / 2) * 4;
  pair[0] = colour.u;
  pair[1 + 2 * (x & 1)] = colour.y;
  pair[2] = colour.v;
}

void FillSpan(std::uint8_t* line, std::uint32_t from, std::uint32_t to,
              TestPatternSource::Colour colour) {
  for (std::uint32_t x = from; x < to; ++x) PutPixel(line, x, colour);
}

// A glyph with its top-left dot at (left, top), `scale` pixels per dot, clipped to the frame.
void DrawGlyph(std::span<std::uint8_t> uyvy, std::uint32_t width, std::uint32_t height,
               std::uint32_t left, std::uint32_t top, const DotFont::Glyph& glyph,
               std::uint32_t scale, TestPatternSource::Colour colour) {
  const std::size_t stride = std::size_t{width} * 2;
  for (std::uint32_t row = 0; row < DotFont::kRows * scale; ++row) {
    const std::uint32_t y = top + row;
    if (y >= height) break;
    std::uint8_t* line = uyvy.data() + stride * y;
    for (std::uint32_t column = 0; column < DotFont::kColumns * scale; ++column) {
      const std::uint32_t x = left + column;
      if (x >= width) break;
      if ((glyph[row / scale] >> (4 - column / scale)) & 1u) PutPixel(line, x, colour);
    }
  }
}

// `number` in `digits` digits from column x0, `scale` pixels per dot, kMargin from the top.
void DrawNumber(std::span<std::uint8_t> uyvy, std::uint32_t width, std::uint32_t height,
                std::uint32_t x0, std::uint64_t number, std::uint32_t digits, std::uint32_t scale,
                TestPatternSource::Colour colour) {
  for (std::uint32_t d = digits; d-- > 0;) {
    DrawGlyph(uyvy, width, height, x0 + d * kGlyphColumns * scale, kMargin,
              DotFont::Of(static_cast<char>('0' + number % 10)), scale, colour);
    number /= 10;
  }
}

// Dots per digit dot for a number of `digits` digits in a sixth of the width.
std::uint32_t ScaleFor(std::uint32_t width, std::uint32_t digits) {
  return std::max<std::uint32_t>(1, width / 6 / (digits * kGlyphColumns));
}

}  // namespace

TestPatternSource::Placement TestPatternSource::NamePlacement(std::uint32_t width,
                                                              std::uint32_t height,
                                                              std::size_t letters) {
  const std::uint32_t scale = ScaleFor(width, kCounterDigits);
  const std::uint32_t pitch = kGlyphColumns * scale;
  // Under the channel number, right-aligned with it, within the right half and the bars.
  const std::size_t fit = std::min<std::size_t>(letters, (width / 2) / pitch);
  const std::uint32_t top = kMargin + (DotFont::kRows + 2) * scale;
  if (fit == 0 || top + (DotFont::kRows + 1) * scale > height * 2 / 3) {
    return {0, 0, scale, 0};
  }
  return {width - kMargin - static_cast<std::uint32_t>(fit) * pitch, top, scale, fit};
}

TestPatternSource::Colour TestPatternSource::BarColour(std::uint32_t bar) {
  return kBars[bar % kBars.size()];
}

void TestPatternSource::RenderBackground(std::uint32_t width, std::uint32_t height) {
  width_ = width;
  height_ = height;
  const std::size_t stride = std::size_t{width} * 2;
  background_.assign(stride * height, 0);
  if (width == 0 || height == 0) return;
  // One line of each band, then copies.
  std::vector<std::uint8_t> bars(stride);
  std::vector<std::uint8_t> ramp(stride);
  std::vector<std::uint8_t> black(stride);
  for (std::uint32_t x = 0; x < width; ++x) {
    PutPixel(bars.data(), x, kBars[std::size_t{x} * kBars.size() / width]);
    const auto level =
        static_cast<std::uint8_t>(kRampLow + (kRampHigh - kRampLow) * std::size_t{x} / width);
    PutPixel(ramp.data(), x, {level, 128, 128});
    PutPixel(black.data(), x, kBlack);
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::vector<std::uint8_t>& band =
        y < height * 2 / 3 ? bars : (y < height * 5 / 6 ? ramp : black);
    std::memcpy(background_.data() + stride * y, band.data(), stride);
  }
  // A station's channel number, white on the black bar at the top right.
  if (channel_) {
    const std::uint32_t scale = ScaleFor(width, kCounterDigits);
    const std::uint32_t span = kChannelDigits * kGlyphColumns * scale;
    if (width > span + kMargin) {
      DrawNumber(background_, width, height, width - span - kMargin, *channel_, kChannelDigits,
                 scale, kWhite);
    }
  }
  // Its name under the number, white on a black box one dot wider all round.
  const Placement name = NamePlacement(width, height, name_.size());
  if (name.letters == 0) return;
  for (std::uint32_t y = name.y - name.scale; y < name.y + (DotFont::kRows + 1) * name.scale; ++y) {
    FillSpan(background_.data() + stride * y, name.x - name.scale, width - kMargin, kBlack);
  }
  for (std::size_t i = 0; i < name.letters; ++i) {
    DrawGlyph(background_, width, height,
              name.x + static_cast<std::uint32_t>(i) * kGlyphColumns * name.scale, name.y,
              DotFont::Of(name_[i]), name.scale, kWhite);
  }
}

void TestPatternSource::Render(std::uint64_t frame, std::uint32_t width, std::uint32_t height,
                               std::span<std::uint8_t> uyvy) {
  if (width != width_ || height != height_) RenderBackground(width, height);
  const std::size_t stride = std::size_t{width} * 2;
  const std::size_t bytes = std::min(uyvy.size(), background_.size());
  std::memcpy(uyvy.data(), background_.data(), bytes);
  if (bytes < stride * height || width < 2) return;

  // The moving block in the bottom band.
  const std::uint32_t block = std::max<std::uint32_t>(2, width / 16);
  const auto travel = static_cast<std::uint64_t>(width - std::min(width, block) + 1);
  const auto left = static_cast<std::uint32_t>((frame * kBlockStep) % travel);
  for (std::uint32_t y = height * 5 / 6 + 1; y + 1 < height; ++y) {
    FillSpan(uyvy.data() + stride * y, left, std::min(width, left + block), kWhite);
  }

  // The frame number, black on the white bar, as large as fits a sixth of the width.
  DrawNumber(uyvy, width, height, kMargin, frame, kCounterDigits, ScaleFor(width, kCounterDigits),
             kBlack);
}

}  // namespace tvb::sim
